// The history holds what the user did with the pad, and nothing the pad's own motion did.

#include "HandsKit.h"
#include "MouseKit.h"
#include "ScreenMouse.h"

#include "base/UndoNames.h"
#include "pad/PadEngine.h"

#include <gtest/gtest.h>

using namespace tesk::test;

namespace
{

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
    const auto area = e.getLocalArea (panel, panel->getPadArea()).toFloat().reduced (8.0f);
    const auto at = [&area] (float u) { return juce::Point<float> (area.getX() + u * area.getWidth(), area.getBottom() - u * area.getHeight()); };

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
