// The editor in a window of its own on the X server, driven by real key presses: the X server's
// test extension types them, and they reach the editor the way a user's do (the server, JUCE's
// event loop, the focused component, up to the editor).

#include "HandsKit.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace
{
    using namespace tesk::test;

    /** The few calls of libX11 and libXtst this needs, found at run time as JUCE finds libX11. */
    struct FakeKeyboard
    {
        FakeKeyboard()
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
            if (openDisplay != nullptr && closeDisplay != nullptr && keysymToKeycode != nullptr && sync != nullptr
                && fakeKey != nullptr)
                display = openDisplay (nullptr);
        }

        ~FakeKeyboard()
        {
            if (display != nullptr)
                closeDisplay (display);
            if (xtst != nullptr)
                dlclose (xtst);
            if (x11 != nullptr)
                dlclose (x11);
        }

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

        static constexpr unsigned long space = 0x20, z = 0x7a, controlLeft = 0xffe3;

    private:
        using OpenDisplay = void* (*) (const char*);
        using CloseDisplay = int (*) (void*);
        using KeysymToKeycode = unsigned char (*) (void*, unsigned long);
        using Sync = int (*) (void*, int);
        using FakeKeyEvent = int (*) (void*, unsigned int, int, unsigned long);

        void* x11 = nullptr;
        void* xtst = nullptr;
        void* display = nullptr;
        OpenDisplay openDisplay = nullptr;
        CloseDisplay closeDisplay = nullptr;
        KeysymToKeycode keysymToKeycode = nullptr;
        Sync sync = nullptr;
        FakeKeyEvent fakeKey = nullptr;
    };

    /** Runs the message loop until `done` holds; the bound only ends a test that would hang. */
    bool runUntil (const std::function<bool()>& done)
    {
        for (int i = 0; i < 3000 && ! done(); ++i)
            juce::dispatchNextMessageOnSystemQueue (false);
        return done();
    }
}

TEST (EditorScreenKeys, SpacePlaysAndStopsAndCtrlZUndoesInAWindow)
{
    // Keyboard focus is the display's: another test's window opening beside this one would take
    // the keys. So this runs on an X server of its own (see tests/CMakeLists.txt).
    if (juce::SystemStats::getEnvironmentVariable ("KALDRO_OWN_DISPLAY", {}).isEmpty())
    {
        GTEST_SKIP() << "runs on a display of its own";
    }
    FakeKeyboard keyboard;
    if (! keyboard.works())
    {
        GTEST_SKIP() << "no X server with the test extension";
    }

    HandsRig rig (juce::AudioProcessor::wrapperType_Standalone);
    auto& e = *rig.editor;
    e.addToDesktop (0);
    e.setVisible (true);
    ASSERT_TRUE (runUntil ([&]
    {
        if (! e.hasKeyboardFocus (true))
            e.grabKeyboardFocus();
        return e.isShowing() && e.getPeer() != nullptr && e.getPeer()->isFocused() && e.hasKeyboardFocus (true);
    }));

    keyboard.type ({ FakeKeyboard::space });
    EXPECT_TRUE (runUntil ([&] { return rig.processor->playing.load(); }));
    keyboard.type ({ FakeKeyboard::space });
    EXPECT_TRUE (runUntil ([&] { return ! rig.processor->playing.load(); }));

    e.header.nextKey().onClick();
    ASSERT_EQ (rig.processor->current.factory, 1);
    keyboard.type ({ FakeKeyboard::controlLeft, FakeKeyboard::z });
    EXPECT_TRUE (runUntil ([&] { return rig.processor->current.factory == 0; }));
    EXPECT_EQ (rig.processor->current.presetName, "INIT");

    e.removeFromDesktop();
}
