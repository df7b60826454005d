#pragma once

#include "engine/Values.h"

#include <juce_core/juce_core.h>

namespace tesk::kaldro
{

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
