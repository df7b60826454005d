#pragma once

// Making the instrument's processor in a test: its MIDI map file lives in the test's own folder,
// so a test never reads or writes the user's map nor another test's.

#include "processor/PluginProcessor.h"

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

/** Sets values (index, value pairs) outside the history, then starts the history afresh, so a
    test's own steps are the only ones in it. */
inline void setOutsideHistory (TeskKaldroProcessor& p, const std::vector<std::pair<int, float>>& changes)
{
    auto v = p.currentValues();
    for (auto [k, value] : changes)
        v[(size_t) k] = value;
    p.setValues (v, {});
    p.undoManager.clearUndoHistory();
}

} // namespace tesk::test
