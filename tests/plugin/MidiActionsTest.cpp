/*
 * Leaves requests for the processor's MIDI handling and checks what the user gets from them. A
 * request is a number put in one of the MIDI map's two mailboxes, pendingAction and
 * pendingProgram, where -1 asks for nothing; runMidi() takes both, does the work, sends a text to
 * the status sink and may record an undo step. Apart from the last, the tests connect the sink
 * first, then run a tick and compare the texts, the undo labels and the processor's names and
 * values.
 */
#include "StepsTestKit.h"

#include "engine/FactoryPresets.h"
#include "ProcessorProbe.h"

using namespace tesk::test;

namespace
{
    struct StatusLog
    {
        juce::StringArray texts;
        // The callback holds this log's address, so the log must stay where it is for as long as
        // the processor has it as its sink.
        std::function<void (const juce::String&)> callback() { return [this] (const juce::String& t) { texts.add (t); }; }
    };

    juce::String presetName (int i) { return tk::getFactoryPresets()[(size_t) i].name; }
}

class MidiActionsTest : public StepsTest
{
protected:
    void tick (int action, int program = -1)
    {
        tesk::test::Probe::midiMap (proc()).pendingAction.store (action);
        tesk::test::Probe::midiMap (proc()).pendingProgram.store (program);
        proc().runMidi();
    }

    StatusLog status;
};

//==============================================================================
TEST_F (MidiActionsTest, EachActionDoesItsWorkAndSaysSo)
{
    struct Case
    {
        int action;
        bool standalone;
        int startFactory;
        juce::String text;                                // "" = no status text
        std::function<void (TeskKaldroProcessor&)> check;
        juce::String step;                                // label of the undo step, "" = none
    };

    // The expected numbers follow the parameter's choices, not the actions: A and B are 0 and 1,
    // but C, D and SONG are 4, 5 and 6.
    auto play = [] (float choice)
    {
        return [choice] (TeskKaldroProcessor& p) { EXPECT_FLOAT_EQ (choice, p.values()[tk::playIndex]); };
    };

    // Next and previous wrap round the 50 presets, from 49 to 0 and back. Play/stop starts the
    // processor's own clock in the standalone but switches a parameter in a host, and only the
    // second records a step. The numbers 9 and -5 are not actions and do nothing.
    const std::vector<Case> cases = {
        { 0, false, 0, "", [] (TeskKaldroProcessor& p) { EXPECT_TRUE (tesk::test::Probe::randomRequest (p)); }, "" },
        { 1, false, 4, "MIDI  |  " + presetName (5).toUpperCase(), [] (TeskKaldroProcessor& p) { EXPECT_EQ (5, p.names().factory); }, "PRESET  " + presetName (5) },
        { 1, false, 49, "MIDI  |  " + presetName (0).toUpperCase(), [] (TeskKaldroProcessor& p) { EXPECT_EQ (0, p.names().factory); }, "PRESET  " + presetName (0) },
        { 2, false, 4, "MIDI  |  " + presetName (3).toUpperCase(), [] (TeskKaldroProcessor& p) { EXPECT_EQ (3, p.names().factory); }, "PRESET  " + presetName (3) },
        { 2, false, 0, "MIDI  |  " + presetName (49).toUpperCase(), [] (TeskKaldroProcessor& p) { EXPECT_EQ (49, p.names().factory); }, "PRESET  " + presetName (49) },
        { 3, true, 0, "MIDI  |  PLAY", [] (TeskKaldroProcessor& p) { EXPECT_TRUE (p.ownClockPlaying()); }, "" },
        { 3, false, 0, "", [] (TeskKaldroProcessor& p) { EXPECT_FLOAT_EQ (0.0f, p.values()[tk::seqOnIndex]); EXPECT_FALSE (p.ownClockPlaying()); }, "CHANGE" },
        { 4, false, 0, "MIDI  |  PLAY A", play (0.0f), "" },   // already A: nothing to record
        { 5, false, 0, "MIDI  |  PLAY B", play (1.0f), "PLAY  B" },
        { 6, false, 0, "MIDI  |  PLAY C", play (4.0f), "PLAY  C" },
        { 7, false, 0, "MIDI  |  PLAY D", play (5.0f), "PLAY  D" },
        { 8, false, 0, "MIDI  |  PLAY SONG", play (6.0f), "PLAY  SONG" },
        { 9, false, 0, "", [] (TeskKaldroProcessor& p) { EXPECT_FALSE (tesk::test::Probe::randomRequest (p)); }, "" },
        { -5, false, 0, "", [] (TeskKaldroProcessor& p) { EXPECT_FALSE (tesk::test::Probe::randomRequest (p)); }, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "action " << c.action << (c.standalone ? " standalone" : " in a host")
                                         << " from preset " << c.startFactory);
        processor = make (c.standalone ? juce::AudioProcessor::wrapperType_Standalone
                                       : juce::AudioProcessor::wrapperType_VST3);
        proc().loadFactoryPreset (c.startFactory);
        // Loading the start preset must not count: history and log are emptied after it and the
        // sink is connected last, so what is compared comes from the tick alone.
        tesk::test::Probe::undoManager (proc()).clearUndoHistory();
        status.texts.clear();
        proc().setStatusSink (status.callback());

        tick (c.action);

        // No text is compared as an empty list, since a list holding one empty string would mean
        // that a blank status was sent.
        EXPECT_EQ (c.text.isEmpty() ? juce::StringArray() : juce::StringArray { c.text }, status.texts);
        c.check (proc());
        EXPECT_EQ (c.step.isEmpty() ? juce::StringArray() : juce::StringArray { c.step }, undoLabels());
    }
}

TEST_F (MidiActionsTest, PlayStopInTheStandaloneToggles)
{
    processor = make (juce::AudioProcessor::wrapperType_Standalone);
    proc().setStatusSink (status.callback());

    tick (3);
    tick (3);
    EXPECT_FALSE (proc().ownClockPlaying());
    EXPECT_EQ ((juce::StringArray { "MIDI  |  PLAY", "MIDI  |  STOP" }), status.texts);
    EXPECT_FALSE (proc().history().canUndo());
}

TEST_F (MidiActionsTest, ProgramChangeLoadsItsPresetAndIgnoresTheRest)
{
    proc().setStatusSink (status.callback());

    // Program 0 is a real request, unlike -1, and records its step even though INIT is the preset
    // a new processor starts with.
    tick (-1, 0);
    EXPECT_EQ (juce::StringArray { "MIDI  |  PROGRAM 0  |  INIT" }, status.texts);
    EXPECT_EQ (juce::StringArray { "PRESET  INIT" }, undoLabels());

    tick (-1, 49);
    EXPECT_EQ (49, proc().names().factory);
    EXPECT_EQ ("MIDI  |  PROGRAM 49  |  " + presetName (49).toUpperCase(), status.texts[1]);

    const auto before = proc().values();
    const int steps = undoLabels().size();

    // 50 is the first number past the last preset, 49, and 127 is the highest a MIDI program
    // change can carry.
    for (const int program : { 50, 60, 127 })
        tick (-1, program);

    EXPECT_EQ (2, status.texts.size());
    EXPECT_EQ (steps, undoLabels().size());
    EXPECT_EQ (49, proc().names().factory);
    expectSameValues (before, proc().values(), "after programs without a preset");

    // Nothing works without an editor to show it; the effects still happen.
    proc().setStatusSink (nullptr);
    tick (-1, 3);
    EXPECT_EQ (3, proc().names().factory);
}

TEST_F (MidiActionsTest, ProgramAndPlayInOneTickAreTwoSteps)
{
    proc().setStatusSink (status.callback());
    const auto start = proc().values();

    tick (5, 20);   // PLAY B and program 20 arrive together
    const auto after = proc().values();

    // The program goes first: the other way round, preset 20's own play mode would replace PLAY B.
    // The undo labels run from newest to oldest, so they read in the opposite order.
    EXPECT_EQ ((juce::StringArray { "MIDI  |  PROGRAM 20  |  " + presetName (20).toUpperCase(), "MIDI  |  PLAY B" }), status.texts);
    EXPECT_EQ ((juce::StringArray { "PLAY  B", "PRESET  " + presetName (20) }), undoLabels());

    // Undo PLAY B: only the play mode goes back.
    ASSERT_TRUE (proc().history().undo());
    // Undo goes back to the play mode that preset 20 brought, not to the one from before the tick.
    auto expected = after;
    expected[tk::playIndex] = tk::getFactoryPresets()[20].values[tk::playIndex];
    expectSameValues (expected, proc().values(), "PLAY B undone");
    EXPECT_EQ (20, proc().names().factory);

    // Undo the preset: the sound and the names from before.
    ASSERT_TRUE (proc().history().undo());
    expectSameValues (start, proc().values(), "preset undone");
    expectNames (proc().names(), "INIT", 0, "", "");
}

TEST_F (MidiActionsTest, LearnThenProgramInOneTick)
{
    proc().setStatusSink (status.callback());
    auto& map = tesk::test::Probe::midiMap (proc());

    // A learn of PLAY SONG on controller 127, channel 16, and a program change the audio thread
    // left for the message thread.
    tesk::test::learnOverMidi (proc(), tesk::MidiMap::actionTarget (8), 16, 127);
    // Stored before runMidi(), so the learned controller and the program wait together; the order
    // of the texts shows that the learn is handled first.
    map.pendingProgram.store (2);
    proc().runMidi();

    EXPECT_EQ ((juce::StringArray { "MIDI  |  PLAY SONG  <  CC 127, CHANNEL 16",
                                    "MIDI  |  PROGRAM 2  |  " + presetName (2).toUpperCase() }), status.texts);
    EXPECT_TRUE (folder.getChildFile ("MIDI Map.xml").existsAsFile());
    EXPECT_EQ (2, proc().names().factory);

    // Each mailbox is taken once.
    status.texts.clear();
    proc().runMidi();
    EXPECT_TRUE (status.texts.isEmpty());
}

TEST_F (MidiActionsTest, LearnedControllerMovesAreNotUndoSteps)
{
    // A learned knob moves its parameter from the audio thread without a gesture, like automation.
    auto* decay = proc().parameter (tk::voiceIndex (1, tk::slotDecay));

    for (int i = 0; i < 128; ++i)
    {
        decay->setValueNotifyingHost ((float) i / 127.0f);
        // Settled after each of the 128 moves, so the one check at the end covers them all.
        proc().settleUndo();
    }

    EXPECT_FALSE (proc().history().canUndo());
}
