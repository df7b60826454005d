// The editor in a window of its own on the X server, driven by the real pointer: the X server's
// test extension moves it and presses its button, so pop-up menus open in windows of their own
// and answer as they do for a user (their own pointer polling, their own timers).

#include "FakeX.h"
#include "HandsKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    using namespace tesk::test;

    /** The editor shown in a window at the top left of the screen, as the standalone shows it. */
    struct Window
    {
        explicit Window (TeskKaldroEditor& e) : editor (e)
        {
            editor.setTopLeftPosition (0, 0);
            editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor.setVisible (true);
        }

        ~Window() { editor.removeFromDesktop(); }

        bool shown() const { return editor.isShowing() && editor.getPeer() != nullptr; }

        TeskKaldroEditor& editor;
    };

    /** The pop-up window on the screen, other than the editor's; null while there is none. */
    juce::Component* popUpWindow (const juce::Component& besides)
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != &besides && c->isShowing()
                                                     && dynamic_cast<juce::TooltipWindow*> (c) == nullptr)
                return c;
        return nullptr;
    }

    /** The rows of a pop-up, top to bottom. */
    std::vector<juce::Component*> rowsOf (juce::Component& menu)
    {
        std::vector<juce::Component*> rows;
        for (auto* c : menu.getChildren())
            if (c->isVisible() && c->getHeight() > 4)
                rows.push_back (c);
        std::sort (rows.begin(), rows.end(), [] (auto* a, auto* b) { return a->getY() < b->getY(); });
        return rows;
    }

    juce::Point<int> screenCentre (const juce::Component& c) { return c.getScreenBounds().getCentre(); }

    /** A click as a hand makes it: the pointer comes, rests a while (a hand reads what it is on),
        presses and lets go. */
    void clickAt (FakeX& x, juce::Point<int> at, int restMs = 120)
    {
        x.moveTo (at);
        runFor (restMs);
        x.press (true);
        runFor (60);
        x.press (false);
    }
}

/** The standalone's editor shown in its window, with the real pointer at hand; skipped where the
    display is shared or the X server has no test extension. */
class EditorScreenPointer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! onOwnDisplay())
            GTEST_SKIP() << "runs on a display of its own";
        x = std::make_unique<FakeX>();
        if (! x->works())
            GTEST_SKIP() << "no X server with the test extension";

        rig = std::make_unique<HandsRig> (juce::AudioProcessor::wrapperType_Standalone);
        window = std::make_unique<Window> (*rig->editor);
        ASSERT_TRUE (runUntil ([this] { return window->shown(); }));
    }

    void TearDown() override
    {
        window = nullptr;
        rig = nullptr;
    }

    std::unique_ptr<FakeX> x;
    std::unique_ptr<HandsRig> rig;
    std::unique_ptr<Window> window;
};

TEST_F (EditorScreenPointer, AChoicePickedInItsPopUpIsNamedInTheHistory)
{
    auto& e = *rig->editor;

    struct Case
    {
        juce::ComboBox* box;
        int pick;
        juce::String label;
    };
    const Case cases[] = { { &e.patternSection().playMode(), 1, "PLAY  A > B" },
                           { &e.patternSection().rateBox(), 1, "RATE  1/16 > 1/16T" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const int steps = rig->undoSteps();
        clickAt (*x, screenCentre (*c.box));
        juce::Component* menu = nullptr;
        ASSERT_TRUE (runUntil ([&] { return (menu = popUpWindow (e)) != nullptr && rowsOf (*menu).size() > (size_t) c.pick; }));

        // A hand takes its time to read the list: the naming of the press has long had its turns
        // when the pick comes.
        clickAt (*x, screenCentre (*rowsOf (*menu)[(size_t) c.pick]), 1000);
        ASSERT_TRUE (runUntil ([&] { return c.box->getSelectedItemIndex() == c.pick && popUpWindow (e) == nullptr; }));
        // The step is settled and named on the message thread's own time.
        runUntil ([&] { return rig->undoSteps() == steps + 1 && rig->undoLabel() == c.label; });
        EXPECT_EQ (rig->undoSteps(), steps + 1);
        EXPECT_EQ (rig->undoLabel(), c.label);
    }
}

TEST_F (EditorScreenPointer, ThePadsDriveIsNamedInTheHistory)
{
    auto& e = *rig->editor;
    e.toggleTeskPad();
    ASSERT_NE (e.padPanel(), nullptr);
    auto& drive = buttonNamed (*e.padPanel(), "DRIVE");

    for (const juce::String label : { "PAD  DRIVE ON", "PAD  DRIVE OFF" })
    {
        SCOPED_TRACE (label);
        const int steps = rig->undoSteps();
        clickAt (*x, screenCentre (drive));
        runUntil ([&] { return rig->undoSteps() == steps + 1 && rig->undoLabel() == label; });
        EXPECT_EQ (rig->undoSteps(), steps + 1);
        EXPECT_EQ (rig->undoLabel(), label);
    }
}

// The standalone's path: audio running, every timer on its own time, the real pointer. A kick step,
// then presses on the pad that spring back, one off the dot and one dragged: the history still
// ends with the kick step, and ctrl+Z takes back just that.
TEST_F (EditorScreenPointer, APadPressThatSpringsBackAddsNoStepWhileAudioRuns)
{
    auto& e = *rig->editor;
    auto& p = *rig->processor;
    p.prepareToPlay (48000.0, 256);
    std::atomic<bool> playing { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), 256);
        juce::MidiBuffer midi;
        while (playing)
        {
            p.processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });
    const juce::ScopeGuard stopAudio { [&] { playing = false; audio.join(); } };

    auto& grid = e.patternSection().grid();
    const auto column = grid.columnArea (2);
    const auto cell = grid.localPointToGlobal (juce::Point<float> (column.getCentreX(), column.getY() + 26.0f)).roundToInt();
    const auto stepsMask = tesk::kaldro::voiceIndex (0, tesk::kaldro::slotStepsA);
    const auto stepsBefore = rig->value (stepsMask);
    clickAt (*x, cell);
    ASSERT_TRUE (runUntil ([&] { return rig->value (stepsMask) != stepsBefore; }));
    runFor (500);
    const auto names = p.history().undoNames();
    const auto label = rig->undoLabel();
    ASSERT_EQ (label, "KICK  A3  ON");
    const auto sound = rig->values();

    e.toggleTeskPad();
    auto* panel = e.padPanel();
    ASSERT_NE (panel, nullptr);
    ASSERT_FALSE (p.pad().isHold());


    const auto area = panel->getScreenBounds().getPosition() + panel->getPadArea().reduced (12).getPosition();
    const auto size = panel->getPadArea().reduced (12).getWidth();
    const auto on = [&] (float u, float v) { return area + juce::Point<int> ((int) (u * (float) size), (int) ((1.0f - v) * (float) size)); };

    for (const bool drag : { false, true })
    {
        SCOPED_TRACE (drag ? "drag" : "press");
        x->moveTo (on (0.57f, 0.46f));
        runFor (120);
        x->press (true);
        runFor (150);
        if (drag)
            for (const float u : { 0.7f, 0.85f, 0.3f })
            {
                x->moveTo (on (u, u));
                runFor (80);
            }
        ASSERT_NE (rig->values(), sound) << "the pad moves its targets while held";
        x->press (false);
        runFor (600);   // past the release's late naming and the pad's idle end
        EXPECT_EQ (rig->values(), sound);
        EXPECT_EQ (p.history().undoNames(), names) << p.history().undoNames().joinIntoString (" | ");
    }

    const auto steps = rig->undoSteps();
    x->moveTo (screenCentre (e.headerSection()));
    runFor (120);
    x->type ({ FakeX::controlLeft, FakeX::z });
    ASSERT_TRUE (runUntil ([&] { return rig->undoSteps() == steps - 1; }));
    runFor (300);
    EXPECT_EQ (rig->value (stepsMask), stepsBefore);
    auto expected = sound;
    expected[(size_t) stepsMask] = stepsBefore;
    EXPECT_EQ (rig->values(), expected);
    EXPECT_EQ (p.history().redoNames().size(), 1);
}
