#include "engine/Roller.h"

#include "engine/ParamTable.h"

#include <cmath>

namespace tesk::kaldro
{

float limitAmount (float amount) noexcept
{
    // NaN counts as no amount at all.
    return amount >= 0.0f ? (amount <= 1.0f ? amount : 1.0f) : 0.0f;
}

void rollPattern (Values& values, int pattern, float amount, juce::Random& random)
{
    static const char* const kicks[] = {
        "x...x...x...x...",
        "x.....x...x.....",
        "x.........x.....",
        "x..x..x...x..x.."
    };

    const int p = clampPattern (pattern);
    const float a = limitAmount (amount);

    // One draw decides between a plain hit and an accent.
    auto hitOrAccent = [&random] (float chance) { return random.nextFloat() < chance ? 2 : 1; };

    for (int v = 0; v < numVoices; ++v)
        clearPattern (values, v, p);

    // Kick template; the busy one only past half the amount.
    const char* const t = kicks[random.nextInt (a > 0.5f ? 4 : 3)];

    for (int s = 0; s < numSteps; ++s)
    {
        if (t[s] == 'x')
        {
            const int state = hitOrAccent (s == 0 || s == 8 ? 0.8f : 0.2f);
            setStep (values, kick, p, s, state);
        }
    }

    // Extra kicks on odd steps.
    for (int n = random.nextInt ((int) (4.0f * a) + 1); --n >= 0;)
    {
        const int s = 2 * random.nextInt (8) + 1;
        setStep (values, kick, p, s, 1);
    }

    // Backbeat on 4 and 12: snare, clap or both.
    const int c = random.nextInt (3);
    const float r1 = random.nextFloat();

    if (c == 0)
    {
        setStep (values, snare, p, 4, r1 < 0.7f ? 2 : 1);
        const int s12 = hitOrAccent (0.7f);
        setStep (values, snare, p, 12, s12);
    }
    else if (c == 1)
    {
        setStep (values, clap, p, 4, r1 < 0.5f ? 2 : 1);
        const int s12 = hitOrAccent (0.5f);
        setStep (values, clap, p, 12, s12);
    }
    else
    {
        setStep (values, snare, p, 4, r1 < 0.7f ? 2 : 1);
        const int clap4 = hitOrAccent (0.5f);
        setStep (values, clap, p, 4, clap4);
        const int snare12 = hitOrAccent (0.7f);
        setStep (values, snare, p, 12, snare12);
        const int clap12 = hitOrAccent (0.5f);
        setStep (values, clap, p, 12, clap12);
    }

    // Ghost snares: plain hits anywhere, also over an accented backbeat.
    for (int n = random.nextInt ((int) (5.0f * a) + 1); --n >= 0;)
    {
        const int s = random.nextInt (16);
        setStep (values, snare, p, s, 1);
    }

    // Hats: eighths (0), sixteenths (1) or off-beat open hats (2).
    const int h = random.nextInt (3);

    for (int i = 0; i < numSteps; ++i)
    {
        const bool candidate = h == 1 || (h == 0 && i % 2 == 0) || (h == 2 && i % 4 == 2);

        if (! candidate)
            continue;

        if (random.nextFloat() < 0.3f * a)
            continue;

        if (h == 2)
        {
            const int state = hitOrAccent (0.3f);
            setStep (values, openHat, p, i, state);
        }
        else
        {
            const float q = i % 4 == 0 ? 0.0f : (i % 4 == 2 ? 0.5f : 0.1f);
            const int state = hitOrAccent (q);   // drawn even when q is 0, to keep the draw order
            setStep (values, closedHat, p, i, state);
        }
    }

    if (h != 2)
    {
        if (random.nextFloat() < 0.4f + 0.4f * a)
        {
            const float d1 = random.nextFloat();
            const float d2 = random.nextFloat();
            setStep (values, openHat, p, d1 < 0.5f ? 14 : 6, d2 < 0.3f ? 2 : 1);
        }
    }

    // Sparse rim, tom and metal.
    const float w = 0.35f + 0.5f * a;

    for (const int voice : { rim, tom, metal })
    {
        if (random.nextFloat() < w)
        {
            const int n = random.nextInt ((int) (5.0f * a) + 1);

            for (int i = 0; i <= n; ++i)
            {
                const int s = random.nextInt (16);
                const int state = hitOrAccent (0.2f);
                setStep (values, voice, p, s, state);
            }
        }
    }
}

float nudge (float value, int index, float amount, juce::Random& random)
{
    const auto& e = getParamSpec (index);
    const float lo = e.min, hi = e.max, c = e.centre;
    const float r = random.nextFloat();

    if (! (hi > lo))
        return lo;

    // The same skew as the host parameter: the centre sits at the middle of the travel.
    float k = 1.0f;

    if (lo < c && c < hi)
        k = -0.6931472f / std::log ((c - lo) / (hi - lo));

    const float v = juce::jlimit (lo, hi, value);
    const float u = juce::jlimit (0.0f, 1.0f, (v - lo) / (hi - lo));
    const float x = k == 1.0f ? u : std::pow (u, k);

    float t = juce::jlimit (0.0f, 1.0f, x + (0.7f * amount + 0.1f) * (2.0f * r - 1.0f));

    if (t > 0.0f && k != 1.0f)
        t = std::exp (std::log (t) / k);

    float result = lo + (hi - lo) * t;

    if (e.kind != ParamSpec::kindFloat)
        result = std::trunc (result + std::copysign (0.49999997f, result));

    return result;
}

} // namespace tesk::kaldro
