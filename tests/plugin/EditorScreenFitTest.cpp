// The editor never grows past the display it is on: a saved scale at start, a SIZE pick or a drag
// of the corner stop at the display's user area, and the standalone's window is moved inside it.
// Runs on the test display (Xvfb 1280 x 1024): its user area is smaller than the largest size.

#include "EditorKit.h"
#include "FakeX.h"
#include "ScreenMouse.h"

#include <gtest/gtest.h>

using namespace tesk::test;

namespace
{
    juce::Rectangle<int> userArea() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea; }

    juce::StringPairArray scaled (const char* scale)
    {
        juce::StringPairArray s;
        s.set ("scale", scale);
        s.set ("boxesSeen", "1");
        return s;
    }

    /** A window like the standalone's: a title bar, the editor as its content, its size following
        the editor's. */
    struct AppWindow : juce::DocumentWindow
    {
        AppWindow() : juce::DocumentWindow ("TESK KALDRO", juce::Colours::black, juce::DocumentWindow::closeButton, true)
        {
            setUsingNativeTitleBar (false);
        }
        void closeButtonPressed() override {}
    };

    /** The standalone's content: the editor laid out through its constrainer, and the holder (so
        the window) following the editor's size. */
    struct Holder : juce::Component, private juce::ComponentListener
    {
        explicit Holder (juce::AudioProcessorEditor& e) : editor (e)
        {
            addAndMakeVisible (editor);
            editor.addComponentListener (this);
            setSize (editor.getWidth(), editor.getHeight());
        }
        ~Holder() override { editor.removeComponentListener (this); }

        void resized() override
        {
            if (! following)
                editor.setBoundsConstrained (getLocalBounds());
        }
        void componentMovedOrResized (juce::Component&, bool, bool) override
        {
            const juce::ScopedValueSetter<bool> scope (following, true);
            setSize (editor.getWidth(), editor.getHeight());
        }

        juce::AudioProcessorEditor& editor;
        bool following = false;
    };

    /** A window of a host's making with the editor in it, as the plug-ins get. */
    struct HostWindow
    {
        HostWindow (juce::Component& e, juce::Rectangle<int> bounds) : editor (e)
        {
            window.setBounds (bounds);
            window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            window.addAndMakeVisible (editor);
        }
        ~HostWindow()
        {
            window.removeChildComponent (&editor);
            window.removeFromDesktop();
        }

        juce::Component& editor;
        juce::Component window;
    };

    /** The window's whole extent on the screen, title bar and frame included. */
    juce::Rectangle<int> outerBounds (juce::Component& window)
    {
        auto r = window.getScreenBounds();
        if (auto* peer = window.getPeer())
            if (const auto frame = peer->getFrameSizeIfPresent())
                r = frame->addedTo (r);
        return r;
    }

    juce::PropertiesFile saved (const juce::File& folder)
    {
        juce::PropertiesFile::Options o;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        return juce::PropertiesFile (settingsFileIn (folder), o);
    }

    void keepsItsShape (TeskKaldroEditor& e)
    {
        EXPECT_NEAR ((double) e.getWidth() / (double) e.getHeight(), 1000.0 / 864.0, 0.003);
        EXPECT_FLOAT_EQ (e.page().getTransform().mat00, (float) e.getWidth() / 1000.0f);
    }
}

TEST (EditorScreenFit, ASavedLargeScaleOpensInsideTheScreen)
{
    ignoreXErrors();
    const auto area = userArea();
    ASSERT_LT (area.getHeight(), 1512 + 30) << "a display smaller than the largest size";

    EditorRig rig ({}, scaled ("1.75"));
    auto& e = *rig.editor;
    EXPECT_EQ (e.getWidth(), 1750) << "on no screen yet, nothing to fit";

    AppWindow window;
    window.setTopLeftPosition (200, 150);
    window.setContentNonOwned (&e, true);
    window.setVisible (true);
    EXPECT_TRUE (area.contains (outerBounds (window))) << outerBounds (window).toString() << " in " << area.toString();
    EXPECT_LT (e.getWidth(), 1750);
    EXPECT_GE (e.getWidth(), 700);
    keepsItsShape (e);
    EXPECT_TRUE (e.getStatus().startsWith ("SIZE  |  175 % DOES NOT FIT THIS SCREEN  |  ")) << e.getStatus();
    // As large as the screen allows: the window fills the user area in one direction.
    EXPECT_TRUE (outerBounds (window).getHeight() >= area.getHeight() - 2 || outerBounds (window).getWidth() >= area.getWidth() - 2);

    window.clearContentComponent();
}

TEST (EditorScreenFit, TheSizeMenuAndTheCornerStopAtTheScreenAndTheResultIsSaved)
{
    ignoreXErrors();
    const auto area = userArea();
    EditorRig rig ({}, scaled ("1.0"));
    auto& e = *rig.editor;
    std::function<void (int)> answer;
    e.setPopUp ([&answer] (juce::PopupMenu, juce::PopupMenu::Options, std::function<void (int)> done) { answer = std::move (done); });

    AppWindow window;
    window.setContentNonOwned (&e, true);
    window.setTopLeftPosition (300, 200);
    window.setVisible (true);
    ASSERT_EQ (e.getWidth(), 1000);

    // SIZE 175 %: as large as fits, moved inside, and that scale is kept.
    e.headerSection().skinKey().onClick();
    ASSERT_TRUE (answer);
    answer (16);
    EXPECT_TRUE (area.contains (outerBounds (window))) << outerBounds (window).toString();
    EXPECT_LT (e.getWidth(), 1750);
    keepsItsShape (e);
    const double kept = saved (rig.folder.dir).getDoubleValue ("scale");
    EXPECT_LT (kept, 1.75);
    EXPECT_EQ (juce::roundToInt (1000.0 * kept), e.getWidth()) << "the scale saved is the size shown";
    EXPECT_EQ (e.getStatus(), "SIZE  |  175 % DOES NOT FIT THIS SCREEN  |  " + juce::String (juce::roundToInt (kept * 100.0))
                                  + " %, THE LARGEST THAT DOES");

    // Sizes that fit are taken as they are, without a word.
    e.showStatus ({});
    e.headerSection().skinKey().onClick();
    answer (11);
    EXPECT_EQ (e.getWidth(), 850);
    EXPECT_TRUE (e.getStatus().isEmpty()) << e.getStatus();
    EXPECT_FLOAT_EQ ((float) saved (rig.folder.dir).getDoubleValue ("scale"), 0.85f);

    // The corner, dragged far past the screen's edge.
    juce::Component* corner = nullptr;
    for (auto* child : e.getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            corner = child;
    ASSERT_NE (corner, nullptr);
    const juce::Point<float> from { 5, 5 }, to { 3000, 3000 };
    corner->mouseDown (eventAt (*corner, from, juce::ModifierKeys::leftButtonModifier, from));
    corner->mouseDrag (eventAt (*corner, to, juce::ModifierKeys::leftButtonModifier, from));
    corner->mouseUp (eventAt (*corner, to, {}, from));
    EXPECT_GT (e.getWidth(), 850);
    EXPECT_TRUE (area.contains (outerBounds (window))) << outerBounds (window).toString();
    keepsItsShape (e);

    // Where the user moves the window is the user's.
    window.setTopLeftPosition (area.getRight() - 100, 40);
    EXPECT_EQ (window.getX(), area.getRight() - 100);

    window.clearContentComponent();
}

TEST (EditorScreenFit, ASizeSetWithTheCornerComesBackAtTheNextStart)
{
    ignoreXErrors();
    EditorRig rig ({}, scaled ("1.0"));

    // Dragged smaller, then larger: each release keeps what the window came to.
    for (const float by : { -131.0f, 60.0f })
    {
        SCOPED_TRACE (by);
        int width = 0, height = 0;
        {
            ScreenMouse mouse (*rig.editor);
            auto* corner = findChild<juce::ResizableCornerComponent> (*rig.editor);
            ASSERT_NE (corner, nullptr);
            const auto from = mouse.centreOf (*corner), to = from + juce::Point<float> (by, by);
            mouse.move (from);
            mouse.down (from);
            mouse.move (to);
            mouse.up (to);
            width = rig.editor->getWidth();
            height = rig.editor->getHeight();
        }
        ASSERT_NE (width, 1000);
        EXPECT_EQ (juce::roundToInt (1000.0 * saved (rig.folder.dir).getDoubleValue ("scale")), width);

        rig.close();
        rig.open();
        EXPECT_EQ (rig.editor->getWidth(), width);
        EXPECT_EQ (rig.editor->getHeight(), height);
        keepsItsShape (*rig.editor);
    }
}

TEST (EditorScreenFit, InAHostsWindowOnlyTheSizeIsFitted)
{
    ignoreXErrors();
    const auto area = userArea();
    EditorRig rig (juce::AudioProcessor::wrapperType_VST3, scaled ("1.75"));
    auto& e = *rig.editor;

    // A host gives the editor a window of its own making; the editor sizes itself, never moves it.
    HostWindow host (e, { 40, 30, 1750, 1512 });
    EXPECT_LE (e.getWidth(), area.getWidth());
    EXPECT_LE (e.getHeight(), area.getHeight());
    keepsItsShape (e);
    EXPECT_EQ (host.window.getPosition(), juce::Point<int> (40, 30));
}

// Its windows tick on the screen: another test's window over one would set its editor at rest, so
// it runs on a display of its own (see tests/CMakeLists.txt).
TEST (EditorScreenFit, ASizePastTheScreenInTheFirstSecondsIsFittedAgainInItsOwnWindowOnly)
{
    if (! onOwnDisplay())
        GTEST_SKIP() << "runs on a display of its own";
    ignoreXErrors();
    const auto area = userArea();
    const auto ticks = [] (EditorRig& rig, int n) { for (int i = 0; i < n; ++i) rig.tick(); };

    // Its own window: a window manager's late answer to an earlier size (the editor set past the
    // fit, as the window's new size reaches it) is fitted again on the ticks that follow.
    {
        EditorRig rig ({}, scaled ("1.0"));
        auto& e = *rig.editor;
        AppWindow window;
        window.setTopLeftPosition (100, 50);
        window.setContentNonOwned (&e, true);
        window.setVisible (true);
        ASSERT_TRUE (area.contains (outerBounds (window)));

        e.setSize (1750, 1512);
        ASSERT_FALSE (area.contains (outerBounds (window))) << "the fixture's size runs off the screen";
        ticks (rig, 6);
        EXPECT_TRUE (area.contains (outerBounds (window))) << outerBounds (window).toString() << " in " << area.toString();
        keepsItsShape (e);
        window.clearContentComponent();
    }

    // Its own window put with its title bar above the screen (a window manager's late answer to
    // an earlier place) is brought back; one moved within the screen stays where it is.
    {
        EditorRig rig ({}, scaled ("0.7"));
        auto& e = *rig.editor;
        AppWindow window;
        window.setContentNonOwned (&e, true);
        window.setTopLeftPosition (100, 50);
        window.setVisible (true);

        window.setTopLeftPosition (120, 60);
        ticks (rig, 6);
        EXPECT_EQ (window.getPosition(), juce::Point<int> (120, 60));

        window.setTopLeftPosition (120, area.getY() - 40);
        ticks (rig, 6);
        EXPECT_TRUE (area.contains (outerBounds (window))) << outerBounds (window).toString() << " in " << area.toString();
        EXPECT_EQ (window.getX(), 120);
        window.clearContentComponent();
    }

    // The standalone's window: given a size past the screen that the editor, at its largest
    // already, does not take, the window is sized to hold the editor again.
    {
        EditorRig rig ({}, scaled ("1.75"));
        auto& e = *rig.editor;
        Holder holder (*rig.plugin);
        AppWindow window;
        window.setTopLeftPosition (100, 50);
        window.setContentNonOwned (&holder, true);
        window.setVisible (true);
        ASSERT_TRUE (area.contains (outerBounds (window)));
        const auto largest = e.getBounds();

        window.setSize (area.getWidth() + 100, area.getHeight() + 100);
        ASSERT_EQ (e.getBounds(), largest) << "the editor was at its largest";
        ticks (rig, 6);
        EXPECT_NEAR (e.getWidth(), largest.getWidth(), 1);     // its shape rounded anew
        EXPECT_NEAR (e.getHeight(), largest.getHeight(), 1);
        EXPECT_EQ (window.getContentComponentBorder().addedTo (e.getBounds()).getWidth(), window.getWidth());
        EXPECT_EQ (window.getContentComponentBorder().addedTo (e.getBounds()).getHeight(), window.getHeight());
        EXPECT_TRUE (area.contains (outerBounds (window))) << outerBounds (window).toString() << " in " << area.toString();
        window.clearContentComponent();
    }

    // A host's window moved so the editor runs past the screen's edge: the move is the user's,
    // and the editor keeps its size.
    {
        EditorRig rig (juce::AudioProcessor::wrapperType_VST3, scaled ("1.0"));
        auto& e = *rig.editor;
        HostWindow host (e, { 40, 30, 1000, 864 });
        ASSERT_EQ (e.getWidth(), 1000);

        host.window.setTopLeftPosition (area.getRight() - 900, area.getBottom() - 700);
        ticks (rig, 12);
        EXPECT_EQ (e.getWidth(), 1000);
    }
}
