// The editor's costs on the message thread: a full paint of the page at 100 % per skin, and a
// tick in which nothing changed.

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
    // Owns one processor and one editor over a fresh temporary folder, so each benchmark starts
    // from the settings written here.
    struct Rig
    {
        explicit Rig (int skin)
        {
            work.createDirectory();
            processor = std::make_unique<TeskKaldroProcessor> (work.getChildFile ("MIDI Map.xml"));
            const auto settings = work.getChildFile ("TESK KALDRO.settings");
            {
                // The skin has to be on disk before the editor is constructed with this same file.
                juce::PropertiesFile::Options o;
                o.storageFormat = juce::PropertiesFile::storeAsXML;
                juce::PropertiesFile props (settings, o);
                props.setValue ("skin", skin);
                props.setValue ("boxesSeen", true);
                props.save();
            }
            editor = std::make_unique<TeskKaldroEditor> (*processor, settings);
            // Runs one tick by hand, so the first tick's work stays out of the timed loops.
            editor->timerCallback();
        }

        ~Rig()
        {
            // The editor holds a reference to the processor, so it goes first. The folder is
            // deleted only when both are gone.
            editor.reset();
            processor.reset();
            work.deleteRecursively();
        }

        juce::File work = juce::File::createTempFile ("kaldro-bench");
        std::unique_ptr<TeskKaldroProcessor> processor;
        std::unique_ptr<TeskKaldroEditor> editor;
    };

    void fullPaint (benchmark::State& state)
    {
        Rig rig ((int) state.range (0));
        juce::Image image (juce::Image::ARGB, 1000, 864, true);
        for (auto _ : state)
        {
            juce::Graphics g (image);
            rig.editor->paintEntireComponent (g, false);
            // Reading a pixel gives the painting a visible result, so the compiler cannot drop it.
            benchmark::DoNotOptimize (image.getPixelAt (500, 400));
        }
    }

    void idleTick (benchmark::State& state)
    {
        // No audio block is processed here, so the loop gives the editor nothing new between
        // ticks.
        Rig rig (2);
        for (auto _ : state)
            rig.editor->timerCallback();
    }
}

BENCHMARK (fullPaint)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (idleTick)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
