#pragma once

// What the playing benchmarks share: a standalone's processor playing the first factory beat,
// from a folder of its own, with the editor's settings for a skin and a scale.

#include "processor/PluginProcessor.h"

#include "../../tests/plugin/ScreenMouse.h"

#include <ctime>
#include <memory>

namespace tesk::bench
{

/** The calling thread's own CPU time, in seconds. */
inline double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

struct PlayingKit
{
    PlayingKit (int skin, int scalePercent, double rate, int block, bool playing)
    {
        tesk::test::ignoreXErrors();
        work.createDirectory();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<TeskKaldroProcessor> (work.getChildFile ("MIDI Map.xml"));
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        {
            juce::PropertiesFile::Options o;
            o.storageFormat = juce::PropertiesFile::storeAsXML;
            juce::PropertiesFile props (settings, o);
            props.setValue ("skin", skin);
            props.setValue ("skinFollowsBox", false);
            props.setValue ("scale", (double) scalePercent / 100.0);
            props.setValue ("boxesSeen", true);
            props.save();
        }
        processor->loadFactoryPreset (1);    // a full kit with a beat
        processor->setRateAndBufferSizeDetails (rate, block);
        processor->prepareToPlay (rate, block);
        if (playing)
            processor->toggleOwnClock();
    }

    ~PlayingKit()
    {
        processor->releaseResources();
        processor.reset();
        work.deleteRecursively();
    }

    const juce::File work = juce::File::createTempFile ("kaldro-bench");
    const juce::File settings = work.getChildFile ("TESK KALDRO.settings");
    std::unique_ptr<TeskKaldroProcessor> processor;
};

} // namespace tesk::bench
