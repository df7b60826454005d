#include "tests/plugin/AllocationCounter.h"

#include "EditorKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

// The audio callback as a live set drives it: the editor open, learned controllers moving
// parameters, switches and a pad axis, a host thread automating, the message thread handing the
// moves over. Inside the callback nothing may allocate, lock, wait or call the system.
namespace
{
using tesk::test::CountAllocations;

constexpr int blockSize = 256;
constexpr int levelTarget = 14;     // kickLevel, moved by controller 7 of channel 1

struct Figures
{
    long long blocks = 0;
    long long controllerMessages = 0;
    long long hostChanges = 0;
    long long allocations = 0;
    long long locks = 0;
    long long systemCalls = 0;
    int lastLevel = -1;
};

/** Runs the three threads until the audio thread has played `blocks` blocks, or for `seconds`
    of wall time when that is given (the long run only: no test waits on the clock). */
Figures runLiveSet (tesk::test::EditorRig& rig, long long blocks, double seconds = 0.0)
{
    auto& p = *rig.processor;
    p.setRateAndBufferSizeDetails (48000.0, blockSize);
    p.prepareToPlay (48000.0, blockSize);

    auto& map = tesk::test::Probe::midiMap (p);
    map.slot[(size_t) tesk::MidiMap::slotIndex (1, 7)].store (levelTarget + 1);
    map.slot[(size_t) tesk::MidiMap::slotIndex (1, 8)].store (15 + 1);                          // kickPan
    map.slot[(size_t) tesk::MidiMap::slotIndex (1, 64)].store (16 + 1);                         // kickMute, a switch
    map.slot[(size_t) tesk::MidiMap::slotIndex (1, 65)].store (0 + 1);                          // the sequencer, a switch
    map.slot[(size_t) tesk::MidiMap::slotIndex (1, 20)].store (tesk::MidiMap::slotValue (TeskKaldroProcessor::padParamIndex (0)));   // pad X
    map.slot[(size_t) tesk::MidiMap::slotIndex (1, 80)].store (tesk::MidiMap::actionSlotBase + 3); // PLAY / STOP

    Figures f;
    std::atomic<bool> done { false };
    const auto start = std::chrono::steady_clock::now();

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);

        for (long long b = 0;; ++b)
        {
            if (seconds > 0.0 ? std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count() >= seconds
                              : b >= blocks)
                break;

            midi.clear();
            const int level = (int) (b % 128);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, level), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 8, (int) ((b * 5) % 128)), 3);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, (int) ((b * 3) % 128)), 4);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, (int) (b % 2) * 127), 5);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 65, (int) (b % 7 == 0) * 127), 6);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 80, (int) (b % 200 == 0) * 127), 7);
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (int) (b % 12), (juce::uint8) 100), 8);
            f.controllerMessages += 6;

            long long a = 0, l = 0, c = 0;
            {
                CountAllocations counter;
                p.processBlock (buffer, midi);
                a = counter.count();
                l = counter.locks();
                c = counter.systemCalls();
            }

            f.allocations += a;
            f.locks += l;
            f.systemCalls += c;
            f.blocks = b + 1;
            f.lastLevel = level;
        }

        done = true;
        juce::MessageManager::callAsync ([] {});   // wakes the message loop below
    });

    std::thread host ([&]
    {
        juce::Random random (5);
        const auto& list = p.getParameters();

        while (! done)
        {
            const int k = random.nextInt (TeskKaldroProcessor::numHostParams);

            if (k == levelTarget || k == 0)
                continue;   // the level is the controller's; the sequencer switch stays with it

            auto* param = list[k];
            const bool gesture = random.nextBool();

            if (gesture)
                param->beginChangeGesture();

            param->setValueNotifyingHost (random.nextFloat());

            if (gesture)
                param->endChangeGesture();

            ++f.hostChanges;
            std::this_thread::yield();
        }
    });

    while (! done)
        juce::dispatchNextMessageOnSystemQueue (false);

    audio.join();
    host.join();
    map.handOver();
    tesk::test::drainMessages();
    return f;
}

juce::Slider* knobFor (TeskKaldroEditor& editor, int target)
{
    juce::Slider* found = nullptr;
    editor.forEachOnPage ([&found, target] (juce::Component& child)
    {
        if ((int) child.getProperties().getWithDefault ("midiTarget", -1) == target)
            found = dynamic_cast<juce::Slider*> (&child);
    });
    return found;
}

void expectTheMovesArrived (tesk::test::EditorRig& rig, const Figures& f)
{
    // The last controller value reached the parameter and the editor on the message thread.
    auto* param = rig.processor->parameter (levelTarget);
    EXPECT_NEAR (param->getValue(), (float) f.lastLevel / 127.0f, 1.0e-6f);
    rig.tick();
    auto* knob = knobFor (*rig.editor, levelTarget);
    ASSERT_NE (knob, nullptr);
    EXPECT_NEAR (knob->getValue(), param->convertFrom0to1 ((float) f.lastLevel / 127.0f), 1.0e-3);
}
void expectNothingCounted (const Figures& f)
{
    EXPECT_EQ (f.allocations, 0);
    EXPECT_EQ (f.locks, 0);
    EXPECT_EQ (f.systemCalls, 0);
}
} // namespace

TEST (RealTime, CountersSeeLocksAndSystemCalls)
{
    if (! tesk::test::allocationCountingAvailable)
    {
        GTEST_SKIP() << "no counting under a sanitizer";
    }

    juce::CriticalSection lock;
    std::atomic<int> word { 0 };
    CountAllocations counter;
    {
        const juce::ScopedLock sl (lock);
        word.notify_one();
    }
    juce::Thread::yield();
    EXPECT_GE (counter.locks(), 1);
    EXPECT_GE (counter.systemCalls(), 1);
}

// Under a sanitizer nothing is counted (the counts stay 0), but the three threads still run:
// ThreadSanitizer watches them there.
TEST (RealTime, BlockCallbackNeverAllocatesLocksOrCallsTheSystem)
{
    tesk::test::EditorRig rig;
    const auto f = runLiveSet (rig, 3000);

    EXPECT_EQ (f.blocks, 3000);
    expectTheMovesArrived (rig, f);
    expectNothingCounted (f);
}

// The long run: --gtest_also_run_disabled_tests --gtest_filter=RealTime.DISABLED_LiveSetForAMinute,
// KALDRO_LIVE_SET_SECONDS for another length (60 by default). Prints its figures. Under
// ThreadSanitizer it is the long three-thread stress.
TEST (RealTime, DISABLED_LiveSetForAMinute)
{
    const char* given = std::getenv ("KALDRO_LIVE_SET_SECONDS");
    const double seconds = given != nullptr ? std::atof (given) : 60.0;

    tesk::test::EditorRig rig;
    const auto f = runLiveSet (rig, 0, seconds);

    std::printf ("live set: %.0f s, %lld blocks of %d (%.1f s of audio), %lld controller messages, %lld host changes\n"
                 "inside the callback: %lld allocations, %lld lock or wait calls, %lld system calls\n",
                 seconds, f.blocks, blockSize, (double) f.blocks * blockSize / 48000.0, f.controllerMessages,
                 f.hostChanges, f.allocations, f.locks, f.systemCalls);

    EXPECT_GT (f.blocks, 0);
    expectTheMovesArrived (rig, f);
    expectNothingCounted (f);

    if (! tesk::test::allocationCountingAvailable)
        std::printf ("(nothing counted under a sanitizer)\n");
}
