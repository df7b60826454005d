/*
 * Keeps each voice's pattern as two 16-bit masks, hits and accents, stored as neighbouring floats
 * in the value vector. Reads go through readMask, which makes a whole mask of whatever the float
 * holds, and getStep, setStep and copyPattern build on it. A float holds whole numbers up to 65535
 * exactly, so no step is lost in storage.
 */
#include "engine/Values.h"

#include <cmath>

namespace tesk::kaldro
{

int readMask (float value) noexcept
{
    // NaN reads as an empty row.
    if (! (value > 0.0f))
        return 0;

    // Checked before the cast below, since converting a float too large for int is undefined.
    if (value >= (float) maxMask)
        return maxMask;

    // Nearest integer with ties to even, done by hand so no rounding mode can change it.
    const float below = std::floor (value);
    const float fraction = value - below;
    auto whole = (int) below;

    // So 2.5 stays 2 and 3.5 becomes 4.
    if (fraction > 0.5f || (fraction == 0.5f && (whole & 1) != 0))
        ++whole;

    return whole;
}

int getStep (const Values& values, int voice, int pattern, int step) noexcept
{
    const int bit = 1 << clampStep (step);
    const int at = hitMaskIndex (voice, pattern);

    if ((readMask (values[(size_t) at]) & bit) == 0)
        return 0;

    return (readMask (values[(size_t) at + 1]) & bit) != 0 ? 2 : 1;
}

void setStep (Values& values, int voice, int pattern, int step, int state) noexcept
{
    const int bit = 1 << clampStep (step);
    const int at = hitMaskIndex (voice, pattern);

    int hits = readMask (values[(size_t) at]);
    int accents = readMask (values[(size_t) at + 1]);

    // With hits at 1, setting step 4 to state 2 gives hits 17 and accents 16; state 1 would then
    // clear the accent only.
    hits = state > 0 ? (hits | bit) : (hits & ~bit);
    accents = state > 1 ? (accents | bit) : (accents & ~bit);

    values[(size_t) at] = (float) hits;
    values[(size_t) at + 1] = (float) accents;
}

void copyPattern (Values& values, int voice, int from, int to) noexcept
{
    // Rests are written too, so nothing of the old target pattern remains.
    for (int s = 0; s < numSteps; ++s)
        setStep (values, voice, to, s, getStep (values, voice, from, s));
}

void clearPattern (Values& values, int voice, int pattern) noexcept
{
    values[(size_t) hitMaskIndex (voice, pattern)] = 0.0f;
    values[(size_t) accentMaskIndex (voice, pattern)] = 0.0f;
}

StepMasks parseStepString (const char* steps) noexcept
{
    StepMasks result;

    if (steps == nullptr)
        return result;

    // For example, "x...X" gives hits 1 + 16 = 17 and accents 16.
    for (int s = 0; s < numSteps && steps[s] != 0; ++s)
    {
        if (steps[s] == 'X' || steps[s] == 'x')
            result.hits |= 1 << s;

        if (steps[s] == 'X')
            result.accents |= 1 << s;
    }

    return result;
}

void masks (const char* steps, float& hits, float& accents) noexcept
{
    const auto m = parseStepString (steps);
    hits = (float) m.hits;
    accents = (float) m.accents;
}

} // namespace tesk::kaldro
