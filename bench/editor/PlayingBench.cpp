// What the open editor costs while the kit plays: every 33 ms the engine has rendered that much
// audio (not timed), then the editor ticks and its window repaints what the tick marked.
// The figure to read is the time per tick against the 33 ms between ticks.

#include "editor/PluginEditor.h"
#include "engine/FactoryPresets.h"

#include "../../tests/plugin/ScreenMouse.h"

#include <benchmark/benchmark.h>

namespace
{
    void playingTick (benchmark::State& state)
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
                props.setValue ("boxesSeen", true);
                props.save();
            }
            processor.loadFactoryPreset (1);    // a full kit with a beat
            const double rate = 48000.0;
            const int block = 128;
            processor.setRateAndBufferSizeDetails (rate, block);
            processor.prepareToPlay (rate, block);
            processor.playing = true;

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

            juce::AudioBuffer<float> audio (processor.getTotalNumOutputChannels(), block);
            juce::MidiBuffer midi;
            const int blocksPerTick = (int) (rate * 0.033 / block);
            for (auto _ : state)
            {
                state.PauseTiming();
                for (int b = 0; b < blocksPerTick; ++b)
                    processor.processBlock (audio, midi);
                state.ResumeTiming();
                editor.timerCallback();
                // Let the X server's answers in (a shared-memory paint must complete before the
                // next one), then paint what the tick marked.
                while (juce::dispatchNextMessageOnSystemQueue (true)) {}
                peer->performAnyPendingRepaintsNow();
            }
            processor.releaseResources();
        }
        work.deleteRecursively();
    }
}

BENCHMARK (playingTick)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->MinTime (3.0);
