/*
 * Loads a preset file into the live sound and writes the live sound out as a state file. Loading
 * reads into a local set of values first and changes the processor only once the read has
 * succeeded; writing turns each failed step into a juce::Result carrying a text.
 */
#include "processor/PluginProcessor.h"

#include "base/SafeSave.h"
#include "base/UndoNames.h"

bool TeskKaldroProcessor::loadPresetFile (const juce::File& file, juce::String* why)
{
    auto v = tesk::kaldro::getDefaultValues();

    if (! readPresetFile (file, v, why))
        return false;

    const auto name = file.getFileNameWithoutExtension();
    // Copied before the names below are overwritten, because addHeldStep needs what was held
    // before the load.
    const Held before = current;

    keepPerformer (v);
    setValues (v, tesk::undo::name ("PRESET  " + name));

    current.presetName = name;
    current.factory = 0;
    current.kitName = {};
    current.sequenceName = {};
    addHeldStep (before);

    original.reset();
    showingOriginal = false;
    return true;
}

juce::Result TeskKaldroProcessor::writeStateFile (const juce::File& file, const juce::String& name, const juce::String& holds)
{
    auto tree = makeStateTree();

    if (! tree.isValid())
        return juce::Result::fail ("THE SOUND CANNOT BE READ");

    // Set on the tree just made for this file, so current.presetName keeps its value.
    tree.setProperty ("presetName", name, nullptr);

    if (holds.isNotEmpty())
        tree.setProperty ("holds", holds, nullptr);

    const auto xml = tree.createXml();

    if (xml == nullptr)
        return juce::Result::fail ("THE SOUND CANNOT BE READ");

    if (! tesk::files::makeFolderFor (file))
        return juce::Result::fail ("CANNOT CREATE THE FOLDER");

    if (const auto written = tesk::files::writeWhole (*xml, file); written != tesk::files::Written::whole)
        return juce::Result::fail (tesk::files::whyNotWritten (written, "FILE"));

    return juce::Result::ok();
}
