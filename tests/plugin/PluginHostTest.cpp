#include "engine/FactoryPresets.h"
#include "engine/ParamTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include "BuiltVst3.h"
#include "ScreenMouse.h"

#include <cmath>

namespace
{

// Loads the built VST3 the way a host does and plays it.
TEST (PluginHost, BuiltVst3OpensListsItsParametersAndPlays)
{
    tesk::test::BuiltVst3 vst3;
    ASSERT_EQ (vst3.types.size(), 1);
    EXPECT_EQ (vst3.types[0]->name, "TESK KALDRO");
    EXPECT_EQ (vst3.types[0]->manufacturerName, "Pavikor");
    EXPECT_TRUE (vst3.types[0]->isInstrument);
    ASSERT_NE (vst3.instance, nullptr);
    auto& instance = vst3.instance;

    // Our 202 parameters in table order, then the pad; after them come only the wrapper's own:
    // bypass, program and the controllers it passes on as MIDI.
    const auto& list = instance->getParameters();
    ASSERT_GE (list.size(), 202);

    for (int k = 0; k < tesk::kaldro::numValues; ++k)
        EXPECT_EQ (list[k]->getName (100), tesk::kaldro::getParamSpec (k).name) << k;

    const char* const padNames[] = { "WXYZ X", "WXYZ Y", "WXYZ Z", "WXYZ W" };

    for (int axis = 0; axis < 4; ++axis)
        EXPECT_EQ (list[tesk::kaldro::numValues + axis]->getName (100), padNames[axis]);

    for (int i = 202; i < list.size(); ++i)
    {
        const auto name = list[i]->getName (100);
        EXPECT_TRUE (name == "Bypass" || name == "Program" || name.startsWith ("MIDI CC ")) << name;
    }

    const auto& presets = tesk::kaldro::getFactoryPresets();
    ASSERT_EQ (instance->getNumPrograms(), 50);

    for (int i = 0; i < 50; ++i)
        EXPECT_EQ (instance->getProgramName (i), presets[(size_t) i].name) << i;

    EXPECT_EQ (instance->getTotalNumInputChannels(), 0);
    EXPECT_GE (instance->getTotalNumOutputChannels(), 2);

    instance->setRateAndBufferSizeDetails (48000.0, 512);
    instance->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), 512);
    float energy = 0.0f;

    for (int block = 0; block < 8; ++block)
    {
        juce::MidiBuffer midi;

        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 38, (juce::uint8) 120), 10);

        buffer.clear();
        instance->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float s = buffer.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (s)) << "block " << block << " channel " << ch << " sample " << i;
                energy += s * s;
            }
        }
    }

    EXPECT_GT (energy, 1.0e-3f);
    instance->releaseResources();
}

} // namespace

namespace
{

// The host asks the built VST3 for its editor: the instrument's own window at its design size.
TEST (PluginHost, BuiltVst3EditorOpensAtItsDesignSize)
{
    tesk::test::BuiltVst3 vst3;
    ASSERT_NE (vst3.instance, nullptr);
    auto& instance = vst3.instance;
    ASSERT_TRUE (instance->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 864);

    // On the test display: the host's window embeds the plug-in's view, which opens and paints.
    tesk::test::ignoreXErrors();
    editor->addToDesktop (0);
    editor->setVisible (true);
    tesk::test::drainMessages();
    EXPECT_TRUE (editor->isOnDesktop());
    editor.reset();
    instance.reset();
}

} // namespace
