#pragma once

// Real input from the X server's test extension: keys and the pointer reach the program the way
// a user's do (the server, JUCE's event loop, the window under the pointer or with the focus),
// pop-up windows and their pointer polling included.

#include "ScreenMouse.h"

#include <functional>
#include <initializer_list>
#include <iterator>

namespace tesk::test
{

/** True when the tests run on an X server of their own: keyboard focus and the pointer are the
    display's, so another test's window beside them would take the keys and clicks. */
inline bool onOwnDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("KALDRO_OWN_DISPLAY", {}).isNotEmpty();
}

/** The few calls of libX11 and libXtst this needs, found at run time as JUCE finds libX11. */
struct FakeX
{
    FakeX()
    {
        x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        xtst = dlopen ("libXtst.so.6", RTLD_NOW);
        if (x11 == nullptr || xtst == nullptr)
            return;
        openDisplay = (OpenDisplay) dlsym (x11, "XOpenDisplay");
        closeDisplay = (CloseDisplay) dlsym (x11, "XCloseDisplay");
        keysymToKeycode = (KeysymToKeycode) dlsym (x11, "XKeysymToKeycode");
        sync = (Sync) dlsym (x11, "XSync");
        fakeKey = (FakeKeyEvent) dlsym (xtst, "XTestFakeKeyEvent");
        fakeButton = (FakeButtonEvent) dlsym (xtst, "XTestFakeButtonEvent");
        fakeMotion = (FakeMotionEvent) dlsym (xtst, "XTestFakeMotionEvent");
        getInputFocus = (GetInputFocus) dlsym (x11, "XGetInputFocus");
        if (openDisplay != nullptr && closeDisplay != nullptr && keysymToKeycode != nullptr && sync != nullptr
            && fakeKey != nullptr && fakeButton != nullptr && fakeMotion != nullptr && getInputFocus != nullptr)
            display = openDisplay (nullptr);
    }

    ~FakeX()
    {
        if (display != nullptr)
            closeDisplay (display);
        if (xtst != nullptr)
            dlclose (xtst);
        if (x11 != nullptr)
            dlclose (x11);
    }

    FakeX (const FakeX&) = delete;
    FakeX& operator= (const FakeX&) = delete;

    bool works() const { return display != nullptr; }

    /** Presses the keys in order and lets them go in reverse, as fingers do. */
    void type (std::initializer_list<unsigned long> keysyms)
    {
        for (auto sym : keysyms)
            fakeKey (display, keysymToKeycode (display, sym), 1, 0);
        for (auto it = std::rbegin (keysyms); it != std::rend (keysyms); ++it)
            fakeKey (display, keysymToKeycode (display, *it), 0, 0);
        sync (display, 0);
    }

    /** The pointer to a point of the screen, in physical pixels. */
    void moveTo (juce::Point<int> at)
    {
        fakeMotion (display, -1, at.x, at.y, 0);
        sync (display, 0);
    }

    void press (bool down, unsigned int button = 1)
    {
        fakeButton (display, button, down ? 1 : 0, 0);
        sync (display, 0);
    }

    /** Whether the X server has given the keyboard to the window of `peer`: only then does a
        typed key reach it. */
    bool hasKeyboard (const juce::ComponentPeer* peer)
    {
        if (peer == nullptr)
            return false;
        unsigned long focus = 0;
        int revert = 0;
        getInputFocus (display, &focus, &revert);
        return focus == (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
    }

    static constexpr unsigned long space = 0x20, z = 0x7a, controlLeft = 0xffe3, escape = 0xff1b;

private:
    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    using KeysymToKeycode = unsigned char (*) (void*, unsigned long);
    using Sync = int (*) (void*, int);
    using FakeKeyEvent = int (*) (void*, unsigned int, int, unsigned long);
    using FakeButtonEvent = int (*) (void*, unsigned int, int, unsigned long);
    using FakeMotionEvent = int (*) (void*, int, int, int, unsigned long);
    using GetInputFocus = int (*) (void*, unsigned long*, int*);

    void* x11 = nullptr;
    void* xtst = nullptr;
    void* display = nullptr;
    OpenDisplay openDisplay = nullptr;
    CloseDisplay closeDisplay = nullptr;
    KeysymToKeycode keysymToKeycode = nullptr;
    Sync sync = nullptr;
    FakeKeyEvent fakeKey = nullptr;
    FakeButtonEvent fakeButton = nullptr;
    FakeMotionEvent fakeMotion = nullptr;
    GetInputFocus getInputFocus = nullptr;
};

/** Runs the message loop until `done` holds. The bound, far beyond any machine's need, only ends a
    test that would hang; JUCE's pop-ups poll the pointer on a timer, so the loop waits on the clock
    between messages rather than spinning. */
inline bool runUntil (const std::function<bool()>& done, int boundMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) boundMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    return done();
}

/** Runs the message loop for a while (the pop-up's own timers need real time to pass). */
inline void runFor (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    runUntil ([end] { return juce::Time::getMillisecondCounter() >= end; }, ms + 1000);
}

} // namespace tesk::test
