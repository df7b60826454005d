/*
 * Plays the user's hands on a plugin editor: synthesized presses, drags, wheel notches and keys go
 * in, and the tests read back the status line, the captured menus, the parameter values and the
 * undo history. A typical test notes the undo count, acts once, then checks how many steps were
 * added and what the newest one is called. Event order matters, because the editor names a step
 * around the press and release it hears after the component has handled them. Tests build their
 * own HandsRig, while the cases inside a loop share one and so build on what the case before left.
 */
#include "HandsKit.h"

#include "engine/FactoryPresets.h"

#include <gtest/gtest.h>

using namespace tesk::test;

namespace
{
    const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
    const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };

    /** A press and its release on `c` as JUCE delivers them: first to the component, then to the
        editor, which listens to every child. `during` runs while the button is held. */
    void press (TeskKaldroEditor& editor, juce::Component& c, juce::ModifierKeys mods,
                const std::function<void()>& during = {}, juce::Point<float> at = { 3.0f, 3.0f })
    {
        // `at` is passed both as the position and as the place of the press, so the pointer counts
        // as not having moved and this is a click, not a drag.
        const auto down = eventAt (c, at, mods, at);
        c.mouseDown (down);
        editor.mouseDown (down);
        // Changes made here fall between the editor's mouseDown and mouseUp, so they belong to a
        // single gesture.
        if (during)
            during();
        const auto up = eventAt (c, at, mods.withoutMouseButtons(), at);
        c.mouseUp (up);
        editor.mouseUp (up);
    }

    /** Drags a knob upwards by `pixels`, as a user does: press, drag, release. */
    void dragKnob (TeskKaldroEditor& editor, juce::Slider& knob, float pixels)
    {
        // y grows downwards, so an upward drag subtracts: 60 pixels goes from y = 30 to y = -30.
        // Ending above the knob is fine, since the component that took the press keeps getting the
        // drag.
        const juce::Point<float> from { 10.0f, 30.0f }, to { 10.0f, 30.0f - pixels };
        const auto down = eventAt (knob, from, left, from);
        knob.mouseDown (down);
        editor.mouseDown (down);
        // Only the knob gets the move; the editor is given just the press and the release, which
        // bracket the gesture. `from` stays the place of the press throughout.
        knob.mouseDrag (eventAt (knob, to, left, from));
        const auto up = eventAt (knob, to, {}, from);
        knob.mouseUp (up);
        editor.mouseUp (up);
    }

    // The text parameter `k` shows for `v`, given in the parameter's own units. getText expects a
    // normalised value, hence the conversion to 0..1 first; building expected labels this way
    // keeps them in step with the parameter's formatting.
    juce::String valueText (TeskKaldroProcessor& p, int k, float v)
    {
        return p.parameter (k)->getText (p.parameter (k)->convertTo0to1 (v), 24).trim();
    }

    // Counts the controller slots linked to `target`. A slot stores the target plus one, so target
    // 8 is found as 9 and target 0 as 1.
    int slotsHolding (TeskKaldroProcessor& p, int target)
    {
        int n = 0;
        for (const auto& s : tesk::test::Probe::midiMap (p).slot)
            n += s.load() == target + 1 ? 1 : 0;
        return n;
    }

    juce::KeyPress key (int code, int mods = 0) { return juce::KeyPress (code, juce::ModifierKeys (mods), 0); }
}

//==============================================================================
TEST (EditorLearn, ARightClickOnAKnobAnActionKeyOrAToggleOpensItsLearnMenu)
{
    HandsRig rig;
    auto& e = *rig.editor;
    auto& map = tesk::test::Probe::midiMap (*rig.processor);

    struct Case { const char* what; juce::Component* control; int target; };
    // One control of each kind. A parameter's target is its index, 8 being the kick's tune, while
    // action keys get their number from actionTarget.
    const Case cases[] = {
        { "knob", &e.strip (0).knob (tesk::kaldro::slotTune), 8 },
        { "action key", &e.headerSection().nextKey(), tesk::MidiMap::actionTarget (1) },
        { "toggle", &e.strip (2).muteKey(), tesk::kaldro::voiceIndex (tesk::kaldro::clap, tesk::kaldro::slotMute) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto name = rig.processor->describeMidiTarget (c.target);
        // Steps and values are noted before the first press and compared at the end of the case,
        // so the whole round of learn, cancel and forget is covered.
        const int steps = rig.undoSteps();
        const auto before = rig.values();
        rig.menus.clear();

        press (e, *c.control, right);
        ASSERT_EQ (rig.menus.size(), 1u);
        EXPECT_EQ (rig.lastMenu().options.getTargetComponent(), c.control);
        auto rows = rig.lastMenu().rows();
        // Just the heading and the learn row, as the target is neither armed nor linked yet. Later
        // cases rely on the one before having cancelled its learn and forgotten its links.
        ASSERT_EQ (rows.size(), 2u);
        EXPECT_EQ (rows[0].text, name + "  |  MIDI");
        EXPECT_EQ (rows[1].text, "MIDI LEARN  -  then move a knob or fader on your controller");

        rig.lastMenu().answer (1);
        EXPECT_EQ (rig.processor->learning(), c.target);
        EXPECT_EQ (e.getStatus(), "MIDI LEARN  |  " + name + "  |  MOVE A KNOB OR FADER ON YOUR CONTROLLER");

        // While armed the menu offers to cancel; a link shows its controller and channel.
        map.slot[(size_t) tesk::MidiMap::slotIndex (1, 74)].store (c.target + 1);
        // The target now has two links: channel 1 CC 74 and channel 3 CC 2. The menu row names the
        // first of them, yet forgetting must clear both.
        map.slot[(size_t) tesk::MidiMap::slotIndex (3, 2)].store (c.target + 1);
        press (e, *c.control, right);
        EXPECT_TRUE (rig.lastMenu().row ("FORGET MIDI  (CC 74, channel 1)").has_value());
        rig.lastMenu().pick ("CANCEL MIDI LEARN");
        // -1 means that no target is waiting for a controller.
        EXPECT_EQ (rig.processor->learning(), -1);
        EXPECT_EQ (e.getStatus(), "MIDI LEARN  |  CANCELLED");

        // FORGET takes every link of the target and writes the map file.
        press (e, *c.control, right);
        rig.lastMenu().pick ("FORGET MIDI  (CC 74, channel 1)");
        // Two slots held the target before the pick, so zero proves that the link the row did not
        // mention went too.
        EXPECT_EQ (slotsHolding (*rig.processor, c.target), 0);
        EXPECT_EQ (e.getStatus(), "MIDI  |  " + name + "  |  FORGOTTEN");
        EXPECT_TRUE (mapFileIn (rig.folder.dir).existsAsFile());

        // None of it was an edit.
        EXPECT_EQ (rig.undoSteps(), steps);
        EXPECT_EQ (before, rig.values());
    }
}

// Forgetting has two parts, clearing the link in memory and writing the file. When the second
// fails the first still stands, and the status has to tell the user so.
TEST (EditorLearn, ForgettingWhenTheMapFileCannotBeWrittenSaysSo)
{
    HandsRig rig;
    auto& e = *rig.editor;
    const auto file = mapFileIn (rig.folder.dir);
    // A map file already there would keep a folder of the same name from being made; create()
    // below makes the missing parent folder along with the file in it.
    file.deleteFile();
    file.getChildFile ("inside").create();      // a folder, not empty, where the file should go
    // Links target 8 to channel 1, CC 5, the numbers the menu row shows below.
    tesk::test::learnOverMidi (*rig.processor, 8, 1, 5);

    press (e, e.strip (0).knob (tesk::kaldro::slotTune), right);
    rig.lastMenu().pick ("FORGET MIDI  (CC 5, channel 1)");
    EXPECT_EQ (slotsHolding (*rig.processor, 8), 0);
    EXPECT_FALSE (e.getStatus().contains ("FORGOTTEN")) << e.getStatus();
    // Only the beginning is compared; what follows the last bar is left open.
    EXPECT_TRUE (e.getStatus().startsWith ("MIDI  |  " + rig.processor->describeMidiTarget (8) + "  |  CLEARED FOR NOW  |  "))
        << e.getStatus();
}

// Sets up three things Esc could act on, an armed learn, the boxes and the history, and checks
// that one press deals with just one of them.
TEST (EditorLearn, EscCancelsAnArmedLearnBeforeClosingAnything)
{
    HandsRig rig;
    auto& e = *rig.editor;
    e.toggleHistory();
    e.showBoxes (true);
    rig.processor->learn (12);

    EXPECT_TRUE (e.keyPressed (key (juce::KeyPress::escapeKey)));
    EXPECT_EQ (rig.processor->learning(), -1);
    EXPECT_EQ (e.getStatus(), "MIDI LEARN CANCELLED");
    // The overlays are checked in two ways: the boxes view exists even when hidden, so its
    // visibility is asked, while the history view is null when closed.
    EXPECT_TRUE (e.boxesView().isVisible());
    EXPECT_NE (e.historyView(), nullptr);

    // Then one overlay per press, the topmost first; with nothing open Esc is still taken.
    EXPECT_TRUE (e.keyPressed (key (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (e.boxesView().isVisible());
    EXPECT_NE (e.historyView(), nullptr);
    EXPECT_TRUE (e.keyPressed (key (juce::KeyPress::escapeKey)));
    EXPECT_EQ (e.historyView(), nullptr);
    EXPECT_TRUE (e.keyPressed (key (juce::KeyPress::escapeKey)));
    // With Shift held the key is not taken, even though plain Esc is taken with nothing open.
    EXPECT_FALSE (e.keyPressed (key (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier)));
}

//==============================================================================
TEST (EditorGestures, EveryPressThatChangesSomethingIsOneStepNamedAfterIt)
{
    HandsRig rig;
    auto& e = *rig.editor;
    auto& p = *rig.processor;

    // One knob: its name, the old and the new value.
    const float tuneBefore = rig.value (tesk::kaldro::voiceIndex (tesk::kaldro::kick, tesk::kaldro::slotTune));
    int steps = rig.undoSteps();
    dragKnob (e, e.strip (0).knob (tesk::kaldro::slotTune), 60.0f);
    const float tuneAfter = rig.value (tesk::kaldro::voiceIndex (tesk::kaldro::kick, tesk::kaldro::slotTune));
    // Without a real change there would be no step to name, so the test stops here instead of
    // failing on the label.
    ASSERT_NE (tuneBefore, tuneAfter);
    EXPECT_EQ (rig.undoSteps(), steps + 1);
    EXPECT_EQ (rig.undoLabel(), tesk::kaldro::getParamSpec (8).name.toUpperCase() + "  " + valueText (p, 8, tuneBefore)
                                    + " > " + valueText (p, 8, tuneAfter));

    // A toggle.
    steps = rig.undoSteps();
    press (e, e.strip (1).muteKey(), left);
    EXPECT_EQ (rig.undoSteps(), steps + 1);
    // Parameter 29 is the mute of the second strip; it starts at 0, so one click reads as going
    // from 0 to 1.
    EXPECT_EQ (rig.undoLabel(), tesk::kaldro::getParamSpec (29).name.toUpperCase() + "  " + valueText (p, 29, 0.0f) + " > "
                                    + valueText (p, 29, 1.0f));

    // Three values in one press: the first, and how many more.
    steps = rig.undoSteps();
    press (e, e.page(), left, [&]
    {
        // Index 112 is moved first, but the label below names 12. The "first" value is thus the
        // lowest index, not the earliest touched. Each parameter has a change gesture of its own,
        // and the surrounding press still makes them one step.
        for (const int k : { 112, 12, 40 })
        {
            auto* param = p.parameter (k);
            param->beginChangeGesture();
            param->setValueNotifyingHost (0.9f);
            param->endChangeGesture();
        }
    });
    EXPECT_EQ (rig.undoSteps(), steps + 1);
    EXPECT_EQ (rig.undoLabel(), tesk::kaldro::getParamSpec (12).name.toUpperCase() + " + 2 MORE");

    // A press that changes nothing leaves nothing; nor does its late second naming.
    steps = rig.undoSteps();
    // The full stored name is kept, not just its label, so a step renamed by an empty press would
    // show up even with the count unchanged.
    const auto description = p.history().undoName();
    press (e, e.scopesSection().bank(), left);
    press (e, e.page(), right);        // outside every module, on nothing learnable
    e.nameGesture();
    EXPECT_EQ (rig.undoSteps(), steps);
    EXPECT_EQ (p.history().undoName(), description);
}

// The wheel is a gesture as a drag is: the notches of a run on one control are one step, named
// after the control, where it started and where it ended. A press, another control or a pause
// ends the run; the wheel's own clock is the editor's.
TEST (EditorGestures, WheelNotchesOnOneControlAreOneStepNamedAsADrag)
{
    HandsRig rig;
    auto& e = *rig.editor;
    auto& p = *rig.processor;
    juce::uint32 now = 1000000;
    // The editor reads this variable as its time, so the test decides how far apart notches lie
    // without waiting.
    e.setClock ([&now] { return now; });
    ScreenMouse mouse (e);

    const int tune = tesk::kaldro::voiceIndex (tesk::kaldro::kick, tesk::kaldro::slotTune);
    const auto tuneAt = mouse.centreOf (e.strip (0).knob (tesk::kaldro::slotTune));
    const auto decayAt = mouse.centreOf (e.strip (0).knob (tesk::kaldro::slotDecay));
    const auto named = [&p] (int k, float from, float to)
    {
        return tesk::kaldro::getParamSpec (k).name.toUpperCase() + "  " + valueText (p, k, from) + " > " + valueText (p, k, to);
    };
    // One notch of a mouse's wheel, downwards, as X hands it to JUCE.
    const auto notch = [&] (juce::Point<float> at, int times = 1)
    {
        for (int i = 0; i < times; ++i)
        {
            // Negative turns the wheel down and lowers the value, about -0.195 a notch. The 120
            // added to the clock afterwards is short enough to keep the run going; the 1500 used
            // further down ends it.
            mouse.wheel (at, -50.0f / 256.0f);
            now += 120;
        }
    };

    const int steps = rig.undoSteps();
    const float start = rig.value (tune);
    notch (tuneAt, 3);
    const float end = rig.value (tune);
    ASSERT_LT (end, start);
    EXPECT_EQ (rig.undoSteps(), steps + 1);
    // Three notches give one label, from the value before the first to the value after the last.
    EXPECT_EQ (rig.undoLabel(), named (tune, start, end));
    EXPECT_GT (tesk::undo::momentOf (p.history().undoName()), 0) << "it has a time";

    // Ctrl+Z takes back the whole run.
    EXPECT_TRUE (e.keyPressed (key ('z', juce::ModifierKeys::commandModifier)));
    EXPECT_EQ (rig.value (tune), start);
    EXPECT_EQ (rig.undoSteps(), steps);

    // What ends a run: the next notch opens a step of its own.
    struct Case
    {
        const char* what;
        std::function<void()> between;
    };
    // Of these only the notch on the other knob adds an undo step; the pause and the press on the
    // scopes end the run without leaving one.
    const Case cases[] = {
        { "a pause", [&] { now += 1500; } },
        { "a press", [&] { press (e, e.scopesSection().bank(), left); } },
        { "another control", [&] { notch (decayAt); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Without this gap the first notches could join the run the previous case ended with, and
        // `before` would count a step that is still growing.
        now += 1500;        // away from the case before
        const int before = rig.undoSteps();
        const float first = rig.value (tune);
        notch (tuneAt, 2);
        // Read before the interruption, which leaves this knob alone, so it is both the end of the
        // first run and the start of the second.
        const float middle = rig.value (tune);
        c.between();
        const int between = rig.undoSteps();
        notch (tuneAt, 2);
        EXPECT_EQ (rig.undoSteps(), between + 1);
        EXPECT_EQ (rig.undoLabel(), named (tune, middle, rig.value (tune)));
        // Names are listed newest first, so the second run is at 0. After a pause, between -
        // before is 1 and the first run sits at 1; with another control the decay step lies
        // between them, the difference is 2 and the first run sits at 2.
        EXPECT_EQ (tesk::undo::labelOf (p.history().undoNames()[between - before]), named (tune, first, middle));
    }
}

// A choice is made after the press that opened the pop-up has been released, so the naming done on
// release comes too early and the box's own change has to name the step.
TEST (EditorGestures, AChoiceIsNamedAfterItsPopUpAnswersNotLeftAsAChange)
{
    HandsRig rig;
    auto& e = *rig.editor;
    struct Case { juce::ComboBox* box; int pick; juce::String label; };
    const Case cases[] = { { &e.patternSection().playMode(), 1, "PLAY  A > B" }, { &e.patternSection().rateBox(), 3, "RATE  1/16 > 1/32" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const int steps = rig.undoSteps();
        // The press opens the pop-up; its release names nothing yet, as nothing has changed.
        press (e, *c.box, left);
        // The pop-up opens through the message queue. It is let open, dismissed, and the dismissal
        // delivered, so nothing of it is pending when the pick is made.
        drainMessages();
        juce::PopupMenu::dismissAllActiveMenus();
        drainMessages();
        // The user's pick, as the pop-up hands it to the box.
        c.box->setSelectedItemIndex (c.pick);
        // A combo box reports its new item asynchronously by default, so step and label can be
        // read only once the queue has run.
        drainMessages();
        EXPECT_EQ (rig.undoSteps(), steps + 1);
        EXPECT_EQ (rig.undoLabel(), c.label);
    }

    // A box moved from elsewhere (undo) names nothing on its own.
    const auto description = rig.processor->history().undoName();
    rig.processor->history().undo();
    drainMessages();
    // The undone step must still head the redo list under its old name: the box following the undo
    // has neither renamed it nor added an edit, which would have dropped the redo list.
    EXPECT_EQ (rig.processor->history().redoNames()[0], description);
}

TEST (EditorKnobs, TheValueBubbleIsDrawnOnThePageNotInAWindowOfItsOwn)
{
    HandsRig rig;
    auto& e = *rig.editor;
    // Counted before a knob is touched; a bubble opened as a window of its own would raise this
    // number.
    const int windows = juce::Desktop::getInstance().getNumComponents();
    for (juce::Slider* control : { (juce::Slider*) &e.strip (2).knob (tesk::kaldro::slotDecay), (juce::Slider*) &e.strip (5).knob (tesk::kaldro::slotLevel), (juce::Slider*) &e.patternSection().swingKnob() })
    {
        const juce::Point<float> from { 10.0f, 10.0f }, to { 10.0f, 0.0f };
        const auto down = eventAt (*control, from, left, from);
        control->mouseDown (down);
        e.mouseDown (down);
        control->mouseDrag (eventAt (*control, to, left, from));

        // The checks run while the button is still down, as the bubble belongs to the drag. It is
        // looked for by type among the page's direct children.
        juce::BubbleComponent* bubble = nullptr;
        for (auto* child : e.page().getChildren())
            if (auto* b = dynamic_cast<juce::BubbleComponent*> (child); b != nullptr && b->isVisible())
                bubble = b;
        ASSERT_NE (bubble, nullptr) << "a bubble among the page's own components";
        EXPECT_FALSE (bubble->isOnDesktop());
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windows);
        EXPECT_TRUE (e.page().getLocalBounds().contains (bubble->getBounds())) << "on the page, beside its control";
        bool takesClicks = true, childrenTakeClicks = true;
        bubble->getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
        EXPECT_FALSE (takesClicks) << "the controls under it still take their clicks";

        // Ends the drag so that the next control starts with no gesture open.
        const auto up = eventAt (*control, to, {}, from);
        control->mouseUp (up);
        e.mouseUp (up);
    }
}

TEST (EditorGestures, ACommandThatNamesItsOwnStepKeepsItsName)
{
    HandsRig rig;
    auto& e = *rig.editor;
    const int steps = rig.undoSteps();
    press (e, e.headerSection().nextKey(), left);
    EXPECT_EQ (rig.undoSteps(), steps + 1);
    // A fresh rig stands on preset 0, so the next key loads preset 1. The command names the step
    // itself, and the editor's naming on release must not replace that with a list of changed
    // values.
    EXPECT_EQ (rig.undoLabel(), "PRESET  " + tesk::kaldro::getFactoryPresets()[1].name);
}

TEST (EditorGestures, APopUpClickOnAnEmptySpotOffersTheModuleUnderIt)
{
    HandsRig rig;
    auto& e = *rig.editor;
    // The menu depends on where the press lands: this spot on the page lies in the clap's module.
    press (e, e.page(), right, {}, { 300.0f, 400.0f });
    ASSERT_EQ (rig.menus.size(), 1u);
    EXPECT_TRUE (rig.lastMenu().row ("RESET CLAP  (back to the start; UNDO takes it back)").has_value());

    // On the grid: the press is converted to the content's units first.
    const auto inGrid = e.patternSection().grid().getLocalPoint (&e.page(), juce::Point<float> (500.0f, 600.0f));
    // press() takes coordinates of the component it hits, so the page's point (500, 600) was
    // turned into the grid's own; the editor has to map it back to find the module.
    press (e, e.patternSection().grid(), right, {}, inGrid);
    ASSERT_EQ (rig.menus.size(), 2u);
    EXPECT_TRUE (rig.lastMenu().row ("RESET THE PATTERN  (back to the start; UNDO takes it back)").has_value());

    // The strips' head row and the scopes belong to no module: an ordinary press.
    press (e, e.page(), right, {}, { 300.0f, 210.0f });
    press (e, e.scopesSection().bank(), right);
    // Still the two menus from before: neither of the last presses opened one.
    EXPECT_EQ (rig.menus.size(), 2u);
}

//==============================================================================
TEST (EditorKeys, SpacePlaysOnlyInTheStandaloneAndTheUndoKeysFollowThePlatform)
{
    {
        // In a host, Space is left unhandled and the plugin's own clock stays stopped. The scope
        // closes this rig before the standalone one is built.
        HandsRig host;
        EXPECT_FALSE (host.editor->keyPressed (key (juce::KeyPress::spaceKey)));
        EXPECT_FALSE (host.processor->ownClockPlaying());
    }

    HandsRig rig (juce::AudioProcessor::wrapperType_Standalone);
    auto& e = *rig.editor;
    EXPECT_TRUE (e.keyPressed (key (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (rig.processor->ownClockPlaying());
    EXPECT_FALSE (e.keyPressed (key (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier)));
    EXPECT_TRUE (e.keyPressed (key (juce::KeyPress::spaceKey)));
    EXPECT_FALSE (rig.processor->ownClockPlaying());

    using M = juce::ModifierKeys;
    // Two loads give a history of preset 0, then 3, then 4, which the cases below walk through.
    rig.processor->loadFactoryPreset (3);
    rig.processor->loadFactoryPreset (4);
    const auto& presets = tesk::kaldro::getFactoryPresets();
    struct Case { int code, mods; bool used; const juce::String& name; };
    // The order matters, as a case starts where the last one stopped. From 4, undo gives 3; a
    // capital Z without Shift undoes again to 0; with Shift it redoes to 3, and Y redoes to 4. The
    // remaining combinations are not taken, so the preset stays at 4.
    const Case cases[] = {
        { 'z', M::commandModifier, true, presets[3].name },
        { 'Z', M::commandModifier, true, presets[0].name },
        { 'Z', M::commandModifier | M::shiftModifier, true, presets[3].name },
        { 'y', M::commandModifier, true, presets[4].name },
        { 'z', M::altModifier, false, presets[4].name },
        { 'y', M::commandModifier | M::shiftModifier, false, presets[4].name },
        { 'z', M::commandModifier | M::altModifier, false, presets[4].name },
        { 'z', 0, false, presets[4].name },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::charToString ((juce::juce_wchar) c.code) + " " + juce::String (c.mods));
        // Cleared first, so the check at the end shows that the key itself put nothing in the
        // status line.
        e.showStatus ({});
        EXPECT_EQ (e.keyPressed (key (c.code, c.mods)), c.used);
        EXPECT_EQ (rig.processor->names().presetName, c.name);
        EXPECT_TRUE (e.getStatus().isEmpty());
    }
}

TEST (EditorGestures, ThePadsKeysNameTheirSteps)
{
    HandsRig rig;
    auto& e = *rig.editor;
    ScreenMouse mouse (e);
    e.toggleTeskPad();
    ASSERT_NE (e.padPanel(), nullptr);

    // Pad settings are no parameters: a press's own naming would leave them as "CHANGE".
    struct Case
    {
        const char* key;
        const char* label;
    };
    // A key is found by the text it shows at that moment, and its text changes with the setting:
    // clicking AXES switches to corners, and the same key is then found as CORNERS. The cases
    // therefore work only in this order, and they end with the pad's settings as they began.
    const Case cases[] = { { "HOLD", "PAD  HOLD ON" }, { "HOLD", "PAD  HOLD OFF" }, { "AXES", "PAD  CORNERS" },
                           { "CORNERS", "PAD  AXES" }, { "ON", "PAD  OFF" }, { "OFF", "PAD  ON" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const int steps = rig.undoSteps();
        mouse.click (buttonNamed (*e.padPanel(), c.key));
        EXPECT_EQ (rig.undoSteps(), steps + 1);
        EXPECT_EQ (rig.undoLabel(), c.label);
    }

    // A step something else has named keeps its name.
    e.headerSection().nextKey().onClick();
    const auto named = rig.processor->history().undoName();
    rig.processor->pad().set ("hold", true);
    rig.processor->pad().nameStep ("HOLD ON");
    // The preset step came first and has its name already, so nameStep must leave it alone though
    // a pad setting was changed since.
    EXPECT_EQ (rig.processor->history().undoName(), named);
}
