#pragma once

#include "engine/Values.h"

#include <juce_core/juce_core.h>

namespace tesk::kaldro
{

/** An amount limited to 0..1; NaN reads as 0. */
float limitAmount (float amount) noexcept;

/** Writes a fresh random drum pattern into one pattern (0 A .. 3 D, limited) of all eight voices:
    a kick template, a snare and/or clap backbeat, ghost snares, a hat figure, an optional open hat
    and sparse rim, tom and metal hits. Amount (limited to 0..1) makes it busier. Nothing but that
    pattern's masks changes. The draws are taken from `random` in a fixed order, so one seed always
    rolls the same pattern. */
void rollPattern (Values& values, int pattern, float amount, juce::Random& random);

/** A value near `value` for parameter `index` (limited to 0..197): the knob moves by at most
    0.7 * amount + 0.1 of its travel, measured on the host's skewed 0..1 travel so a skewed knob
    moves as far as a linear one, and never leaves the parameter's range. Int, bool and choice
    parameters come back as whole numbers. Draws exactly one nextFloat(). */
float nudge (float value, int index, float amount, juce::Random& random);

} // namespace tesk::kaldro
