#pragma once

// An editor on a real processor, with its settings and MIDI map in the test's own folder, and the
// means to drive it: pending async calls, the tick, real mouse events.

#include "editor/PluginEntry.h"
#include "MouseKit.h"
#include "ScreenMouse.h"
#include "ProcessorKit.h"
#include "TempFolder.h"

#include <memory>

namespace tesk::test
{

inline juce::File settingsFileIn (const juce::File& folder) { return folder.getChildFile ("TESK KALDRO.settings"); }

/** Writes a settings file as the editor keeps it. */
inline void writeSettings (const juce::File& file, const juce::StringPairArray& values)
{
    juce::PropertiesFile::Options o;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile props (file, o);
    for (const auto& key : values.getAllKeys())
        props.setValue (key, values[key]);
    props.save();
}

struct EditorRig
{
    explicit EditorRig (juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_Undefined,
                        const juce::StringPairArray& settings = {})
        : processor (makeProcessor (folder.dir, type))
    {
        if (settings.size() > 0)
            writeSettings (settingsFileIn (folder.dir), settings);
        open();
    }

    ~EditorRig() { close(); drainMessages(); }

    void open()
    {
        plugin = std::make_unique<TeskKaldroPluginEditor> (*processor, settingsFileIn (folder.dir));
        editor = &plugin->window();
    }
    void close() { editor = nullptr; plugin.reset(); }
    void tick() { editor->timerCallback(); }

    void setValue (int index, float value)
    {
        auto* p = processor->parameter (index);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    float value (int index) const { return processor->value (index); }

    TempFolder folder;
    std::unique_ptr<TeskKaldroProcessor> processor;
    /** What a host holds, and the window inside it, which knows the model alone. */
    std::unique_ptr<TeskKaldroPluginEditor> plugin;
    TeskKaldroEditor* editor = nullptr;
};

} // namespace tesk::test
