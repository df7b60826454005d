// Hosts call the instrument from threads of their own (on Linux a VST3 host's UI thread is not
// JUCE's message thread; an LV2 host builds and frees the plug-in on its own thread) while the
// message thread runs timers and edits. Whatever a host calls must leave the history, the
// parameter tree and the names to the message thread. Run under ThreadSanitizer, these tests
// also show that nothing races.

#include "tests/plugin/HostStateTestKit.h"

#include "engine/FactoryPresets.h"
#include "ui/HistoryPanel.h"
#include "base/UndoNames.h"

#include <thread>

using namespace tesk::test;

namespace
{

juce::String presetName (int i)
{
    return tesk::kaldro::getFactoryPresets()[(size_t) i].name;
}

class HostThreadTest : public tesk::test::ProcessorFixture
{
protected:
};

//==============================================================================
TEST_F (HostThreadTest, ProgramChangeWaitsForTheMessageThread)
{
    auto p = make();
    p->setStateHandOverMs (0);   // the message thread below is held for as long as it takes
    const auto before = parameterValues (*p);

    std::thread host ([&] { p->setCurrentProgram (7); });
    host.join();

    // Nothing was touched from the host's thread.
    EXPECT_EQ (p->names().factory, 0);
    EXPECT_EQ (p->names().presetName, "INIT");
    EXPECT_EQ (parameterValues (*p), before);
    EXPECT_FALSE (p->history().canUndo());

    // The message thread loads it as its own step.
    runWaitingMessages();
    EXPECT_EQ (p->names().factory, 7);
    EXPECT_EQ (p->names().presetName, presetName (7));
    EXPECT_NE (parameterValues (*p), before);
    EXPECT_EQ (tesk::undo::labelOf (p->history().undoName()), "PRESET  " + presetName (7));

    int seen = -1;
    std::thread reader ([&] { seen = p->getCurrentProgram(); });
    reader.join();
    EXPECT_EQ (seen, 7);
}

TEST_F (HostThreadTest, ProgramChangeIsDoneWhenItReturns)
{
    auto p = make();
    p->setStateHandOverMs (-1);   // however long the message thread takes
    int seen = -1, again = -1;
    juce::String undoAfterRepeat;

    HostThread host ([&]
    {
        p->setCurrentProgram (12);
        seen = p->getCurrentProgram();

        // The same program again is no new step.
        p->setCurrentProgram (12);
        again = p->getCurrentProgram();
    });

    host.pumpUntilFinished();

    // The host sees its program at once; the preset loads when the message thread gets to it.
    EXPECT_EQ (seen, 12);
    EXPECT_EQ (again, 12);
    runWaitingMessages();
    EXPECT_EQ (p->names().presetName, presetName (12));
    ASSERT_TRUE (p->history().undo());
    EXPECT_FALSE (p->history().canUndo());
    EXPECT_EQ (p->names().factory, 0);
}

TEST_F (HostThreadTest, ProgramNamesAndTheirCountNeedNoMessageThread)
{
    auto p = make();
    p->setStateHandOverMs (0);
    const auto& presets = tesk::kaldro::getFactoryPresets();
    std::vector<juce::String> names;
    int count = 0;

    std::thread host ([&]
    {
        count = p->getNumPrograms();

        for (int i = 0; i < count; ++i)
        {
            p->changeProgramName (i, "MINE");     // presets keep their names
            names.push_back (p->getProgramName (i));
        }
    });
    host.join();

    ASSERT_EQ (count, (int) presets.size());
    for (int i = 0; i < count; ++i)
        EXPECT_EQ (names[(size_t) i], presets[(size_t) i].name);
}

TEST_F (HostThreadTest, SaveOfAHeldMessageThreadTouchesNeitherTheHistoryNorTheTree)
{
    auto p = make();
    const auto old = p->parameter (tesk::kaldro::voiceIndex (tesk::kaldro::kick, tesk::kaldro::slotLevel))->getValue();

    // An edit in a gesture, not yet settled: only the message thread may put it in the history.
    p->parameter (tesk::kaldro::voiceIndex (tesk::kaldro::kick, tesk::kaldro::slotLevel))->beginChangeGesture();
    p->parameter (tesk::kaldro::voiceIndex (tesk::kaldro::kick, tesk::kaldro::slotLevel))->setValueNotifyingHost (0.25f);
    p->parameter (tesk::kaldro::voiceIndex (tesk::kaldro::kick, tesk::kaldro::slotLevel))->endChangeGesture();
    const int actions = tesk::test::Probe::undoManager (*p).getNumActionsInCurrentTransaction();
    const auto treeBefore = p->parameters().state.createCopy();

    p->setStateHandOverMs (0);
    juce::MemoryBlock saved;
    std::thread host ([&] { saved = stateOf (*p); });
    host.join();

    EXPECT_EQ (tesk::test::Probe::undoManager (*p).getNumActionsInCurrentTransaction(), actions);
    EXPECT_TRUE (p->parameters().state.isEquivalentTo (treeBefore));

    // What it saved is the whole state as of the last tick, the edit not yet in it.
    auto tree = treeOf (saved);
    ASSERT_TRUE (tree.hasType ("TESK_KALDRO"));
    int params = 0;
    for (const auto& child : tree)
        params += child.hasType ("PARAM") ? 1 : 0;
    EXPECT_EQ (params, TeskKaldroProcessor::numHostParams);
    const auto kickLevel = tree.getChildWithProperty ("id", "kickLevel");
    EXPECT_FLOAT_EQ (p->parameter (tesk::kaldro::voiceIndex (tesk::kaldro::kick, tesk::kaldro::slotLevel))->convertTo0to1 ((float) kickLevel["value"]), old);

    // After a tick a held-up save has the edit too.
    p->timerCallback();
    std::thread later ([&] { saved = stateOf (*p); });
    later.join();
    const auto edited = treeOf (saved).getChildWithProperty ("id", "kickLevel");
    EXPECT_FLOAT_EQ (p->parameter (tesk::kaldro::voiceIndex (tesk::kaldro::kick, tesk::kaldro::slotLevel))->convertTo0to1 ((float) edited["value"]), 0.25f);
}

//==============================================================================
// Everything a host may call, from its thread and from the audio thread, while the message
// thread edits, undoes, ticks and answers hand-overs. Checked for crashes here and for races
// under ThreadSanitizer.
TEST_F (HostThreadTest, HostAndAudioThreadsWhileTheMessageThreadWorks)
{
    auto p = make();
    const auto rich = [this]
    {
        auto q = make();
        juce::Random fill (3);
        fillEverything (*q, fill);
        return stateOf (*q);
    }();

    p->setRateAndBufferSizeDetails (48000.0, 256);
    p->prepareToPlay (48000.0, 256);
    tesk::test::learnOverMidi (*p, 14, 1, 7);

    std::atomic<bool> stopAudio { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (p->getTotalNumOutputChannels(), 256);

        for (int b = 0; ! stopAudio; ++b)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + b % 20, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, b % 128), 1);

            if (b % 50 == 0)
                midi.addEvent (juce::MidiMessage::programChange (1, b % 50), 2);

            p->processBlock (buffer, midi);
        }
    });

    std::atomic<int> badSaves { 0 };

    HostThread host ([&]
    {
        juce::Random random (11);

        for (int i = 0; i < 60; ++i)
        {
            p->setCurrentProgram (random.nextInt (50));
            p->getCurrentProgram();
            p->getProgramName (i % 50);
            p->changeProgramName (i % 50, "MINE");

            // Host automation, with and without gestures.
            auto* param = p->getParameters()[random.nextInt (TeskKaldroProcessor::numHostParams)];
            param->beginChangeGesture();
            param->setValueNotifyingHost (random.nextFloat());
            param->endChangeGesture();
            p->getParameters()[random.nextInt (TeskKaldroProcessor::numHostParams)]->setValueNotifyingHost (random.nextFloat());

            if (! treeOf (stateOf (*p)).hasType ("TESK_KALDRO"))
                ++badSaves;

            if (i % 10 == 0)
                restore (*p, rich);
        }
    });

    juce::Random random (5);

    while (! host.isFinished())
    {
        switch (random.nextInt (6))
        {
            case 0:  p->loadFactoryPreset (random.nextInt (50)); break;
            case 1:  p->history().undo(); break;
            case 2:  p->history().redo(); break;
            case 3:  p->beginEdit ("STEP"); p->paintStep (random.nextInt (8), 0, random.nextInt (16), 1); break;
            case 4:  p->pad().set ("testMark", random.nextInt (100)); break;
            default: p->timerCallback(); tesk::test::Probe::padEngine (*p).timerCallback(); break;
        }

        runWaitingMessages();
    }

    host.join();
    stopAudio = true;
    audio.join();

    EXPECT_EQ (badSaves.load(), 0);
    EXPECT_TRUE (allFinite (*p));
    EXPECT_TRUE (treeOf (stateOf (*p)).hasType ("TESK_KALDRO"));
}

// An LV2 host builds and frees the instrument on a thread of its own, while the message thread
// runs every timer there is.
TEST_F (HostThreadTest, BuiltUsedAndFreedOnAHostThread)
{
    auto keep = make();     // a processor on the message thread, ticking all along
    keep->setStateHandOverMs (-1);
    juce::String name;
    int treeFlushesOfItsOwn = 0;

    HostThread host ([&]
    {
        for (int i = 0; i < 4; ++i)
        {
            auto p = make();
            p->setStateHandOverMs (-1);

            // Built with the message thread held, it has taken the tree's flush over at once,
            // as it does when built there.
            treeFlushesOfItsOwn += ((juce::Timer&) p->parameters()).isTimerRunning() ? 1 : 0;

            // Its own tick runs on the message thread meanwhile and takes a program change
            // from MIDI; the host goes on as soon as the tick has begun.
            tesk::test::Probe::midiMap (*p).pendingProgram.store (10 + i);

            while (tesk::test::Probe::midiMap (*p).pendingProgram.load() != -1)
                std::this_thread::yield();

            p->setCurrentProgram (3 + i);
            name = treeOf (stateOf (*p))["presetName"].toString();
            restore (*p, stateOf (*keep));
        }
    });

    host.pumpUntilFinished();
    EXPECT_EQ (name, presetName (6));
    EXPECT_EQ (treeFlushesOfItsOwn, 0);
}

//==============================================================================
// An LV2 or VST3 host opening the editor makes its own thread JUCE's message thread, while its
// other threads save the state, which asks whether it runs on the message thread. The question
// reads the thread's identity under the lock it is written under (ThreadSanitizer, which runs
// this too, saw a race), and a host thread never takes itself for the message thread.
TEST_F (HostThreadTest, AHostThreadAsksWhileAnotherBecomesTheMessageThread)
{
    auto* mm = juce::MessageManager::getInstance();
    constexpr int questions = 20000;
    std::atomic<int> asked { 0 }, tookItself { 0 };

    // The two overlap for as long as the host thread asks.
    std::thread ui ([&]
    {
        while (asked < questions)
            mm->setCurrentThreadAsMessageThread();
    });

    std::thread saver ([&]
    {
        for (int i = 0; i < questions; ++i, ++asked)
            if (mm->currentThreadHasLockedMessageManager() || juce::MessageManager::existsAndIsLockedByCurrentThread())
                ++tookItself;
    });

    ui.join();
    saver.join();
    mm->setCurrentThreadAsMessageThread();
    EXPECT_TRUE (mm->isThisTheMessageThread());
    EXPECT_EQ (tookItself.load(), 0);
}

} // namespace

// The MIDI settings change from the menu while the audio thread reads them: a read is one whole
// setting or the other, never the channel of one and the program switch of another.
TEST_F (HostThreadTest, MidiSettingsAreReadWholeWhileTheyChange)
{
    auto p = make();
    const tesk::kaldro::MidiSettings one { 3, false, true, 9 }, other { 0, true, false, 1 };
    const auto same = [] (const tesk::kaldro::MidiSettings& a, const tesk::kaldro::MidiSettings& b)
    { return a.channel == b.channel && a.programChange == b.programChange && a.thru == b.thru && a.outChannel == b.outChannel; };
    std::atomic<bool> done { false };
    std::thread writer ([&]
    {
        for (int i = 0; i < 200000; ++i)
            p->setMidiSettings (i % 2 == 0 ? one : other);
        done = true;
    });
    int mixed = 0, reads = 0;
    while (! done.load() || reads == 0)
    {
        const auto m = p->midiSettings();
        mixed += same (m, one) || same (m, other) ? 0 : 1;
        ++reads;
    }
    writer.join();
    EXPECT_EQ (mixed, 0) << "of " << reads << " reads";
}
