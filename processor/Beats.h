#pragma once

#include <vector>

namespace tesk::beats
{

/** One built-in beat: step strings per voice for patterns A and B ("X" accent, "x" hit, anything
    else a rest), and the groove it sets. Index v of `a` and `b` is voice v (0 kick .. 7 metal). */
struct Basic
{
    const char* name;       // also the sequence name it loads under
    const char* a[8];       // pattern A of each voice; null is silent
    const char* b[8];       // pattern B of each voice; null means the same as A
    float swing;
    float accent;
};

/** The twelve built-in beats, built on first use and never changed. */
const std::vector<Basic>& basics();

} // namespace tesk::beats
