/*
 * Checks how the processor's edits become undo steps: a test changes the sound through a call such
 * as setValues, a preset, kit or beat load, a painted step or a roll, then compares values, names
 * and labels, often again after undo and redo. Values fall into three sets, performer, sequence
 * and kit, and the rules for loading say which of them may move. The processor carries the
 * history, the names and the snapshots that compare a roll with its original, so tests that loop
 * over cases make a new one for each case. A GestureLog is created after the setup writes, so that
 * it holds only what the tested call wrote.
 */
#include "StepsTestKit.h"

#include "tests/engine/PatternKit.h"
#include "engine/FactoryPresets.h"
#include "processor/Beats.h"
#include "processor/EditSteps.h"
#include "base/UndoNames.h"
#include "ProcessorProbe.h"

#include <string>

using namespace tesk::test;

namespace
{
    ::testing::AssertionResult near (float expected, float actual)
    {
        if (std::abs (expected - actual) <= 1.0e-4f * std::max (1.0f, std::abs (expected)))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
    }

    // Collects the indices where two sounds differ. The tolerance is absolute and far tighter than
    // that of near, so it suits two readings of the same processor, where an untouched value
    // should come back the same.
    std::set<int> differing (const tk::Values& a, const tk::Values& b)
    {
        std::set<int> s;

        for (int k = 0; k < tk::numValues; ++k)
            if (std::abs (a[(size_t) k] - b[(size_t) k]) > 1.0e-6f)
                s.insert (k);

        return s;
    }

    /** A sound far from every factory preset: every value of the table moved within its range. */
    tk::Values oddSound()
    {
        auto v = tk::getDefaultValues();
        // The seed is fixed, so each call returns the same sound and a failure can be repeated.
        juce::Random random (0x5eed5eedll);

        for (int k = 0; k < tk::numValues; ++k)
        {
            const auto& e = tk::getParamSpec (k);
            float x = e.min + (e.max - e.min) * random.nextFloat();

            // Kinds other than float take whole numbers only, so the random position is rounded.
            // The pattern lock and the solos are randomised too, so a test that depends on one of
            // them has to set it after this call.
            if (e.kind != tk::ParamSpec::kindFloat)
                x = std::round (x);

            v[(size_t) k] = x;
        }

        return v;
    }
}

//==============================================================================
TEST (ValueSets, AreDisjointAndCoverEveryValue)
{
    // The sets as a player thinks of them, written out independently of the code.
    std::set<int> performer { 0, 6, 7 }, sequence { 1, 2, 3, 4, 5 }, kit { 112, 113, 114, 115 };

    for (int v = 0; v < 8; ++v)
    {
        performer.insert (tk::soloIndex (v));
        kit.insert (tk::modelIndex (v));

        for (int slot = 0; slot <= 8; ++slot)
            kit.insert (tk::voiceIndex (v, slot));

        for (int slot = 9; slot <= 12; ++slot)
            sequence.insert (tk::voiceIndex (v, slot));
    }

    for (int k = 116; k <= 181; ++k)
        sequence.insert (k);

    // The sizes show that no index was entered twice into a set: 3 + 8 = 11 for the performer, 5 +
    // 8 x 4 + 66 = 103 for the sequence and 4 + 8 + 8 x 9 = 84 for the kit, 198 together.
    EXPECT_EQ (11u, performer.size());
    EXPECT_EQ (103u, sequence.size());
    EXPECT_EQ (84u, kit.size());

    for (int k = 0; k < tk::numValues; ++k)
    {
        // The sum must be exactly 1: 0 would be a value that no set covers, 2 or more a value that
        // two sets claim.
        const int inSets = (int) performer.count (k) + (int) sequence.count (k) + (int) kit.count (k);
        ASSERT_EQ (1, inSets) << "index " << k;

        const auto expected = performer.count (k) ? tk::ValueSet::performer
                            : sequence.count (k) ? tk::ValueSet::sequence : tk::ValueSet::kit;
        EXPECT_EQ (expected, tk::valueSetOf (k)) << tk::getParamSpec (k).id;
    }
}

//==============================================================================
TEST_F (StepsTest, SetValuesMovesOnlyWhatDiffersAndUndoesAsOneStep)
{
    const auto before = now();
    auto target = before;
    // Three values from different places in the table, so one step has to carry them all. The log
    // must show just these three, although the target holds a number for every value.
    target[(size_t) tk::voiceIndex (kick, tk::slotDecay)] = 700.0f;
    target[tk::heatIndex] = 0.9f;
    target[tk::songLengthIndex] = 9.0f;

    GestureLog log (proc());
    proc().setValues (target, tesk::undo::name ("RESET  KICK"));

    EXPECT_EQ ((std::set<int> { tk::voiceIndex (kick, tk::slotDecay), tk::heatIndex, tk::songLengthIndex }), log.written);
    expectSameValues (target, now(), "applied");
    EXPECT_EQ (juce::StringArray { "RESET  KICK" }, undoLabels());

    ASSERT_TRUE (proc().history().undo());
    expectSameValues (before, now(), "undone");
    ASSERT_TRUE (proc().history().redo());
    expectSameValues (target, now(), "redone");

    // A vector equal to the sound records nothing.
    log.written.clear();
    proc().setValues (now(), tesk::undo::name ("NOTHING"));
    EXPECT_TRUE (log.written.empty());
    EXPECT_EQ (juce::StringArray { "RESET  KICK" }, undoLabels());
}

// Three loads follow each other with nothing in between to separate them. Each has to open its own
// step and take its names into it, or one undo would take back two loads, or restore the values
// and leave the wrong names.
TEST_F (StepsTest, TwoNamedStepsBackToBackUndoEachExactlyWithItsNames)
{
    const auto start = now();
    const auto kitSource = oddSound();

    proc().loadFactoryPreset (7);
    const auto afterPreset = now();
    // The names are kept because the preset's name must outlive the kit and beat loads: those set
    // only their own name, while loading a preset leaves the kit and sequence names empty.
    const auto presetNames = proc().names();

    proc().applyKit (kitSource, "CRATE");
    const auto afterKit = now();

    proc().loadBasic (10);
    const auto afterBeat = now();

    // Labels are listed newest first, so index 0 is the step that the next undo takes back.
    EXPECT_EQ ((juce::StringArray { "SEQUENCE  DUB", "KIT  CRATE", "PRESET  " + tk::getFactoryPresets()[7].name }), undoLabels());

    // Undo walks back one whole step at a time, values and names together.
    ASSERT_TRUE (proc().history().undo());
    expectSameValues (afterKit, now(), "after undoing the beat");
    expectNames (proc().names(), presetNames.presetName.toRawUTF8(), 7, "CRATE", "");

    ASSERT_TRUE (proc().history().undo());
    expectSameValues (afterPreset, now(), "after undoing the kit");
    expectNames (proc().names(), presetNames.presetName.toRawUTF8(), 7, "", "");

    ASSERT_TRUE (proc().history().undo());
    expectSameValues (start, now(), "after undoing the preset");
    expectNames (proc().names(), "INIT", 0, "", "");
    EXPECT_FALSE (proc().history().canUndo());

    // And forward again.
    ASSERT_TRUE (proc().history().redo());
    expectSameValues (afterPreset, now(), "preset redone");
    ASSERT_TRUE (proc().history().redo());
    expectSameValues (afterKit, now(), "kit redone");
    expectNames (proc().names(), presetNames.presetName.toRawUTF8(), 7, "CRATE", "");
    ASSERT_TRUE (proc().history().redo());
    expectSameValues (afterBeat, now(), "beat redone");
    expectNames (proc().names(), presetNames.presetName.toRawUTF8(), 7, "CRATE", "DUB");
}

TEST_F (StepsTest, AKnobTurnedJustBeforeAStepStaysOutOfIt)
{
    // The knob's change is still waiting for the tree's flush when the next step opens.
    proc().beginEdit();
    turn (tk::voiceIndex (snare, tk::slotTone), 0.9f);
    // Opening this step has to flush the waiting knob change into the unnamed step before it,
    // which is labelled CHANGE. If the flush came later, the tone would land in the song step and
    // one undo would take back both.
    proc().setSongLength (5);

    EXPECT_EQ ((juce::StringArray { "SONG  5 SLOTS", "CHANGE" }), undoLabels());

    ASSERT_TRUE (proc().history().undo());
    // One undo returns the length from 5 to its default of 4 and leaves the tone at 0.9.
    EXPECT_FLOAT_EQ (4.0f, now()[tk::songLengthIndex]);
    EXPECT_FLOAT_EQ (0.9f, now()[(size_t) tk::voiceIndex (snare, tk::slotTone)]);
}

//==============================================================================
TEST_F (StepsTest, AutomationIsNoStepAndLeavesTheHistoryAlone)
{
    const int tone = tk::voiceIndex (clap, tk::slotTone);

    proc().setSongLength (6);
    proc().setSongLength (8);
    // A waiting redo is the sensitive part of the history, because the undo manager drops redo
    // steps as soon as a new action is performed. Were any of the 4000 automated writes recorded,
    // the redo label would be gone.
    ASSERT_TRUE (proc().history().undo());   // a redo is waiting
    const int units = tesk::test::Probe::undoManager (proc()).getNumberOfUnitsTakenUpByStoredCommands();

    for (int i = 0; i < 2000; ++i)
    {
        automate (tone, (float) (i % 100) / 100.0f);
        automate (tk::tempoIndex, 80.0f + (float) (i % 50));

        // Settling on every tenth pass, 200 times in the loop, gives pending tree changes many
        // chances to slip into the history while automation is still running.
        if (i % 10 == 0)
            proc().settleUndo();
    }

    proc().settleUndo();

    EXPECT_EQ (juce::StringArray { "SONG  6 SLOTS" }, undoLabels());
    EXPECT_EQ (juce::StringArray { "SONG  8 SLOTS" }, redoLabels());
    EXPECT_EQ (units, tesk::test::Probe::undoManager (proc()).getNumberOfUnitsTakenUpByStoredCommands());

    // The tree (and so the saved state) still follows the automation.
    const auto stored = proc().parameters().state.getChildWithProperty ("id", tk::getParamSpec (tone).id);
    EXPECT_FLOAT_EQ (now()[(size_t) tone], (float) stored.getProperty ("value"));

    // Undo never takes the automated values back.
    const float automated = now()[(size_t) tone];
    ASSERT_TRUE (proc().history().undo());
    EXPECT_FLOAT_EQ (automated, now()[(size_t) tone]);
}

TEST_F (StepsTest, EndlessMotionCannotGrowOneStepWithoutLimit)
{
    const int a = tk::voiceIndex (tom, tk::slotTone), b = tk::voiceIndex (tom, tk::slotShapeA);

    // Like a pad left driving two knobs: one long gesture on each, settled every tick.
    auto* pa = proc().parameter (a);
    auto* pb = proc().parameter (b);
    // One named step is opened and both gestures stay open through the whole loop, so no gesture
    // end can divide the motion. Any split has to come from settleUndo.
    proc().beginEdit (tesk::undo::name ("WXYZ"));
    pa->beginChangeGesture();
    pb->beginChangeGesture();

    int largest = 0;

    for (int i = 0; i < 30000; ++i)
    {
        // The two positions run through cycles of 97 and 89, so each pass moves both knobs to a
        // value other than the last one and nothing is skipped as unchanged.
        pa->setValueNotifyingHost ((float) (i % 97) / 97.0f);
        pb->setValueNotifyingHost ((float) (i % 89) / 89.0f);
        proc().settleUndo();
        largest = std::max (largest, tesk::test::Probe::undoManager (proc()).getNumActionsInCurrentTransaction());
    }

    pa->endChangeGesture();
    pb->endChangeGesture();

    // 60000 changes: split into steps of bounded size, of which the history keeps its 50 (the
    // oldest go once the unit limit is passed).
    EXPECT_LE (largest, TeskKaldroProcessor::maxActionsPerStep + 2);
    EXPECT_LE (proc().history().undoNames().size(), 51);

    // The motion was recorded all the same: undo brings back an earlier position.
    const float last = now()[(size_t) a];
    ASSERT_TRUE (proc().history().undo());
    EXPECT_NE (last, now()[(size_t) a]);
}

//==============================================================================
TEST_F (StepsTest, PresetLoadKeepsThePerformerAndWithTheLockTheSequence)
{
    for (const bool locked : { false, true })
    {
        SCOPED_TRACE (locked ? "pattern lock on" : "pattern lock off");
        processor = make();

        auto mine = oddSound();
        // Set after the random sound was made, since that sound fills in the lock as well.
        mine[tk::patternLockIndex] = locked ? 1.0f : 0.0f;
        proc().setValues (mine, "MINE");
        // Reads the sound back, so that kept values are compared with what the processor really
        // held and not with what was asked of it.
        mine = now();

        proc().loadFactoryPreset (12);
        const auto& preset = tk::getFactoryPresets()[12].values;
        const auto after = now();

        for (int k = 0; k < tk::numValues; ++k)
        {
            const auto set = tk::valueSetOf (k);
            // Performer values survive a preset load in either case, sequence values only with the
            // lock on, and kit values are always replaced.
            const bool kept = set == tk::ValueSet::performer || (locked && set == tk::ValueSet::sequence);
            EXPECT_TRUE (near (kept ? mine[(size_t) k] : preset[(size_t) k], after[(size_t) k]))
                << tk::getParamSpec (k).id;
        }

        expectNames (proc().names(), tk::getFactoryPresets()[12].name.toRawUTF8(), 12, "", "");
    }
}

TEST_F (StepsTest, PresetOutsideTheListDoesNothingAndTheSamePresetOnlySwapsNames)
{
    // Plants a snapshot to act as a witness: the indices -1 and 50 must leave it in place, while
    // the valid load of preset 3 has to drop it.
    tesk::test::Probe::original (proc()) = now();
    proc().loadFactoryPreset (-1);
    proc().loadFactoryPreset (50);
    EXPECT_FALSE (proc().history().canUndo());
    EXPECT_TRUE (tesk::test::Probe::original (proc()).has_value());

    proc().loadFactoryPreset (3);
    EXPECT_FALSE (tesk::test::Probe::original (proc()).has_value());
    // Applying the current sound as a kit moves no value and changes only the kit name. That
    // leaves a name for the next load of preset 3 to clear.
    proc().applyKit (now(), "LEFT OVER");

    // Again, with nothing changed since: only the names step.
    proc().loadFactoryPreset (3);
    // With the values already equal to the preset, the step holds a single action, the change of
    // names. It still has to be recorded, or undo could not bring the kit name back.
    EXPECT_EQ (1, tesk::test::Probe::undoManager (proc()).getNumActionsInCurrentTransaction());
    expectNames (proc().names(), tk::getFactoryPresets()[3].name.toRawUTF8(), 3, "", "");

    ASSERT_TRUE (proc().history().undo());
    EXPECT_EQ (juce::String ("LEFT OVER"), proc().names().kitName);
}

TEST_F (StepsTest, KitsAndSequencesTakeOnlyTheirOwnSet)
{
    struct Case
    {
        const char* what;
        tk::ValueSet set;
        std::function<void (TeskKaldroProcessor&, const tk::Values&)> load;
        juce::String label;
    };

    const std::vector<Case> cases = {
        { "kit", tk::ValueSet::kit, [] (TeskKaldroProcessor& p, const tk::Values& v) { p.applyKit (v, "TIN"); }, "KIT  TIN" },
        { "sequence", tk::ValueSet::sequence, [] (TeskKaldroProcessor& p, const tk::Values& v) { p.applySequence (v, "WALK"); }, "SEQUENCE  WALK" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor = make();
        tesk::test::nameSound (proc(), "MINE", 4, "OLD KIT", "OLD SEQ");
        // Puts the processor in the middle of a comparison, with a snapshot held and the original
        // in use, so the checks after the load can tell that both were cleared.
        tesk::test::Probe::original (proc()) = now();
        tesk::test::Probe::showingOriginal (proc()) = true;

        // Pattern lock on: a sequence is taken whatever the lock says.
        auto start = now();
        start[tk::patternLockIndex] = 1.0f;
        proc().setValues (start, "LOCK");
        start = now();

        const auto source = oddSound();
        c.load (proc(), source);
        const auto after = now();

        // Values in the case's own set must come from the source, all others from the start,
        // including the preset's performer values and the lock itself.
        for (int k = 0; k < tk::numValues; ++k)
            EXPECT_TRUE (near (tk::valueSetOf (k) == c.set ? source[(size_t) k] : start[(size_t) k], after[(size_t) k]))
                << tk::getParamSpec (k).id;

        EXPECT_EQ (c.label, undoLabels()[0]);
        EXPECT_FALSE (tesk::test::Probe::original (proc()).has_value());
        EXPECT_FALSE (tesk::test::Probe::showingOriginal (proc()));

        const auto names = proc().names();
        // A kit or sequence load replaces one part of the sound, so the preset's name and its
        // number in the factory list stay.
        EXPECT_EQ (juce::String ("MINE"), names.presetName);
        EXPECT_EQ (4, names.factory);

        ASSERT_TRUE (proc().history().undo());
        expectSameValues (start, now(), "undone");
        expectNames (proc().names(), "MINE", 4, "OLD KIT", "OLD SEQ");

        ASSERT_TRUE (proc().history().redo());
        expectSameValues (after, now(), "redone");
        EXPECT_EQ (names.kitName, proc().names().kitName);
        EXPECT_EQ (names.sequenceName, proc().names().sequenceName);
    }
}

//==============================================================================
TEST_F (StepsTest, BuiltInBeatsMatchTheirStrings)
{
    // Each string has 16 characters, one for each step. A null b means that pattern B is the same
    // as A; where it is given, B is a variation.
    struct Voice { int voice; const char* a; const char* b; };
    struct Beat { const char* name; float swing; float accent; std::vector<Voice> voices; };

    const std::vector<Beat> beats = {
        { "FOUR ON THE FLOOR", 0.0f, 0.5f, { { kick, "X...x...X...x...", nullptr }, { snare, "................", "............x.xX" },
            { clap, "....x.......x...", nullptr }, { closedHat, "x.x.x.x.x.x.x.x.", nullptr }, { openHat, "..x...x...x...x.", "..x...x...x....." } } },
        { "BACKBEAT", 0.0f, 0.5f, { { kick, "X.......x.x.....", "X.......x......." }, { snare, "....X.......X...", "....X.......XxxX" },
            { closedHat, "x.x.x.x.x.x.x.x.", "x.x.x.x.x.x....." } } },
        { "HALF TIME", 0.0f, 0.5f, { { kick, "X.........x.....", nullptr }, { snare, "........X.......", "........X.....xX" },
            { tom, "................", "..........x.x..." }, { closedHat, "x...x...x...x...", nullptr }, { openHat, "..............x.", "................" } } },
        { "BROKEN", 0.12f, 0.55f, { { kick, "X..x..x...x..x..", "X..x..x...x....." }, { snare, "....X.......X..x", "....X.......XxXX" },
            { rim, "..x.......x.....", nullptr }, { closedHat, "x.xx.x.xx.x.x.xx", nullptr } } },
        { "TWO STEP", 0.25f, 0.5f, { { kick, "X.....x...x.....", nullptr }, { snare, "....X.......X...", "....X.......X.xX" },
            { closedHat, "..x...x...x...x.", nullptr }, { metal, "......x.......x.", nullptr } } },
        { "ELECTRO", 0.0f, 0.6f, { { kick, "X......x..x.....", "X......x..x.x..." }, { snare, "....X.......X...", nullptr },
            { clap, "................", "............x.x." }, { rim, "..x.....x.....x.", nullptr }, { tom, "................", "...........x.xx." },
            { closedHat, "x.x.x.x.x.x.x.x.", nullptr } } },
        { "DETROIT", 0.08f, 0.5f, { { kick, "X...x...X...x...", nullptr }, { snare, "................", "............xxxX" },
            { clap, "....x.......x...", nullptr }, { rim, "...x..x....x..x.", nullptr }, { closedHat, "x.x.x.x.x.x.x.x.", nullptr },
            { openHat, "..x...x...x...x.", nullptr } } },
        { "BERLIN ROLLING", 0.0f, 0.45f, { { kick, "X...x...X...x...", nullptr }, { clap, "................", "............x..x" },
            { tom, "..x..x....x..x..", "..x..x....x.xxx." }, { closedHat, ".x.x.x.x.x.x.x.x", nullptr },
            { openHat, "................", "..............x." }, { metal, "......x.......x.", nullptr } } },
        { "SHUFFLE", 0.6f, 0.55f, { { kick, "X.....x.x.......", nullptr }, { snare, "....X.......X...", "....X.......X.xX" },
            { closedHat, "x.xxx.xxx.xxx.xx", nullptr }, { openHat, "................", "..............x." } } },
        { "BREAKBEAT", 0.1f, 0.6f, { { kick, "X.x.......xx....", "X.x.......x....." }, { snare, "....X..x.x..X..x", "....X..x.x..XxXX" },
            { closedHat, "x.x.x.x.x.x.x.x.", nullptr }, { openHat, "................", "..........x....." } } },
        { "DUB", 0.15f, 0.4f, { { kick, "X.......x.......", nullptr }, { rim, "......x.......x.", "......x.....x.xx" },
            { tom, "................", "..........x....." }, { openHat, "....x.......x...", nullptr } } },
        { "STEPPER", 0.0f, 0.5f, { { kick, "X...X...X...X...", nullptr }, { snare, "........X.......", "........X...x.xX" },
            { rim, "..x.......x.....", nullptr }, { closedHat, "..x...x...x...x.", nullptr }, { metal, "x...x...x...x...", nullptr } } },
    };

    // Stops the test on a different count, because the loop below uses the same index in both
    // lists.
    ASSERT_EQ (beats.size(), tesk::beats::basics().size());

    for (int i = 0; i < (int) beats.size(); ++i)
    {
        const auto& beat = beats[(size_t) i];
        SCOPED_TRACE (beat.name);
        EXPECT_STREQ (beat.name, tesk::beats::basics()[(size_t) i].name);

        processor = make();
        // Starting from a random sound puts unrelated content in the rows, so a beat that failed
        // to write or clear a row would show. The lock is turned on because a built-in beat must
        // load in spite of it.
        auto start = oddSound();
        start[tk::patternLockIndex] = 1.0f;
        proc().setValues (start, "START");
        start = now();

        proc().loadBasic (i);
        const auto v = now();

        for (int voice = 0; voice < tk::numVoices; ++voice)
        {
            // Voices that the beat does not list must come out empty, so loading also clears rows.
            // Patterns C and D repeat A, and only B may differ.
            std::string a = "................", b = a;

            for (const auto& listed : beat.voices)
            {
                if (listed.voice == voice)
                {
                    a = listed.a;
                    b = listed.b != nullptr ? listed.b : listed.a;
                }
            }

            EXPECT_EQ (a, row (v, voice, 0)) << "A of voice " << voice;
            EXPECT_EQ (b, row (v, voice, 1)) << "B of voice " << voice;
            EXPECT_EQ (a, row (v, voice, 2)) << "C of voice " << voice;
            EXPECT_EQ (a, row (v, voice, 3)) << "D of voice " << voice;
        }

        EXPECT_FLOAT_EQ (2.0f, v[tk::rateIndex]);
        EXPECT_NEAR (beat.swing, v[tk::swingIndex], 1.0e-5f);
        EXPECT_FLOAT_EQ (16.0f, v[tk::lengthIndex]);
        EXPECT_FLOAT_EQ (3.0f, v[tk::playIndex]);
        EXPECT_NEAR (beat.accent, v[tk::accentIndex], 1.0e-5f);

        // Only the sequence moves, and the song stays as it was.
        for (const int k : differing (start, v))
            EXPECT_EQ (tk::ValueSet::sequence, tk::valueSetOf (k)) << tk::getParamSpec (k).id;

        // Checked separately and without tolerance, since the set check above tells only which set
        // a moved value belongs to and not which values of that set may move.
        for (int k = tk::songLengthIndex; k < tk::modelBase; ++k)
            EXPECT_EQ (start[(size_t) k], v[(size_t) k]);

        EXPECT_EQ (juce::String (beat.name), proc().names().sequenceName);
        EXPECT_EQ ("SEQUENCE  " + juce::String (beat.name), undoLabels()[0]);
    }

    const auto before = now();
    proc().loadBasic (-1);
    // There are 12 beats, numbered 0 to 11, so 12 is the first index past the end.
    proc().loadBasic (12);
    expectSameValues (before, now(), "out of range");
}

//==============================================================================
TEST_F (StepsTest, PaintStepWritesOnlyTheMasksThatChange)
{
    struct Case
    {
        const char* what;
        int startState;
        int voice, pattern, step, state;
        int expectVoice, expectPattern, expectStep;
        bool hitsWritten, accentsWritten;
    };

    // State 0 is off, 1 a hit and 2 an accent. An accented cell is marked in both masks, so
    // turning it into a plain hit writes only the accents, while turning it off writes both.
    // Positions out of range move to the nearest end: voice 9, pattern 5, step 20 becomes 7, 3,
    // 15, and negative ones become 0.
    const Case cases[] = {
        { "accent on an empty cell",  0, 2, 1, 5, 2,    2, 1, 5,    true,  true },
        { "hit on an accented cell",  2, 3, 0, 9, 1,    3, 0, 9,    false, true },
        { "off on an empty cell",     0, 4, 2, 0, 0,    4, 2, 0,    false, false },
        { "hit on an empty cell",     0, 6, 3, 3, 1,    6, 3, 3,    true,  false },
        { "off on an accented cell",  2, 1, 2, 15, 0,   1, 2, 15,   true,  true },
        { "clamped arguments",        0, 9, 5, 20, 1,   7, 3, 15,   true,  false },
        { "negative arguments",       0, -1, -4, -9, 2, 0, 0, 0,    true,  true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor = make();

        // Empty the row, then set the starting state of the cell.
        auto v = now();
        // Both masks of the row are cleared first, so the cell's starting state is the only thing
        // in them and the expected writes do not depend on the default pattern.
        v[(size_t) tk::hitMaskIndex (c.expectVoice, c.expectPattern)] = 0.0f;
        v[(size_t) tk::accentMaskIndex (c.expectVoice, c.expectPattern)] = 0.0f;
        tk::setStep (v, c.expectVoice, c.expectPattern, c.expectStep, c.startState);
        proc().setValues (v, "START");

        // The caller opens and names the step, and paintStep writes into it. A stroke over several
        // cells can so be undone as one.
        proc().beginEdit (tesk::undo::name ("PAINT"));
        GestureLog log (proc());
        proc().paintStep (c.voice, c.pattern, c.step, c.state);

        std::set<int> expected;

        if (c.hitsWritten)
            expected.insert (tk::hitMaskIndex (c.expectVoice, c.expectPattern));

        if (c.accentsWritten)
            expected.insert (tk::accentMaskIndex (c.expectVoice, c.expectPattern));

        EXPECT_EQ (expected, log.written);
        EXPECT_EQ (std::min (c.state, 2), tk::getStep (now(), c.expectVoice, c.expectPattern, c.expectStep));

        // Painting a cell with the state it already has writes neither mask, so there is no
        // painted change to take back.
        if (! expected.empty())
        {
            EXPECT_EQ (juce::String ("PAINT"), undoLabels()[0]);
            ASSERT_TRUE (proc().history().undo());
            EXPECT_EQ (c.startState, tk::getStep (now(), c.expectVoice, c.expectPattern, c.expectStep));
        }
    }
}

TEST_F (StepsTest, SongLengthLabelsWhatItSets)
{
    struct Case { int n; float length; const char* label; };

    // The length is limited to 1 to 16 before it is stored and before the label is made: 20 gives
    // 16 and "16 SLOTS", while 0 and -3 give 1 and the singular "SLOT".
    const Case cases[] = {
        { 1, 1.0f, "SONG  1 SLOT" },
        { 7, 7.0f, "SONG  7 SLOTS" },
        { 16, 16.0f, "SONG  16 SLOTS" },
        { 20, 16.0f, "SONG  16 SLOTS" },
        { 0, 1.0f, "SONG  1 SLOT" },
        { -3, 1.0f, "SONG  1 SLOT" },
    };

    for (const auto& c : cases)
    {
        processor = make();
        auto v = now();
        // Starts from a length other than the expected one, 5 where 1 is expected and 1 elsewhere,
        // so that each case makes a real change and has a step to label.
        v[tk::songLengthIndex] = c.length == 1.0f ? 5.0f : 1.0f;
        proc().setValues (v, "START");

        GestureLog log (proc());
        proc().setSongLength (c.n);

        EXPECT_FLOAT_EQ (c.length, now()[tk::songLengthIndex]) << c.n;
        EXPECT_EQ (juce::String (c.label), undoLabels()[0]) << c.n;
        EXPECT_EQ (std::set<int> { tk::songLengthIndex }, log.written);
    }

    // Written even when it already holds that length.
    GestureLog log (proc());
    // The processor is still the one from the last case, where -3 was stored as 1. Unlike
    // setValues, which leaves equal values alone, setSongLength writes regardless.
    proc().setSongLength (1);
    EXPECT_EQ (std::set<int> { tk::songLengthIndex }, log.written);
}

//==============================================================================
TEST_F (StepsTest, RouteStepStoresTheLowEightBits)
{
    int changes = 0;
    std::atomic<int32_t> own { 3 };
    proc().beginEdit ("KICK OUT ON ITS OWN");
    // The undo manager takes ownership of the action and performs it at once. Of 0x1ff, which is
    // 511, the low eight bits are 255. The callback runs once each for perform, undo and redo,
    // which makes the 3 changes counted below.
    tesk::test::Probe::undoManager (proc()).perform (new tesk::multiout::RouteStep (&own, 3, 0x1ff, [&changes] { ++changes; }));

    EXPECT_EQ (255, own.load());
    ASSERT_TRUE (proc().history().undo());
    EXPECT_EQ (3, own.load());
    ASSERT_TRUE (proc().history().redo());
    EXPECT_EQ (255, own.load());
    EXPECT_EQ (3, changes);

    tesk::multiout::RouteStep step (&own, 0, 1);
    EXPECT_EQ (1, step.getSizeInUnits());
}

//==============================================================================
TEST_F (StepsTest, RollKeepsTheOriginalAcrossARunOfRolls)
{
    tesk::test::nameSound (proc(), "MINE", 2, "K", "S");
    auto start = now();
    start[(size_t) tk::soloIndex (snare)] = 1.0f;
    // 150 lies above the 90 that the rolled tune may reach, so the check after the roll can tell
    // that the kick was really changed. The solo on the snare is there to show that performer
    // values are left alone.
    start[(size_t) tk::voiceIndex (kick, tk::slotTune)] = 150.0f;
    proc().setValues (start, "START");
    start = now();

    proc().roll ({ "KICK", "GROOVE" }, 0.5f);
    EXPECT_EQ (juce::String ("RANDOM  KICK GROOVE"), undoLabels()[0]);
    ASSERT_TRUE (tesk::test::Probe::original (proc()).has_value());
    // The snapshot holds the values and the names from before the roll, so going back to the
    // original can restore both.
    expectSameValues (start, *tesk::test::Probe::original (proc()), "original");
    EXPECT_EQ (juce::String ("MINE"), tesk::test::Probe::originalHeld (proc())->presetName);
    expectSameValues (tesk::test::Probe::rolled (proc()), now(), "rolled");
    EXPECT_FALSE (tesk::test::Probe::showingOriginal (proc()));
    EXPECT_LE (now()[(size_t) tk::voiceIndex (kick, tk::slotTune)], 90.0f);
    EXPECT_FLOAT_EQ (1.0f, now()[(size_t) tk::soloIndex (snare)]);

    // A second roll compares with the sound from before the first.
    proc().roll ({ "PATTERN" }, 1.0f);
    expectSameValues (start, *tesk::test::Probe::original (proc()), "original after two rolls");

    // While the original is in use, a roll takes the sound in use as the new original.
    const auto second = now();
    // Sets the flag directly to act as if the player had switched back to the original. The next
    // roll must then take a fresh snapshot, since the sound in use is the one it starts from.
    tesk::test::Probe::showingOriginal (proc()) = true;
    proc().roll ({ "BELLOWS" }, 1.0f);
    expectSameValues (second, *tesk::test::Probe::original (proc()), "retaken original");

    // A load in between ends the comparison.
    proc().loadFactoryPreset (1);
    const auto preset = now();
    proc().roll ({ "TOM" }, 1.0f);
    expectSameValues (preset, *tesk::test::Probe::original (proc()), "preset as original");

    // No parts: nothing changes, but the snapshots are still taken.
    const auto before = now();
    proc().roll ({}, 1.0f);
    expectSameValues (before, now(), "no parts");
    expectSameValues (before, tesk::test::Probe::rolled (proc()), "rolled without parts");
}
