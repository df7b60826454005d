#pragma once

// The drums by name, a pattern row as text and well spread seeds, for the tests that read,
// write or roll steps.

#include "engine/Values.h"

#include <juce_core/juce_core.h>

#include <string>

namespace tesk::test
{

using tesk::kaldro::kick, tesk::kaldro::snare, tesk::kaldro::clap, tesk::kaldro::rim, tesk::kaldro::tom,
      tesk::kaldro::closedHat, tesk::kaldro::openHat, tesk::kaldro::metal;

/** A pattern row written back as a 16-character step string: "X" accented hit, "x" hit, "." rest. */
inline std::string row (const tesk::kaldro::Values& v, int voice, int pattern)
{
    std::string s;

    for (int step = 0; step < tesk::kaldro::numSteps; ++step)
    {
        const int state = tesk::kaldro::getStep (v, voice, pattern, step);
        s += state == 2 ? 'X' : (state == 1 ? 'x' : '.');
    }

    return s;
}

/** juce::Random's first draws after a small seed are nearly alike: spread the seeds. */
inline juce::int64 spread (unsigned i)
{
    return (juce::int64) (i * 0x9E3779B97F4A7C15ull);
}

} // namespace tesk::test
