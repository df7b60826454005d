#pragma once

// Small building blocks shared by the engine's sources. Audio thread: inline, no state of their own.

#include "engine/Engine.h"

#include <cmath>
#include <cstdint>

namespace tesk::kaldro
{

/** What one block works out once before its sample loop. */
struct Engine::Block
{
    int numSamples = 0;
    double tempo = 120.0;
    bool running = false;
    bool audible[8] {};
    bool gainsFinite[8] {};

    float meterDecay = 1.0f;

    float lowGain = 1.0f, highGain = 1.0f;
    float heatDrive = 1.0f, heatMix = 0.0f, heatNorm = 1.0f;
    bool pressOn = false;
    float pressSlope = 0.0f;    // 1 - 1 / ratio
    float threshold = 0.0f;     // dB
    float knee = 1.0f;          // the threshold as a level
    float kneeGain = 1.0f;      // 10^(threshold * slope / 20)
    float makeUp = 1.0f;
    float attack = 0.0f, release = 0.0f, gainSmoothing = 1.0f;
    float outTarget = 1.0f, outSmoothing = 1.0f;
    float dcR = 1.0f;

    float reduction = 0.0f;
    float peak = 0.0f;
};

/** One draw of the shared white noise (xorshift32), in [-1, 1). */
inline float Engine::draw() noexcept
{
    uint32_t x = noise;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    noise = x;
    return (float) (int32_t) x * 4.6566128730773926e-10f;   // 2^-31
}

} // namespace tesk::kaldro

namespace tesk::kaldro::dsp
{

constexpr float twoPi = 6.28318530717958647692f;

struct SvfOut
{
    float low, band, high;
};

/** One step of the trapezoidal state-variable filter; band is scaled by k for a peak gain of 1. */
inline SvfOut tick (Engine::Svf& f, float x) noexcept
{
    const float w = x - f.ic2;
    const float b = f.a1 * f.ic1 + f.a2 * w;
    const float l = f.ic2 + f.a2 * f.ic1 + f.a3 * w;
    f.ic1 = 2.0f * b - f.ic1;
    f.ic2 = 2.0f * l - f.ic2;
    const float band = f.k * b;
    return { l, band, x - band - l };
}

/** Moves a phase on by one sample, keeping it in 0..1 (its integer part removed). */
inline void advance (double& phase, float increment) noexcept
{
    phase += (double) increment;

    if (phase >= 1.0)
    {
        phase -= 1.0;

        if (phase >= 1.0)
            phase -= std::floor (phase);
    }
}

/** sin (2 pi p) for a phase p in 0..1, to float precision; cheaper than the library's sinf. */
inline float sine (double phase) noexcept
{
    auto q = (float) phase;
    float sign = 1.0f;

    if (q >= 0.5f)
    {
        q -= 0.5f;
        sign = -1.0f;
    }

    if (q > 0.25f)
        q = 0.5f - q;

    // Now 0 <= 2 pi q <= pi / 2: the odd series to the 11th power is good to 6e-8 there.
    const float y = twoPi * q;
    const float y2 = y * y;
    const float s = y * (1.0f + y2 * (-1.0f / 6.0f + y2 * (1.0f / 120.0f + y2 * (-1.0f / 5040.0f
                  + y2 * (1.0f / 362880.0f + y2 * (-1.0f / 39916800.0f))))));
    return sign * s;
}

/** tanh to float precision from one exponential (the library's tanhf is several times dearer). */
inline float tanh (float x) noexcept
{
    const float a = std::abs (x);

    if (a < 0.0625f)
    {
        // Series: x - x^3/3 + 2x^5/15 - 17x^7/315, good to 4e-13 here.
        const float x2 = x * x;
        return x * (1.0f - x2 * (1.0f / 3.0f - x2 * (2.0f / 15.0f - x2 * (17.0f / 315.0f))));
    }

    if (a > 9.0f)
        return x > 0.0f ? 1.0f : -1.0f;

    const float e = std::exp (2.0f * x);   // NaN stays NaN
    return (e - 1.0f) / (e + 1.0f);
}

/** An exponential fade read once per sample: its value now, then one sample on. */
inline float take (Engine::Fade& fade) noexcept
{
    const auto value = (float) fade.value;
    fade.value *= fade.step;
    return value;
}

/** Correction of a square's step at phase t for an increment d. */
inline float stepCorrection (float t, float d) noexcept
{
    if (t < d)
    {
        const float u = t / d;
        return 2.0f * u - u * u - 1.0f;
    }

    if (t > 1.0f - d)
    {
        const float u = (t - 1.0f) / d;
        return u * u + 2.0f * u + 1.0f;
    }

    return 0.0f;
}

/** Band-limited square partial; advances its phase after use. */
inline float square (double& phase, float increment) noexcept
{
    const auto p = (float) phase;
    float p2 = p + 0.5f;

    if (p2 >= 1.0f)
        p2 -= 1.0f;

    const float value = (p < 0.5f ? 1.0f : -1.0f) + stepCorrection (p, increment) - stepCorrection (p2, increment);
    advance (phase, increment);
    return value;
}

/** A value truncated toward zero; NaN reads as 0 and huge values stay in int range. */
inline int truncated (float value) noexcept
{
    if (! (value == value))
        return 0;

    return (int) (value < -1.0e6f ? -1.0e6f : (value > 1.0e6f ? 1.0e6f : value));
}

/** A value rounded to the nearest integer (ties to even) and clamped; NaN reads as lo. */
inline int roundedIn (float value, int lo, int hi) noexcept
{
    if (! (value >= (float) lo))
        return lo;

    if (value >= (float) hi)
        return hi;

    return (int) std::nearbyint (value);
}

/** A value clamped to lo..hi; NaN reads as lo. */
inline float clampedIn (float value, float lo, float hi) noexcept
{
    if (! (value >= lo))
        return lo;

    return value > hi ? hi : value;
}

inline bool isFinite (float x) noexcept
{
    return std::isfinite (x);
}

} // namespace tesk::kaldro::dsp
