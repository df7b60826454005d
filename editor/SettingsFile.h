#pragma once

#include <juce_core/juce_core.h>

namespace tesk::kaldro
{

/** The editor's settings (skin, size, docks): JUCE's XML properties format, read only through the
    guarded parser. A file that cannot be read is kept beside under a name of its own, with
    every complete value it still holds carried over, before anything is written. */
class SettingsFile : public juce::PropertySet
{
public:
    explicit SettingsFile (const juce::File& file);
    ~SettingsFile() override { saveIfNeeded(); }

    const juce::File& getFile() const noexcept { return file; }

    /** Writes the values when something changed since the last write; a failure says why in
        capitals, and the values are written with the next save that can be. */
    juce::Result saveIfNeeded();

    /** Where an unreadable settings file was kept, or none. */
    const juce::File& getKeptFile() const noexcept { return kept; }

protected:
    void propertyChanged() override { needsWriting = true; }

private:
    juce::File file, kept;
    bool needsWriting = false;
};

/** The values a settings text still holds when it no longer parses: every complete
    <VALUE name="..." val="..."/> before the damage, whatever bytes surround them. */
juce::StringPairArray salvageSettings (const juce::MemoryBlock& bytes);

} // namespace tesk::kaldro
