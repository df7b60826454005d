#pragma once

#include "engine/Values.h"

#include <juce_core/juce_core.h>

namespace tesk::kaldro
{

/** Rolls new values for the named parts: the voice parts "KICK", "SNARE", "CLAP", "RIM", "TOM",
    "HATS" (both hats), "METAL" and the global parts "GROOVE", "BELLOWS", "PATTERN". Names are
    matched exactly; unknown ones are ignored, and the order of `parts` does not change the work.
    Amount is limited to 0..1. Levels, pans, mutes, output, tempo, the sequencer switch, the pattern
    lock, the song loop and the solos are never touched. */
void rollRandom (Values& values, const juce::StringArray& parts, float amount, juce::Random& random);

} // namespace tesk::kaldro
