/*
 * Clicks the pattern area's keys in an editor held by a rig and checks the outcome in several
 * places: the processor's values, the undo steps and their names, the status line and the settings
 * file on disk. The pattern tests first load masks that differ from pattern to pattern, take a
 * copy of the values, click, and compare value by value, so a change that spills outside the
 * pattern shown is caught. Menus are not opened on a screen: the kit records them in menus, and
 * choose answers with a row's id. The transport tests render audio blocks by hand and read the
 * step from the processor's snapshot.
 */
#include "EditorCommandKit.h"

#include "engine/Roller.h"
#include "base/UndoNames.h"
#include "ProcessorProbe.h"

using namespace tesk::test;
namespace tk = tesk::kaldro;

namespace
{
    // Opens the file afresh, so a check sees what the editor has already written to disk and not a
    // value still held in memory. PropertiesFile cannot be copied; the return works because the
    // object is built directly in the caller's place.
    juce::PropertiesFile reread (const juce::File& file)
    {
        juce::PropertiesFile::Options o;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        return juce::PropertiesFile (file, o);
    }

    /** Four different patterns for every drum, accent bits without their hit included, so that a
        copy or a clear that touches the wrong row or drops the rule shows. */
    std::vector<std::pair<int, float>> busyPatterns()
    {
        std::vector<std::pair<int, float>> v;
        for (int voice = 0; voice < tk::numVoices; ++voice)
            for (int p = 0; p < tk::numPatterns; ++p)
            {
                // The shift gives each pattern its own columns and the XOR makes the drums differ:
                // voice 0 has 0x1111 in pattern 0 and 0x2222 in pattern 1, while voice 1 has
                // 0x1111 ^ 0x0203 = 0x1312 in pattern 0.
                const int hits = (0x1111 << p) ^ (voice * 0x0203);
                // For voice 0, pattern 0 this is 0x0011 | 0x8000 = 0x8011: accents on hits at bits
                // 0 and 4, and one at bit 15, where 0x1111 has no hit.
                const int accents = (hits & 0x00ff) | (0x8000 >> p);   // 0x8000 >> p without its hit
                // Masks travel as floats like the other values; 16 bits fit a float exactly, so
                // comparing them with == is sound.
                v.emplace_back (tk::hitMaskIndex (voice, p), (float) (hits & 0xffff));
                v.emplace_back (tk::accentMaskIndex (voice, p), (float) (accents & 0xffff));
            }
        return v;
    }

    // True for the hit or accent mask of that pattern in any voice. The tests use it to split the
    // values into those a command may change and those it must leave alone.
    bool isMaskOf (int index, int pattern)
    {
        for (int voice = 0; voice < tk::numVoices; ++voice)
            if (index == tk::hitMaskIndex (voice, pattern) || index == tk::accentMaskIndex (voice, pattern))
                return true;
        return false;
    }

    // triggerClick only posts the click to the message queue, so without the drain the checks that
    // follow would run before the button had acted.
    void click (juce::Button& b)
    {
        b.triggerClick();
        drainMessages();
    }
}

class EditorPattern : public EditorCommands
{
protected:
    /** The patterns above, with or without LOCK and a solo on (they must not change a step's size). */
    void prepareBusy (bool performer)
    {
        auto changes = busyPatterns();
        changes.emplace_back (tk::patternLockIndex, performer ? 1.0f : 0.0f);
        changes.emplace_back (tk::soloIndex (3), performer ? 1.0f : 0.0f);
        prepare (changes);
    }
};

//==============================================================================
TEST_F (EditorPattern, KeysAndTabsChooseWhatThePatternAreaShowsAndTheSettingsKeepIt)
{
    auto& e = editor();
    const auto file = settingsFileIn (rig->folder.dir);
    auto keysOn = [&e]
    {
        // Reads the keys left to right as one string, so "0010" means that only the third
        // pattern's key is lit and a second lit key would show too.
        juce::String s;
        for (int i = 0; i < tesk::kaldro::numPatterns; ++i)
            s << (e.patternSection().patternKey (i).getToggleState() ? "1" : "0");
        return s;
    };

    click (e.patternSection().patternKey (2));
    EXPECT_EQ (e.getEditPattern(), 2);
    EXPECT_EQ (e.patternSection().grid().editPattern, 2);
    EXPECT_EQ (keysOn(), "0010");
    // The fallback of -1 is no valid pattern, so a setting that was never written fails here. The
    // two reads of "song" below do the same by falling back to the opposite of what they expect.
    EXPECT_EQ (reread (file).getIntValue ("edit", -1), 2);

    click (e.patternSection().songTab());
    EXPECT_TRUE (e.patternSection().songView().isVisible());
    EXPECT_FALSE (e.patternSection().grid().isVisible());
    EXPECT_TRUE (e.patternSection().loopKey().isVisible());
    EXPECT_TRUE (e.patternSection().songTab().getToggleState());
    EXPECT_FALSE (e.patternSection().stepsTab().getToggleState());
    EXPECT_EQ (keysOn(), "0000");
    EXPECT_TRUE (reread (file).getBoolValue ("song", false));

    e.setEditPattern (1);   // from the song view: the pattern changes, no key lights
    EXPECT_EQ (e.patternSection().grid().editPattern, 1);
    EXPECT_EQ (keysOn(), "0000");

    click (e.patternSection().stepsTab());
    EXPECT_TRUE (e.patternSection().grid().isVisible());
    EXPECT_FALSE (e.patternSection().songView().isVisible());
    EXPECT_FALSE (e.patternSection().loopKey().isVisible());
    EXPECT_EQ (keysOn(), "0100");
    EXPECT_FALSE (reread (file).getBoolValue ("song", true));

    click (e.patternSection().songTab());
    click (e.patternSection().patternKey (3));   // a pattern key also goes back to the grid
    EXPECT_TRUE (e.patternSection().grid().isVisible());
    EXPECT_EQ (keysOn(), "0001");

    click (e.patternSection().songTab());
    // Calls the song view's callback directly, which tests what the editor does with a pick but
    // not the song view's own mouse handling.
    e.patternSection().songView().onPickPattern (0);   // a pattern picked in the song view opens in the grid
    EXPECT_EQ (e.getEditPattern(), 0);
    EXPECT_TRUE (e.patternSection().grid().isVisible());
    EXPECT_EQ (keysOn(), "1000");

    // An index out of range goes to the nearest end, 7 to 3 and -2 to 0, and the settings must
    // hold the corrected number, not the one asked for.
    for (auto [asked, kept] : { std::pair { 7, 3 }, std::pair { -2, 0 } })
    {
        e.setEditPattern (asked);
        EXPECT_EQ (e.patternSection().grid().editPattern, kept);
        EXPECT_EQ (reread (file).getIntValue ("edit", -1), kept);
    }

    // Pattern and view are stored apart, so both are set away from the first pattern and the grid
    // before the editor is closed; the new one must bring back the two together.
    e.setEditPattern (2);
    click (e.patternSection().songTab());
    rig->close();
    rig->open();
    EXPECT_EQ (rig->editor->getEditPattern(), 2);
    EXPECT_TRUE (rig->editor->patternSection().songView().isVisible());
}

TEST_F (EditorPattern, CopyPutsThePatternShownOntoEachOtherPatternAsOneStep)
{
    for (bool performer : { false, true })
        for (int source = 0; source < tk::numPatterns; ++source)
            for (int target = 0; target < tk::numPatterns; ++target)
            {
                if (target == source)
                    continue;
                SCOPED_TRACE (juce::String (source) + " > " + juce::String (target) + (performer ? " with LOCK and SOLO" : ""));
                // Loaded anew for each pair, since the previous copy has overwritten a pattern and
                // left an undo step, and the count below expects exactly one.
                prepareBusy (performer);
                editor().setEditPattern (source);
                const auto before = now();

                click (editor().patternSection().copyKey());
                ASSERT_EQ (menus.size(), 1u);
                const auto& rows = menus[0].rows;
                EXPECT_EQ (menus[0].target, &editor().patternSection().copyKey());
                // One letter a row, yet rows a finger finds.
                EXPECT_GE (menus[0].rowHeight, 28);
                EXPECT_GE (menus[0].minimumWidth, 120);
                ASSERT_EQ (rows.size(), 4u);
                EXPECT_TRUE (rows[0].header);
                EXPECT_EQ (rows[0].text, "COPY " + TeskKaldroEditor::patternLetter (source) + " ONTO");
                for (size_t i = 1; i < rows.size(); ++i)
                {
                    // Row ids are the pattern index plus one, which leaves 0 free to mean a
                    // dismissed menu. The source is not offered, so four patterns give a header
                    // and three rows.
                    EXPECT_NE (rows[i].id, source + 1);
                    EXPECT_EQ (rows[i].text, TeskKaldroEditor::patternLetter (rows[i].id - 1));
                    EXPECT_FALSE (rows[i].ticked);
                }

                choose (target + 1);
                const auto after = now();
                for (int voice = 0; voice < tk::numVoices; ++voice)
                {
                    for (int s = 0; s < tk::numSteps; ++s)
                        EXPECT_EQ (tk::getStep (after, voice, target, s), tk::getStep (before, voice, source, s));
                    // Reads the raw masks because the source holds accents without hits. Copying
                    // voice 0 of pattern 0 bit for bit would bring 0x8011 over hits of 0x1111, and
                    // 0x8011 & ~0x1111 leaves 0x8000, which fails.
                    const int hits = tk::readMask (after[(size_t) tk::hitMaskIndex (voice, target)]);
                    const int accents = tk::readMask (after[(size_t) tk::accentMaskIndex (voice, target)]);
                    EXPECT_EQ (accents & ~hits, 0) << "an accent without its hit stays behind";
                }
                // The rest includes the source pattern itself as well as LOCK and the solo.
                for (int k = 0; k < tk::numValues; ++k)
                    if (! isMaskOf (k, target))
                    {
                        EXPECT_EQ (after[(size_t) k], before[(size_t) k]) << k;
                    }

                const auto route = TeskKaldroEditor::patternLetter (source) + " > " + TeskKaldroEditor::patternLetter (target);
                EXPECT_EQ (steps(), 1);
                EXPECT_EQ (lastStep(), "COPY  " + route);
                EXPECT_EQ (editor().getStatus(), "COPY  |  " + route + "  |  UNDO TAKES IT BACK");

                choose (target + 1);   // the same copy again changes nothing and makes no step
                EXPECT_EQ (steps(), 1);
            }
}

TEST_F (EditorPattern, ADismissedOrLateCopyMenuDoesNothing)
{
    prepareBusy (false);
    const auto before = now();
    click (editor().patternSection().copyKey());
    choose (0);
    EXPECT_EQ (now(), before);
    EXPECT_EQ (editor().getStatus(), "");

    // The recorded menu can still answer after its editor is gone. The callback has to notice that
    // and do nothing; the processor outlives the editor here, so its values can still be compared.
    rig->close();
    choose (2);
    EXPECT_EQ (now(), before);
    EXPECT_EQ (steps(), 0);
}

TEST_F (EditorPattern, ClearEmptiesOnlyThePatternShownAsOneStepAndAnEmptyOneMakesNone)
{
    for (bool performer : { false, true })
    {
        prepareBusy (performer);
        editor().setEditPattern (2);
        const auto before = now();
        click (editor().patternSection().clearKey());
        const auto after = now();
        for (int k = 0; k < tk::numValues; ++k)
            EXPECT_EQ (after[(size_t) k], isMaskOf (k, 2) ? 0.0f : before[(size_t) k]) << k;
        EXPECT_EQ (steps(), 1);
        EXPECT_EQ (lastStep(), "CLEAR  C");
        EXPECT_EQ (editor().getStatus(), "CLEAR  |  C  |  UNDO TAKES IT BACK");

        click (editor().patternSection().clearKey());
        EXPECT_EQ (steps(), 1);
    }

    // No name is left waiting for whatever changes next (pattern C is empty by now).
    forget();
    // The pan change and the level gesture are expected to end up as one step under the name
    // EARLIER. The click between them clears nothing, so if it left its own name waiting, the last
    // step's name would give it away.
    auto values = now();
    values[(size_t) tk::voiceIndex (0, tk::slotPan)] = 0.5f;
    proc().setValues (values, tesk::undo::name ("EARLIER"));
    click (editor().patternSection().clearKey());
    auto* level = proc().parameter (tk::voiceIndex (0, tk::slotLevel));
    level->beginChangeGesture();
    level->setValueNotifyingHost (0.25f);
    level->endChangeGesture();
    proc().settleUndo();
    EXPECT_EQ (steps(), 1);
    EXPECT_EQ (lastStep(), "EARLIER");
}

TEST_F (EditorPattern, BeatRollsANewBeatFromTheProcessorsGeneratorIntoThePatternShownOnly)
{
    for (bool performer : { false, true })
    {
        SCOPED_TRACE (performer ? "with LOCK and SOLO" : "plain");
        prepareBusy (performer);
        editor().setEditPattern (1);
        tesk::test::Probe::rng (proc()).setSeed (20250101);
        // A copy, taken after seeding and before the first click, so it yields the same numbers as
        // the processor's generator without advancing it. If a click drew more or fewer numbers
        // than rollPattern does here, the second beat would no longer match.
        auto generator = tesk::test::Probe::rng (proc());
        const auto before = now();

        std::vector<tk::Values> beats;
        for (int i = 0; i < 2; ++i)
        {
            // Taken again in each round, because the second beat is rolled over the first one's
            // values.
            auto expected = now();
            tk::rollPattern (expected, 1, 0.5f, generator);
            click (editor().patternSection().beatKey());
            const auto after = now();
            for (int k = 0; k < tk::numValues; ++k)
            {
                EXPECT_EQ (after[(size_t) k], expected[(size_t) k]) << k;
                if (! isMaskOf (k, 1))
                {
                    EXPECT_EQ (after[(size_t) k], before[(size_t) k]) << k;
                }
            }
            EXPECT_EQ (steps(), i + 1);
            EXPECT_EQ (lastStep(), "RANDOM  BEAT B");
            EXPECT_EQ (editor().getStatus(), "BEAT  |  A NEW B  |  UNDO TAKES IT BACK");
            beats.push_back (after);
        }
        EXPECT_NE (beats[0], beats[1]) << "each click a new beat";

        // One undo must return to the first beat and not to the prepared patterns, which shows
        // that two quick clicks were not merged into one step.
        proc().history().undo();
        EXPECT_EQ (now(), beats[0]);
    }
}

//==============================================================================
class EditorTransport : public EditorCommands
{
protected:
    void SetUp() override { open (juce::AudioProcessor::wrapperType_Standalone); }

    // Renders 512 samples with no MIDI and returns the step the processor then reports, which is
    // -1 while the clock stands still. Time moves only through these calls, so the results do not
    // depend on the machine's speed.
    int stepAfterOneBlock()
    {
        juce::AudioBuffer<float> buffer (proc().getTotalNumOutputChannels(), 512);
        juce::MidiBuffer midi;
        proc().processBlock (buffer, midi);
        return proc().snapshot().step;
    }
};

TEST_F (EditorTransport, PlayStartsTheOwnClockFromTheTopAndStopsIt)
{
    auto& e = editor();
    EXPECT_TRUE (e.patternSection().playKey().isVisible());
    // Calling prepareToPlay directly does not set the rate and block size that JUCE's processor
    // reports, so they are set first, as a host would do.
    proc().setRateAndBufferSizeDetails (48000.0, 512);
    proc().prepareToPlay (48000.0, 512);
    prepare ({ { tk::seqOnIndex, 1.0f }, { tk::tempoIndex, 120.0f } });

    click (e.patternSection().playKey());
    EXPECT_TRUE (proc().ownClockPlaying());
    EXPECT_TRUE (e.patternSection().playKey().getToggleState());
    EXPECT_EQ (e.patternSection().playKey().getButtonText(), "STOP");
    int step = 0;
    // 40 blocks of 512 are 20480 samples. At 120 BPM and 48 kHz a sixteenth lasts 6000, so a
    // pattern running in sixteenths is about three steps in.
    for (int block = 0; block < 40; ++block)
        step = stepAfterOneBlock();
    EXPECT_GT (step, 0) << "the clock ran on";

    click (e.patternSection().playKey());
    EXPECT_FALSE (proc().ownClockPlaying());
    EXPECT_FALSE (e.patternSection().playKey().getToggleState());
    EXPECT_EQ (e.patternSection().playKey().getButtonText(), "PLAY");
    EXPECT_EQ (stepAfterOneBlock(), -1);

    click (e.patternSection().playKey());
    // The clock had moved past step 0 before the stop, so a 0 here proves a restart and not a
    // resume.
    EXPECT_EQ (stepAfterOneBlock(), 0) << "from the top of the pattern";
    EXPECT_EQ (steps(), 0);
}

TEST (EditorTransportInAHost, PlayIsHiddenAndOnlyPointsToTheHost)
{
    juce::StringPairArray settings;
    settings.set ("boxesSeen", "1");
    EditorRig rig (juce::AudioProcessor::wrapperType_VST3, settings);
    EXPECT_FALSE (rig.editor->patternSection().playKey().isVisible());
    // Called directly because the key is hidden in a host. The request must leave the own clock
    // stopped and answer only in the status line.
    rig.editor->togglePlay();
    EXPECT_FALSE (rig.processor->ownClockPlaying());
    EXPECT_EQ (rig.editor->getStatus(), "IN A DAW KALDRO PLAYS WITH THE SONG  |  PRESS PLAY THERE");
}
