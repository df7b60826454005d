#pragma once

#include "engine/Values.h"

#include <juce_core/juce_core.h>

namespace tesk::kaldro
{

/** What a load takes over from the current sound. Every value belongs to exactly one set, and
    its row in the table says which: the performer set stays with the player on every load, a
    kit takes the kit set, a sequence the sequence set, and a preset both of them. */
enum class ValueSet
{
    performer,  // seqOn, patternLock, tempo, the eight solos
    sequence,   // rate, swing, length, play, accent, every pattern mask, the song
    kit         // each voice's Tune to Mute, the bellows, the eight models
};

/** One row of the parameter table. Values are in the row's own units. */
struct ParamSpec
{
    enum Kind
    {
        kindFloat = 0,
        kindInt = 1,
        kindBool = 2,
        kindChoice = 3
    };

    juce::String id;        // host parameter id and key in files
    juce::String name;      // display name, in capitals
    juce::String unit;      // "%", "BPM", "Hz", "x", "ms", "dB", "pan" or empty
    int kind = kindFloat;
    float min = 0.0f;
    float max = 1.0f;
    float def = 0.0f;
    float centre = 0.0f;    // skew centre; only used when strictly between min and max
    juce::StringArray choices;
    ValueSet set = ValueSet::kit;   // what a load takes it with; every row of the table sets it

    /** True when the centre lies strictly inside the range: it then sits at the middle of the
        control's travel (for the pan rows that is also the midpoint, so they stay linear). */
    bool hasCentre() const noexcept { return centre > min && centre < max; }
};

/** Row of a value index; the index is clamped to 0..197. The table is built on first use. */
const ParamSpec& getParamSpec (int index);

/** The 198 table defaults in index order: the vector a new processor and the factory presets
    start from. */
Values getDefaultValues();

} // namespace tesk::kaldro
