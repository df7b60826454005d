#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tesk::kaldro
{

/** The editor's settings (skin, size, docks): JUCE's XML properties format, read only through the
    guarded parser. A file that cannot be read, or holds something else, is kept beside the file
    it is (a link stays a link) under a name of its own, with every complete value a damaged one
    still holds carried over, before anything is written. What a readable file holds beside its
    values (the root's attributes, other elements, comments, a value without a name) and a value
    that has not changed are written back as they came. */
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

    /** What was wrong with the file that was kept ("IS DAMAGED", "HOLDS SOMETHING ELSE", ...). */
    const juce::String& whyKept() const noexcept { return keptBecause; }

protected:
    void propertyChanged() override { needsWriting = true; }

private:
    juce::File file, kept;
    juce::String keptBecause;
    std::unique_ptr<juce::XmlElement> source;   // the file as read, for what it holds beside the values
    bool needsWriting = false;
};

/** What the user is told of a settings file that was kept aside, naming the kept file and its
    folder; empty when none was. */
juce::String keptNote (const SettingsFile& settings);

/** The values a settings text still holds when it no longer parses: every complete
    <VALUE name="..." val="..."/> before the damage, whatever bytes surround them. */
juce::StringPairArray salvageSettings (const juce::MemoryBlock& bytes);

} // namespace tesk::kaldro
