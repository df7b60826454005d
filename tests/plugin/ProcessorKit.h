#pragma once

// Making the instrument's processor in a test: its MIDI map file lives in the test's own folder,
// so a test never reads or writes the user's map nor another test's.

#include "processor/PluginProcessor.h"
#include "ProcessorProbe.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace tesk::test
{

/** Where a processor made by makeProcessor (folder) keeps its MIDI map. */
inline juce::File mapFileIn (const juce::File& folder)
{
    return folder.getChildFile ("MIDI Map.xml");
}

/** A processor whose MIDI map lives in `folder`, believing it runs in the wrapper `type`. */
inline std::unique_ptr<TeskKaldroProcessor> makeProcessor (
    const juce::File& folder, juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_Undefined)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto p = std::make_unique<TeskKaldroProcessor> (mapFileIn (folder));
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return p;
}

/** A scratch folder for one test; its MIDI map file keeps the user's own out of reach. */
class ScratchFolder
{
public:
    juce::File file (const juce::String& name) const { return temp.dir.getChildFile (name); }
    juce::File mapFile() const                       { return mapFileIn (folder); }

    juce::File write (const juce::String& name, const void* data, size_t size) const
    {
        auto f = file (name);
        f.replaceWithData (data, size);
        return f;
    }

    juce::File write (const juce::String& name, const std::string& text) const
    {
        return write (name, text.data(), text.size());
    }

    TempFolder temp;
    const juce::File& folder { temp.dir };
};

/** A test whose processors keep their MIDI map, and the files the test writes, in a scratch
    folder of its own. */
class ProcessorFixture : public ::testing::Test
{
protected:
    std::unique_ptr<TeskKaldroProcessor> make (
        juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_Undefined) const
    {
        return makeProcessor (scratch.folder, type);
    }

    juce::File mapFile() const { return scratch.mapFile(); }

    ScratchFolder scratch;
    const juce::File& folder { scratch.folder };
};

/** Sets values (index, value pairs) outside the history, then starts the history afresh, so a
    test's own steps are the only ones in it. */
inline void setOutsideHistory (TeskKaldroProcessor& p, const std::vector<std::pair<int, float>>& changes)
{
    auto v = p.values();
    for (auto [k, value] : changes)
        v[(size_t) k] = value;
    p.setValues (v, {});
    tesk::test::Probe::undoManager (p).clearUndoHistory();
}

/** Links controller `cc` on MIDI channel `channel` (1..16) to `target` (numbered as in
    processor/MidiTargets.h) as a user does: a learn armed, then the controller moved in a block.
    A processor not prepared yet is prepared first. */
inline void learnOverMidi (TeskKaldroProcessor& p, int target, int channel, int cc)
{
    if (p.getSampleRate() <= 0.0)
    {
        p.setRateAndBufferSizeDetails (48000.0, 64);
        p.prepareToPlay (48000.0, 64);
    }
    p.learn (target);
    juce::AudioBuffer<float> audio (p.getTotalNumOutputChannels(), 16);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (channel, cc, 0), 0);
    p.processBlock (audio, midi);
    EXPECT_EQ (p.learning(), -1) << "the controller never reached the map (the MIDI channel set?)";
}

/** Names the sound as a user's own actions name it: factory preset `factory` loaded (its values
    too), saved as `preset`, and the kit and the sequence it holds taken under their names (an
    empty name: none). Each is a step of the history, as the user's are. */
inline void nameSound (tesk::kaldro::EditorModel& m, const juce::String& preset, int factory,
                       const juce::String& kit, const juce::String& sequence)
{
    m.loadFactoryPreset (factory);
    m.nameSavedPreset (preset);
    if (kit.isNotEmpty())
        m.applyKit (m.values(), kit);
    if (sequence.isNotEmpty())
        m.applySequence (m.values(), sequence);
}

} // namespace tesk::test
