// The editor in a window of its own on the X server, driven by real key presses: the X server's
// test extension types them, and they reach the editor the way a user's do (the server, JUCE's
// event loop, the focused component, up to the editor).

#include "FakeX.h"
#include "HandsKit.h"

#include <gtest/gtest.h>

#include <memory>


namespace
{
    using namespace tesk::test;
    using FakeKeyboard = FakeX;

    /** A window like the standalone's: a title bar, the editor as its content. */
    struct AppWindow : juce::DocumentWindow
    {
        AppWindow() : juce::DocumentWindow ("TESK KALDRO", juce::Colours::black, juce::DocumentWindow::closeButton, true)
        {
            setUsingNativeTitleBar (false);
        }
        void closeButtonPressed() override {}
    };
}

// Keyboard focus is the display's: another test's window opening beside this one would take the
// keys. So these run on an X server of their own (see tests/CMakeLists.txt).
class EditorScreenKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! onOwnDisplay())
            GTEST_SKIP() << "runs on a display of its own";
        keyboard = std::make_unique<FakeKeyboard>();
        if (! keyboard->works())
            GTEST_SKIP() << "no X server with the test extension";
    }

    std::unique_ptr<FakeKeyboard> keyboard;
};

TEST_F (EditorScreenKeys, SpacePlaysAndStopsAndCtrlZUndoesInAWindow)
{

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

    keyboard->type ({ FakeKeyboard::space });
    EXPECT_TRUE (runUntil ([&] { return rig.processor->ownClockPlaying(); }));
    keyboard->type ({ FakeKeyboard::space });
    EXPECT_TRUE (runUntil ([&] { return ! rig.processor->ownClockPlaying(); }));

    e.headerSection().nextKey().onClick();
    ASSERT_EQ (rig.processor->names().factory, 1);
    keyboard->type ({ FakeKeyboard::controlLeft, FakeKeyboard::z });
    EXPECT_TRUE (runUntil ([&] { return rig.processor->names().factory == 0; }));
    EXPECT_EQ (rig.processor->names().presetName, "INIT");

    e.removeFromDesktop();
}

TEST_F (EditorScreenKeys, EscClosesTheBoxesPageOfAFirstStartWithoutAClickFirst)
{
    ignoreXErrors();

    // A first start: no settings, so the boxes page opens by itself.
    EditorRig rig (juce::AudioProcessor::wrapperType_Standalone);
    auto& e = *rig.editor;
    AppWindow window;
    window.setTopLeftPosition (0, 0);
    window.setContentNonOwned (&e, true);
    window.setVisible (true);
    // What a window manager does with a new window: the keys go to it (and JUCE hands them to
    // the window itself, not to the editor inside it). Asked once it is on the screen; asking the
    // server again and again would hold back the events it sends.
    ASSERT_TRUE (runUntil ([&] { return window.isShowing() && e.boxesView().isVisible(); }));
    window.grabKeyboardFocus();
    ASSERT_TRUE (runUntil ([&] { return window.isActiveWindow() && keyboard->hasKeyboard (window.getPeer()); }, 5000));
    // A user moves the pointer over the page and reads it before pressing a key: by then the
    // editor's tick has taken the keys over from the bare window.
    keyboard->moveTo (window.getScreenBounds().getCentre());
    ASSERT_TRUE (runUntil ([&] { return e.isMouseOver (true) && e.hasKeyboardFocus (true); }, 5000));

    keyboard->type ({ FakeKeyboard::escape });
    EXPECT_TRUE (runUntil ([&] { return ! e.boxesView().isVisible(); }, 5000));

    window.clearContentComponent();
}

// Keys typed once a dialog has closed reach the editor with no click first: after the editor's
// own question (REPLACE) and after a dialog the application opens over it (the standalone's
// Options).
TEST_F (EditorScreenKeys, KeysReachTheEditorOnceADialogCloses)
{
    ignoreXErrors();
    EditorRig rig (juce::AudioProcessor::wrapperType_Standalone);
    auto& e = *rig.editor;
    e.showBoxes (false);
    const auto existing = rig.folder.dir.getChildFile ("MINE.kaldro");
    ASSERT_TRUE (existing.replaceWithText ("<TESK_KALDRO/>"));
    e.setAskSaveFile ([existing] (const juce::String&, const juce::File&, const juce::String&,
                                  std::function<void (const juce::File&)> done) { done (existing); });
    AppWindow window;
    window.setTopLeftPosition (0, 0);
    window.setContentNonOwned (&e, true);
    window.setVisible (true);
    ASSERT_TRUE (runUntil ([&] { return window.isShowing(); }));
    window.grabKeyboardFocus();
    ASSERT_TRUE (runUntil ([&] { return window.isActiveWindow() && keyboard->hasKeyboard (window.getPeer()); }, 5000));
    keyboard->moveTo (window.getScreenBounds().getCentre());
    ASSERT_TRUE (runUntil ([&] { return e.isMouseOver (true) && e.hasKeyboardFocus (true); }, 5000));

    struct Case
    {
        const char* dialog;
        std::function<void()> open;
    };
    std::unique_ptr<juce::Component> options;
    const Case cases[] = {
        { "REPLACE", [&] { e.savePreset(); } },
        { "OPTIONS", [&]
          {
              juce::DialogWindow::LaunchOptions o;
              options = std::make_unique<juce::Label> ("", "AUDIO");
              options->setSize (300, 200);
              o.content.setNonOwned (options.get());
              o.dialogTitle = "Audio/MIDI Settings";
              o.escapeKeyTriggersCloseButton = true;
              o.useNativeTitleBar = false;
              o.launchAsync();
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dialog);
        e.headerSection().nextKey().onClick();
        const int factory = rig.processor->names().factory;
        c.open();
        // Shown and given the keys, as a dialog takes them.
        ASSERT_TRUE (runUntil ([&]
        {
            auto* dialog = juce::Component::getCurrentlyModalComponent();
            return dialog != nullptr && dialog->isShowing() && keyboard->hasKeyboard (dialog->getPeer());
        }, 5000));
        keyboard->type ({ FakeKeyboard::escape });
        // Gone, not only done: a dialog is deleted a moment after it answers, holding the keys till
        // then, and no hand types that fast.
        ASSERT_TRUE (runUntil ([&]
        {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* other = desktop.getComponent (i); other != &window && other->isShowing())
                    return false;
            return juce::Component::getCurrentlyModalComponent() == nullptr;
        }, 5000));

        keyboard->type ({ FakeKeyboard::controlLeft, FakeKeyboard::z });
        EXPECT_TRUE (runUntil ([&] { return rig.processor->names().factory == factory - 1; }, 5000));
        keyboard->type ({ FakeKeyboard::space });
        EXPECT_TRUE (runUntil ([&] { return rig.processor->ownClockPlaying(); }, 5000));
        keyboard->type ({ FakeKeyboard::space });
        EXPECT_TRUE (runUntil ([&] { return ! rig.processor->ownClockPlaying(); }, 5000));
    }

    window.clearContentComponent();
}
