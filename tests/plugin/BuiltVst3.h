/*
 * Construction scans the file at KALDRO_VST3_PATH, expects exactly one plug-in type in it and
 * creates that at 48000 Hz with blocks of 512 samples.
 */
#pragma once

// The built VST3, loaded the way a host loads it.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>

namespace tesk::test
{

struct BuiltVst3
{
    BuiltVst3()
    {
        manager.addFormat (new juce::VST3PluginFormat());
        manager.getFormat (0)->findAllTypesForFile (types, juce::File (KALDRO_VST3_PATH).getFullPathName());
        EXPECT_EQ (types.size(), 1) << KALDRO_VST3_PATH;

        juce::String error;
        if (types.size() == 1)
            instance = manager.createPluginInstance (*types[0], 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
    }

    // Members are destroyed in reverse order, so the instance goes before the manager that created
    // it.
    juce::AudioPluginFormatManager manager;
    juce::OwnedArray<juce::PluginDescription> types;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

} // namespace tesk::test
