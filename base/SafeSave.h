#pragma once

#include <juce_core/juce_core.h>

namespace tesk::files
{

/** Every file the instrument writes (presets, kits, sequences, the MIDI map, the pad templates,
    the settings) is written whole or not at all: first to a hidden file beside it, under a name
    no listing or reader of the instrument matches, flushed to the disk, then renamed over the
    target in one step. A save cut short (a crash, a killed process, a full disk) leaves the old
    file as it was, and at most a hidden leftover that the next start removes. */

/** How every such leftover's name ends. */
extern const char* const leftoverSuffix;

enum class Written
{
    whole,
    tooBig,     // the text would be more than the guarded reader takes: nothing is written
    failed      // the disk refused it
};

/** Writes `xml` to `file` as above, once its text has passed the guarded reader, so that what is
    written always reads back; the old file is untouched unless the result is `whole`. */
Written writeWhole (const juce::XmlElement& xml, const juce::File& file,
                    const juce::XmlElement::TextFormat& format = {});

/** Removes the leftovers of saves cut short in `folder` that were last written more than a
    minute before `now` (a younger one may be another instance's save still under way). */
void removeLeftovers (const juce::File& folder, juce::Time now = juce::Time::getCurrentTime());

} // namespace tesk::files
