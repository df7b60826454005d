// The pad engine's setup, settings, templates and texts.

#include "PadTestFixture.h"

#include "engine/Boxes.h"

using namespace tesk::test;
using tesk::pad::Template;

namespace
{
    // In axis order X, Y, Z, W: entry k is the id expected in the PAD property "t" + k. THE HAMMER
    // is also what a fresh pad starts with, so the tests on new and restored state use these ids
    // too.
    const juce::String hammerTargets[4] = { "kickDecay", "kickShapeA", "kickDrive", "kickTone" };
}

//==============================================================================
class PadSetup : public PadFixture
{
};

// The engine names a target by its position in this list, so the order is checked entry by entry:
// two pattern rows, eight voices with eight slots each, and four closing rows, 2 + 64 + 4 = 70.
TEST_F (PadSetup, TargetListHoldsEveryFloatRowButTempoInTableOrder)
{
    const auto setup = tesk::pad::makeSetup (proc.apvts, templatesFile());
    ASSERT_EQ (setup.targets.size(), 70u);

    EXPECT_EQ (setup.targets[0]->paramID, "swing");
    EXPECT_EQ (setup.targets[1]->paramID, "accent");

    const char* const slots[8] = { "Tune", "Decay", "Tone", "ShapeA", "ShapeB", "Drive", "Level", "Pan" };
    const char* const voices[8] = { "kick", "snare", "clap", "rim", "tom", "closedHat", "openHat", "metal" };

    // The voices follow one another whole. The tom is voice 4 and Decay is slot 1, so tomDecay
    // stands at 2 + 8 * 4 + 1 = 35.
    for (int v = 0; v < 8; ++v)
        for (int s = 0; s < 8; ++s)
            EXPECT_EQ (setup.targets[(size_t) (2 + 8 * v + s)]->paramID, juce::String (voices[v]) + slots[s])
                << "voice " << v << " slot " << s;

    EXPECT_EQ (setup.targets[66]->paramID, "heat");
    EXPECT_EQ (setup.targets[67]->paramID, "press");
    EXPECT_EQ (setup.targets[68]->paramID, "tilt");
    EXPECT_EQ (setup.targets[69]->paramID, "output");

    EXPECT_EQ (setup.factory.size(), 12u);
    EXPECT_EQ (setup.userFile, templatesFile().getFullPathName());
    EXPECT_TRUE (setup.offerRandom);
    EXPECT_EQ (setup.prefix, "pad");
}

TEST_F (PadSetup, GroupNamesFollowTheTableRows)
{
    const auto setup = tesk::pad::makeSetup (proc.apvts, templatesFile());

    // Many of these positions are the edges of a group, where a count that is off by one shows: 9
    // is the last of the kick's eight and 10 the first of the snare's. Outside 0 to 69 the name is
    // empty.
    const std::pair<int, const char*> cases[] = {
        { 0, "THE PATTERN" }, { 1, "THE PATTERN" },
        { 2, "KICK" }, { 9, "KICK" }, { 10, "SNARE" }, { 34, "TOM" }, { 42, "CLOSED HAT" },
        { 50, "OPEN HAT" }, { 58, "METAL" }, { 65, "METAL" },
        { 66, "THE BELLOWS" }, { 69, "THE BELLOWS" },
        { -1, "" }, { 70, "" }, { 1000, "" },
    };

    for (const auto& [position, group] : cases)
        EXPECT_EQ (setup.groupOf (position), juce::String (group)) << "position " << position;
}

TEST_F (PadSetup, FactoryTemplatesAreTheTwelveInMenuOrder)
{
    // Other tests here pick templates by position, such as factory[9] for a corner template, so a
    // template inserted in the middle changes what they apply.
    const auto list = tesk::pad::padTemplates();
    const char* const names[12] = { "THE HAMMER", "THE ANVIL", "THE HATS", "THE METAL", "THE HANDS",
                                    "THE TOM", "THE FIRE", "ALL THE DECAYS", "GROOVE",
                                    "SHORT AND LONG", "INTO THE FIRE", "DARK FORGE" };
    ASSERT_EQ (list.size(), 12u);

    for (size_t i = 0; i < 12; ++i)
    {
        EXPECT_EQ (list[i].name, names[i]);
        EXPECT_EQ (list[i].corners, i >= 9) << names[i];

        for (int k = 0; k < 4; ++k)
        {
            // An axis template has no corners, a corner template no axes.
            if (list[i].corners)
            {
                EXPECT_TRUE (list[i].t[(size_t) k].isEmpty()) << names[i];
            }
            else
            {
                EXPECT_TRUE (list[i].c[(size_t) k].isEmpty() && ! list[i].d[(size_t) k]) << names[i];
            }
        }
    }

    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (list[0].t[(size_t) k], hammerTargets[k]);

    const Template groove = list[8];
    EXPECT_EQ (groove.t, (std::array<juce::String, 4> { "swing", "accent", "closedHatDecay", "kickDecay" }));
    EXPECT_EQ (list[6].t, (std::array<juce::String, 4> { "heat", "press", "tilt", "kickDrive" }));

    const Template forge = list[11];
    EXPECT_EQ (forge.c, (std::array<juce::String, 4> { "tilt", "closedHatTone", "kickTone", "press" }));
    // One flag per corner, read back through cornerDown() once the template is applied: the first
    // three point down, the fourth, press, does not.
    EXPECT_EQ (forge.d, (std::array<bool, 4> { true, true, true, false }));
    EXPECT_EQ (list[10].c, (std::array<juce::String, 4> { "heat", "kickDrive", "snareDrive", "tilt" }));
    EXPECT_EQ (list[9].d, (std::array<bool, 4> { false, false, false, false }));
}

TEST_F (PadSetup, EveryFactoryTargetIsOnTheTargetList)
{
    makeEngine();

    for (const auto& tpl : engine->getSetup().factory)
    {
        // target() answers for the mode the template has just set, so one loop covers axes and
        // corners. An id missing from the list would come back as -1.
        engine->applyTemplate (tpl, false);

        for (int i = 0; i < 4; ++i)
            EXPECT_GE (engine->target (i), 0) << tpl.name << " " << i;
    }
}

//==============================================================================
TEST_F (PadSetup, FreshTreeGetsTheHammerWithoutAnUndoStep)
{
    // Without this check the test could pass on a PAD that was there before the engine.
    ASSERT_FALSE (padTree().isValid());
    makeEngine();

    const auto pad = padTree();
    ASSERT_TRUE (pad.isValid());
    EXPECT_FALSE ((bool) pad["corners"]);
    EXPECT_EQ (pad["template"].toString(), "THE HAMMER");

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (pad["t" + juce::String (i)].toString(), hammerTargets[i]);
        // A missing property also reads as empty text, so its presence is asked for separately.
        EXPECT_TRUE (pad.hasProperty ("c" + juce::String (i)));
        EXPECT_TRUE (pad["c" + juce::String (i)].toString().isEmpty());
        EXPECT_FALSE ((bool) pad["d" + juce::String (i)]);
    }

    // As an undo step, the default would let the first undo take the pad's targets away.
    EXPECT_FALSE (proc.undo.canUndo());

    // Defaults of the settings nobody wrote yet.
    EXPECT_TRUE (engine->isOn());
    EXPECT_FALSE (engine->isHold());
    EXPECT_FALSE (engine->isDriveOn());
    // Rate 2 is 1 BAR and shape 0 is CIRCLE, going by driveRateName() and driveShapeName().
    EXPECT_EQ (engine->driveRate(), 2);
    EXPECT_EQ (engine->driveShape(), 0);
    EXPECT_FLOAT_EQ (engine->driveSize(), 0.7f);
}

TEST_F (PadSetup, RestoredSettingsAreLeftAlone)
{
    // A restored pad in CORNERS mode, with an empty "t0" but no "c0".
    juce::ValueTree pad ("PAD");
    // Empty but present, so this must not be taken for a fresh pad: filling in the default would
    // overwrite MINE and leave CORNERS mode.
    pad.setProperty ("t0", "", nullptr);
    pad.setProperty ("corners", true, nullptr);
    pad.setProperty ("template", "MINE", nullptr);
    proc.apvts.state.appendChild (pad, nullptr);

    makeEngine();
    // A replaced state is noticed by the time of a tick, so a default filled in late would show
    // after this one.
    tick();

    EXPECT_FALSE (padTree().hasProperty ("c0"));
    EXPECT_FALSE (padTree().hasProperty ("t1"));
    EXPECT_EQ (engine->templateName(), "MINE");
    EXPECT_TRUE (engine->isCorners());
}

TEST_F (PadSetup, StateRestoredWithoutPadSettingsGetsTheHammerAgain)
{
    makeEngine();
    // A corner template differs from the default in both name and mode, so the return to the
    // default can be seen.
    engine->applyTemplate (engine->getSetup().factory[9], false);

    auto restored = proc.apvts.copyState();
    // Takes PAD out of the copy; the live tree keeps its own until replaceState().
    restored.removeChild (restored.getChildWithName ("PAD"), nullptr);
    proc.apvts.replaceState (restored);
    tick();

    EXPECT_EQ (engine->templateName(), "THE HAMMER");
    EXPECT_FALSE (engine->isCorners());
    EXPECT_EQ (engine->getSetup().targets[(size_t) engine->axisTarget (0)]->paramID, "kickDecay");
    EXPECT_FALSE (proc.undo.canUndo());
}

TEST_F (PadSetup, SettingsRestoredFromXmlReadAsTheirTypes)
{
    makeEngine();
    // The values up to "on" all differ from the defaults, so a setting lost on the way would show.
    engine->set ("rate", 4);
    engine->set ("shape", 3);
    engine->set ("size", 0.35);
    engine->set ("hold", true);
    engine->set ("on", false);
    engine->applyTemplate (engine->getSetup().factory[11], false);

    // XML attributes are text, so after this trip the tree holds strings, and the getters have to
    // turn them back into booleans and numbers.
    const auto xml = proc.apvts.copyState().createXml();
    proc.apvts.replaceState (juce::ValueTree::fromXml (*xml));
    tick();

    EXPECT_EQ (engine->driveRate(), 4);
    EXPECT_EQ (engine->driveShape(), 3);
    EXPECT_FLOAT_EQ (engine->driveSize(), 0.35f);
    EXPECT_TRUE (engine->isHold());
    EXPECT_FALSE (engine->isOn());
    EXPECT_TRUE (engine->isCorners());
    EXPECT_TRUE (engine->cornerDown (0));
    EXPECT_FALSE (engine->cornerDown (3));
    EXPECT_EQ (engine->templateName(), "DARK FORGE");
}

//==============================================================================
TEST_F (PadSetup, TemplatesNameTargetsByIdNotByPosition)
{
    // The same parameters in reverse order: positions change, the ids in the PAD do not.
    auto setup = tesk::pad::makeSetup (proc.apvts, templatesFile());
    // Reversed before the engine takes the list: kickDecay moves from position 3 to 69 - 3 = 66.
    std::reverse (setup.targets.begin(), setup.targets.end());
    engine = std::make_unique<tesk::pad::Engine> (proc.apvts, std::move (setup), clock);

    // setup has been moved from, so the list is read from the engine.
    const auto& targets = engine->getSetup().targets;

    for (int k = 0; k < 4; ++k)
    {
        const int p = engine->axisTarget (k);
        ASSERT_GE (p, 0);
        EXPECT_EQ (targets[(size_t) p]->paramID, hammerTargets[k]);
        EXPECT_EQ (padTree()["t" + juce::String (k)].toString(), hammerTargets[k]);
    }

    // An engine that still used position 3 would move heat here, which now stands there.
    setAxis (0, 0.83f);
    tick();
    EXPECT_NEAR (norm ("kickDecay"), 0.83f, 1.0e-6f);
    EXPECT_NE (norm ("swing"), 0.83f);
}

TEST_F (PadSetup, IdsThatNameNoTargetLeaveTheirAxisInactive)
{
    makeEngine();
    const float tempo = norm ("tempo");

    // Not on the list (tempo), no parameter at all, and the right word in the wrong case.
    engine->set ("t0", "tempo");
    engine->set ("t1", "noSuchThing");
    engine->set ("t2", "KICKDECAY");

    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (engine->axisTarget (k), -1);

    setAxis (0, 0.9f);
    setAxis (1, 0.9f);
    setAxis (2, 0.9f);
    // The three moved axes have no target, yet the touch counts and begins a gesture on W, which
    // was not moved itself.
    tick();

    EXPECT_FLOAT_EQ (norm ("tempo"), tempo);
    EXPECT_TRUE (engine->isTouching());
    EXPECT_EQ (log.begins, 1);  // only kickTone, on W
}

TEST_F (PadSetup, ApplyingATemplateReplacesBothModesAndIsOneUndoStep)
{
    makeEngine();
    const auto& factory = engine->getSetup().factory;

    // Each template gets a transaction of its own; otherwise the undo below would take back more
    // than the last one.
    proc.undo.beginNewTransaction();
    engine->applyTemplate (factory[10], true);   // INTO THE FIRE, corners
    EXPECT_TRUE (engine->isCorners());

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE (padTree()["t" + juce::String (i)].toString().isEmpty());
        EXPECT_GE (engine->cornerTarget (i), 0);
    }

    proc.undo.beginNewTransaction();
    engine->applyTemplate (factory[11], true);   // DARK FORGE: directions down
    proc.undo.beginNewTransaction();
    engine->applyTemplate (factory[2], true);    // THE HATS, axes

    EXPECT_FALSE (engine->isCorners());
    EXPECT_EQ (engine->templateName(), "THE HATS");

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE (padTree()["c" + juce::String (i)].toString().isEmpty());
        // DARK FORGE had turned three corners down, and an axis template has to clear those flags
        // along with the ids.
        EXPECT_FALSE (engine->cornerDown (i));
    }

    // A single undo brings back ids, directions, mode and name together.
    ASSERT_TRUE (proc.undo.undo());
    EXPECT_EQ (engine->templateName(), "DARK FORGE");
    EXPECT_TRUE (engine->isCorners());
    EXPECT_TRUE (engine->cornerDown (0));
    EXPECT_TRUE (padTree()["t0"].toString().isEmpty());
}

TEST_F (PadSetup, TargetFollowsTheMode)
{
    makeEngine();
    // Position 0 keeps one target per mode, and "corners" decides which of them target() reads. c1
    // is still empty from the default, so position 1 gives -1 in corner mode.
    engine->set ("c0", "heat");
    engine->set ("t0", "press");

    EXPECT_EQ (engine->getSetup().targets[(size_t) engine->target (0)]->paramID, "press");
    engine->set ("corners", true);
    EXPECT_EQ (engine->getSetup().targets[(size_t) engine->target (0)]->paramID, "heat");
    EXPECT_EQ (engine->target (1), -1);
}

TEST_F (PadSetup, SetWritesThroughTheUndoManagerAndMovesTheRevision)
{
    makeEngine();
    const int before = engine->getRevision();

    proc.undo.beginNewTransaction();
    engine->set ("hold", true);
    EXPECT_GT (engine->getRevision(), before);
    EXPECT_TRUE (engine->isHold());

    // The same value again still moves the revision.
    const int again = engine->getRevision();
    // A ValueTree sends no change message for an equal value, so the revision cannot rest on tree
    // callbacks alone.
    engine->set ("hold", true);
    EXPECT_GT (engine->getRevision(), again);

    proc.undo.undo();
    EXPECT_FALSE (engine->isHold());
}

TEST_F (PadSetup, DriveSwitchedOnTwiceChangesNothing)
{
    makeEngine();
    setAxis (0, 0.2f);
    setAxis (1, 0.9f);

    proc.undo.beginNewTransaction();
    // Switching on stores the current X and Y as the drive's centre.
    engine->setDrive (true);
    EXPECT_TRUE (engine->isDriveOn());
    EXPECT_FLOAT_EQ (engine->driveCentre().x, 0.2f);
    EXPECT_FLOAT_EQ (engine->driveCentre().y, 0.9f);

    setAxis (0, 0.6f);
    // If the second call wrote anything, it would land in this new transaction, and the undo below
    // would take back that and leave the drive on.
    proc.undo.beginNewTransaction();
    engine->setDrive (true);

    EXPECT_FLOAT_EQ (engine->driveCentre().x, 0.2f);   // no re-centring
    proc.undo.undo();                                  // and no second step: undo turns it off
    EXPECT_FALSE (engine->isDriveOn());
}

//==============================================================================
TEST (PadTexts, NamesOfRatesShapesAndLettersClampTheirIndex)
{
    using namespace tesk::pad;
    const char* const rates[6] = { "1/4", "1/2", "1 BAR", "2 BARS", "4 BARS", "8 BARS" };
    const char* const shapes[6] = { "CIRCLE", "FIGURE 8", "SWEEP", "BOUNCE", "SQUARE", "DRIFT" };
    const double beats[6] = { 1, 2, 4, 8, 16, 32 };

    // Names and beat counts share an index: 2 is 1 BAR and 4 beats, 3 is 2 BARS and 8 beats.
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (driveRateName (i), rates[i]);
        EXPECT_EQ (driveShapeName (i), shapes[i]);
        EXPECT_EQ (driveBeats (i), beats[i]);
    }

    // An index outside 0 to 5 goes to the nearest end: -3 to 0, 9 and 40 to 5.
    EXPECT_EQ (driveRateName (-3), "1/4");
    EXPECT_EQ (driveShapeName (9), "DRIFT");
    EXPECT_EQ (driveBeats (40), 32.0);

    // The same index has a different letter in each mode: 0 is X as an axis but W as a corner.
    const char* const axes[4] = { "X", "Y", "Z", "W" };
    const char* const corners[4] = { "W", "X", "Y", "Z" };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (axisLetter (i), axes[i]);
        EXPECT_EQ (cornerLetter (i), corners[i]);
    }
}

TEST (PadTexts, ValueTextAddsTheUnitOnlyWhenTheTextLacksIt)
{
    Layout layout;
    // The range of 0 to 100 keeps the sums plain: a normalised 0.6 is 60. The label is the unit
    // that may be appended.
    const auto add = [&layout] (const char* id, const char* label, std::function<juce::String (float, int)> text)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { id, 1 }, id, juce::NormalisableRange<float> (0.0f, 100.0f), 50.0f,
            juce::AudioParameterFloatAttributes().withLabel (label).withStringFromValueFunction (std::move (text))));
    };

    // In turn: the unit already there in another case and with a blank behind it, a unit that is
    // itself blank, leading blanks with no unit, and a text that shows the length it was asked
    // for.
    add ("hz", "Hz", [] (float v, int) { return juce::String (juce::roundToInt (v)) + " hz "; });
    add ("bare", " ", [] (float v, int) { return juce::String (juce::roundToInt (v)); });
    add ("ms", "ms", [] (float v, int) { return "  " + juce::String (juce::roundToInt (v)); });
    add ("long", "%", [] (float, int length) { return juce::String (length); });
    TestProcessor small (std::move (layout));

    tesk::pad::Engine::Setup setup;

    // The order of the ids gives the positions 0 to 3 used below, which makes 4 the first one past
    // the end.
    for (auto* id : { "hz", "bare", "ms", "long" })
        setup.targets.push_back (small.apvts.getParameter (id));

    // The processor and the clock are declared before the engine, so they are destroyed after it.
    ManualClock clock;
    tesk::pad::Engine engine (small.apvts, std::move (setup), clock);

    // The text arrives as "60 hz " and is trimmed; its hz counts as the label Hz, so no second
    // unit follows.
    EXPECT_EQ (engine.valueText (0, 0.6f), "60 hz");
    EXPECT_EQ (engine.valueText (1, 0.25f), "25");
    EXPECT_EQ (engine.valueText (2, 0.5f), "50 ms");
    EXPECT_EQ (engine.valueText (3, 0.5f), "12 %");   // at most 12 characters asked for
    EXPECT_EQ (engine.valueText (-1, 0.5f), "");
    EXPECT_EQ (engine.valueText (4, 0.5f), "");
}

TEST (PadTexts, EngineWithoutAxesOrFactoryListStaysQuiet)
{
    Layout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "only", 1 }, "only",
                                                             juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
    TestProcessor bare (std::move (layout));
    ManualClock clock;
    // The empty setup has no targets, so the parameter in the tree is out of the engine's reach.
    tesk::pad::Engine engine (bare.apvts, {}, clock);

    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (engine.padParameter (k), nullptr);

    // No factory list: nothing is applied, and a tick with no axes does nothing.
    EXPECT_FALSE (bare.apvts.state.getChildWithName ("PAD").hasProperty ("t0"));
    // The drive is on and the clock moves between two ticks, yet with no axis there is nothing to
    // move and the parameter keeps its 0.5.
    engine.setDrive (true);
    clock.advance (16);
    engine.timerCallback();
    clock.advance (16);
    engine.timerCallback();
    EXPECT_FLOAT_EQ (bare.apvts.getParameter ("only")->getValue(), 0.5f);
}
