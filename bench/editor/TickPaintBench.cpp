// What one editor tick and the window's repaint after it cost while the kit plays, tick by tick
// in a fixed order: the audio of one tick (33 ms) is rendered, then the tick runs and the window
// paints what it marked, through JUCE's own repaint path. Nothing waits for a clock, so the same
// build gives the same work (and, under callgrind, the same instructions) on any machine.
//
// Figures: `us_per_tick`, the message thread's CPU time for one tick and its paint, and `cpu`,
// that time over the tick's 33 ms, in % of a core.

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include "../../tests/plugin/ScreenMouse.h"

#include <benchmark/benchmark.h>

#include <ctime>

void waitForPictures (juce::ComponentPeer& peer);     // WindowPictures.cpp

namespace
{
    double threadSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
    }

    void playingTicks (benchmark::State& state)
    {
        tesk::test::ignoreXErrors();
        const auto work = juce::File::createTempFile ("kaldro-bench");
        work.createDirectory();
        {
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
            TeskKaldroProcessor processor (work.getChildFile ("MIDI Map.xml"));
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
            const auto settings = work.getChildFile ("TESK KALDRO.settings");
            {
                juce::PropertiesFile::Options o;
                o.storageFormat = juce::PropertiesFile::storeAsXML;
                juce::PropertiesFile props (settings, o);
                props.setValue ("skin", (int) state.range (0));
                props.setValue ("skinFollowsBox", false);
                props.setValue ("scale", (double) state.range (1) / 100.0);
                props.setValue ("boxesSeen", true);
                props.save();
            }
            processor.loadFactoryPreset (1);    // a full kit with a beat
            constexpr double rate = 48000.0;
            constexpr int block = 264, blocksPerTick = 6;     // 1584 frames: 33 ms
            processor.setRateAndBufferSizeDetails (rate, block);
            processor.prepareToPlay (rate, block);
            processor.toggleOwnClock();

            TeskKaldroEditor editor (processor, settings);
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
                const double before = threadSeconds();
                editor.timerCallback();
                peer->performAnyPendingRepaintsNow();
                ++ticks;
                return threadSeconds() - before;
            };
            // The first paint of the whole window and the kit's first bars are not the steady state.
            for (int i = 0; i < 60; ++i)
                tick();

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
            processor.releaseResources();
        }
        work.deleteRecursively();
    }
}

// Skin and scale in percent: each skin at full size, and the first at the scale a 1280 x 1024
// screen fits.
BENCHMARK (playingTicks)->Args ({ 0, 100 })->Args ({ 1, 100 })->Args ({ 2, 100 })->Args ({ 0, 75 })
    ->ArgNames ({ "skin", "scale" })->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
