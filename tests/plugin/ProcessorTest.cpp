/*
 * Drives a whole processor the way a host does and checks what comes out: the parameter list,
 * buses, programs, MIDI, the clock, block processing and saved state. A fixture makes a fresh
 * processor per test; helpers prepare it, feed it one block of MIDI and read the drums' hit
 * counters through the Probe. A recurring path is followed in two halves: a block takes a
 * controller or host value into the engine's own values at once, and a later hand-over, by the
 * timer tick or by hand, moves the parameter and tells its listeners. Tests therefore need
 * prepare() before a block, and a hand-over before they read a parameter's getValue(). Links,
 * mailboxes and auditions are often written straight into the shared atomics, so a test that
 * reuses them has to clear them itself.
 */
#include "processor/PluginProcessor.h"

#include "engine/FactoryPresets.h"
#include "engine/ParamTable.h"
#include "tests/plugin/AllocationCounter.h"

#include "ProcessorKit.h"
#include "TempFolder.h"
#include "ProcessorProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

//==============================================================================
namespace
{
using tesk::kaldro::getParamSpec;
using tesk::kaldro::ParamSpec;
using tesk::test::CountAllocations;

// Both the size announced in prepare() and the default length of a block in run(). Event positions
// below are taken modulo this number, so that they stay inside the block that carries them.
constexpr int blockSize = 256;

/** A play head that reports whatever the test sets. */
struct FakePlayHead : juce::AudioPlayHead
{
    // Gives an empty Optional when hasPosition is off, which is a different case from having no
    // play head and from a PositionInfo without a quarter-note position. The clock tests need all
    // three told apart.
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};

        return info;
    }

    bool hasPosition = true;
    PositionInfo info;
};

// Base of the tests that need a processor. The temporary folder, make() and mapFile() come from
// ProcessorFixture, and this class adds the steps of a host's life: prepare, run a block, set a
// parameter.
class ProcessorTest : public tesk::test::ProcessorFixture
{
protected:
    void SetUp() override
    {
        // A fatal assertion here ends SetUp before a processor is made, and GoogleTest then skips
        // the test body but still runs TearDown.
        ASSERT_TRUE (folder.isDirectory());
        processor = make();
    }

    void TearDown() override
    {
        // Ends the processor while the fixture's own members still exist. After a SetUp that
        // failed the pointer is null, and reset() on a null unique_ptr does nothing.
        processor.reset();
    }

    static void prepare (TeskKaldroProcessor& p, double rate = 48000.0)
    {
        // JUCE's prepareToPlay() does not itself store the rate and block size in the base class,
        // so they are set first, in the order a host wrapper uses. Otherwise getSampleRate() would
        // go on reporting the earlier rate.
        p.setRateAndBufferSizeDetails (rate, blockSize);
        p.prepareToPlay (rate, blockSize);
    }

    // Plays one block and returns its sound. The MIDI is taken by value because processBlock()
    // empties the buffer it is given; a test that wants to see that has to call processBlock()
    // itself. The channel count comes from the current bus layout, so a changed layout needs no
    // other helper.
    static juce::AudioBuffer<float> run (TeskKaldroProcessor& p, juce::MidiBuffer midi = {}, int numSamples = blockSize)
    {
        juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), numSamples);
        buffer.clear();
        p.processBlock (buffer, midi);
        return buffer;
    }

    // Takes the value in the parameter's own unit, such as 150 for a tempo, and sends it as the
    // 0..1 position a host would. On a skewed range the trip to 0..1 and back can round, which is
    // why many checks afterwards use a tolerance.
    static void set (TeskKaldroProcessor& p, int k, float value)
    {
        auto* param = p.parameter (k);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    // A copy of the eight running hit totals, in drum order. They go on counting for as long as
    // the processor lives, so a test takes one copy before a block and one after it and looks at
    // the difference.
    static std::array<int, 8> hitCounts (const TeskKaldroProcessor& p)
    {
        std::array<int, 8> counts {};

        for (int v = 0; v < 8; ++v)
            counts[(size_t) v] = (int) tesk::kaldro::EngineProbe::drums (tesk::test::Probe::engine (p))[v].hits;   // small in a test

        return counts;
    }

    // The offset is a sample position within the block and has to stay below the length given to
    // run(). Channels count from 1, as JUCE's MidiMessage does.
    static juce::MidiBuffer noteOn (int channel, int note, int velocity, int offset = 0)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity), offset);
        return midi;
    }

    static juce::MidiBuffer controller (int channel, int cc, int value)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, cc, value), 0);
        return midi;
    }

    // The plain sum of squares over one channel, not divided by the length. The tests compare it
    // with 1.0e-6 to tell sound from silence; a block filled with 0.5 would give 256 * 0.25 = 64.
    static float energy (const juce::AudioBuffer<float>& buffer, int channel)
    {
        float sum = 0.0f;

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += buffer.getSample (channel, i) * buffer.getSample (channel, i);

        return sum;
    }

    // Made again by some tests, when a new start is the thing under test. References obtained
    // through the Probe belong to the old processor and have to be fetched anew after that.
    std::unique_ptr<TeskKaldroProcessor> processor;
};

//==============================================================================
TEST_F (ProcessorTest, HostParametersFollowTheTableThenThePad)
{
    // The host sees 198 table rows at their table index, then the four pad axes at 198 to 201.
    // Controller links and saved automation count on these positions, so a row inserted in the
    // middle moves everything behind it.
    const auto& list = processor->getParameters();
    ASSERT_EQ (list.size(), 202);

    for (int k = 0; k < 198; ++k)
    {
        SCOPED_TRACE (k);
        const auto& row = getParamSpec (k);
        // A fatal check follows the cast, because the lines after it dereference the result.
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (list[k]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), row.id);
        EXPECT_EQ (param->getName (100), row.name);
        EXPECT_EQ (param->getVersionHint(), 1);
        EXPECT_EQ (processor->parameter (k), param);
        // Compares two pointers, not two values: the array the audio thread reads must point at
        // the very atomics the parameter tree updates. A copy holding equal numbers would fail
        // here.
        EXPECT_EQ (tesk::test::Probe::raw (*processor)[(size_t) k], processor->parameters().getRawParameterValue (row.id));

        const auto& range = param->getNormalisableRange();
        // The default is kept as a 0..1 position, so it is turned back into the row's unit before
        // comparing. The tolerance grows with the range: for a tempo from 40 to 240 it is 1.0e-4 *
        // 200 = 0.02.
        const float def = param->convertFrom0to1 (param->getDefaultValue());

        switch (row.kind)
        {
            case ParamSpec::kindFloat:
            {
                ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (param), nullptr);
                EXPECT_FLOAT_EQ (range.start, row.min);
                EXPECT_FLOAT_EQ (range.end, row.max);
                // An interval of 0 means the float ranges do not snap to steps.
                EXPECT_EQ (range.interval, 0.0f);
                EXPECT_NEAR (def, row.def, 1.0e-4f * (row.max - row.min));
                EXPECT_EQ (param->getLabel(), row.unit);

                // The centre sits at mid-travel when it lies strictly inside; otherwise linear.
                const float middle = param->convertFrom0to1 (0.5f);

                // Strictly inside, because a centre on either end would put 0 or 1 into the
                // logarithm of the skew formula. Those rows have to stay linear, with a skew of 1.
                if (row.centre > row.min && row.centre < row.max)
                {
                    EXPECT_NEAR (middle, row.centre, 1.0e-4f * (row.max - row.min));
                }
                else
                {
                    EXPECT_FLOAT_EQ (range.skew, 1.0f);
                }

                if (row.centre > row.min && row.centre < row.max)
                {
                    // The skew for which half travel lands on the centre: log (0.5) / log (share
                    // of the range below the centre). For a tempo of 40 to 240 around 122 the
                    // share is 82 / 200 = 0.41 and the skew about 0.777; raising 0.5 to 1 / 0.777
                    // gives 0.41 again, hence 122.
                    const double s = std::log (0.5) / std::log ((row.centre - row.min) / (double) (row.max - row.min));
                    EXPECT_NEAR (range.skew, s, 1.0e-5);
                }
                break;
            }

            case ParamSpec::kindInt:
                ASSERT_NE (dynamic_cast<juce::AudioParameterInt*> (param), nullptr);
                EXPECT_EQ ((int) range.start, (int) row.min);
                EXPECT_EQ ((int) range.end, (int) row.max);
                EXPECT_EQ ((int) def, (int) row.def);
                EXPECT_EQ (param->getLabel(), row.unit);
                break;

            case ParamSpec::kindBool:
                ASSERT_NE (dynamic_cast<juce::AudioParameterBool*> (param), nullptr);
                // A switch has two states, so it is enough that both defaults lie on the same side
                // of 0.5.
                EXPECT_EQ (def >= 0.5f, row.def >= 0.5f);
                break;

            case ParamSpec::kindChoice:
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param);
                ASSERT_NE (choice, nullptr);
                // The order of the texts counts as well as their wording, since the stored value
                // is the index of a choice.
                EXPECT_EQ (choice->choices, row.choices);
                EXPECT_EQ ((int) def, (int) row.def);
                break;
            }

            // A kind added to ParamSpec without a case of its own would otherwise pass through
            // here unchecked.
            default:
                ADD_FAILURE() << "unknown kind";
        }
    }

    // The three arrays run side by side and are indexed by axis, in the order X, Y, Z, W. X and Y
    // rest in the middle, Z and W at zero.
    const char* const padIds[] = { "padX", "padY", "padZ", "padW" };
    const char* const padNames[] = { "WXYZ X", "WXYZ Y", "WXYZ Z", "WXYZ W" };
    const float padDefaults[] = { 0.5f, 0.5f, 0.0f, 0.0f };

    for (int axis = 0; axis < 4; ++axis)
    {
        auto* param = dynamic_cast<juce::AudioParameterFloat*> (list[TeskKaldroProcessor::padParamIndex (axis)]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), padIds[axis]);
        EXPECT_EQ (param->getName (100), padNames[axis]);
        EXPECT_EQ (param->getVersionHint(), 1);
        EXPECT_EQ (param->range.start, 0.0f);
        EXPECT_EQ (param->range.end, 1.0f);
        EXPECT_EQ (param->range.skew, 1.0f);
        // AudioParameterFloat keeps its getDefaultValue() private; it is public on the base class,
        // so the call goes through that.
        EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter*> (param)->getDefaultValue(), padDefaults[axis]);
        EXPECT_EQ (param->getLabel(), "");
    }

    // The type name of the parameter tree is also the tag of the saved XML, so renaming it would
    // affect states that already exist.
    EXPECT_EQ (processor->parameters().state.getType().toString(), "TESK_KALDRO");
}

TEST_F (ProcessorTest, SkewsPutTheCentreAtMidTravel)
{
    // tempo 40..240 around 122; OUT -24..12 dB around 0; pan rows stay linear.
    EXPECT_NEAR (processor->parameter (tesk::kaldro::tempoIndex)->convertFrom0to1 (0.5f), 122.0f, 1.0e-3f);
    // Zero lies 24 of 36 dB up the range, a share of 0.667, which needs a skew of about 1.71. The
    // tempo's centre lies below the middle of its range and needs one below 1, so the two rows
    // cover both directions of bending.
    EXPECT_NEAR (processor->parameter (tesk::kaldro::outputIndex)->convertFrom0to1 (0.5f), 0.0f, 1.0e-4f);
    EXPECT_EQ (processor->parameter (tesk::kaldro::voiceIndex (tesk::kaldro::kick, tesk::kaldro::slotPan))->getNormalisableRange().skew, 1.0f);
    EXPECT_EQ (processor->parameter (tesk::kaldro::heatIndex)->getNormalisableRange().skew, 1.0f);
    EXPECT_NEAR (processor->parameter (tesk::kaldro::voiceIndex (tesk::kaldro::kick, tesk::kaldro::slotTune))->convertFrom0to1 (0.5f), 60.0f, 1.0e-3f);
}

TEST_F (ProcessorTest, NewProcessorStartsFromTheDefaults)
{
    // No block has run yet, so the engine's values have to start at the defaults by themselves and
    // not wait for a first copy from the parameters.
    EXPECT_EQ (tesk::test::Probe::heard (*processor), tesk::kaldro::getDefaultValues());
    EXPECT_EQ (processor->names().presetName, "INIT");
    EXPECT_EQ (processor->names().factory, 0);
    EXPECT_TRUE (processor->names().kitName.isEmpty());
    EXPECT_TRUE (processor->names().sequenceName.isEmpty());
    EXPECT_EQ (tesk::test::Probe::rolledHeld (*processor).presetName, "INIT");
    // Until something has been rolled there is no sound to go back to, so the optional is empty,
    // while the names kept for the rolled side already say INIT.
    EXPECT_FALSE (tesk::test::Probe::original (*processor).has_value());
    EXPECT_EQ (processor->midiSettings().channel, 0);
    EXPECT_EQ (processor->midiSettings().outChannel, 1);
    EXPECT_TRUE (processor->midiSettings().programChange);
    EXPECT_FALSE (processor->midiSettings().thru);
    EXPECT_EQ (processor->ownOutputs(), 0);
    EXPECT_FALSE (processor->ownClockPlaying());
    EXPECT_FALSE (tesk::test::Probe::randomRequest (*processor));

    // Zero in an audition's place means that none is waiting; any hit is stored as its velocity.
    for (const auto& a : tesk::test::Probe::auditions (*processor))
        EXPECT_EQ (a.load(), 0.0f);

    EXPECT_EQ (processor->getName(), "TESK KALDRO");
    EXPECT_EQ (processor->getTailLengthSeconds(), 4.0);
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_TRUE (processor->hasEditor());
    // The timer is the processor's own tick on the message thread. At 100 ms, a value that waits
    // for the hand-over reaches its parameter about ten times a second at best.
    EXPECT_TRUE (processor->isTimerRunning());
    EXPECT_EQ (processor->getTimerInterval(), 100);
}

TEST_F (ProcessorTest, UndoKeepsAtLeastTheFiftyLatestTransactions)
{
    // An action that changes nothing but claims 1000 units. Both calls have to return true: JUCE's
    // UndoManager drops its history when an undo reports failure, which would end the count below
    // too early.
    struct Heavy : juce::UndoableAction
    {
        bool perform() override     { return true; }
        bool undo() override        { return true; }
        int getSizeInUnits() override { return 1000; }
    };

    auto& undo = tesk::test::Probe::undoManager (*processor);

    // 60 transactions of 1000 units each overflow the 30000 units; the latest 50 stay anyway.
    for (int i = 0; i < 60; ++i)
    {
        // Opens a transaction for each action; without it the 60 actions could join into one and a
        // single undo would take them all back. perform() takes ownership of the new action.
        undo.beginNewTransaction();
        undo.perform (new Heavy());
    }

    int steps = 0;

    // undo() returns false once no transaction is left, so the loop counts what was kept. By size
    // alone 30000 / 1000 = 30 would remain; the guaranteed minimum of 50 is what decides.
    while (undo.undo())
        ++steps;

    EXPECT_EQ (steps, 50);
}

//==============================================================================
TEST (FormatValue, TextsByUnit)
{
    // Unit, value in that unit, and the exact text expected. formatValue() is static, so this
    // table needs no processor and no fixture.
    struct Case { const char* unit; float value; const char* text; };

    // Rows sit on the edges where a text changes its form. 95.25, 0.125 and 0.375 are exact in
    // binary and so are true ties, which go to the even digit: 95.2, 12% and 38%. The sign of a dB
    // value comes from the value before rounding, so 0.01 reads +0.0 while 0 has no sign. An empty
    // unit is shown as a percentage, like "%".
    const Case cases[] = {
        { "BPM", 120.0f, "120.0 BPM" },
        { "BPM", 95.25f, "95.2 BPM" },
        { "ms", 1500.0f, "1.50 s" },
        { "ms", 1000.0f, "1.00 s" },
        { "ms", 999.6f, "1000 ms" },      // the test against 1000 comes before rounding
        { "ms", 250.4f, "250 ms" },
        { "ms", 2.5f, "2 ms" },           // a half goes to the even neighbour
        { "ms", 3.5f, "4 ms" },
        { "Hz", 1200.0f, "1.20 kHz" },
        { "Hz", 60.0f, "60 Hz" },
        { "Hz", 999.4f, "999 Hz" },
        { "x", 1.0f, "x 1.00" },
        { "x", 0.5f, "x 0.50" },
        { "dB", 3.0f, "+3.0 dB" },
        { "dB", 0.0f, "0.0 dB" },
        { "dB", -6.5f, "-6.5 dB" },
        { "dB", 0.01f, "+0.0 dB" },
        { "dB", -24.0f, "-24.0 dB" },
        { "pan", -0.35f, "35 L" },
        { "pan", 0.2f, "20 R" },
        { "pan", 1.0f, "100 R" },
        { "pan", 0.0f, "CENTRE" },
        { "pan", 0.004f, "CENTRE" },
        { "pan", -0.004f, "CENTRE" },
        { "pan", -0.005f, "CENTRE" },     // 0.5 rounds to the even 0
        { "%", 0.75f, "75%" },
        { "%", 0.125f, "12%" },
        { "%", 0.375f, "38%" },
        { "", 1.0f, "100%" },
        { "", 0.0f, "0%" },
    };

    for (const auto& c : cases)
    {
        // Only the unit is filled in; for these cases the text follows from the unit and the
        // value, and the rest of the row keeps its initial contents.
        ParamSpec row;
        row.unit = c.unit;
        EXPECT_EQ (TeskKaldroProcessor::formatValue (row, c.value, 8), juce::String (c.text))
            << "unit \"" << c.unit << "\" value " << c.value;
    }
}

TEST_F (ProcessorTest, FloatParametersShowTheirValueTexts)
{
    // Asks the parameter itself for its text, as a host does, so this also shows that the
    // parameters were built with the formatting tested above. The value passes through its 0..1
    // position first, and the rounding of that trip must not show in the text.
    auto text = [this] (int k, float value)
    {
        auto* param = processor->parameter (k);
        return param->getText (param->convertTo0to1 (value), 100);
    };

    EXPECT_EQ (text (7, 120.0f), "120.0 BPM");
    EXPECT_EQ (text (9, 1500.0f), "1.50 s");     // kickDecay
    EXPECT_EQ (text (34, 1200.0f), "1.20 kHz");  // clapTune
    EXPECT_EQ (text (15, -0.35f), "35 L");       // kickPan
    EXPECT_EQ (text (115, 3.0f), "+3.0 dB");     // output
    EXPECT_EQ (text (2, 0.25f), "25%");          // swing
    EXPECT_EQ (text (10, 0.5f), "50%");          // kickTone, empty unit
}

//==============================================================================
TEST_F (ProcessorTest, BusesAreMainThenEightDisabledDrums)
{
    // There is no input bus at all. The nine outputs are the main mix at 0 and then one bus per
    // drum, so drum v belongs to bus v + 1.
    EXPECT_EQ (processor->getBusCount (true), 0);
    ASSERT_EQ (processor->getBusCount (false), 9);

    const char* const names[] = { "Main", "KICK", "SNARE", "CLAP", "RIM", "TOM", "CLOSED HAT", "OPEN HAT", "METAL" };

    for (int i = 0; i < 9; ++i)
    {
        auto* bus = processor->getBus (false, i);
        EXPECT_EQ (bus->getName(), names[i]);
        // Disabled buses still carry stereo as their default layout, which is what they get when a
        // host switches them on without naming a layout.
        EXPECT_EQ (bus->getDefaultLayout(), juce::AudioChannelSet::stereo());
        EXPECT_EQ (bus->isEnabled(), i == 0);
    }

    EXPECT_TRUE (processor->checkBusesLayoutSupported (processor->getBusesLayout()));
}

TEST_F (ProcessorTest, BusLayoutsAcceptedAndRefused)
{
    using Set = juce::AudioChannelSet;
    const auto off = Set::disabled();
    const auto st = Set::stereo();
    const auto mo = Set::mono();

    // One layout to be offered, bus by bus. The lists may be shorter than the real number of
    // buses, and may be empty.
    struct Case
    {
        const char* what;
        std::vector<Set> inputs;
        std::vector<Set> outputs;
        bool accepted;
    };

    // Seven disabled buses; with the two written out in a case they make up the full nine. The
    // case that names three buses brings its own list of six.
    const std::vector<Set> restOff (7, off);
    auto with = [] (std::vector<Set> head, const std::vector<Set>& tail)
    {
        head.insert (head.end(), tail.begin(), tail.end());
        return head;
    };

    // The rules the rows pin down: the main bus must be there and be mono or stereo, a drum bus
    // may also be disabled, and the first input bus must have no channels. The pair of discrete
    // channels shows that the kind of layout counts and not the number of channels alone.
    const Case cases[] = {
        { "default", {}, with ({ st, off }, restOff), true },
        { "mono main, mono kick, stereo snare", {}, with ({ mo, mo, st }, std::vector<Set> (6, off)), true },
        { "every drum stereo", {}, std::vector<Set> (9, st), true },
        { "only a main bus", {}, { st }, true },
        { "mono main alone", {}, { mo }, true },
        { "disabled input bus", { off }, { st }, true },
        { "six-channel main", {}, with ({ Set::create5point1(), off }, restOff), false },
        { "three-channel drum", {}, with ({ st, Set::createLCR() }, restOff), false },
        { "two channels that are not left and right", {}, { Set::discreteChannels (2) }, false },
        { "disabled main", {}, with ({ off, st }, restOff), false },
        { "no output bus", {}, {}, false },
        { "input bus with channels", { st }, { st }, false },
        { "second input bus not examined", { off, st }, { st }, true },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;

        for (const auto& s : c.inputs)
            layout.inputBuses.add (s);

        for (const auto& s : c.outputs)
            layout.outputBuses.add (s);

        // Calls the processor's own rule directly. JUCE's checkBusesLayoutSupported() first
        // refuses a layout whose bus counts differ from the processor's, so the short lists and
        // the input buses would never reach the rule through it. Nothing is applied, which keeps
        // the cases independent.
        EXPECT_EQ (processor->isBusesLayoutSupported (layout), c.accepted) << c.what;
    }
}

//==============================================================================
TEST_F (ProcessorTest, ProgramsAreTheFactoryPresets)
{
    // A program's index is the index of its preset, so the two lists must be equally long and in
    // the same order.
    const auto& presets = tesk::kaldro::getFactoryPresets();
    ASSERT_EQ (processor->getNumPrograms(), 50);
    ASSERT_EQ ((int) presets.size(), 50);

    for (int i = 0; i < 50; ++i)
        EXPECT_EQ (processor->getProgramName (i), presets[(size_t) i].name);

    // An index just outside either end gives an empty name and leaves the preset list unread.
    EXPECT_EQ (processor->getProgramName (-1), "");
    EXPECT_EQ (processor->getProgramName (50), "");
    EXPECT_EQ (processor->getCurrentProgram(), 0);
}

TEST_F (ProcessorTest, SetCurrentProgramLoadsOnlyAnotherPreset)
{
    const auto& presets = tesk::kaldro::getFactoryPresets();

    // The same index reloads nothing, even after the sound was changed.
    set (*processor, 14, 0.1f);
    // Program 0 is already current. Reloading it would put the preset's kick level back over the
    // 0.1 just set, so a host that repeats the current program must not cost the user an edit.
    processor->setCurrentProgram (0);
    EXPECT_NEAR (processor->value (tesk::kaldro::voiceIndex (tesk::kaldro::kick, tesk::kaldro::slotLevel)), 0.1f, 1.0e-5f);

    // The tempo and the sequencer switch are the performer's and stay.
    set (*processor, 7, 133.0f);
    processor->setCurrentProgram (7);
    EXPECT_EQ (processor->getCurrentProgram(), 7);
    EXPECT_EQ (processor->names().presetName, presets[7].name);

    // Compares rows 8 to 189 with the preset. The rows before 8, with the tempo among them at 7,
    // and those from 190 on are left out, so this loop says nothing about them; the tempo has its
    // own check below.
    for (int k = 8; k < 190; ++k)
        EXPECT_NEAR (processor->value (k), presets[7].values[(size_t) k],
                     1.0e-4f * (getParamSpec (k).max - getParamSpec (k).min)) << k;

    EXPECT_NEAR (processor->value (tesk::kaldro::tempoIndex), 133.0f, 1.0e-3f);

    // Out of range changes nothing.
    processor->setCurrentProgram (50);
    processor->setCurrentProgram (-1);
    EXPECT_EQ (processor->getCurrentProgram(), 7);
}

//==============================================================================
TEST_F (ProcessorTest, EveryDrumNotePlaysItsVoiceAndTuning)
{
    prepare (*processor);

    // voice is a drum's index, or -1 where a note plays nothing; tune is in semitones relative to
    // the drum's own tuning.
    struct Note { int voice; float tune; };
    // Entry i belongs to note 35 + i. Note 38 is entry 3 and plays drum 1; note 41 is entry 6 and
    // plays drum 4 five semitones down. Notes 54 and 58, entries 19 and 23, are gaps inside the
    // range.
    const Note table[25] = {
        { 0, 0 }, { 0, 0 }, { 3, 0 }, { 1, 0 }, { 2, 0 }, { 1, 0 }, { 4, -5 }, { 5, 0 }, { 4, -2 },
        { 5, 0 }, { 4, 0 }, { 6, 0 }, { 4, 3 }, { 4, 7 }, { 7, 0 }, { 4, 10 }, { 7, 0 }, { 7, 0 },
        { 7, 0 }, { -1, 0 }, { 7, 0 }, { 7, 0 }, { 7, 0 }, { -1, 0 }, { 7, 0 }
    };

    // One processor plays all 128 notes in turn, so its counters keep growing and each note is
    // judged by the difference it makes.
    for (int note = 0; note < 128; ++note)
    {
        SCOPED_TRACE (note);
        const auto before = hitCounts (*processor);
        run (*processor, noteOn (1, note, 100, 17));
        const auto after = hitCounts (*processor);

        // The range test comes first, so the table is not read with an index outside 0 to 24.
        const int voice = note >= 35 && note <= 59 ? table[note - 35].voice : -1;

        // Looks at every drum, not just the expected one, so a note that also sets off a second
        // drum fails. For a note without a drum all eight differences must be 0.
        for (int v = 0; v < 8; ++v)
            EXPECT_EQ (after[(size_t) v] - before[(size_t) v], v == voice ? 1 : 0) << "voice " << v;

        if (voice < 0)
            continue;

        const auto& drum = tesk::kaldro::EngineProbe::drums (tesk::test::Probe::engine (*processor))[voice];
        EXPECT_NEAR (drum.velocity, 100.0f / 127.0f, 1.0e-6f);

        // The engine's pitch carries the note's tuning (and at most 0.3 % jitter).
        const float base = tesk::test::Probe::heard (*processor)[(size_t) tesk::kaldro::voiceIndex (voice, tesk::kaldro::slotTune)];
        // Turns the pitch ratio into semitones: seven semitones up is a ratio of about 1.498, and
        // 12 * log2 of that is 7. The jitter of 0.3 % is about 0.05 of a semitone, so a tolerance
        // of 0.1 lets it through and still tells neighbouring tunings apart.
        EXPECT_NEAR (12.0f * std::log2 (drum.pitch / base), table[note - 35].tune, 0.1f);
    }
}

TEST_F (ProcessorTest, NoteOnWithVelocityZeroAndNoteOffPlayNothing)
{
    prepare (*processor);
    const auto before = hitCounts (*processor);

    juce::MidiBuffer midi;
    // In MIDI a note-on with velocity 0 counts as a note-off, and many keyboards send it that way.
    // Played as a hit it would sound when the key is let go.
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 0), 0);
    midi.addEvent (juce::MidiMessage::noteOff (1, 38, (juce::uint8) 64), 5);
    run (*processor, midi);

    EXPECT_EQ (hitCounts (*processor), before);
}

TEST_F (ProcessorTest, HitsAreCappedAt512AndAuditionsAreConsumed)
{
    prepare (*processor);
    // The place in the array is the drum and the value its velocity. It is stored before the block
    // so that it competes with the notes for room.
    tesk::test::Probe::auditions (*processor)[1].store (0.75f);

    juce::MidiBuffer midi;

    // More notes than a block has room for. The positions wrap at the block's end, so several
    // notes share a sample and the limit applies to the block as a whole.
    for (int i = 0; i < 600; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), i % blockSize);

    const auto before = hitCounts (*processor);
    run (*processor, midi);
    const auto after = hitCounts (*processor);

    // The notes fill all 512 places before the audition's turn comes, so exactly 88 of the 600 are
    // dropped.
    EXPECT_EQ (after[0] - before[0], 512);
    EXPECT_EQ (after[1] - before[1], 0);               // the audition found no room
    EXPECT_EQ (tesk::test::Probe::auditions (*processor)[1].load(), 0.0f);   // and is lost
}

TEST_F (ProcessorTest, AuditionPlaysAtOnceWithItsVelocity)
{
    prepare (*processor);
    // With the sequencer off and no play head set, the audition is the one thing that can make the
    // snare count go up.
    set (*processor, 0, 0.0f);   // sequencer off: the audition plays anyway
    tesk::test::Probe::auditions (*processor)[1].store (0.75f);

    const auto before = hitCounts (*processor);
    run (*processor);

    EXPECT_EQ (hitCounts (*processor)[1] - before[1], 1);
    // The stored number arrives as the velocity unchanged. An audition does not go through the
    // division by 127 that a MIDI note gets.
    EXPECT_FLOAT_EQ (tesk::kaldro::EngineProbe::drums (tesk::test::Probe::engine (*processor))[1].velocity, 0.75f);
    EXPECT_EQ (tesk::test::Probe::auditions (*processor)[1].load(), 0.0f);
}

TEST_F (ProcessorTest, ChannelFilterAndProgramChangeSwitch)
{
    prepare (*processor);
    auto& map = tesk::test::Probe::midiMap (*processor);

    // A channelSetting of 0 listens to every channel and 1 to 16 to that one. The two expectations
    // are separate because the channel applies to notes and program changes alike, while the
    // switch applies to program changes alone.
    struct Case
    {
        int channelSetting;
        bool programs;
        int eventChannel;
        bool notePlays;
        bool programSeen;
    };

    const Case cases[] = {
        { 0, true, 1, true, true },
        { 0, true, 16, true, true },
        { 10, true, 1, false, false },
        { 10, true, 10, true, true },
        { 0, false, 1, true, false },
        { 10, false, 10, true, false },
        { 16, true, 16, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channelSetting) + " " + juce::String ((int) c.programs) + " " + juce::String (c.eventChannel));
        tesk::test::changeMidi (*processor, [&] (auto& m) { m.channel = c.channelSetting; });
        tesk::test::changeMidi (*processor, [&] (auto& m) { m.programChange = c.programs; });
        // The mailbox holds -1 when empty. Nothing follows it up in this test, so the 12 left by
        // an earlier case would still be there and pass for one seen now.
        map.pendingProgram.store (-1);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (c.eventChannel, 38, (juce::uint8) 90), 3);
        midi.addEvent (juce::MidiMessage::programChange (c.eventChannel, 12), 4);
        midi.addEvent (juce::MidiMessage::midiClock(), 5);   // system messages always pass

        const auto before = hitCounts (*processor);
        auto buffer = run (*processor, midi);

        EXPECT_EQ (hitCounts (*processor)[1] - before[1], c.notePlays ? 1 : 0);
        // The block only leaves the program number in the mailbox. Loading the preset is not the
        // audio thread's work, so the current program is not looked at here.
        EXPECT_EQ (map.pendingProgram.load(), c.programSeen ? 12 : -1);
    }
}

TEST_F (ProcessorTest, MidiIsConsumed)
{
    prepare (*processor);

    // One setting listens to every channel and one filters, and both have to leave the buffer
    // empty. Otherwise a host could pass the used messages on to the next device.
    for (int setting : { 0, 5 })
    {
        tesk::test::changeMidi (*processor, [&] (auto& m) { m.channel = setting; });
        juce::MidiBuffer midi = noteOn (5, 36, 100);
        juce::AudioBuffer<float> buffer (2, blockSize);
        processor->processBlock (buffer, midi);
        EXPECT_TRUE (midi.isEmpty()) << setting;
    }
}

//==============================================================================
TEST_F (ProcessorTest, LearnCapturesTheFirstControllerAndFreesTheOldLink)
{
    prepare (*processor);
    auto& map = tesk::test::Probe::midiMap (*processor);
    // A parameter index. A slot stores it plus 1, so that 0 can mean no link; this target is
    // stored as 15.
    const int target = 14;   // kickLevel
    const float levelBefore = processor->value (target);

    // Gives the target a link before the learn starts. A target may have one controller, so
    // learning a second must release this slot.
    map.slot[(size_t) tesk::MidiMap::slotIndex (1, 20)].store (target + 1);   // an older link
    map.learnTarget.store (target);

    run (*processor, controller (3, 7, 0));

    // A slot's index is (channel - 1) * 128 + controller, so channel 3 with CC 7 is 2 * 128 + 7 =
    // 263. learnedSlot holds that plus 1, again to keep 0 for nothing learned.
    const int index = tesk::MidiMap::slotIndex (3, 7);
    EXPECT_EQ (map.slot[(size_t) index].load(), target + 1);
    EXPECT_EQ (map.slot[(size_t) tesk::MidiMap::slotIndex (1, 20)].load(), 0);
    EXPECT_EQ (map.learnedSlot.load(), index + 1);
    EXPECT_EQ (map.learnTarget.load(), -1);
    // The controller arrived with value 0. Had the capture also applied it, the level would have
    // dropped to the bottom of its range as soon as the knob was learned.
    EXPECT_FLOAT_EQ (processor->value (target), levelBefore);   // the capture moves nothing

    // The link now moves the parameter to value / 127 on every message, once handed over.
    for (int value : { 64, 0, 127, 31 })
    {
        run (*processor, controller (3, 7, value));
        // Without the hand-over getValue() would still report the old position, since the block
        // alone changes what the engine plays and not the parameter.
        map.handOver();
        EXPECT_NEAR (processor->parameter (target)->getValue(), (float) value / 127.0f, 1.0e-6f);
    }

    // The follow-up saves the link and reports it.
    juce::String status;
    processor->setStatusSink ([&status] (const juce::String& text) { status = text; });
    // The message thread's half of a learn: it picks up learnedSlot, writes the map file, sends
    // the status text and clears the slot number, so that one capture is reported once.
    processor->runMidi();
    EXPECT_EQ (status, "MIDI  |  KICK LEVEL  <  CC 7, CHANNEL 3");
    EXPECT_EQ (map.learnedSlot.load(), 0);
    ASSERT_TRUE (mapFile().existsAsFile());
    EXPECT_TRUE (mapFile().loadFileAsString().contains ("kickLevel"));
}

// A learn waits only for what a controller can move; anything else, as -1 does, cancels.
TEST_F (ProcessorTest, ALearnWaitsOnlyForWhatAControllerCanMove)
{
    // waits is what learning() must report afterwards, where -1 means that no learn is waiting.
    struct Case { int target; int waits; };
    // Good targets come in two separate ranges, the host parameters from 0 and the actions from
    // actionBase. The bad ones sit right beside the edges of both, and the two int extremes would
    // show an overflow in any arithmetic done before the range check.
    const Case cases[] = {
        { 0, 0 }, { 197, 197 }, { TeskKaldroProcessor::padParamIndex (3), TeskKaldroProcessor::padParamIndex (3) },
        { tesk::midi::actionTarget (tesk::midi::actionPlaySong), tesk::midi::actionTarget (tesk::midi::actionPlaySong) },
        { -1, -1 }, { -7, -1 }, { TeskKaldroProcessor::numHostParams, -1 }, { tesk::midi::actionBase - 1, -1 },
        { tesk::midi::actionTarget (tesk::midi::numActions), -1 }, { std::numeric_limits<int>::max(), -1 },
        { std::numeric_limits<int>::min(), -1 },
    };

    for (const auto& c : cases)
    {
        // Starts a learn in every round, because the next line's result tells whether one was
        // waiting before the call. A refused target has to end this one and not leave 12 in place.
        processor->learn (12);
        EXPECT_TRUE (processor->learn (c.target)) << c.target << ": a learn was waiting";
        EXPECT_EQ (processor->learning(), c.waits) << c.target;
    }

    processor->learn (-1);
    // The learn was cancelled just above, so a second cancel finds nothing and says so. The return
    // value speaks of the state before the call, not of success.
    EXPECT_FALSE (processor->learn (-1)) << "nothing was waiting";
}

TEST_F (ProcessorTest, LearnOnTheLastChannelAndControllerIsReported)
{
    prepare (*processor);
    // An action as the target instead of a parameter. It is numbered from actionBase on, which
    // keeps it apart from the parameter indices.
    tesk::test::Probe::midiMap (*processor).learnTarget.store (tesk::MidiMap::actionBase + 3);
    // Channel 16 with CC 127 is the last slot, 15 * 128 + 127 = 2047, so learnedSlot becomes 2048.
    // Code that took the two apart without removing the extra 1 first would report a wrong channel
    // and controller here. The value 5 also shows that a capture needs no high value.
    run (*processor, controller (16, 127, 5));

    juce::String status;
    processor->setStatusSink ([&status] (const juce::String& text) { status = text; });
    processor->runMidi();
    EXPECT_EQ (status, "MIDI  |  PLAY / STOP  <  CC 127, CHANNEL 16");
}

TEST_F (ProcessorTest, BoolLinkTogglesOnARisingEdgeOnly)
{
    prepare (*processor);
    auto& map = tesk::test::Probe::midiMap (*processor);
    // SEQUENCER is parameter 0 and is therefore stored as 1.
    map.slot[(size_t) tesk::MidiMap::slotIndex (1, 64)].store (0 + 1);   // SEQUENCER

    struct Step { int value; float expected; };
    // A value of 64 or more counts as pressed, and only the change to pressed toggles. From on: 63
    // is still released, 64 turns it off, 100 and 127 stay pressed and do nothing, 10 releases, 64
    // turns it on, the second 64 and the 0 change nothing, and 127 turns it off again.
    const Step steps[] = { { 63, 1.0f }, { 64, 0.0f }, { 100, 0.0f }, { 127, 0.0f }, { 10, 0.0f }, { 64, 1.0f }, { 64, 1.0f }, { 0, 1.0f }, { 127, 0.0f } };

    for (const auto& s : steps)
    {
        run (*processor, controller (1, 64, s.value));
        EXPECT_EQ (processor->value (tesk::kaldro::seqOnIndex), s.expected) << "after value " << s.value;
    }
}

TEST_F (ProcessorTest, ActionLinksRaiseOnARisingEdgeAndDeadLinksDoNothing)
{
    prepare (*processor);
    auto& map = tesk::test::Probe::midiMap (*processor);
    // An action link is stored as actionSlotBase plus the action's number, away from the parameter
    // links that hold an index plus 1.
    map.slot[(size_t) tesk::MidiMap::slotIndex (2, 1)].store (tesk::MidiMap::actionSlotBase + 5);
    map.slot[(size_t) tesk::MidiMap::slotIndex (2, 2)].store (5000);   // no parameter there

    // Below 64, so it is no press; it does leave the link released, ready for the rising edge that
    // follows.
    run (*processor, controller (2, 1, 40));
    EXPECT_EQ (map.pendingAction.load(), -1);
    run (*processor, controller (2, 1, 90));
    EXPECT_EQ (map.pendingAction.load(), 5);
    // Empties the mailbox by hand as the follow-up would. If the action stayed there, the next
    // check could not tell a new request from the old one.
    map.pendingAction.store (-1);
    run (*processor, controller (2, 1, 120));
    EXPECT_EQ (map.pendingAction.load(), -1);

    // The slot's 5000 points past the parameters and is no action either. The message has to be
    // ignored without reading beyond the parameter list, and every value the engine holds stays as
    // it was.
    const auto before = tesk::test::Probe::heard (*processor);
    run (*processor, controller (2, 2, 127));
    EXPECT_EQ (tesk::test::Probe::heard (*processor), before);
}

// A learned controller's value goes to the engine in the block that brings it, and to the host
// and the editor once handed over: the hand-over is no new move for the engine to copy.
TEST_F (ProcessorTest, AHandedOverControllerIsNoMoveForTheEngine)
{
    prepare (*processor);
    const int target = 14;   // kickLevel
    tesk::test::learnOverMidi (*processor, target, 1, 7);

    for (int value : { 100, 20, 127 })
    {
        run (*processor, controller (1, 7, value));
        const float played = tesk::test::Probe::heard (*processor)[(size_t) target];
        // The controller sets a 0..1 position, 100 / 127 = 0.787 for the first value, and the
        // engine gets it converted to the parameter's unit in the block that brought it.
        EXPECT_FLOAT_EQ (played, processor->parameter (target)->convertFrom0to1 ((float) value / 127.0f));

        // The counter tells a block that some parameter has moved and has to be copied. The tick
        // sets the parameter from a value the engine already plays; if that counted, the next
        // block would copy everything again for nothing.
        const auto moves = tesk::test::Probe::valueMoves (*processor);
        processor->timerCallback();
        EXPECT_NEAR (processor->parameter (target)->getValue(), (float) value / 127.0f, 1.0e-6f) << "the host and the editor have it";
        EXPECT_EQ (tesk::test::Probe::valueMoves (*processor), moves) << "after " << value;
    }

    // A move from anywhere else is one.
    const auto moves = tesk::test::Probe::valueMoves (*processor);
    // The opposite case: this value is not in the engine yet, so it has to raise the counter or
    // the next block would go on playing the old one.
    processor->parameter (target)->setValueNotifyingHost (0.25f);
    EXPECT_NE (tesk::test::Probe::valueMoves (*processor), moves);
}

TEST_F (ProcessorTest, PadAxesAreLearnableTargets)
{
    prepare (*processor);
    auto& map = tesk::test::Probe::midiMap (*processor);
    // The map's list has the same order as the host's parameters, so one number names a target in
    // both.
    ASSERT_EQ (map.params.size(), 202u);
    EXPECT_EQ (map.params[TeskKaldroProcessor::padParamIndex (2)]->getParameterID(), "padZ");

    // padZ is host parameter 198 + 2 = 200, stored as 201. CC 30 at 127 then takes it to the top
    // of its 0..1 range.
    map.slot[(size_t) tesk::MidiMap::slotIndex (1, 30)].store (200 + 1);
    run (*processor, controller (1, 30, 127));
    map.handOver();
    EXPECT_FLOAT_EQ (processor->parameters().getRawParameterValue ("padZ")->load(), 1.0f);
}

// What the host hears of parameters, and on which thread.
struct HostEar : juce::AudioProcessorListener
{
    // JUCE calls this on whichever thread changes the parameter, and the list has no lock. A test
    // that runs a block on another thread has to join that thread before it reads heard.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const bool onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        heard.push_back ({ index, value, onMessageThread });
    }

    // The interface requires this method; nothing here depends on changes other than those of
    // parameter values.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    struct Heard { int index; float value; bool onMessageThread; };
    std::vector<Heard> heard;
};

TEST_F (ProcessorTest, LearnedControllerMovesTheEngineAtOnceAndTheHostFromTheMessageThread)
{
    prepare (*processor);
    auto& map = tesk::test::Probe::midiMap (*processor);
    const int target = 14;  // kickLevel
    tesk::test::learnOverMidi (*processor, target, 1, 7);
    const float before = processor->parameter (target)->getValue();

    HostEar ear;
    processor->addListener (&ear);

    // The block runs on a thread of its own, as a host's audio callback does.
    std::thread audio ([this] { run (*processor, controller (1, 7, 100)); });
    // Joining before the checks makes everything the block wrote visible to this thread, so the
    // plain values and the listener's list can be read without further care.
    audio.join();

    const float moved = processor->parameter (target)->convertFrom0to1 (100.0f / 127.0f);
    EXPECT_NEAR (tesk::test::Probe::heard (*processor)[target], moved, 1.0e-5f) << "the same block plays the move";
    // value() already gives the moved level while getValue() on the next line still gives the old
    // one. The first reads the value a block plays, the second the position the host knows.
    EXPECT_NEAR (processor->value (target), moved, 1.0e-5f);
    EXPECT_EQ (processor->parameter (target)->getValue(), before) << "the parameter waits for the hand-over";
    EXPECT_TRUE (ear.heard.empty());

    // The processor's own tick hands the move over.
    processor->timerCallback();
    EXPECT_NEAR (processor->parameter (target)->getValue(), 100.0f / 127.0f, 1.0e-6f);
    // Exactly one message, sent from the message thread. Telling the host from inside the audio
    // callback could run listeners that lock or allocate.
    ASSERT_EQ (ear.heard.size(), 1u);
    EXPECT_EQ (ear.heard[0].index, target);
    EXPECT_TRUE (ear.heard[0].onMessageThread);
    EXPECT_NEAR (processor->value (target), moved, 1.0e-5f);

    // Nothing new: nothing told twice.
    EXPECT_FALSE (map.handOver());
    EXPECT_EQ (ear.heard.size(), 1u);

    // The state saved after the tick holds the move.
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    // The state travels as XML packed into a binary block; it is unpacked here to read the one
    // parameter that moved. A state is saved in real units, so the level is compared with moved
    // and not with 100 / 127.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    const auto tree = juce::ValueTree::fromXml (*xml);
    const auto child = tree.getChildWithProperty ("id", getParamSpec (target).id);
    EXPECT_NEAR ((float) child["value"], moved, 1.0e-5f);

    // The listener lives on this function's stack and the processor outlives it until TearDown, so
    // it must be taken off the list first.
    processor->removeListener (&ear);
}

// A host's value handed over on the audio thread (the LV2 wrapper's patch:Set): the same block
// plays it, the parameter and its listeners follow on the message thread's tick, and it is no
// edit step.
TEST_F (ProcessorTest, HostValuesFromTheAudioThreadPlayAtOnceAndTheParameterFollows)
{
    // played tells whether the value can be looked up among the engine's values. Those follow the
    // parameter table, and a pad axis lies behind it, so for that one only the hand-over is
    // checked.
    struct Case { const char* what; int index; float normalised; bool played; };
    const Case cases[] = {
        { "a level", tesk::kaldro::voiceIndex (tesk::kaldro::kick, tesk::kaldro::slotLevel), 0.3f, true },
        { "a choice", tesk::kaldro::playIndex, 1.0f, true },
        { "a switch", tesk::kaldro::seqOnIndex, 0.0f, true },
        { "a pad axis", TeskKaldroProcessor::padParamIndex (1), 0.8f, false },
    };

    prepare (*processor);
    // Settles what making and preparing the processor may have left open, so that an undo step
    // found later can only come from the cases below.
    processor->settleUndo();
    HostEar ear;
    processor->addListener (&ear);

    for (const auto& c : cases)
    {
        auto* param = processor->getParameters()[c.index];
        const float before = param->getValue();
        // A precondition of the case: if the new value were the old one, the checks that the
        // parameter first waits and then moves would prove nothing.
        ASSERT_NE (before, c.normalised) << c.what;
        ear.heard.clear();

        bool taken = false;
        // The value and the block that plays it share one thread, as they do when a host delivers
        // values within its audio callback. taken is read after the join.
        std::thread audio ([&]
        {
            taken = processor->setFromAudioThread (*param, c.normalised);
            run (*processor);
        });
        audio.join();

        ASSERT_TRUE (taken) << c.what;
        if (c.played)
        {
            EXPECT_NEAR (tesk::test::Probe::heard (*processor)[(size_t) c.index],
                         processor->parameter (c.index)->convertFrom0to1 (c.normalised), 1.0e-5f) << c.what << ": the same block plays it";
        }
        EXPECT_EQ (param->getValue(), before) << c.what << ": the parameter waits for the tick";
        EXPECT_TRUE (ear.heard.empty()) << c.what;

        processor->timerCallback();
        EXPECT_NEAR (param->getValue(), c.normalised, 1.0e-6f) << c.what;
        ASSERT_EQ (ear.heard.size(), 1u) << c.what;
        EXPECT_TRUE (ear.heard[0].onMessageThread) << c.what;

        processor->settleUndo();
        EXPECT_FALSE (processor->history().canUndo()) << c.what << ": automation is no edit step";
    }

    // A parameter of another processor is not taken.
    juce::AudioParameterFloat stranger ("stranger", "STRANGER", 0.0f, 1.0f, 0.5f);
    EXPECT_FALSE (processor->setFromAudioThread (stranger, 0.2f));

    processor->removeListener (&ear);
}

TEST_F (ProcessorTest, LaterChangesOvertakeAMoveNotYetHandedOver)
{
    prepare (*processor);
    auto& map = tesk::test::Probe::midiMap (*processor);
    tesk::test::learnOverMidi (*processor, 14, 1, 7);     // kickLevel
    tesk::test::learnOverMidi (*processor, 15, 1, 8);     // kickPan

    // The host automates kickLevel after the controller moved it; the editor sets kickPan.
    run (*processor, controller (1, 7, 127));
    run (*processor, controller (1, 8, 0));
    // The two ways a later change can come in: the host sets the level without a gesture, the
    // editor sets the pan inside one. Both happen while a controller's older value still waits.
    processor->parameter (tesk::kaldro::voiceIndex (tesk::kaldro::kick, tesk::kaldro::slotLevel))->setValueNotifyingHost (0.25f);
    processor->parameter (tesk::kaldro::voiceIndex (tesk::kaldro::kick, tesk::kaldro::slotPan))->beginChangeGesture();
    processor->parameter (tesk::kaldro::voiceIndex (tesk::kaldro::kick, tesk::kaldro::slotPan))->setValueNotifyingHost (0.75f);
    processor->parameter (tesk::kaldro::voiceIndex (tesk::kaldro::kick, tesk::kaldro::slotPan))->endChangeGesture();

    // True means that something was waiting, not that a parameter was changed. Writing the waiting
    // values out here would throw kickLevel to 1 and kickPan to 0, undoing what the user did last.
    EXPECT_TRUE (map.handOver());
    EXPECT_NEAR (processor->parameter (tesk::kaldro::voiceIndex (tesk::kaldro::kick, tesk::kaldro::slotLevel))->getValue(), 0.25f, 1.0e-6f);
    EXPECT_NEAR (processor->parameter (tesk::kaldro::voiceIndex (tesk::kaldro::kick, tesk::kaldro::slotPan))->getValue(), 0.75f, 1.0e-6f);

    // The engine still holds the controller's values from the blocks above, so one more block has
    // to replace them with the later ones.
    run (*processor);
    EXPECT_NEAR (tesk::test::Probe::heard (*processor)[(size_t) tesk::kaldro::voiceIndex (tesk::kaldro::kick, tesk::kaldro::slotLevel)], processor->parameter (tesk::kaldro::voiceIndex (tesk::kaldro::kick, tesk::kaldro::slotLevel))->convertFrom0to1 (0.25f), 1.0e-5f);
    EXPECT_NEAR (tesk::test::Probe::heard (*processor)[(size_t) tesk::kaldro::voiceIndex (tesk::kaldro::kick, tesk::kaldro::slotPan)], processor->parameter (tesk::kaldro::voiceIndex (tesk::kaldro::kick, tesk::kaldro::slotPan))->convertFrom0to1 (0.75f), 1.0e-5f);
}

TEST_F (ProcessorTest, EveryLinkedTargetMovesManyTimesBeforeOneHandOver)
{
    // Each target waits at most once, so no number of moves can fill the queue: the last value of
    // each reaches its parameter.
    prepare (*processor);
    auto& map = tesk::test::Probe::midiMap (*processor);
    // Covers every target, the pad axes included. Being 202, they need more than one channel's 128
    // controllers: target 130 is moved by CC 2 on channel 2.
    const int numTargets = (int) map.params.size();

    for (int t = 0; t < numTargets; ++t)
        map.slot[(size_t) t].store (t + 1);     // channel 1 + t / 128, controller t % 128

    std::vector<float> expected ((size_t) numTargets);

    // Three moves per target before any hand-over. A queue with one entry per message would have
    // to hold 606 of them.
    for (int round = 0; round < 3; ++round)
    {
        juce::MidiBuffer midi;

        for (int t = 0; t < numTargets; ++t)
        {
            // Gives neighbouring targets and successive rounds different values. Target 10 gets
            // 70, then 120, then 170 % 128 = 42, and 42 / 127 is what must arrive.
            const int value = (t * 7 + round * 50) % 128;
            midi.addEvent (juce::MidiMessage::controllerEvent (1 + t / 128, t % 128, value), 0);

            // A switch flips on rising edges, so its end state depends on the order of presses and
            // not on the last value; such targets are moved but not compared.
            if (! map.toggles (t))
                expected[(size_t) t] = (float) value / 127.0f;
        }

        run (*processor, midi);
    }

    EXPECT_TRUE (map.handOver());

    for (int t = 0; t < numTargets; ++t)
    {
        if (map.toggles (t))
            continue;

        SCOPED_TRACE (t);
        auto* param = map.params[(size_t) t];
        // The expected position goes through the range and back, because whole numbers and choices
        // snap to a step. Comparing with the raw value / 127 would fail for those.
        EXPECT_NEAR (param->getValue(), param->convertTo0to1 (param->convertFrom0to1 (expected[(size_t) t])), 1.0e-6f);
    }
}

TEST_F (ProcessorTest, MapFileIsReadAtStartAndLeftAsItWas)
{
    // The map is read when a processor is made, so the fixture's own one goes first and a new one
    // starts with the file in place.
    processor.reset();

    const juce::String text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<MIDI_MAP>\n"
        "  <LINK channel=\"1\" cc=\"7\" param=\"kickLevel\"/>\n"
        "  <LINK channel=\"2\" cc=\"1\" param=\"padW\"/>\n"
        "  <LINK channel=\"16\" cc=\"127\" action=\"8\"/>\n"
        "</MIDI_MAP>\n";
    ASSERT_TRUE (mapFile().replaceWithText (text));
    // Reads the text back instead of comparing with the literal: JUCE writes its own line ends by
    // default, so the file's contents can differ from the string given to it.
    const auto written = mapFile().loadFileAsString();
    const auto modified = mapFile().getLastModificationTime();

    processor = make();
    auto& map = tesk::test::Probe::midiMap (*processor);

    EXPECT_EQ (map.name, "TESK KALDRO");
    // Three kinds of link come out of the file: a table parameter by its id, a pad axis by its id,
    // and an action by its number. An id is turned into an index here, so a file outlives a change
    // in the order of the parameters.
    EXPECT_EQ (map.slot[(size_t) tesk::MidiMap::slotIndex (1, 7)].load(), 14 + 1);
    EXPECT_EQ (map.slot[(size_t) tesk::MidiMap::slotIndex (2, 1)].load(), 201 + 1);   // the pad axes follow the table
    EXPECT_EQ (map.slot[(size_t) tesk::MidiMap::slotIndex (16, 127)].load(), tesk::MidiMap::actionSlotBase + 8);
    EXPECT_EQ (mapFile().loadFileAsString(), written);   // reading at start writes nothing back
    EXPECT_EQ (mapFile().getLastModificationTime(), modified);

    processor.reset();   // nor does going away
    EXPECT_EQ (mapFile().loadFileAsString(), written);
}

TEST_F (ProcessorTest, DescribesMidiTargets)
{
    struct Case { int target; const char* name; };
    // Indices 198 to 201 are the pad axes and actions begin at actionBase. The four empty results
    // are the values just outside each range, where a name lookup would otherwise read past its
    // list.
    const Case cases[] = {
        { 0, "SEQUENCER" }, { 14, "KICK LEVEL" }, { 197, "METAL SOLO" },
        { 198, "WXYZ X" }, { 200, "WXYZ Z" }, { 201, "WXYZ W" },
        { tesk::MidiMap::actionTarget (0), "RANDOM" }, { tesk::MidiMap::actionTarget (3), "PLAY / STOP" }, { tesk::MidiMap::actionTarget (6), "PLAY C" }, { tesk::MidiMap::actionTarget (8), "PLAY SONG" },
        { tesk::MidiMap::actionTarget (tesk::MidiMap::numActions), "" }, { -1, "" }, { TeskKaldroProcessor::numHostParams, "" }, { tesk::MidiMap::actionBase - 1, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (processor->describeMidiTarget (c.target), juce::String (c.name)) << c.target;

    // Takes the action's own number, from 0 to 8, and not the target number with actionBase added
    // that describeMidiTarget() expects.
    EXPECT_EQ (TeskKaldroProcessor::getMidiActionName (-1), "");
    EXPECT_EQ (TeskKaldroProcessor::getMidiActionName (9), "");
    EXPECT_EQ (TeskKaldroProcessor::getMidiActionName (1), "NEXT PRESET");
    EXPECT_EQ (TeskKaldroProcessor::getMidiActionName (2), "PREVIOUS PRESET");
}

//==============================================================================
TEST_F (ProcessorTest, DrumOutputRouting)
{
    using Set = juce::AudioChannelSet;

    // own is a set of bits, one per drum with KICK in bit 0, so 1 routes the kick and 2 routes
    // another drum. onMain and onOwn say where the kick must then be heard.
    struct Case
    {
        const char* what;
        Set kickBus;
        int own;
        bool onMain;
        bool onOwn;
    };

    // The kick leaves the main mix only if it is routed and its bus is enabled. With the bus
    // disabled it stays on the main output, so a routing choice cannot make a drum vanish.
    const Case cases[] = {
        { "stereo KICK bus, routed", Set::stereo(), 1, false, true },
        { "stereo KICK bus, not routed", Set::stereo(), 0, true, false },
        { "mono KICK bus, routed", Set::mono(), 1, false, true },
        { "KICK bus disabled, routed", Set::disabled(), 1, true, false },
        { "stereo KICK bus, another drum routed", Set::stereo(), 2, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto p = make();

        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (Set::stereo());
        layout.outputBuses.add (c.kickBus);

        for (int i = 2; i < 9; ++i)
            layout.outputBuses.add (Set::disabled());

        // The layout has to be in place before prepare(), since JUCE expects the channels not to
        // change while the processor is prepared.
        ASSERT_TRUE (p->setBusesLayout (layout));
        prepare (*p);
        p->setOwnOutputs (c.own, "OUTS");

        const int channels = p->getTotalNumOutputChannels();
        // A disabled set has size 0, so the buffer holds 2, 3 or 4 channels, with the kick's own
        // ones starting at 2.
        ASSERT_EQ (channels, 2 + c.kickBus.size());

        // Junk in the drum channels must not survive: an own output starts cleared.
        juce::AudioBuffer<float> buffer (channels, blockSize);

        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, blockSize);

        auto midi = noteOn (1, 36, 127);
        // Does not use run(), which would clear the buffer and remove the junk that this test
        // depends on.
        p->processBlock (buffer, midi);

        // Left uncleared, two channels of 0.5 would measure 2 * 64 = 128 here. So where a case
        // expects silence, the limit of 1.0e-6 also shows that the junk is gone, on the main bus
        // as well as on the kick's.
        const float mainEnergy = energy (buffer, 0) + energy (buffer, 1);
        float ownEnergy = 0.0f;

        for (int ch = 2; ch < channels; ++ch)
        {
            ownEnergy += energy (buffer, ch);

            for (int i = 0; i < blockSize; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
        }

        EXPECT_EQ (mainEnergy > 1.0e-6f, c.onMain);
        EXPECT_EQ (ownEnergy > 1.0e-6f, c.onOwn);

        // Without a bus the kick has no place to write to, and its entry is null. With one, entry
        // 8 is the kick's second channel: set for a stereo bus and null for a mono one, which the
        // engine has to allow for.
        if (c.kickBus.size() == 0)
        {
            EXPECT_EQ (tesk::test::Probe::targets (*p).ch[0], nullptr);
        }
        else if ((c.own & 1) != 0)
        {
            EXPECT_EQ (tesk::test::Probe::targets (*p).ch[8] != nullptr, c.kickBus.size() == 2);
        }
    }
}

TEST_F (ProcessorTest, MonoMainGetsTheMix)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (juce::AudioChannelSet::mono());

    for (int i = 1; i < 9; ++i)
        layout.outputBuses.add (juce::AudioChannelSet::disabled());

    ASSERT_TRUE (processor->setBusesLayout (layout));
    prepare (*processor);
    ASSERT_EQ (processor->getTotalNumOutputChannels(), 1);

    // A mix written for left and right has to end up in the one channel there is, without touching
    // a second that does not exist.
    auto buffer = run (*processor, noteOn (1, 38, 127));
    EXPECT_GT (energy (buffer, 0), 1.0e-6f);
}

//==============================================================================
TEST_F (ProcessorTest, StandaloneRunsItsOwnClock)
{
    // The wrapper type decides which clock is used, and it is fixed when the processor is made, so
    // this test makes its own one.
    auto p = make (juce::AudioProcessor::wrapperType_Standalone);

    ASSERT_EQ (p->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    prepare (*p);
    set (*p, 7, 150.0f);

    // A host's play head is not followed in the standalone shell.
    FakePlayHead head;
    // Everything here disagrees with the processor's own settings: the head is playing, and at 90
    // BPM, while TEMPO says 150 and the own PLAY is off. Whichever clock is followed shows in the
    // snapshot.
    head.info.setIsPlaying (true);
    head.info.setBpm (90.0);
    head.info.setPpqPosition (0.0);
    p->setPlayHead (&head);

    run (*p);
    EXPECT_FALSE (p->snapshot().running);
    EXPECT_NEAR (p->snapshot().bpm, 150.0, 1.0e-3);

    tesk::test::Probe::playing (*p).store (true);
    const auto before = hitCounts (*p);

    // Eight blocks are 2048 samples, about 43 ms. At 150 BPM a beat lasts 19200 samples, so the
    // clock moves by about a tenth of a beat: enough to pass the first step.
    for (int i = 0; i < 8; ++i)
        run (*p);

    EXPECT_TRUE (p->snapshot().running);
    EXPECT_NEAR (p->snapshot().bpm, 150.0, 1.0e-3);
    EXPECT_GT (hitCounts (*p)[0], before[0]);   // the default pattern starts with a kick
    EXPECT_GT (tesk::kaldro::EngineProbe::sequencer (tesk::test::Probe::engine (*p)).ownBeat, 0.0);

    tesk::test::Probe::playing (*p).store (false);
    run (*p);
    EXPECT_FALSE (p->snapshot().running);
    // The play head is a local object and the processor keeps a pointer to it, so the pointer is
    // removed before this function returns. The plug-in tests below do the same.
    p->setPlayHead (nullptr);
}

TEST_F (ProcessorTest, PluginFollowsTheHostsPlayHead)
{
    ASSERT_NE (processor->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    prepare (*processor);
    set (*processor, 7, 150.0f);

    // No play head: stopped at 120 BPM, whatever TEMPO and the own PLAY say.
    tesk::test::Probe::playing (*processor).store (true);
    // The first of three blocks that have to end up stopped, each for another reason; here there
    // is no one to ask for the time.
    run (*processor);
    EXPECT_FALSE (processor->snapshot().running);
    EXPECT_NEAR (processor->snapshot().bpm, 120.0, 1.0e-9);

    FakePlayHead head;
    head.info.setIsPlaying (true);
    head.info.setBpm (133.0);
    head.info.setPpqPosition (0.0);
    head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 3, 4 });
    processor->setPlayHead (&head);

    const auto before = hitCounts (*processor);
    run (*processor);
    EXPECT_TRUE (processor->snapshot().running);
    EXPECT_NEAR (processor->snapshot().bpm, 133.0, 1.0e-9);
    // Quarter-note position 0 falls on the first step, and the block begins exactly there, so that
    // step's kick belongs to this block and is played once.
    EXPECT_EQ (processor->snapshot().step, 0);
    EXPECT_EQ (hitCounts (*processor)[0] - before[0], 1);   // the kick on the first step

    // Playing without a position in quarter notes keeps the sequencer stopped.
    head.info.setPpqPosition (juce::nullopt);
    // The step is worked out from the quarter-note position. A host that plays without giving one
    // leaves nothing to work from, so the sequencer counts as stopped.
    run (*processor);
    EXPECT_FALSE (processor->snapshot().running);

    // A play head with no position at all: stopped, 120 BPM.
    head.info.setPpqPosition (4.0);
    // The position is made valid again first, so the stop that follows can only come from the play
    // head having no information to give.
    head.hasPosition = false;
    run (*processor);
    EXPECT_FALSE (processor->snapshot().running);
    EXPECT_NEAR (processor->snapshot().bpm, 120.0, 1.0e-9);

    processor->setPlayHead (nullptr);
}

//==============================================================================
TEST_F (ProcessorTest, PrepareSetsTheRateDependentCoefficients)
{
    prepare (*processor, 44100.0);
    EXPECT_EQ (tesk::kaldro::EngineProbe::sampleRate (tesk::test::Probe::engine (*processor)), 44100.0);
    // The filter's coefficient is tan (pi * frequency / rate), with 700 Hz at 44100 giving about
    // 0.0499. It has to follow the rate, or the tilt would turn at another pitch in each session.
    EXPECT_NEAR (tesk::kaldro::EngineProbe::master (tesk::test::Probe::engine (*processor)).state().left.gain(), std::tan (juce::MathConstants<float>::pi * 700.0f / 44100.0f), 1.0e-6f);
    EXPECT_EQ (tesk::kaldro::EngineProbe::master (tesk::test::Probe::engine (*processor)).state().left.gain(), tesk::kaldro::EngineProbe::master (tesk::test::Probe::engine (*processor)).state().right.gain());
    EXPECT_FLOAT_EQ (tesk::kaldro::EngineProbe::master (tesk::test::Probe::engine (*processor)).state().right.damping(), 1.4144272f);
    // The share of the remaining distance a gate covers per sample for a time of 4 ms: 0.004 *
    // 44100 = 176.4 samples, so 1 - exp (-1 / 176.4) is about 0.0057.
    EXPECT_NEAR (tesk::kaldro::EngineProbe::gates (tesk::test::Probe::engine (*processor))[3].smoothing(), 1.0f - std::exp (-1.0f / (0.004f * 44100.0f)), 1.0e-7f);
    EXPECT_EQ (processor->getLatencySamples(), 0);

    // A low rate caps the tilt at 0.45 fs; no rate at all falls back to 48 kHz.
    processor->prepareToPlay (1000.0, blockSize);
    // At 1000 Hz the ratio would be 0.7, beyond the point at 0.5 where the tangent jumps to
    // infinity and turns negative, and the filter would be unstable. The cap gives tan (0.45 *
    // pi), about 6.31.
    EXPECT_NEAR (tesk::kaldro::EngineProbe::master (tesk::test::Probe::engine (*processor)).state().left.gain(), std::tan (juce::MathConstants<float>::pi * 0.45f), 1.0e-5f);
    processor->prepareToPlay (0.0, blockSize);
    // A rate of 0 would make the coefficients divide by zero, so the engine has to take a usable
    // rate instead.
    EXPECT_EQ (tesk::kaldro::EngineProbe::sampleRate (tesk::test::Probe::engine (*processor)), 48000.0);
}

TEST_F (ProcessorTest, BlockCopiesTheParametersIntoTheValues)
{
    prepare (*processor);
    set (*processor, 114, -0.5f);
    set (*processor, 3, 7.0f);
    // Setting a parameter does not touch the engine's values; the copy is made at the start of a
    // block, so without this call both checks would see the defaults.
    run (*processor);
    EXPECT_NEAR (tesk::test::Probe::heard (*processor)[tesk::kaldro::tiltIndex], -0.5f, 1.0e-6f);
    EXPECT_EQ (tesk::test::Probe::heard (*processor)[tesk::kaldro::lengthIndex], 7.0f);
}

// A block copies the parameters only after one has moved: whatever moved one, the next block
// plays what they hold.
TEST_F (ProcessorTest, EveryBlockPlaysWhatTheParametersHoldNow)
{
    prepare (*processor);
    // Plays a block and compares all table values exactly, with no tolerance, since the block is
    // to copy the very number the parameter holds. It returns an AssertionResult so that a failure
    // names the index and both values.
    const auto playsWhatIsHeld = [this]
    {
        run (*processor);

        for (int k = 0; k < TeskKaldroProcessor::numTableParams; ++k)
            if (tesk::test::Probe::heard (*processor)[(size_t) k] != processor->value (k))
                return ::testing::AssertionFailure() << "value " << k << " plays " << tesk::test::Probe::heard (*processor)[(size_t) k]
                                                     << " but the parameter holds " << processor->value (k);

        return ::testing::AssertionSuccess();
    };

    EXPECT_TRUE (playsWhatIsHeld());
    // Here the block has nothing to copy. The values from the block before must still stand, which
    // is the case that skipping the copy could break.
    EXPECT_TRUE (playsWhatIsHeld()) << "nothing moved";

    set (*processor, tesk::kaldro::tiltIndex, -0.5f);
    EXPECT_TRUE (playsWhatIsHeld()) << "a host's change";
    set (*processor, tesk::kaldro::tiltIndex, 0.25f);
    set (*processor, tesk::kaldro::lengthIndex, 5.0f);
    EXPECT_TRUE (playsWhatIsHeld()) << "two more";

    // A restored state's values on skewed ranges, which their 0..1 positions cannot all carry.
    juce::MemoryBlock block;
    // The state is saved, edited as a tree and loaded again, which puts exact values into the
    // parameters without passing them through set() and its 0..1 rounding.
    processor->getStateInformation (block);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    auto tree = juce::ValueTree::fromXml (*xml);
    // Paired with the list below: the first is for the output level, the second for the tempo.
    // Both have more digits than a trip through a skewed position keeps.
    const float stated[] { 1.2345678f, 131.12345f };
    const int skewed[] { tesk::kaldro::outputIndex, tesk::kaldro::tempoIndex };

    for (int i = 0; i < 2; ++i)
        tree.getChildWithProperty ("id", getParamSpec (skewed[i]).id).setProperty ("value", stated[i], nullptr);

    juce::MemoryBlock restored;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), restored);
    processor->setStateInformation (restored.getData(), (int) restored.getSize());
    EXPECT_TRUE (playsWhatIsHeld()) << "a restored state";

    // Exact equality on purpose. A restore that went through the 0..1 position would come out near
    // these numbers, and a reopened session would then sound slightly different from the saved
    // one.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (tesk::test::Probe::heard (*processor)[(size_t) skewed[i]], stated[i]);
}

TEST_F (ProcessorTest, BlockCallbackAllocatesLocksAndCallsNothing)
{
    // A sanitizer brings its own allocator, which the counter cannot watch, so the test is skipped
    // and does not pass on a count of zero.
    if (! tesk::test::allocationCountingAvailable)
    {
        GTEST_SKIP() << "no allocation counting under a sanitizer";
    }

    prepare (*processor);
    auto& map = tesk::test::Probe::midiMap (*processor);
    // One link of each kind, so that the blocks below take the path of a continuous value, of a
    // toggle and of an action.
    map.slot[(size_t) tesk::MidiMap::slotIndex (1, 7)].store (14 + 1);                         // float
    map.slot[(size_t) tesk::MidiMap::slotIndex (1, 64)].store (0 + 1);                         // bool
    map.slot[(size_t) tesk::MidiMap::slotIndex (1, 80)].store (tesk::MidiMap::actionSlotBase); // action

    FakePlayHead head;
    head.info.setIsPlaying (true);
    head.info.setBpm (128.0);
    processor->setPlayHead (&head);

    constexpr int numBlocks = 24;
    // All MIDI is built before anything is measured, because adding events to a buffer may
    // allocate and that would be counted against the processor.
    std::vector<juce::MidiBuffer> blocks (numBlocks);

    for (int b = 0; b < numBlocks; ++b)
    {
        auto& midi = blocks[(size_t) b];
        midi.ensureSize (4096);

        for (int i = 0; i < 40; ++i)
        {
            // Runs over channels 1 to 3, notes 35 to 59 and velocities 1 to 40, so playing notes,
            // a gap in the drum map and filtered channels all occur in a block.
            midi.addEvent (juce::MidiMessage::noteOn (1 + i % 3, 35 + i % 25, (juce::uint8) (1 + i)), (i * 6) % blockSize);
            midi.addEvent (juce::MidiMessage::noteOff (1, 36), (i * 6 + 1) % blockSize);
        }

        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, b * 5), 10);
        // Alternates between 0 and 127 from block to block, which gives the toggle and the action
        // a rising edge in every odd block and so keeps running the code behind them.
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, (b % 2) * 127), 11);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 80, (b % 2) * 127), 12);
        midi.addEvent (juce::MidiMessage::programChange (1, b), 13);
        midi.addEvent (juce::MidiMessage::programChange (2, b), 14);

        // At sample 5 this comes before the block's other controllers, so it is the first one the
        // waiting learn sees. Block 6 also listens to every channel, since 6 % 3 is 0; a filter on
        // channel 1 would have hidden it.
        if (b == 6)
            midi.addEvent (juce::MidiMessage::controllerEvent (2, 9, 1), 5);    // completes a learn
    }

    {
        // The counter sees what the processor would allocate.
        CountAllocations probe;
        // Copying a filled buffer must allocate. If the counter saw nothing even here, the zeros
        // expected at the end would mean nothing.
        juce::MidiBuffer copy (blocks[0]);
        EXPECT_GT (probe.count(), 0);
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    int allocations = 0, locks = 0, calls = 0;
    const auto before = hitCounts (*processor);

    for (int b = 0; b < numBlocks; ++b)
    {
        // Alternate the unfiltered path and the filtered one (channel and program switch).
        tesk::test::changeMidi (*processor, [&] (auto& m) { m.channel = b % 3 == 0 ? 0 : 1; });
        // The settings are changed while no counter is alive, since the message thread may
        // allocate and lock. The two conditions have different periods, 3 and 4, so the channel
        // filter and the program switch meet in every combination.
        tesk::test::changeMidi (*processor, [&] (auto& m) { m.programChange = b % 4 != 1; });
        tesk::test::Probe::auditions (*processor)[(size_t) (b % 8)].store (0.5f);
        // A quarter of a quarter note per block, which moves the sequencer on by a sixteenth each
        // time, so that blocks with sequenced hits are measured too.
        head.info.setPpqPosition (b * 0.25);

        if (b == 6)
            map.learnTarget.store (20);

        // Made last before the call and read right after it, so that only processBlock() is
        // counted. The sums are checked after the loop, where the test's own allocations do no
        // harm.
        CountAllocations counter;
        processor->processBlock (buffer, blocks[(size_t) b]);
        allocations += counter.count();
        locks += counter.locks();
        calls += counter.systemCalls();
    }

    processor->setPlayHead (nullptr);
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_EQ (calls, 0);
    // Shows that the learn really took place inside a measured block: target 20 is stored as 21.
    EXPECT_EQ (map.slot[(size_t) tesk::MidiMap::slotIndex (2, 9)].load(), 21);
    EXPECT_GT (hitCounts (*processor)[0], before[0]);
}

TEST_F (ProcessorTest, BlockCallbackAllocatesLocksAndCallsNothingWhateverArrives)
{
    if (! tesk::test::allocationCountingAvailable)
    {
        GTEST_SKIP() << "no allocation counting under a sanitizer";
    }

    prepare (*processor);
    auto& map = tesk::test::Probe::midiMap (*processor);
    tesk::test::learnOverMidi (*processor, 14, 1, 7);     // kickLevel

    // Blocks beyond what a filter buffer reserved ahead could hold (8 KiB, 12 KiB once JUCE
    // rounds it up): 2000 events, and a SysEx near the largest a MIDI buffer takes, in front of
    // the notes. The controller comes last, so nothing may be dropped on the way.
    std::vector<juce::uint8> sysex (60000, 0x11);
    // F0 and F7 frame the bytes as one SysEx message, and the bytes between them must stay below
    // 0x80 to count as data.
    sysex.front() = 0xf0;
    sysex.back() = 0xf7;

    struct Case { const char* what; bool withSysex; int channel; bool programs; };
    const Case cases[] = {
        { "every channel", false, 0, true },
        { "channel 1", false, 1, true },
        { "no program changes", false, 0, false },
        { "SysEx, every channel", true, 0, true },
        { "SysEx, channel 1", true, 1, true },
        { "SysEx, channel 1, no program changes", true, 1, false },
    };

    // Carried on from case to case, so each one moves the level to a new place: 37, 74, 111, 20,
    // 57, 94. A block that lost its controller would be found still holding the value before.
    int value = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MidiBuffer midi;

        if (c.withSysex)
            midi.addEvent (sysex.data(), (int) sysex.size(), 0);

        // Program changes and notes, a few of them on channel 2; over 512 notes play on channel 1.
        for (int i = 0; i < 1999; ++i)
        {
            // Every fifth event is a program change, 399 of them, which leaves 1600 notes. Even
            // without the notes on channel 2 and those that play no drum, well over 512 remain.
            if (i % 5 == 4)
                midi.addEvent (juce::MidiMessage::programChange (1, i % 50), i % blockSize);
            else
                midi.addEvent (juce::MidiMessage::noteOn (i % 9 == 0 ? 2 : 1, 35 + i % 25, (juce::uint8) (1 + i % 127)), i % blockSize);
        }

        value = (value + 37) % 128;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, value), blockSize - 1);
        // Checks the test's own input: had the buffer refused the SysEx or dropped an event, the
        // block would be easier than the case claims.
        ASSERT_EQ (midi.getNumEvents(), c.withSysex ? 2001 : 2000);

        tesk::test::changeMidi (*processor, [&] (auto& m) { m.channel = c.channel; });
        tesk::test::changeMidi (*processor, [&] (auto& m) { m.programChange = c.programs; });
        map.pendingProgram.store (-1);
        juce::AudioBuffer<float> buffer (2, blockSize);
        const auto before = hitCounts (*processor);

        int allocations = 0, locks = 0, calls = 0;
        {
            // The braces end the counter's life before the checks below, whose messages could
            // allocate.
            CountAllocations counter;
            processor->processBlock (buffer, midi);
            allocations = counter.count();
            locks = counter.locks();
            calls = counter.systemCalls();
        }

        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (locks, 0);
        EXPECT_EQ (calls, 0);
        EXPECT_TRUE (midi.isEmpty());
        // The controller is the very last event. If it is applied, the block was read to its end,
        // even though the notes before it had long used up the room for hits.
        EXPECT_NEAR (processor->value (tesk::kaldro::voiceIndex (tesk::kaldro::kick, tesk::kaldro::slotLevel)), processor->parameter (tesk::kaldro::voiceIndex (tesk::kaldro::kick, tesk::kaldro::slotLevel))->convertFrom0to1 ((float) value / 127.0f), 1.0e-4f);
        EXPECT_EQ (map.pendingProgram.load() != -1, c.programs);

        int played = 0;
        for (int v = 0; v < 8; ++v)
            played += hitCounts (*processor)[(size_t) v] - before[(size_t) v];

        // The limit is reached in every case and holds across all drums together, not for each
        // drum.
        EXPECT_EQ (played, TeskKaldroProcessor::maxHits);
    }
}

//==============================================================================
// A host value that is no number stands for the parameter's default: in the engine, in what the
// parameter reports and in the saved state. The kit keeps sounding.
TEST_F (ProcessorTest, ANaNFromTheHostActsAsTheDefault)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // A way for a host to deliver a value. Lambdas without captures turn into plain function
    // pointers, so the table needs nothing more.
    struct Way { const char* what; void (*send) (juce::AudioProcessorParameter&, float); };
    // The first sets the value and tells the listeners in two separate calls, the second does it
    // in one. They take different routes through JUCE, so a check for NaN placed in only one of
    // them would miss the other.
    const Way ways[] = {
        { "set, then told (a wrapper's automation)",
          [] (juce::AudioProcessorParameter& p, float v) { p.setValue (v); p.sendValueChangedMessageToListeners (v); } },
        { "set and notified", [] (juce::AudioProcessorParameter& p, float v) { p.setValueNotifyingHost (v); } },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.what);
        // A new processor for each way, so that the defaults found afterwards cannot be left over
        // from the round before.
        processor = make();
        prepare (*processor);
        const auto& list = processor->getParameters();
        ASSERT_EQ (list.size(), TeskKaldroProcessor::numHostParams);

        for (auto* param : list)
        {
            // Away from the default first, so that taking it is a change.
            param->setValueNotifyingHost (param->getDefaultValue() < 0.5f ? 1.0f : 0.0f);
            // NaN compares unequal to everything and passes through a clamp built from
            // comparisons, so without a check of its own it would reach the engine's filters and
            // stay in their memory.
            way.send (*param, nan);
        }

        for (int k = 0; k < TeskKaldroProcessor::numHostParams; ++k)
        {
            auto* param = dynamic_cast<juce::RangedAudioParameter*> (list[k]);
            ASSERT_NE (param, nullptr);
            SCOPED_TRACE (param->getParameterID());
            const float def = param->convertFrom0to1 (param->getDefaultValue());
            // Checked in both places that hold a value, the position the host reads and the atomic
            // the audio thread reads. Either one could keep the NaN while the other looks right.
            EXPECT_EQ (param->getValue(), param->getDefaultValue());
            EXPECT_EQ (processor->parameters().getRawParameterValue (param->getParameterID())->load(), def);

            if (k < TeskKaldroProcessor::numTableParams)
            {
                // The tolerance grows with the default but does not shrink below 1.0e-4, so a
                // default of 0 still has some room for the rounding of its 0..1 position.
                EXPECT_NEAR (def, getParamSpec (k).def, 1.0e-4f * juce::jmax (1.0f, std::abs (getParamSpec (k).def)));
            }
        }

        // The saved state holds the defaults, never "nan".
        processor->timerCallback();
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        ASSERT_NE (xml, nullptr);
        // The closing quote is part of the search, so what matches is an attribute value ending in
        // nan and not a word that happens to contain those letters.
        EXPECT_FALSE (xml->toString().containsIgnoreCase ("nan\""));
        const auto tree = juce::ValueTree::fromXml (*xml);

        for (int k = 0; k < TeskKaldroProcessor::numTableParams; ++k)
        {
            const auto child = tree.getChildWithProperty ("id", getParamSpec (k).id);
            // Reads the saved number and the live one side by side, since a state could also go
            // wrong by leaving a parameter at the extreme it was moved to first.
            EXPECT_NEAR ((float) child["value"], processor->value (k), 1.0e-6f) << getParamSpec (k).id;
        }

        // Every drum sounds, and nothing that sounds is no number.
        juce::MidiBuffer midi;
        // One note for each drum, in drum order from the kick to the metal, all on the first
        // sample of the block.
        for (const int note : { 36, 38, 39, 37, 45, 42, 46, 49 })
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 120), 0);

        const auto before = hitCounts (*processor);
        const auto out = run (*processor, midi);
        const auto after = hitCounts (*processor);
        float sum = 0.0f;

        // A single NaN or infinite sample makes the whole sum non-finite, so one check afterwards
        // covers every sample. Absolute values keep positive and negative samples from cancelling
        // to zero.
        for (int c = 0; c < out.getNumChannels(); ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                sum += std::abs (out.getSample (c, i));

        EXPECT_TRUE (std::isfinite (sum));
        EXPECT_GT (sum, 0.0f);

        // The sum alone could come from one loud drum; the counters show that all eight were set
        // off.
        for (int v = 0; v < 8; ++v)
            EXPECT_GT (after[(size_t) v], before[(size_t) v]) << "drum " << v;
    }
}

//==============================================================================
TEST_F (ProcessorTest, HostStateRoundTrip)
{
    // Every value set here differs from what a new processor starts with, so none of the checks
    // after the restore could pass with a default.
    tesk::test::nameSound (*processor, "MY SOUND", 12, "MY KIT", "MY SEQ");
    tesk::test::learnOverMidi (*processor, 14, 3, 7);
    tesk::test::changeMidi (*processor, [&] (auto& m) { m.channel = 10; });
    tesk::test::changeMidi (*processor, [&] (auto& m) { m.programChange = false; });
    tesk::test::changeMidi (*processor, [&] (auto& m) { m.thru = true; });
    tesk::test::changeMidi (*processor, [&] (auto& m) { m.outChannel = 4; });
    // 0x25 is binary 100101, so drums 0, 2 and 5 get their own outputs. A pattern with gaps would
    // show a mask that was shortened or moved on the way.
    processor->setOwnOutputs (0x25, "OUTS");
    set (*processor, 14, 0.3f);

    juce::MemoryBlock block;
    processor->getStateInformation (block);

    // A second processor, not the same one restored in place, so what it reports on the sound's
    // names and settings has come through the saved block.
    auto other = make();
    other->setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (other->midiSettings().channel, 10);
    EXPECT_FALSE (other->midiSettings().programChange);
    EXPECT_TRUE (other->midiSettings().thru);
    EXPECT_EQ (other->midiSettings().outChannel, 4);
    EXPECT_EQ (other->ownOutputs(), 0x25);
    EXPECT_EQ (other->names().presetName, "MY SOUND");
    EXPECT_EQ (other->names().factory, 12);
    EXPECT_EQ (other->names().kitName, "MY KIT");
    EXPECT_EQ (other->names().sequenceName, "MY SEQ");
    EXPECT_NEAR (other->value (tesk::kaldro::voiceIndex (tesk::kaldro::kick, tesk::kaldro::slotLevel)), 0.3f, 1.0e-6f);
    // The link arrives as a usable slot, holding target 14 plus 1, and not just as an entry in the
    // saved tree.
    EXPECT_EQ (tesk::test::Probe::midiMap (*other).slot[(size_t) tesk::MidiMap::slotIndex (3, 7)].load(), 15);
    // The map and the outputs travel inside the saved tree, but are taken out of it on loading.
    // Left there, an old copy would lie in the parameter state beside the live settings and could
    // find its way into the next save.
    EXPECT_FALSE (other->parameters().state.getChildWithName ("MIDI_MAP").isValid());
    EXPECT_FALSE (other->parameters().state.getChildWithName ("OUTS").isValid());
    EXPECT_TRUE (mapFile().existsAsFile());   // a restored map becomes the user's map

    // Garbage changes nothing.
    const char junk[] = "not a state";
    // Not a block that JUCE can unpack into XML. The load has to give up before it changes
    // anything, so a damaged session leaves the current settings standing; the channel set to 10
    // is the sample checked.
    other->setStateInformation (junk, (int) sizeof (junk));
    EXPECT_EQ (other->midiSettings().channel, 10);
}

} // namespace
