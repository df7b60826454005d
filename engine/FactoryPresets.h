#pragma once

#include "engine/Values.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace tesk::kaldro
{

/** One built-in preset: every value in its own units, ready to load. */
struct Preset
{
    juce::String name;   // capitals, as shown
    juce::String bank;   // "INIT", "FORGE", "STONE", "IRON", "ASH", "STEAM", "EMBER", "SPARK" or "BOX"
    Values values {};
};

/** The 50 factory presets. The index is the factory number everywhere: host program, the saved
    factory attribute, program change. Built once on first use, read-only afterwards. */
const std::vector<Preset>& getFactoryPresets();

/** Makes one factory preset, starting from the table defaults. Only the factory list uses it;
    it is declared here so its step writing can be checked on its own. */
struct Builder
{
    /** Table defaults everywhere; with clearSteps the hit and accent masks of all four patterns
        of every voice are emptied as well (nothing else). */
    Builder (const char* name, const char* bank, bool clearSteps);

    /** Writes a step string into one pattern (voice 0..7, pattern 0 A .. 3 D, both clamped).
        "X" is an accent, "x" a hit, anything else a rest. A string shorter than 16 characters
        writes its terminator as a rest on the step after its last character and leaves the
        steps beyond that as they were; nothing after the sixteenth character is read. */
    void write (int voice, int pattern, const char* steps) noexcept;

    Preset preset;
};

} // namespace tesk::kaldro
