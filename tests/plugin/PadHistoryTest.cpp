// The history holds what the user did with the pad, and nothing the pad's own motion did.

#include "FakeX.h"
#include "HandsKit.h"
#include "MouseKit.h"
#include "PadTestFixture.h"
#include "ScreenMouse.h"

#include "base/Capitals.h"
#include "base/UndoNames.h"
#include "pad/PadEngine.h"
#include "ui/HistoryPanel.h"
#include "ui/RandomDock.h"

#include <gtest/gtest.h>

using namespace tesk::test;

namespace
{

/** A point of the open pad's surface in the editor: (0, 0) its bottom left, (1, 1) its top right. */
juce::Point<float> onPad (TeskKaldroEditor& e, float u, float v)
{
    auto* panel = e.padPanel();
    const auto area = e.getLocalArea (panel, panel->getPadArea()).toFloat().reduced (8.0f);
    return { area.getX() + u * area.getWidth(), area.getBottom() - v * area.getHeight() };
}

// DRIVE moves its targets by itself: clicks on the editor while it runs add no step, and an
// edit made meanwhile stays one step that undo takes back with its redo kept.
TEST (PadHistory, DrivesOwnMotionIsNoStepOfTheUsers)
{
    HandsRig rig;
    auto& e = *rig.editor;
    e.toggleTeskPad();
    ASSERT_NE (e.padPanel(), nullptr);
    auto& pad = tesk::test::Probe::padEngine (*rig.processor);
    auto& driveKey = buttonNamed (*e.padPanel(), "DRIVE");
    click (driveKey, driveKey.getLocalBounds().getCentre().toFloat());
    rig.processor->settleUndo();
    ASSERT_TRUE (pad.isDriveOn());
    ASSERT_EQ (rig.undoLabel(), "PAD  DRIVE ON");

    // The host's clock drives it, so each tick moves the dot a known way.
    double ppq = 0.0;
    const auto drive = [&]
    {
        for (int i = 0; i < 3; ++i)
        {
            ppq += 0.37;
            pad.setClock (120.0, ppq, true);
            pad.timerCallback();
        }
    };

    const auto before = rig.values();
    drive();
    ASSERT_NE (rig.values(), before) << "DRIVE moves its targets";

    const int steps = rig.undoSteps();
    const auto header = e.getLocalBounds().removeFromTop (30).getCentre().toFloat();

    for (int c = 0; c < 3; ++c)
    {
        drive();
        click (e, header);
        drive();
    }

    rig.processor->settleUndo();
    EXPECT_EQ (rig.undoSteps(), steps);
    EXPECT_EQ (rig.undoLabel(), "PAD  DRIVE ON");

    // An edit of the user's while DRIVE runs: its own step; undo takes it back, redo stays.
    auto edited = rig.values();
    edited[(size_t) tesk::kaldro::swingIndex] = 0.4f;
    rig.processor->setValues (edited, tesk::undo::name ("SWING  TEST"));
    drive();
    EXPECT_EQ (rig.undoSteps(), steps + 1);
    EXPECT_EQ (rig.undoLabel(), "SWING  TEST");

    ASSERT_TRUE (e.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    drive();
    rig.processor->settleUndo();
    EXPECT_EQ (rig.undoSteps(), steps);
    EXPECT_TRUE (rig.processor->history().canRedo());
    EXPECT_NEAR (rig.values()[(size_t) tesk::kaldro::swingIndex], before[(size_t) tesk::kaldro::swingIndex], 1.0e-6f);
}

// A drag on the pad with HOLD off springs back when let go: nothing stays changed, so no step
// stays either, nor does the late naming of the press make one.
TEST (PadHistory, ADragThatSpringsBackLeavesNoStep)
{
    HandsRig rig;
    auto& e = *rig.editor;
    e.toggleTeskPad();
    auto* panel = e.padPanel();
    ASSERT_NE (panel, nullptr);
    auto& pad = tesk::test::Probe::padEngine (*rig.processor);
    ASSERT_FALSE (pad.isHold());
    rig.processor->settleUndo();

    const int steps = rig.undoSteps();
    const auto label = rig.undoLabel();
    const auto before = rig.values();

    ScreenMouse m (e);
    const auto at = [&e] (float u) { return onPad (e, u, u); };

    m.move (at (0.5f));
    m.down (at (0.5f));

    for (const float u : { 0.3f, 0.6f, 0.9f })
    {
        m.move (at (u));
        pad.timerCallback();
        rig.processor->settleUndo();
    }

    EXPECT_NE (rig.values(), before) << "the drag moves the pad's targets";
    m.up (at (0.9f));
    pad.timerCallback();
    e.nameGesture();            // as the press's late naming does
    rig.processor->settleUndo();

    EXPECT_EQ (rig.values(), before);
    EXPECT_EQ (rig.undoSteps(), steps);
    EXPECT_EQ (rig.undoLabel(), label);
}

} // namespace

namespace
{

/** Two positions of a knob's travel are one when a millionth of it apart at most: a value that
    came back by another path (an undo of the pad's own step, a roll) may differ in its last bit. */
bool samePlace (float a, float b) { return std::abs (a - b) <= 1.0e-6f; }

/** Every host parameter (the 198 table values and the four pad axes) and the pad's settings. */
struct Whole
{
    std::vector<float> values;
    juce::String pad;
    bool moving = false;    // DRIVE runs: the values are the pad's own motion

    bool operator== (const Whole& o) const
    {
        return std::equal (values.begin(), values.end(), o.values.begin(), o.values.end(), samePlace) && pad == o.pad;
    }
};

Whole wholeOf (HandsRig& rig)
{
    Whole w;
    for (auto* p : rig.processor->getParameters())
        w.values.push_back (p->getValue());
    w.pad = rig.processor->pad().settings().toXmlString();
    w.moving = rig.processor->pad().isDriveOn();
    return w;
}

juce::String differences (const Whole& a, const Whole& b)
{
    juce::String s;
    for (size_t i = 0; i < a.values.size(); ++i)
        if (! samePlace (a.values[i], b.values[i]))
            s << (int) i << ": " << a.values[i] << " / " << b.values[i] << "  ";
    if (a.pad != b.pad)
        s << "pad: " << a.pad << " / " << b.pad;
    return s;
}

// A session through real clicks with a held pad move, DRIVE, RANDOM and ORIGINAL among kick
// steps: going back and forth over it, a step at a time by the keys and in jumps by the history
// panel, returns every value and the pad's settings, and never loses a step.
TEST (PadHistory, GoingBackAndForthOverThePadKeepsEveryStepAndValue)
{
    HandsRig rig;
    auto& e = *rig.editor;
    auto& pad = tesk::test::Probe::padEngine (*rig.processor);
    // The pad's time moves only here: a busy machine's late timers change nothing it does.
    ManualClock clock;
    pad.useTimeSource (clock);
    ScreenMouse m (e);
    std::vector<Whole> after;   // the whole state after each step, the opening first
    double ppq = 0.0;

    const auto settle = [&]
    {
        clock.advance (100.0);
        pad.setClock (120.0, ppq += 0.37, true);
        pad.timerCallback();
        rig.processor->timerCallback();
        drainMessages();
        e.nameGesture();        // as the press's late naming does
        rig.processor->settleUndo();
    };
    const auto stepped = [&] { settle(); after.push_back (wholeOf (rig)); };
    const auto click = [&] (juce::Component& c) { m.click (c); stepped(); };
    const auto kickStep = [&] (int step)
    {
        auto& grid = e.patternSection().grid();
        const auto column = grid.columnArea (step);
        m.click (e.getLocalPoint (&grid, juce::Point<float> (column.getCentreX(), column.getY() + 26.0f)));
        stepped();
    };

    rig.processor->settleUndo();
    after.push_back (wholeOf (rig));
    kickStep (2);

    e.toggleTeskPad();
    auto* panel = e.padPanel();
    ASSERT_NE (panel, nullptr);
    click (buttonNamed (*panel, "HOLD"));
    ASSERT_TRUE (pad.isHold());

    const auto at = [&e] (float u) { return onPad (e, u, 1.0f - u); };
    m.move (at (0.5f));
    m.down (at (0.5f));
    for (const float u : { 0.6f, 0.75f, 0.9f })
    {
        m.move (at (u));
        settle();
    }
    m.up (at (0.9f));
    stepped();
    ASSERT_FALSE (after.back() == after[after.size() - 2]) << "the held move changes the sound";

    click (buttonNamed (*panel, "DRIVE"));
    ASSERT_TRUE (pad.isDriveOn());
    for (int i = 0; i < 4; ++i)
        settle();
    click (buttonNamed (*panel, "DRIVE ON"));
    ASSERT_FALSE (pad.isDriveOn());
    e.toggleTeskPad();

    click (e.headerSection().randomKey());
    auto* dock = e.randomView();
    ASSERT_NE (dock, nullptr);
    click (buttonNamed (*dock, "ROLL"));
    click (buttonNamed (*dock, "ROLL"));
    click (buttonNamed (*dock, "ORIGINAL"));
    e.toggleRandomDock();

    kickStep (6);
    kickStep (10);

    // The RANDOM key's press changes nothing: no step of its own.
    after.erase (std::find_if (after.begin() + 1, after.end(), [&] (const Whole& w) { return w == *(&w - 1); }));

    auto& history = rig.processor->history();
    const auto names = history.undoNames();
    ASSERT_EQ (names.size(), (int) after.size() - 1) << names.joinIntoString (" | ");
    const int last = (int) after.size() - 1;

    const auto expectAt = [&] (int k)
    {
        SCOPED_TRACE ("at step " + juce::String (k));
        EXPECT_EQ (history.undoNames().size(), k) << history.undoNames().joinIntoString (" | ");
        EXPECT_EQ (history.redoNames().size(), last - k) << history.redoNames().joinIntoString (" | ");
        const auto now = wholeOf (rig);
        if (! after[(size_t) k].moving)
        {
            EXPECT_TRUE (now == after[(size_t) k]) << differences (now, after[(size_t) k]);
        }
    };

    // A step at a time by the keys, back to the opening and forward to the end.
    for (int k = last - 1; k >= 0; --k)
    {
        ASSERT_TRUE (e.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
        settle();
        settle();
        expectAt (k);
    }

    for (int k = 1; k <= last; ++k)
    {
        ASSERT_TRUE (e.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0)));
        settle();
        settle();
        expectAt (k);
    }

    EXPECT_EQ (history.undoNames(), names);

    // In jumps by the history panel's rows: back to the first kick step, then to the end.
    e.toggleHistory();
    auto* view = e.historyView();
    ASSERT_NE (view, nullptr);
    const auto clickRow = [&] (int row)
    {
        view->list.scrollToEnsureRowIsOnscreen (row);
        m.click (e.getLocalArea (&view->list, view->list.getRowPosition (row, true)).toFloat().getCentre());
        settle();
        settle();
    };

    clickRow (last - 1);    // the future first: the row of the first step stands above OPENED
    expectAt (1);
    clickRow (0);
    expectAt (last);
    EXPECT_EQ (history.undoNames(), names);
}

} // namespace

namespace
{

/** The editor with the real pointer, the pad's engine and the history at hand. */
class PadPresses : public ::testing::Test
{
protected:
    /** The pad's tick, the processor's and the messages waiting, as time passing gives them. */
    void settle()
    {
        pad.timerCallback();
        rig.processor->timerCallback();
        drainMessages();
        rig.processor->settleUndo();
    }

    HandsRig rig;
    TeskKaldroEditor& e = *rig.editor;
    tesk::pad::Engine& pad = tesk::test::Probe::padEngine (*rig.processor);
    ScreenMouse m { e };
    tesk::kaldro::EditHistory& history = rig.processor->history();
};

// A press that changes a value in the pressed control's own handling, before the editor hears
// of the press (a fader jumps to the pointer, the pad's dot to the hand), is one step; one that
// springs back is none; and neither joins the step before.
TEST_F (PadPresses, APressThatMovesAtOnceIsOneStepOrNone)
{
    const auto released = [&] { settle(); e.nameGesture(); };   // as the press's late naming does

    auto& fader = e.strip (0).knob (tesk::kaldro::slotLevel);
    const auto faderArea = e.getLocalArea (&fader, fader.getLocalBounds()).toFloat();
    const auto level = tesk::kaldro::voiceIndex (0, tesk::kaldro::slotLevel);

    const auto before = rig.values();
    m.click ({ faderArea.getX() + faderArea.getWidth() * 0.2f, faderArea.getCentreY() });
    released();
    ASSERT_NE (rig.values()[(size_t) level], before[(size_t) level]) << "the fader jumps to the pointer";
    EXPECT_EQ (history.undoNames().size(), 1) << history.undoNames().joinIntoString (" | ");
    EXPECT_TRUE (rig.undoLabel().startsWith ("KICK LEVEL")) << rig.undoLabel();
    const auto steady = rig.values();

    // DRIVE's SIZE is a pad setting, not a parameter: a press and drag on its track is a step of
    // its own, and the fader's step keeps only the fader.
    e.toggleTeskPad();
    auto* panel = e.padPanel();
    ASSERT_NE (panel, nullptr);
    auto* size = findChild<juce::Slider> (*panel);
    ASSERT_NE (size, nullptr);
    const auto sizeBefore = pad.driveSize();
    const auto track = e.getLocalArea (size, size->getLocalBounds()).toFloat();
    const auto onTrack = [&track] (float u) { return juce::Point<float> (track.getX() + track.getWidth() * u, track.getCentreY()); };
    m.move (onTrack (0.9f));
    m.down (onTrack (0.9f));
    settle();
    m.move (onTrack (0.6f));
    settle();
    m.up (onTrack (0.6f));
    released();
    EXPECT_NE (pad.driveSize(), sizeBefore);
    EXPECT_EQ (history.undoNames().size(), 2) << history.undoNames().joinIntoString (" | ");
    EXPECT_EQ (rig.undoLabel(), "PAD  DRIVE SIZE");
    const auto names = history.undoNames();

    // The pad's dot jumps to the hand and springs back: no step.
    ASSERT_FALSE (pad.isHold());

    for (const float u : { 0.53f, 0.8f })
    {
        SCOPED_TRACE (u);
        const auto at = onPad (e, u, u);
        m.move (at);
        m.down (at);
        settle();
        EXPECT_NE (rig.values(), steady) << "the dot jumps to the hand";
        m.up (at);
        released();
        EXPECT_EQ (rig.values(), steady);
        EXPECT_EQ (history.undoNames(), names) << history.undoNames().joinIntoString (" | ");
    }

    ASSERT_TRUE (history.undo());
    released();
    EXPECT_EQ (pad.driveSize(), sizeBefore);
    EXPECT_EQ (rig.values(), steady);

    ASSERT_TRUE (history.undo());
    released();
    EXPECT_EQ (rig.values(), before);
    EXPECT_EQ (history.redoNames().size(), 2);
}

// Ctrl+Z while the hand still holds the dot takes back what the press did so far; the hand goes
// on from there, and letting go springs back to where the press began: nothing else changes.
TEST_F (PadPresses, AnUndoWhileTheDotIsHeldTakesBackThePressSoFar)
{
    e.toggleTeskPad();
    auto* panel = e.padPanel();
    ASSERT_NE (panel, nullptr);
    rig.processor->settleUndo();
    const auto before = wholeOf (rig);
    const auto names = history.undoNames();

    const auto at = [this] (float u) { return onPad (e, u, u); };
    m.move (at (0.3f));
    m.down (at (0.3f));
    for (const float u : { 0.5f, 0.7f })
    {
        m.move (at (u));
        settle();
    }
    ASSERT_FALSE (wholeOf (rig) == before);

    ASSERT_TRUE (e.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    settle();
    EXPECT_TRUE (wholeOf (rig) == before) << differences (wholeOf (rig), before);

    for (const float u : { 0.8f, 0.9f })
    {
        m.move (at (u));
        settle();
    }
    m.up (at (0.9f));
    settle();
    e.nameGesture();
    rig.processor->settleUndo();

    EXPECT_TRUE (wholeOf (rig) == before) << differences (wholeOf (rig), before);
    EXPECT_EQ (history.undoNames(), names) << history.undoNames().joinIntoString (" | ");
}


// Alt-drag (Z) and Shift-drag (W) with HOLD off are let go as a plain drag is: the axis and what
// it moved spring back, and no step stays, nor a nameless one.
TEST_F (PadPresses, AModifierDragSpringsBackWithHoldOffAndLeavesNoStep)
{
    e.toggleTeskPad();
    auto* panel = e.padPanel();
    ASSERT_NE (panel, nullptr);
    ASSERT_FALSE (pad.isHold());
    ASSERT_FALSE (pad.isCorners());
    ASSERT_GE (pad.axisTarget (2), 0);
    ASSERT_GE (pad.axisTarget (3), 0);
    settle();
    const auto before = wholeOf (rig);
    const auto names = history.undoNames();

    struct Case
    {
        const char* what;
        juce::ModifierKeys keys;
        int axis;
    };
    const Case cases[] = { { "Alt: Z", juce::ModifierKeys::altModifier, 2 },
                           { "Shift: W", juce::ModifierKeys::shiftModifier, 3 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto from = onPad (e, 0.5f, 0.2f);
        m.keys = c.keys;
        m.move (from);
        m.down (from);
        for (const float up : { 30.0f, 60.0f, 90.0f })
        {
            m.move (from.translated (0.0f, -up));
            settle();
        }
        EXPECT_GT (pad.padParameter (c.axis)->getValue(), 0.1f) << "the drag moves the axis";
        EXPECT_FALSE (wholeOf (rig) == before) << "and what it moves";
        m.up (from.translated (0.0f, -90.0f));
        m.keys = {};
        settle();
        e.nameGesture();        // as the press's late naming does
        settle();

        EXPECT_TRUE (wholeOf (rig) == before) << differences (wholeOf (rig), before);
        EXPECT_EQ (history.undoNames(), names) << history.undoNames().joinIntoString (" | ");
    }
}

// The pad's wheel moves Z (Shift: W) and its target: a run of notches is one step named after
// what they moved, as a knob's notches are, and one undo takes it back.
TEST_F (PadPresses, WheelNotchesOnThePadAreOneStepNamedAfterWhatTheyMoved)
{
    juce::uint32 now = 1000000;
    e.setClock ([&now] { return now; });
    e.toggleTeskPad();
    ASSERT_NE (e.padPanel(), nullptr);
    settle();

    for (const bool shift : { false, true })
    {
        SCOPED_TRACE (shift ? "W" : "Z");
        const int axis = shift ? 3 : 2;
        const int t = pad.axisTarget (axis);
        ASSERT_GE (t, 0);
        auto* target = pad.getSetup().targets[(size_t) t];
        const auto steps = history.undoNames().size();
        const float start = target->getValue();
        const auto text = [target] (float v) { return target->getText (v, 24).trim(); };
        const auto label = [&] { return tesk::undo::labelOf (history.undoName()); };

        m.keys = shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
        for (int i = 0; i < 3; ++i)
        {
            m.wheel (onPad (e, 0.5f, 0.5f), 0.4f);
            now += 120;
            settle();
        }
        m.keys = {};

        const float end = target->getValue();
        ASSERT_NE (end, start);
        const auto expected = tesk::capitals (target->getName (64)) + "  " + text (start) + " > " + text (end);
        EXPECT_TRUE (runUntil ([&] { return label() == expected; }, 5000)) << label() << " / " << expected;
        EXPECT_EQ (history.undoNames().size(), steps + 1) << history.undoNames().joinIntoString (" | ");

        ASSERT_TRUE (e.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
        settle();
        EXPECT_EQ (target->getValue(), start);
        ASSERT_TRUE (e.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0)));
        settle();
        now += 2000;
    }
}

} // namespace
