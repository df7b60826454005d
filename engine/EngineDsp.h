#pragma once

// Small building blocks shared by the engine's sources (audio thread, inline, no state of their
// own: they work on what they are handed), many of them written over a lane set so that a drum by
// itself and the lanes run the same code; and `Engine::Block`, the working state `process` fills
// for one block.

#include "engine/Engine.h"
#include "engine/EngineSimd.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

// The hot paths are built twice, for x86-64-v3 (AVX2, BMI) and for the portable baseline, and the
// loader picks the copy the machine runs. Everything they call is inlined into each copy (GCC
// ignores target_clones on templates). No copy fuses a multiply and an add: the build forbids
// contraction, so both give the same numbers. (KALDRO_PORTABLE_ONLY builds the baseline alone, to
// check it on a machine that would pick the other copy.)
#if defined (__x86_64__) && defined (__GNUC__) && ! defined (__clang__) && ! defined (KALDRO_PORTABLE_ONLY)
 #define KALDRO_HOT_PATH __attribute__ ((target_clones ("arch=x86-64-v3", "default"), flatten))
#else
 #define KALDRO_HOT_PATH
#endif

namespace tesk::kaldro
{

/** Denormals flushed to zero for the scope, as juce::ScopedNoDenormals does it; but a status
    register that already flushes them (the processor's block sets it) is left alone, since
    writing it costs every block. */
class FlushDenormals
{
public:
   #if defined (__SSE2__)
    FlushDenormals() noexcept
    {
        if ((before & flushBits) != flushBits)
            _mm_setcsr (before | flushBits);
    }

    ~FlushDenormals()
    {
        if ((before & flushBits) != flushBits)
            _mm_setcsr (before);
    }

private:
    static constexpr unsigned flushBits = 0x8040;   // flush to zero, denormals are zero
    const unsigned before = _mm_getcsr();
   #else
private:
    juce::ScopedNoDenormals noDenormals;
   #endif

    JUCE_DECLARE_NON_COPYABLE (FlushDenormals)
};

/** What one block works out once before its sample loop. */
struct Engine::Block
{
    int numSamples = 0;
    double tempo = 120.0;
    bool running = false;
    bool audible[numVoices] {};
    bool gainsFinite[numVoices] {};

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
    Rest rest = Rest::running;  // what silence does to the bus, until a drum sounds again
    bool toneFlips = false;     // TONE's filters at rest swap between two states every sample:
    Svf flipL, flipR;           // the other one
    float restL = 0.0f, restR = 0.0f;   // what TONE and HEAT at rest give for a sample of silence

    float* out0 = nullptr;      // the main outputs: left (or the only one), right
    float* out1 = nullptr;

    /** The main outputs, to write a sample of both sides to (into a single one, their mean). */
    struct Outputs
    {
        float* left;
        float* right;

        void put (int i, float l, float r) const noexcept
        {
            if (right != nullptr)
            {
                left[i] = l;
                right[i] = r;
            }
            else if (left != nullptr)
            {
                left[i] = (l + r) * 0.5f;
            }
        }
    };

    // (Taken into a local before a loop: then the writes are not thought to move the pointers.)
    Outputs outputs() const noexcept    { return { out0, out1 }; }
};

/** One step of the shared white noise (xorshift32): the state moves on and is read in [-1, 1). */
inline float nextNoise (uint32_t& state) noexcept
{
    uint32_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return (float) (int32_t) x * 4.6566128730773926e-10f;   // 2^-31
}

/** One draw of the shared white noise. */
inline float Engine::draw() noexcept
{
    return nextNoise (noise);
}

} // namespace tesk::kaldro

namespace tesk::kaldro::dsp
{

constexpr float twoPi = 6.28318530717958647692f;

/** How much of a drum's drive is mixed in, from its drive gain (0: none). */
inline float driveWet (float driveGain) noexcept
{
    return std::min (2.0f * (driveGain - 1.0f), 1.0f);
}

/** One drum's column of a lane block (sample s of drum v at [s][v]): indexed by sample. */
template <typename T>
struct Column
{
    T* p;
    T& operator[] (int s) const noexcept { return p[s * 8]; }
};

template <typename T, size_t n>
Column<T> column (T (&block)[n][8], int v) noexcept { return { &block[0][v] }; }

using tesk::kaldro::Taps;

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

//==============================================================================
// The engine's own sine, tanh, 2^x and fade-in, written once over a lane set S: simd::One for one
// sample, the lanes' sets for a sample of every drum side by side.

/** sin (2 pi q) for q in 0..1 (a phase already rounded to float), to float precision; cheaper
    than the library's sinf. */
template <class S>
KALDRO_INLINE typename S::Float sineOf (typename S::Float q) noexcept
{
    const auto upper = simd::ge (q, S::splat (0.5f));
    q = simd::select (upper, q - 0.5f, q);
    const auto sign = simd::select (upper, S::splat (-1.0f), S::splat (1.0f));
    q = simd::select (simd::gt (q, S::splat (0.25f)), 0.5f - q, q);

    // Now 0 <= 2 pi q <= pi / 2: the odd series to the 11th power is good to 6e-8 there.
    const auto y = twoPi * q;
    const auto y2 = y * y;
    const auto s = y * (1.0f + y2 * (-1.0f / 6.0f + y2 * (1.0f / 120.0f + y2 * (-1.0f / 5040.0f
                   + y2 * (1.0f / 362880.0f + y2 * (-1.0f / 39916800.0f))))));
    return sign * s;
}

/** tanh to float precision from one exponential (the library's tanhf is several times dearer). */
template <class S>
KALDRO_INLINE typename S::Float tanhOf (typename S::Float x) noexcept
{
    const auto a = simd::abs (x);
    const auto small = simd::lt (a, S::splat (0.0625f));
    const auto large = simd::gt (a, S::splat (9.0f));

    // Series: x - x^3/3 + 2x^5/15 - 17x^7/315, good to 4e-13 below 1/16.
    const auto series = [x] () KALDRO_INLINE_LAMBDA
    {
        const auto x2 = x * x;
        return x * (1.0f - x2 * (1.0f / 3.0f - x2 * (2.0f / 15.0f - x2 * (17.0f / 315.0f))));
    };
    const auto unit = [x] () KALDRO_INLINE_LAMBDA { return simd::select (simd::gt (x, S::splat (0.0f)), S::splat (1.0f), S::splat (-1.0f)); };

    // A quiet signal (or a clipped one) needs no exponential at all.
    if (simd::all (small))
        return series();

    if (simd::all (small | large))
        return simd::select (small, series(), unit());

    // Lanes that take no exponential get 0, which the vector path handles without help; NaN stays NaN.
    const auto e = simd::exp<S> (simd::select (small | large, S::splat (0.0f), 2.0f * x));
    const auto middle = (e - 1.0f) / (e + 1.0f);
    return simd::select (small, series(), simd::select (large, unit(), middle));
}

/** 2^x, exactly 1 once |x| is below 1e-8 (a bend died away), so the work is skipped there. */
template <class S>
KALDRO_INLINE typename S::Float power2Of (typename S::Float x) noexcept
{
    const auto flat = simd::lt (simd::abs (x), S::splat (1.0e-8f));
    return simd::all (flat) ? S::splat (1.0f) : simd::select (flat, S::splat (1.0f), simd::exp2<S> (x));
}

/** The 0.4 ms fade-in against clicks at a drum's start, at its time t. */
template <class S>
KALDRO_INLINE typename S::Float rampOf (typename S::Float t) noexcept
{
    return simd::select (simd::lt (t, S::splat (0.0004f)), t * 2500.0f, S::splat (1.0f));
}

inline float sine (double phase) noexcept  { return sineOf<simd::One> ((float) phase); }
inline float tanh (float x) noexcept       { return tanhOf<simd::One> (x); }
inline float power2 (float x) noexcept     { return power2Of<simd::One> (x); }
inline float ramp (float t) noexcept       { return rampOf<simd::One> (t); }

/** x with `mix` of its saturation tanh (drive x) * norm mixed in (a drum's drive, HEAT), over
    one sample's float or lanes of them, with the tanh that type takes. */
template <typename T, typename Tanh>
inline T saturated (T x, float mix, float drive, float norm, Tanh&& tanh) noexcept
{
    return x + mix * (tanh (drive * x) * norm - x);
}

inline float saturated (float x, float mix, float drive, float norm) noexcept
{
    return saturated (x, mix, drive, norm, [] (float y) { return tanh (y); });
}

/** One sample of a declick tail: it fades and, once below 0.00001, is 0. */
template <class S>
KALDRO_INLINE typename S::Float fadeTailOf (typename S::Float tail, float fade) noexcept
{
    const auto faded = tail * fade;
    return simd::select (simd::lt (simd::abs (faded), S::splat (0.00001f)), S::splat (0.0f), faded);
}

inline float fadeTail (float tail, float fade) noexcept    { return fadeTailOf<simd::One> (tail, fade); }

/** A meter's level a sample on: it falls by `decay`, or rises to the sample weighed by `gain`. */
template <typename F, typename G>
KALDRO_INLINE F meterStep (F level, F x, G gain, float decay) noexcept
{
    return simd::maxOf (level * decay, simd::abs (x) * gain);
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

#if defined (__SSE2__)
namespace detail
{
    inline __m128 select (__m128 mask, __m128 a, __m128 b) noexcept
    {
        return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
    }

    /** stepCorrection on four lanes: both sides are worked out and the right one kept. */
    inline __m128 stepCorrections (__m128 t, __m128 d) noexcept
    {
        const __m128 one = _mm_set1_ps (1.0f);
        const __m128 two = _mm_set1_ps (2.0f);
        const __m128 u1 = _mm_div_ps (t, d);
        const __m128 rise = _mm_sub_ps (_mm_sub_ps (_mm_mul_ps (two, u1), _mm_mul_ps (u1, u1)), one);
        const __m128 u2 = _mm_div_ps (_mm_sub_ps (t, one), d);
        const __m128 fall = _mm_add_ps (_mm_add_ps (_mm_mul_ps (u2, u2), _mm_mul_ps (two, u2)), one);
        const __m128 late = _mm_and_ps (_mm_cmpgt_ps (t, _mm_sub_ps (one, d)), fall);
        return select (_mm_cmplt_ps (t, d), rise, late);
    }

    /** square's value on four lanes, before its phase moves. Away from both steps the corrections
        are exactly 0, so the divisions are only done when a lane is near one. */
    inline __m128 squareValues (__m128 p, __m128 d) noexcept
    {
        const __m128 one = _mm_set1_ps (1.0f);
        const __m128 half = _mm_set1_ps (0.5f);
        __m128 p2 = _mm_add_ps (p, half);
        p2 = select (_mm_cmpge_ps (p2, one), _mm_sub_ps (p2, one), p2);
        const __m128 sign = select (_mm_cmplt_ps (p, half), one, _mm_set1_ps (-1.0f));
        const __m128 late = _mm_sub_ps (one, d);
        const __m128 near = _mm_or_ps (_mm_or_ps (_mm_cmplt_ps (p, d), _mm_cmpgt_ps (p, late)),
                                       _mm_or_ps (_mm_cmplt_ps (p2, d), _mm_cmpgt_ps (p2, late)));

        if (_mm_movemask_ps (near) == 0)
            return sign;

        return _mm_sub_ps (_mm_add_ps (sign, stepCorrections (p, d)), stepCorrections (p2, d));
    }

    /** advance on two lanes; true if a lane is still at or past 1 (an increment of a period or more). */
    inline bool advanceTwo (__m128d& phase, __m128d increment) noexcept
    {
        const __m128d one = _mm_set1_pd (1.0);
        phase = _mm_add_pd (phase, increment);
        const __m128d over = _mm_cmpge_pd (phase, one);
        phase = _mm_or_pd (_mm_and_pd (over, _mm_sub_pd (phase, one)), _mm_andnot_pd (over, phase));
        return _mm_movemask_pd (_mm_cmpge_pd (phase, one)) != 0;
    }
}
#endif

/** Six band-limited square partials at once, the same as calling square() on each in turn:
    their values into q, and each phase moved on. */
inline void squares (double* phase, const float* increment, float* q) noexcept
{
#if defined (__SSE2__)
    const __m128d a = _mm_loadu_pd (phase);
    const __m128d b = _mm_loadu_pd (phase + 2);
    const __m128d c = _mm_loadu_pd (phase + 4);
    const __m128 d0 = _mm_loadu_ps (increment);
    const __m128 d1 = _mm_setr_ps (increment[4], increment[5], increment[4], increment[5]);

    const __m128 p0 = _mm_movelh_ps (_mm_cvtpd_ps (a), _mm_cvtpd_ps (b));
    const __m128 c1 = _mm_cvtpd_ps (c);
    const __m128 p1 = _mm_movelh_ps (c1, c1);

    alignas (16) float high[4];
    _mm_storeu_ps (q, detail::squareValues (p0, d0));
    _mm_store_ps (high, detail::squareValues (p1, d1));
    q[4] = high[0];
    q[5] = high[1];

    __m128d pa = a, pb = b, pc = c;
    bool far = detail::advanceTwo (pa, _mm_cvtps_pd (d0));
    far = detail::advanceTwo (pb, _mm_cvtps_pd (_mm_movehl_ps (d0, d0))) || far;
    far = detail::advanceTwo (pc, _mm_cvtps_pd (d1)) || far;
    _mm_storeu_pd (phase, pa);
    _mm_storeu_pd (phase + 2, pb);
    _mm_storeu_pd (phase + 4, pc);

    if (far)
        for (int j = 0; j < 6; ++j)
            if (phase[j] >= 1.0)
                phase[j] -= std::floor (phase[j]);
#else
    for (int j = 0; j < 6; ++j)
        q[j] = square (phase[j], increment[j]);
#endif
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
