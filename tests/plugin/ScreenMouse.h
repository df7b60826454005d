#pragma once

// Real mouse input for a component in a test: the component goes on the (Xvfb) desktop and its
// window peer receives presses, moves, releases and wheel turns as the OS would deliver them, so
// JUCE routes them, hover state and all, to whatever child lies under the pointer.

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>
#include <stdexcept>

namespace juce
{
    // JUCE's own message pump on Linux; the build permits no modal loops, so the tests pump with it.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace tesk::test
{

/** Runs every message already posted (and those they post in turn, up to a sentinel), without
    waiting on the clock. */
inline void drainMessages()
{
    bool done = false;
    juce::MessageManager::callAsync ([&done] { done = true; });

    while (! done)
        juce::dispatchNextMessageOnSystemQueue (false);
}

/** A bare Xvfb runs no window manager, so atoms such as WM_PROTOCOLS do not exist and JUCE's
    window set-up draws X errors. A JUCE standalone ignores those; a test process would be killed
    by Xlib's default handler. This installs the same quiet handler once. */
inline void ignoreXErrors()
{
    static const bool done = []
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);

        if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY))
            if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
                set ([] (void*, void*) { return 0; });

        return true;
    }();

    juce::ignoreUnused (done);
}

/** The first child button whose text is `text` (or starts with it); null when there is none. */
inline juce::Button* findButton (juce::Component& parent, const juce::String& text, bool prefix = false)
{
    for (auto* c : parent.getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (c))
            if (prefix ? b->getButtonText().startsWith (text) : b->getButtonText() == text)
                return b;

    return nullptr;
}

/** The same, as a reference; a missing button throws, which fails the test that asked. */
inline juce::Button& buttonNamed (juce::Component& parent, const juce::String& text, bool prefix = false)
{
    if (auto* b = findButton (parent, text, prefix))
        return *b;

    throw std::runtime_error ("no button " + text.toStdString());
}

/** The first child of a type; null when there is none. */
template <typename T>
T* findChild (juce::Component& parent)
{
    for (auto* c : parent.getChildren())
        if (auto* t = dynamic_cast<T*> (c))
            return t;

    return nullptr;
}

class ScreenMouse
{
public:
    explicit ScreenMouse (juce::Component& window) : top (&window)
    {
        ignoreXErrors();
        // Far from where Xvfb parks its pointer, so no real pointer event reaches the window.
        window.setTopLeftPosition (0, 0);
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);
    }

    ~ScreenMouse()
    {
        juce::ModifierKeys::currentModifiers = {};

        // The window may be gone already: a test can delete it with the button held.
        if (top != nullptr && top->isOnDesktop())
            top->removeFromDesktop();
    }

    ScreenMouse (const ScreenMouse&) = delete;
    ScreenMouse& operator= (const ScreenMouse&) = delete;

    /** Keyboard modifiers held for the following events (shift, alt, ctrl). */
    juce::ModifierKeys keys;

    void down (juce::Point<float> at, bool right = false)
    {
        button = right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
        send (at, button);
    }

    void move (juce::Point<float> at)  { send (at, button); }

    void up (juce::Point<float> at)
    {
        button = 0;
        send (at, 0);
    }

    void click (juce::Point<float> at, bool right = false)
    {
        move (at);
        down (at, right);
        up (at);
    }

    /** A click in the middle of a child of the window. */
    void click (juce::Component& c) { click (centreOf (c)); }

    void wheel (juce::Point<float> at, float deltaY, float deltaX = 0.0f)
    {
        juce::MouseWheelDetails w;
        w.deltaX = deltaX;
        w.deltaY = deltaY;
        w.isReversed = false;
        w.isSmooth = false;
        w.isInertial = false;
        juce::ModifierKeys::currentModifiers = keys;
        peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, nextTime(), w);
    }

    juce::Point<float> centreOf (juce::Component& c) const
    {
        return top->getLocalArea (&c, c.getLocalBounds()).toFloat().getCentre();
    }

private:
    juce::ComponentPeer& peer() { return *top->getPeer(); }

    // Events a second apart: no two clicks ever make a double-click.
    juce::int64 nextTime() { return time += 1000; }

    void send (juce::Point<float> at, int buttons)
    {
        const auto mods = keys.withFlags (buttons);
        juce::ModifierKeys::currentModifiers = mods;
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 nextTime());
    }

    juce::Component::SafePointer<juce::Component> top;
    int button = 0;
    juce::int64 time = juce::Time::currentTimeMillis();
};

} // namespace tesk::test
