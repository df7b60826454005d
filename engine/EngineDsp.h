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
#include <cstring>
#include <tuple>
#include <utility>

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

    // What the bus shows, and what silence does to it while the block lasts (until it runs again).
    float reduction = 0.0f;
    float peak = 0.0f;
    MasterBus::Resting resting;

    float* out0 = nullptr;      // the main outputs: left (or the only one), right
    float* out1 = nullptr;

    Outputs outputs() const noexcept    { return { out0, out1 }; }
};

/** The shared white noise's step (xorshift32), over one state or lanes of them. */
template <typename U>
constexpr U xorshift (U x) noexcept
{
    x = x ^ (x << 13);
    x = x ^ (x >> 17);
    return x ^ (x << 5);
}

/** A noise state read as noise in [-1, 1) (its bits taken as a signed integer, scaled by 2^-31). */
template <typename F>
KALDRO_INLINE F noiseOf (F signedState) noexcept
{
    return signedState * 4.6566128730773926e-10f;
}

/** One step of the shared white noise: the state moves on and is read in [-1, 1). */
inline float nextNoise (uint32_t& state) noexcept
{
    state = xorshift (state);
    return noiseOf ((float) (int32_t) state);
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

/** Moves phases on by one sample, keeping them in 0..1 (their integer part removed), over a lane
    set S (simd::One: one phase). Only an increment of a period or more (a far-out tune) can leave
    a whole part to take away: without one (`lapping` false) that is not looked for. */
template <class S>
KALDRO_INLINE void advanceOf (typename S::Double& phase, typename S::Double increment, bool lapping = true) noexcept
{
    const auto one = S::splat (1.0);
    phase = phase + increment;
    const auto over = simd::ge (phase, one);
    phase = simd::select (over, phase - one, phase);

    if (lapping && __builtin_expect (simd::any (over), 0) && __builtin_expect (simd::any (simd::ge (phase, one)), 0))
    {
        if constexpr (std::is_same_v<S, simd::One>)
        {
            phase -= std::floor (phase);
        }
        else
        {
            alignas (32) double lanes[8];
            S::store (lanes, phase);

            for (auto& p : lanes)
                if (p >= 1.0)
                    p -= std::floor (p);

            phase = S::load (lanes);
        }
    }
}

inline void advance (double& phase, float increment) noexcept    { advanceOf<simd::One> (phase, (double) increment); }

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

//==============================================================================
// The band-limited square partials of the hats and the metal, over a lane set S: a square is +1
// over the first half of its period and -1 over the second, each step corrected over one
// increment d on either side of it (late = 1 - d).

/** The phase half a period on. */
template <class S>
KALDRO_INLINE typename S::Float halfOn (typename S::Float x) noexcept
{
    const auto x2 = x + 0.5f;
    return simd::select (simd::ge (x2, S::splat (1.0f)), x2 - 1.0f, x2);
}

/** Where a square stands at +1 (before its steps' corrections). */
template <class S>
KALDRO_INLINE auto squareHigh (typename S::Float x) noexcept
{
    return simd::lt (x, S::splat (0.5f));
}

/** Where a square at phase x (x2 half a period on) is near one of its steps: elsewhere both
    corrections are exactly 0 and the square is exactly +1 or -1. */
template <class S>
KALDRO_INLINE auto nearStep (typename S::Float x, typename S::Float x2, typename S::Float d, typename S::Float late) noexcept
{
    return simd::either (simd::either (simd::lt (x, d), simd::gt (x, late)), simd::either (simd::lt (x2, d), simd::gt (x2, late)));
}

/** The correction of a square's step at phase t. A phase is near one step at most: one division
    serves the side it is near. */
template <class S>
KALDRO_INLINE typename S::Float stepCorrectionOf (typename S::Float t, typename S::Float d, typename S::Float late) noexcept
{
    const auto early = simd::lt (t, d);
    const auto u = simd::select (early, t, t - 1.0f) / d;
    const auto rise = 2.0f * u - u * u - 1.0f;
    const auto fall = u * u + 2.0f * u + 1.0f;
    return simd::select (early, rise, simd::select (simd::gt (t, late), fall, S::splat (0.0f)));
}

/** A band-limited square's value at phase x (x2 half a period on). */
template <class S>
KALDRO_INLINE typename S::Float squareOf (typename S::Float x, typename S::Float x2, typename S::Float d, typename S::Float late) noexcept
{
    return simd::select (squareHigh<S> (x), S::splat (1.0f), S::splat (-1.0f))
           + stepCorrectionOf<S> (x, d, late) - stepCorrectionOf<S> (x2, d, late);
}

/** Six square partials side by side in lanes 0 to 5 of a lane set (6 and 7 idle, at increment 0):
    a drum's phases, moved on a sample at a time. */
template <class S>
struct Squares
{
    using F = typename S::Float;
    using D = typename S::Double;

    D phase, step;
    F rate, late;
    bool lapping;

    /** Whether an increment is a period or more (or broken): then a phase may lap more than once. */
    static bool laps (const float* increments) noexcept
    {
        return ! (*std::max_element (increments, increments + 8) < 1.0f);
    }

    /** From eight phases and increments (a drum's six and two idle ones), and whether they lap. */
    KALDRO_INLINE void load (const double* phases, const float* increments, bool lapped) noexcept
    {
        phase = S::load (phases);
        rate = S::load (increments);
        step = S::widen (rate);
        late = 1.0f - rate;
        lapping = lapped;
    }

    /** The phases at this sample (as float), then each moved on. */
    KALDRO_INLINE F take() noexcept
    {
        const F x = S::narrow (phase);
        advanceOf<S> (phase, step, lapping);
        return x;
    }

    /** The squares' values at this sample, then each phase moved on. */
    KALDRO_INLINE F next() noexcept
    {
        const F x = take();
        const F x2 = halfOn<S> (x);

        if (! simd::any (nearStep<S> (x, x2, rate, late)))
            return simd::select (squareHigh<S> (x), S::splat (1.0f), S::splat (-1.0f));

        return squareOf<S> (x, x2, rate, late);
    }
};

/** One band-limited square partial; advances its phase after use. */
inline float square (double& phase, float increment) noexcept
{
    const auto x = (float) phase;
    const float value = squareOf<simd::One> (x, halfOn<simd::One> (x), increment, 1.0f - increment);
    advance (phase, increment);
    return value;
}

/** Six band-limited square partials at once, the same as calling square() on each in turn:
    their values into q, and each phase moved on. */
inline void squares (double* phase, const float* increment, float* q) noexcept
{
    alignas (32) double phases[8] {};
    alignas (32) float increments[8] {}, values[8];
    std::copy (phase, phase + 6, phases);
    std::copy (increment, increment + 6, increments);
    Squares<simd::Narrow> six;
    six.load (phases, increments, true);
    simd::Narrow::store (values, six.next());
    simd::Narrow::store (phases, six.phase);
    std::copy (values, values + 6, q);
    std::copy (phases, phases + 6, phase);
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

namespace tesk::kaldro
{

// The bus stages' steps over samples side by side (a lane set S; simd::One: one sample).

template <class S>
KALDRO_INLINE void Engine::MasterBus::Heat::group (Run& run, int at, const Settings& c) noexcept
{
    const auto tanh = [] (typename S::Float z) KALDRO_INLINE_LAMBDA { return dsp::tanhOf<S> (z); };
    S::store (run.l + at, dsp::saturated (S::load (run.l + at), c.mix, c.drive, c.norm, tanh));
    S::store (run.r + at, dsp::saturated (S::load (run.r + at), c.mix, c.drive, c.norm, tanh));
}

template <class S>
KALDRO_INLINE void Engine::MasterBus::Press::group (Run& run, int at, const Settings& c) noexcept
{
    // Over the knee by `over` dB, the gain is 10^(-over * slope / 20), which is the level to the
    // power -slope, scaled (one power instead of a log and a power); 1 under it. (Under the knee
    // throughout, as a quiet stretch is, the power is not taken.)
    const auto level = S::load (run.kept[0] + at);
    const auto over = simd::gt (level, S::splat (c.knee));
    S::store (run.kept[1] + at, simd::any (over) ? simd::select (over, c.kneeGain * simd::pow<S> (level, -c.slope), S::splat (1.0f))
                                                 : S::splat (1.0f));
}

/** f (element, index) for each element of a tuple in order, the index a compile-time constant. */
template <typename Tuple, typename Fn>
KALDRO_INLINE void forEachOf (Tuple& tuple, Fn&& f) noexcept
{
    [&]<size_t... i> (std::index_sequence<i...>) KALDRO_INLINE_LAMBDA
    {
        (f (std::get<i> (tuple), std::integral_constant<int, (int) i> {}), ...);
    } (std::make_index_sequence<std::tuple_size_v<std::remove_const_t<Tuple>>> {});
}

/** Whether two stages' states (or settings) are the same, bit for bit (an empty one always is). */
template <typename T>
bool sameBits (const T& a, const T& b) noexcept
{
    if constexpr (std::is_empty_v<T>)
        return true;
    else
        return std::memcmp (&a, &b, sizeof (T)) == 0;
}

template <typename... T>
bool sameBits (const std::tuple<T...>& a, const std::tuple<T...>& b) noexcept
{
    bool same = true;
    forEachOf (a, [&] (const auto& x, auto i) KALDRO_INLINE_LAMBDA { same = same && sameBits (x, std::get<decltype (i)::value> (b)); });
    return same;
}

/** What a bus stage has of the steps and hooks a stage may have (Engine::MasterBus). */
template <class Stage>
struct StageHas
{
    using Run = Engine::MasterBus::Run;
    using C = typename Stage::Settings;
    static constexpr bool on = requires (const C& c) { Stage::on (c); };
    static constexpr bool off = requires (Stage& t) { t.off(); };
    static constexpr bool start = requires (Stage& t, Run& r) { t.start (r, 0); };
    static constexpr bool first = requires (Stage& t, Run& r, const C& c) { t.first (r, 0, c); };
    static constexpr bool group = requires (Stage& t, Run& r, const C& c) { t.template group<simd::One> (r, 0, c); };
    static constexpr bool second = requires (Stage& t, Run& r, const C& c) { t.second (r, 0, c); };
    static constexpr bool rested = requires (const Stage& t, Run& r, const C& c) { t.rested (r, c); };
    static constexpr bool silence = requires (Stage& t) { t.silence(); };
    static constexpr bool recover = requires (Stage& t) { t.recover(); };

    /** Whether its first step can break the output (it says so). */
    static constexpr bool breaks = [] {
        if constexpr (first)
            return std::is_same_v<decltype (std::declval<Stage&>().first (std::declval<Run&>(), 0, std::declval<const C&>())), bool>;
        else
            return false;
    }();

    static bool isOn (const C& c) noexcept
    {
        if constexpr (on)
            return Stage::on (c);
        else
            return true;
    }
};

/** A stage's first step on sample s; false where the output broke. */
template <class Stage>
KALDRO_INLINE bool firstStep (Stage& stage, Engine::MasterBus::Run& run, int s, const typename Stage::Settings& c) noexcept
{
    if constexpr (StageHas<Stage>::breaks)
        return stage.first (run, s, c);
    else
        return stage.first (run, s, c), true;
}

/** A stage over the first `length` samples of a run, one sample at a time (its state in a local
    meanwhile: the stores to the rows could otherwise alias it and force it through memory);
    gives back the sample where the output broke, else -1. */
template <class Stage>
KALDRO_INLINE int stageOver (Stage& stage, const typename Stage::Settings& settings, Engine::MasterBus::Run& run, int length) noexcept
{
    using Has = StageHas<Stage>;
    const auto c = settings;    // (in a local too)

    if (! Has::isOn (c))
    {
        if constexpr (Has::off)
            stage.off();

        return -1;
    }

    Stage local = stage;
    int broken = -1;

    for (int s = 0; s < length; ++s)
    {
        if constexpr (Has::first)
        {
            if (! firstStep (local, run, s, c))
            {
                broken = s;
                break;
            }
        }

        if constexpr (Has::group)
            local.template group<simd::One> (run, s, c);

        if constexpr (Has::second)
            local.second (run, s, c);
    }

    stage = local;
    return broken;
}

} // namespace tesk::kaldro
