// An editor nobody sees rests: hidden, in a host's window that is hidden, or under another
// program's window that covers it whole, its ticks paint nothing and the panels' timers stop.
// Shown again, the next tick paints what changed meanwhile and the timers run again. An editor in
// no window at all (pictures, tests) never rests. Another test's window could cover these
// editors, so they run on an X server of their own (see tests/CMakeLists.txt).

#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#undef Status   // Xlib's, which the instrument's headers use as a name

#include "EditorKit.h"
#include "FakeX.h"
#include "RepaintRecorder.h"

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tesk::test;

namespace
{

const juce::Rectangle<int> outMeter { 40, 806, 100, 3 };

class EditorRest : public ::testing::Test
{
protected:
    EditorRest()
    {
        ignoreXErrors();
        rig.processor->setRateAndBufferSizeDetails (48000.0, 512);
        rig.processor->prepareToPlay (48000.0, 512);
    }

    void SetUp() override
    {
        if (! onOwnDisplay())
            GTEST_SKIP() << "runs on a display of its own";
    }

    ~EditorRest() override
    {
        rig.editor->page().setCachedComponentImage (nullptr);
        rig.close();
        host.reset();
    }

    /** One block with a kick, then enough ticks for the editor to look whether it is seen. */
    void hitAndTick()
    {
        juce::AudioBuffer<float> buffer (rig.processor->getTotalNumOutputChannels(), 512);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 127), 0);
        rig.processor->processBlock (buffer, midi);
        ticks();
    }

    void ticks()
    {
        for (int i = 0; i < 10; ++i)
            rig.tick();
    }

    /** Opens the pad and puts a recorder on the page, the editor settled. */
    void watch()
    {
        rig.editor->toggleTeskPad();
        ticks();
        rig.editor->page().setCachedComponentImage (recorder);
        ticks();
        recorder->asked.clear();
    }

    /** Whether the editor works as when seen: a kick paints the OUT meter, the pad's timer runs. */
    void expectWorking()
    {
        recorder->asked.clear();
        hitAndTick();
        EXPECT_TRUE (recorder->asked.intersectsRectangle (outMeter)) << describe (recorder->asked);
        ASSERT_NE (rig.editor->padPanel(), nullptr);
        EXPECT_TRUE (rig.editor->padPanel()->isTimerRunning());
        EXPECT_EQ (rig.editor->getTimerInterval(), TeskKaldroEditor::tickMs);
    }

    EditorRig rig { {}, []
    {
        juce::StringPairArray s;
        s.set ("boxesSeen", "1");
        return s;
    }() };
    RepaintRecorder* recorder = new RepaintRecorder();     // the page owns it
    std::unique_ptr<juce::Component> host;
};

TEST_F (EditorRest, AnEditorInNoWindowNeverRests)
{
    watch();
    expectWorking();
}

// The editor's own window hidden, and a host's window around it hidden (the editor itself still
// visible inside it, as JUCE sees it).
TEST_F (EditorRest, HiddenItRestsAndShownItCatchesUpAtOnce)
{
    struct Case
    {
        const char* what;
        std::function<void (bool shown)> show;
    };
    auto& editor = *rig.editor;
    const Case cases[] {
        { "its own window", [&] (bool shown) { editor.setVisible (shown); } },
        { "a host's window around it", [&] (bool shown) { host->setVisible (shown); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.what == cases[0].what)
        {
            editor.addToDesktop (0);
        }
        else
        {
            editor.removeFromDesktop();
            host = std::make_unique<juce::Component>();
            host->setSize (editor.getWidth(), editor.getHeight());
            host->addToDesktop (0);
            host->setVisible (true);
            editor.addToDesktop (0, host->getPeer()->getNativeHandle());
        }
        editor.setVisible (true);
        runFor (100);
        if (editor.padPanel() == nullptr)
            watch();
        expectWorking();

        c.show (false);
        ticks();
        recorder->asked.clear();
        hitAndTick();
        EXPECT_TRUE (recorder->asked.isEmpty()) << describe (recorder->asked);
        EXPECT_FALSE (editor.padPanel()->isTimerRunning());
        EXPECT_GT (editor.getTimerInterval(), TeskKaldroEditor::tickMs);

        // One tick once shown paints what the kick moved meanwhile.
        c.show (true);
        rig.tick();
        EXPECT_TRUE (recorder->asked.intersectsRectangle (outMeter)) << describe (recorder->asked);
        EXPECT_TRUE (editor.padPanel()->isTimerRunning());
        expectWorking();
    }
}

/** A plain window of another program: its own connection to the display, placed by nobody but
    itself, above every other window while it is shown. */
class OtherWindow
{
public:
    OtherWindow() : x (*juce::X11Symbols::getInstance()), display (x.xOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;
        XSetWindowAttributes attributes {};
        attributes.override_redirect = True;
        attributes.background_pixel = 0;
        window = x.xCreateWindow (display, x.xDefaultRootWindow (display), 0, 0, 1, 1, 0, CopyFromParent, InputOutput,
                                  nullptr, CWOverrideRedirect | CWBackPixel, &attributes);
    }

    ~OtherWindow()
    {
        if (display == nullptr)
            return;
        x.xDestroyWindow (display, window);
        x.xCloseDisplay (display);
    }

    OtherWindow (const OtherWindow&) = delete;
    OtherWindow& operator= (const OtherWindow&) = delete;

    bool works() const { return window != 0; }

    /** Over this part of the screen (physical pixels), on top; an empty one takes it away. */
    void over (juce::Rectangle<int> area)
    {
        if (area.isEmpty())
        {
            x.xUnmapWindow (display, window);
        }
        else
        {
            x.xMoveResizeWindow (display, window, area.getX(), area.getY(), (unsigned int) area.getWidth(),
                                 (unsigned int) area.getHeight());
            x.xMapRaised (display, window);
        }
        x.xSync (display, False);
    }

private:
    juce::X11Symbols& x;
    ::Display* display = nullptr;
    ::Window window = 0;
};

class EditorRestCovered : public EditorRest
{
protected:
    void SetUp() override
    {
        EditorRest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE (other.works());
        host = std::make_unique<juce::Component>();
        showIn (*host, editor);
        runFor (100);
        watch();
        expectWorking();
    }

    /** Puts the editor in a window of its own that paints all of itself, as the standalone's (one
        with see-through parts is drawn off the screen by the server, never covered). */
    static void showIn (juce::Component& window, TeskKaldroEditor& e, juce::Point<int> at = {})
    {
        window.setOpaque (true);
        window.setBounds (e.getLocalBounds() + at);
        window.addAndMakeVisible (e);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    /** The editor's window on the screen, in physical pixels. */
    juce::Rectangle<int> screenArea() const
    {
        return juce::Desktop::getInstance().getDisplays().logicalToPhysical (host->getScreenBounds());
    }

    /** Whether the editor is at rest after one more tick: ticking, the message loop reads what
        the window system says as it comes. */
    bool restsAfterATick()
    {
        rig.tick();
        return editor.getTimerInterval() > TeskKaldroEditor::tickMs;
    }

    TeskKaldroEditor& editor = *rig.editor;
    OtherWindow other;
};

// Covered whole by another program's window (as large as it, or larger), the editor rests; half
// of it in sight, it works; uncovered, the first tick after the window system says so paints what
// a kick moved meanwhile. The window system tells as it happens: no polling of the windows.
TEST_F (EditorRestCovered, CoveredWholeItRestsAndUncoveredItCatchesUpAtOnce)
{
    for (const auto cover : { screenArea(), screenArea().expanded (40) })
    {
        SCOPED_TRACE (cover.toString());
        other.over (cover);
        ASSERT_TRUE (runUntil ([this] { return restsAfterATick(); }));
        recorder->asked.clear();
        hitAndTick();
        EXPECT_TRUE (recorder->asked.isEmpty()) << describe (recorder->asked);
        EXPECT_FALSE (editor.padPanel()->isTimerRunning());

        other.over ({});
        ASSERT_TRUE (runUntil ([this] { return ! restsAfterATick(); }));
        EXPECT_TRUE (recorder->asked.intersectsRectangle (outMeter)) << describe (recorder->asked);
        EXPECT_TRUE (editor.padPanel()->isTimerRunning());
        expectWorking();
    }

    // Covered, then moved to leave the left half in sight: seen.
    other.over (screenArea());
    ASSERT_TRUE (runUntil ([this] { return restsAfterATick(); }));
    other.over (screenArea().withTrimmedLeft (screenArea().getWidth() / 2));
    ASSERT_TRUE (runUntil ([this] { return ! restsAfterATick(); }));
    ticks();
    expectWorking();
}

// Where it can have no connection of its own to the display (here: no file descriptor left at
// its first question), an editor rests only as before: hidden, not covered.
TEST_F (EditorRestCovered, WithoutAConnectionOfItsOwnItRestsOnlyWhenHidden)
{
    const auto registered = [] { return juce::LinuxEventLoopInternal::getRegisteredFds().size(); };
    const auto before = registered();
    EditorRig second;
    juce::Component window;
    showIn (window, *second.editor, { 200, 150 });
    {
        // Every descriptor below the limit taken at its first look: each new one is refused.
        rlimit kept {};
        ASSERT_EQ (getrlimit (RLIMIT_NOFILE, &kept), 0);
        const int lowestFree = ::open ("/dev/null", O_RDONLY);
        ASSERT_GE (lowestFree, 0);
        ::close (lowestFree);
        auto none = kept;
        none.rlim_cur = (rlim_t) lowestFree;
        ASSERT_EQ (setrlimit (RLIMIT_NOFILE, &none), 0);
        const juce::ScopeGuard restore { [kept] { setrlimit (RLIMIT_NOFILE, &kept); } };
        second.tick();
    }
    runFor (100);
    EXPECT_EQ (registered(), before);

    const auto secondRests = [&second]
    {
        for (int i = 0; i < 10; ++i)
            second.tick();
        return second.editor->getTimerInterval() > TeskKaldroEditor::tickMs;
    };
    // Both covered whole; the editor with a connection has heard so.
    other.over (juce::Rectangle<int> (0, 0, 4000, 4000));
    ASSERT_TRUE (runUntil ([this] { return restsAfterATick(); }));
    EXPECT_FALSE (secondRests());

    window.setVisible (false);
    EXPECT_TRUE (secondRests());
    window.setVisible (true);
    EXPECT_FALSE (secondRests());
    window.removeFromDesktop();
}

// A connection the server ends (the server going, or its end closed) stays readable for good:
// the event loop reads it no more, and the editor rests as one without a connection.
TEST_F (EditorRestCovered, AConnectionTheServerEndsIsLetGo)
{
    const auto registered = [] { return juce::LinuxEventLoopInternal::getRegisteredFds(); };
    host->removeFromDesktop();
    ticks();
    const auto without = registered();
    host->addToDesktop (0);
    host->setVisible (true);
    runFor (100);
    ticks();
    std::vector<int> added;
    for (const auto fd : registered())
        if (std::find (without.begin(), without.end(), fd) == without.end())
            added.push_back (fd);
    ASSERT_EQ (added.size(), 1u) << "the editor's own connection";

    ASSERT_EQ (::shutdown (added.front(), SHUT_RDWR), 0);
    runFor (100);
    EXPECT_EQ (registered(), without);

    const auto rests = [this]
    {
        ticks();
        return editor.getTimerInterval() > TeskKaldroEditor::tickMs;
    };
    other.over (screenArea());
    runFor (100);
    EXPECT_FALSE (rests());
    other.over ({});
    host->setVisible (false);
    EXPECT_TRUE (rests());
    host->setVisible (true);
    EXPECT_FALSE (rests());
    EXPECT_EQ (registered(), without);
}

// The window made again (a host that re-creates it, a new peer) is watched in its turn; and the
// editor's own connection to the window system, and its place in the event loop, go with its window
// and with the editor.
TEST_F (EditorRestCovered, AWindowMadeAgainIsWatchedAndNothingOutlivesItsWindow)
{
    const auto registered = [] { return juce::LinuxEventLoopInternal::getRegisteredFds().size(); };
    const auto withOne = registered();

    host->removeFromDesktop();
    ticks();
    EXPECT_EQ (registered(), withOne - 1) << "no window, no connection";
    host->addToDesktop (0);
    host->setVisible (true);
    runFor (100);
    ticks();
    EXPECT_EQ (registered(), withOne);

    other.over (screenArea());
    ASSERT_TRUE (runUntil ([this] { return restsAfterATick(); }));
    other.over ({});
    ASSERT_TRUE (runUntil ([this] { return ! restsAfterATick(); }));

    // A second editor's connection, gone with it.
    {
        EditorRig second;
        second.plugin->addToDesktop (0);
        second.plugin->setVisible (true);
        runFor (100);
        second.tick();
        EXPECT_EQ (registered(), withOne + 1);
        second.close();
    }
    EXPECT_EQ (registered(), withOne);
}

} // namespace
