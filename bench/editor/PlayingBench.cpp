// What the open editor costs while the kit plays, taken the way a real window takes it: an audio
// thread renders the kit in real time, and the message thread runs JUCE's own loop for a few
// seconds: the editor's timer, the window's repaints and the X server's answers, as they come.
// Painting on demand would miss the point: a window paints only once the server has taken its
// last picture, and what piles up in between is painted together.
//
// The figure to read is `cpu`, the message thread's share of one core over that time (the real
// time is the wall time; the time reported is the message thread's own CPU time).

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "engine/FactoryPresets.h"

#include "PlayingKit.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

    /** Runs the processor's blocks at the pace a sound card would ask for them. */
    struct AudioThread
    {
        explicit AudioThread (TeskKaldroProcessor& p, double rate, int block)
            : thread ([this, &p, rate, block]
            {
                juce::AudioBuffer<float> audio (p.getTotalNumOutputChannels(), block);
                juce::MidiBuffer midi;
                const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration> (
                    std::chrono::duration<double> ((double) block / rate));
                auto next = std::chrono::steady_clock::now();
                while (! stop.load())
                {
                    p.processBlock (audio, midi);
                    next += period;
                    std::this_thread::sleep_until (next);
                }
            })
        {
        }

        ~AudioThread()
        {
            stop = true;
            thread.join();
        }

        std::atomic<bool> stop { false };
        std::thread thread;
    };

    /** What covers the page while it plays: 0 nothing, then the boxes page, the song view, the
        pad, the history, the RANDOM dock, the RESET panel and the credits. */
    void openPanel (TeskKaldroEditor& editor, int panel)
    {
        switch (panel)
        {
            case 1: editor.showBoxes (true); break;
            case 2: editor.showSong (true); break;
            case 3: editor.toggleTeskPad(); break;
            case 4: editor.toggleHistory(); break;
            case 5: editor.toggleRandomDock(); break;
            case 6: editor.toggleResetPanel(); break;
            case 7:
                // Past its three seconds of lines fading in: what it costs while it stays open.
                editor.creditsPage().showOver (editor.page());
                for (int i = 0; i < 100; ++i)
                    editor.creditsPage().timerCallback();
                break;
            default: break;
        }
    }

    void playingWindow (benchmark::State& state)
    {
        const double rate = 48000.0;
        const int block = 256;
        {
            tesk::bench::PlayingKit kit ((int) state.range (0), (int) state.range (1), rate, block, state.range (2) != 0);
            auto& processor = *kit.processor;
            TeskKaldroEditor editor (processor, kit.settings);
            editor.addToDesktop (0);
            editor.setVisible (true);
            tesk::test::drainMessages();
            if (editor.getPeer() == nullptr || ! editor.isShowing())
            {
                state.SkipWithError ("the editor did not get a window");
                return;
            }

            openPanel (editor, (int) state.range (3));

            AudioThread audio (processor, rate, block);
            // The first paint of the whole window and the kit's first bars are not the steady state.
            const auto runFor = [] (std::chrono::steady_clock::duration d)
            {
                const auto start = std::chrono::steady_clock::now();
                while (std::chrono::steady_clock::now() - start < d)
                    juce::dispatchNextMessageOnSystemQueue (false);
            };
            runFor (std::chrono::seconds (1));

            const auto wall = std::chrono::seconds (4);
            double cpu = 0.0, seconds = 0.0;
            for (auto _ : state)
            {
                const auto start = std::chrono::steady_clock::now();
                const double before = tesk::bench::threadSeconds();
                runFor (wall);
                const double used = tesk::bench::threadSeconds() - before;
                state.SetIterationTime (used);
                cpu += used;
                seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            }
            state.counters["cpu"] = benchmark::Counter (100.0 * cpu / seconds);
            state.counters["width"] = editor.getWidth();
        }
    }
}

// Skin, scale in percent, playing, panel: skins 0-2 at the scale a 1280 x 1024 screen fits, the
// first at full size, and the first at rest (what the window costs when nothing moves); then
// BLANCO playing with each panel over the page, none of which may cost more than the page alone.
BENCHMARK (playingWindow)->Args ({ 0, 75, 1, 0 })->Args ({ 1, 75, 1, 0 })->Args ({ 2, 75, 1, 0 })->Args ({ 0, 100, 1, 0 })
    ->Args ({ 0, 75, 0, 0 })
    ->Args ({ 2, 75, 1, 1 })->Args ({ 2, 75, 1, 2 })->Args ({ 2, 75, 1, 3 })->Args ({ 2, 75, 1, 4 })->Args ({ 2, 75, 1, 5 })
    ->Args ({ 2, 75, 1, 6 })->Args ({ 2, 75, 1, 7 })
    ->ArgNames ({ "skin", "scale", "playing", "panel" })
    ->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
