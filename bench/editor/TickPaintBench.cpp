// What one editor tick and the window's repaint after it cost while the kit plays, tick by tick
// in a fixed order: the audio of one tick (33 ms) is rendered, then the tick runs and the window
// paints what it marked, through JUCE's own repaint path. Nothing waits for a clock, so the same
// build gives the same work (and, under callgrind, the same instructions) on any machine.
//
// Figures: `us_per_tick`, the message thread's CPU time for one tick and its paint, and `cpu`,
// that time over the tick's 33 ms, in % of a core.

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include "PlayingKit.h"

#include <benchmark/benchmark.h>

#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
#else
 #define CALLGRIND_ZERO_STATS
#endif


void waitForPictures (juce::ComponentPeer& peer);     // WindowPictures.cpp

namespace
{
    void playingTicks (benchmark::State& state)
    {
        constexpr double rate = 48000.0;
        constexpr int block = 264, blocksPerTick = 6;     // 1584 frames: 33 ms
        {
            tesk::bench::PlayingKit kit ((int) state.range (0), (int) state.range (1), rate, block, true);
            auto& processor = *kit.processor;
            TeskKaldroEditor editor (processor, kit.settings);
            editor.addToDesktop (0);
            editor.setVisible (true);
            tesk::test::drainMessages();
            auto* peer = editor.getPeer();
            if (peer == nullptr || ! editor.isShowing())
            {
                state.SkipWithError ("the editor did not get a window");
                return;
            }
            // The ticks are this loop's, one per 33 ms of audio.
            editor.stopTimer();

            juce::AudioBuffer<float> audio (processor.getTotalNumOutputChannels(), block);
            juce::MidiBuffer midi;
            int ticks = 0;
            const auto tick = [&]
            {
                for (int b = 0; b < blocksPerTick; ++b)
                    processor.processBlock (audio, midi);
                // The server's answer to the last picture, so the window paints again.
                tesk::test::drainMessages();
                waitForPictures (*peer);
                const double before = tesk::bench::threadSeconds();
                editor.timerCallback();
                peer->performAnyPendingRepaintsNow();
                ++ticks;
                return tesk::bench::threadSeconds() - before;
            };
            // The first paint of the whole window and the kit's first bars are not the steady state.
            for (int i = 0; i < 60; ++i)
                tick();
            // Under callgrind, only the steady ticks count: when the first paint falls depends
            // on the window system's timing.
            CALLGRIND_ZERO_STATS;

            double used = 0.0;
            ticks = 0;
            for (auto _ : state)
            {
                double spent = 0.0;
                for (int i = 0; i < 300; ++i)      // ten seconds of music
                    spent += tick();
                state.SetIterationTime (spent);
                used += spent;
            }
            state.counters["us_per_tick"] = benchmark::Counter (1.0e6 * used / ticks);
            state.counters["cpu"] = benchmark::Counter (100.0 * used / (ticks * 0.033));
        }
    }
}

// Skin and scale in percent: each skin at full size, and the first at the scale a 1280 x 1024
// screen fits.
BENCHMARK (playingTicks)->Args ({ 0, 100 })->Args ({ 1, 100 })->Args ({ 2, 100 })->Args ({ 0, 75 })
    ->ArgNames ({ "skin", "scale" })->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
