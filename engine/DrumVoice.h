#pragma once

// What each drum's sound is from sample to sample, written once: which of its filters runs where,
// the formulas between them, its oscillators' bend, sweep and squares' means, when it stops, its
// choke, tail and output stage; over a float type F (or a lane set S) that is one sample of one
// drum (float, simd::One) or one sample of every drum side by side (the lanes' vectors, where
// each lane keeps its own drum's result). The drum's own loop (EngineVoices.cpp) and the lanes
// (EngineLanes.cpp) both run these. What a hit sets up (its tuning, fades and box: start,
// voiceBox, armFades) and the box's stage (boxStage) are in EngineVoices.cpp, once; the
// arithmetic below the formulas (sine, tanh, the squares, the phase and noise steps) in
// EngineDsp.h.
//
// Every drum runs up to three filters in one order: the first on the noise (or its squares), the
// second on what the first gave, the last just before the drum's voice (the kick's and tom's after
// their drive). A formula a drum does not have returns None.

#include "engine/Engine.h"
#include "engine/EngineDsp.h"
#include "engine/EngineSimd.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace tesk::kaldro::voice
{

using Svf = Engine::Svf<>;
using Sound = Engine::Sound;

template <int v>
using Drum = std::integral_constant<int, v>;

/** A formula the drum does not have: the lanes leave whatever its lane holds. */
struct None {};

template <typename T>
inline constexpr bool has = ! std::is_same_v<T, None>;

/** A formula's value on its k-th branch (a drum's formula reads as its plain value). */
template <int k, typename F>
struct Branch
{
    F value;
    KALDRO_INLINE operator F() const noexcept { return value; }
};

template <int k, typename F>
KALDRO_INLINE Branch<k, F> branch (F value) noexcept
{
    return { value };
}

constexpr bool isMembrane (int v) noexcept  { return v == kick || v == tom; }
constexpr bool isHat (int v) noexcept       { return v == closedHat || v == openHat; }

/** Each drum's filters in the order its sound runs them (null: none at that place). */
template <int v>
constexpr Svf Sound::* filters[3] {
    isMembrane (v) ? &Sound::svfB : &Sound::svfA,
    isMembrane (v) ? nullptr : &Sound::svfB,
    isMembrane (v) ? &Sound::svfA : (v == snare || v == rim ? nullptr : &Sound::svfC)
};

using dsp::Taps;

/** What the formulas take of a drum's settings, fixed from its hit on. */
template <typename F>
struct Settings
{
    F tone, shapeA, shapeB, clickGain, clickAmount;
};

/** One sample of a drum: its noise, envelopes, fade-in, squares and sines. */
template <typename F>
struct Moment
{
    F noise {}, e0 {}, e1 {}, e2 {}, ramp {};
    F partials {};      // hats and metal: the mean of the six squares
    F upper {};         // metal: the mean of the two top squares
    F sine1 {}, sine2 {};
};

/** The drum's settings the formulas take. */
inline Settings<float> settingsOf (const Sound& d) noexcept
{
    return { d.tone, d.shapeA, d.shapeB, d.clickGain, d.clickAmount };
}

/** a where x is 0, else b() (one drum works b out only where it needs it). */
template <typename Fn>
KALDRO_INLINE float whereZero (float x, float a, Fn&& b) noexcept  { return x == 0.0f ? a : b(); }

template <typename V, int N, typename Fn>
KALDRO_INLINE simd::Pack<V, N> whereZero (simd::Pack<V, N> x, simd::Pack<V, N> a, Fn&& b) noexcept
{
    return simd::select (simd::eq (x, simd::broadcast<V, N> (0.0f)), a, b());
}

//==============================================================================
// Each formula gives its value as one of its branches (branch<k>): the drums on one branch share
// the formula, so the lanes work each branch out once for all of its drums. A branch is therefore
// the same for every drum on it; a drum that differs takes a branch of its own.

/** The envelope read as the drum's second (the metal's mixes its second and third fades). */
template <int v, typename F>
KALDRO_INLINE auto secondEnvelope (F second, F third) noexcept
{
    if constexpr (v == metal)
        return branch<0> (0.6f * second + 0.4f * third);
    else
        return branch<1> (second);
}

/** The envelope that ends the drum once it is quiet. */
template <int v, typename F>
KALDRO_INLINE auto endEnvelope (F e0, F e1, const Settings<F>& c) noexcept
{
    if constexpr (v == snare)
        return branch<0> (simd::maxOf (e1, e0));
    else if constexpr (v == clap)
        return branch<1> (simd::maxOf (e1 * c.shapeB, e0));
    else if constexpr (v == rim)
        return branch<2> (simd::maxOf (e0, e1));
    else if constexpr (v == metal)
        return branch<3> (simd::maxOf (e0 * c.shapeA, e1 * (1.0f - c.shapeA)));
    else
        return branch<4> (e0);
}

//==============================================================================
// The oscillators' formulas: the kick's and tom's bend, the snare's sweep and second sine, the
// means the hats and the metal take of their six squares.

/** The kick's and tom's pitch bend at their second envelope: 2^(depth * envelope). */
template <class S>
KALDRO_INLINE typename S::Float bendOf (float depth, typename S::Float envelope) noexcept
{
    return dsp::power2Of<S> (depth * envelope);
}

/** The snare's sweep at its third envelope: its pair starts half as high again and falls. */
template <typename F>
KALDRO_INLINE F snareSweep (F e2) noexcept
{
    return 1.0f + 0.5f * e2;
}

/** The snare's second sine to its first. */
constexpr float snareSecondRatio = 1.63f;

/** A sine's phase step at a sample: its rate (Hz) times its bend or sweep, over the sample. */
template <typename F, typename G, typename T>
KALDRO_INLINE F sineStep (F rate, G multiplier, T dt) noexcept
{
    return rate * multiplier * dt;
}

/** What the hats (`partials`) and the metal (`partials`, `upper`) take of their six squares. */
template <int v, typename M>
constexpr void takeSquares (const float* q, M& m) noexcept
{
    if constexpr (v == metal)
    {
        m.upper = 0.5f * (q[4] + q[5]);
        m.partials = (q[0] + q[1] + q[2] + q[3] + q[4] + q[5]) / 6.0f;
    }
    else
    {
        m.partials = (0.0f + q[0] + q[1] + q[2] + q[3] + q[4] + q[5]) / 6.0f;
    }
}

/** The means of six squares that are each +1 or -1, by how many are +1 ([k]), and of the metal's
    top two, by which of them are +1 (bit 0: the fifth, bit 1: the sixth): takeSquares of them,
    exact (sums of +1 and -1 are whole numbers however they are added up). */
struct SquareMeans
{
    float ofSix[7] {};
    float ofTwo[4] {};
};

constexpr SquareMeans makeSquareMeans() noexcept
{
    struct Means { float partials = 0.0f, upper = 0.0f; };
    SquareMeans means;

    for (int k = 0; k <= 6; ++k)
    {
        float q[6] {};
        for (int j = 0; j < 6; ++j)
            q[j] = j < k ? 1.0f : -1.0f;
        Means m;
        takeSquares<closedHat> (q, m);
        means.ofSix[k] = m.partials;
    }

    for (int bits = 0; bits < 4; ++bits)
    {
        const float q[6] { 0.0f, 0.0f, 0.0f, 0.0f, (bits & 1) != 0 ? 1.0f : -1.0f, (bits & 2) != 0 ? 1.0f : -1.0f };
        Means m;
        takeSquares<metal> (q, m);
        means.ofTwo[bits] = m.upper;
    }

    return means;
}

inline constexpr SquareMeans squareMeans = makeSquareMeans();

//==============================================================================
// How a drum ends and what it gives out, over a lane set S (simd::One: one drum).

/** A drum stops at a sample where its end envelope (choked) is quiet, after its first 5 ms, or
    after 12 s whatever. */
constexpr double stopsFrom = 0.005, longestLife = 12.0;

/** Whether a drum at `time` can only stop by its envelope over the next `length` samples of
    `tick` seconds (past its first 5 ms, and far from 12 s): then stopsAt is quietOf. */
inline bool onlyQuietStops (double time, int length, double tick) noexcept
{
    return time > stopsFrom && time + 2.0 * length * tick < longestLife;
}

template <class S>
KALDRO_INLINE auto quietOf (typename S::Float envelope) noexcept
{
    return simd::lt (envelope, S::splat (0.0001f));
}

template <class S>
KALDRO_INLINE auto stopsAt (typename S::Double time, typename S::FloatMask quiet) noexcept
{
    return S::narrowMask (simd::either (simd::gt (time, S::splat (longestLife)),
                                        simd::both (simd::gt (time, S::splat (stopsFrom)), S::widen (quiet))));
}

/** A sample of the choke: where a drum is choked its gain falls by `decay`, and its end envelope
    takes it. */
template <class S>
KALDRO_INLINE typename S::Float choke (typename S::FloatMask choking, typename S::Float& gain, float decay,
                                       typename S::Float envelope) noexcept
{
    gain = simd::select (choking, gain * decay, gain);
    return simd::select (choking, envelope * gain, envelope);
}

/** A drum's output before a restart's tail: its voice (after its box) choked, then its velocity. */
template <class S>
KALDRO_INLINE typename S::Float voiced (typename S::Float x, typename S::FloatMask choking, typename S::Float choke,
                                        typename S::Float velocityGain) noexcept
{
    return simd::select (choking, x * choke, x) * velocityGain;
}

/** A restart's tail a sample on: it fades while it is not 0. */
template <class S>
KALDRO_INLINE typename S::Float tailOn (typename S::Float tail, float fade) noexcept
{
    const auto fading = simd::ne (tail, S::splat (0.0f));
    return simd::any (fading) ? simd::select (fading, dsp::fadeTailOf<S> (tail, fade), tail) : tail;
}

/** A sample's state: 0 silent, 1 sounding, 2 sounding and silent afterwards (where it `ends` and
    the tail, already a sample on, is 0). */
template <class S>
KALDRO_INLINE typename S::Float stateOf (typename S::FloatMask sounding, typename S::FloatMask ends, typename S::Float tail) noexcept
{
    const auto zero = S::splat (0.0f);
    return simd::select (sounding, simd::select (simd::both (ends, simd::eq (tail, zero)), S::splat (2.0f), S::splat (1.0f)), zero);
}

//==============================================================================
/** What the first filter takes. */
template <int v, typename F>
KALDRO_INLINE auto firstIn (const Moment<F>& m, const Settings<F>& c) noexcept
{
    if constexpr (isHat (v))
        return branch<0> (c.shapeA * m.partials + (1.0f - c.shapeA) * 0.7f * m.noise);
    else if constexpr (v == metal)
        return branch<1> (m.upper);
    else
        return branch<2> (m.noise);
}

/** What the drum takes of its first filter. */
template <int v, typename F>
KALDRO_INLINE auto firstOut (const Taps<F>& t) noexcept
{
    if constexpr (v == snare || v == rim)
        return branch<0> (t.high);
    else
        return branch<1> (t.band);
}

/** The kick's and tom's first filter (their strike) rests once the strike is 0. */
constexpr bool firstRestsWithStrike (int v) noexcept    { return isMembrane (v); }

/** The kick and tom drive what their last filter takes; the others drive their voice. */
constexpr bool drivenBeforeLast (int v) noexcept        { return isMembrane (v); }

/** What the second filter takes. */
template <int v, typename F>
KALDRO_INLINE auto secondIn (const Moment<F>& m, std::type_identity_t<F> one, const Settings<F>& c) noexcept
{
    if constexpr (v == snare || v == clap)
    {
        return branch<0> (one);
    }
    else if constexpr (v == rim)
    {
        const F click = one * m.e2 * c.shapeA * 1.2f * c.clickGain;
        const F tones = m.sine1 * m.e0 + (1.0f - c.shapeB) * 0.8f * m.e1 * m.sine2;
        return branch<1> (click + m.ramp * tones);
    }
    else if constexpr (isHat (v))
    {
        return branch<2> ((c.shapeB + 0.5f) * one + 0.5f * (1.0f - c.shapeB) * F (firstIn<v> (m, c)));
    }
    else if constexpr (v == metal)
    {
        return branch<3> (m.partials + 0.3f * m.noise);
    }
    else
    {
        return None {};
    }
}

/** What the last filter takes (the kick and tom: before their drive; their strike's filter is
    heard only while the strike is not 0). */
template <int v, typename F>
KALDRO_INLINE auto lastIn (const Moment<F>& m, std::type_identity_t<F> one, const Taps<F>& two, const Settings<F>& c) noexcept
{
    if constexpr (v == kick)
    {
        const F body = m.sine1 * m.e0 * m.ramp;
        return branch<0> (whereZero (m.e2, body, [&] () KALDRO_INLINE_LAMBDA { return body + c.clickAmount * m.e2 * one; }));
    }
    else if constexpr (v == tom)
    {
        const F body = m.sine1 * m.e0 * m.ramp;
        return branch<1> (whereZero (m.e2, body, [&] () KALDRO_INLINE_LAMBDA { return body + one * m.e2 * c.tone * 0.6f; }));
    }
    else if constexpr (v == clap)
    {
        return branch<2> (m.noise);
    }
    else if constexpr (isHat (v))
    {
        return branch<3> (two.high);
    }
    else if constexpr (v == metal)
    {
        return branch<4> (two.band);
    }
    else
    {
        return None {};
    }
}

/** What goes past the last filter to the voice (the snare's and rim's whole voice). */
template <int v, typename F>
KALDRO_INLINE auto held (const Moment<F>& m, std::type_identity_t<F> one, const Taps<F>& two, const Settings<F>& c) noexcept
{
    if constexpr (v == snare)
        return branch<0> (m.ramp * ((1.0f - 0.6f * c.shapeA) * (0.65f * m.sine1 + 0.35f * m.sine2) * m.e0
                                    + (0.25f + 1.2f * c.shapeA) * (two.low * m.e1)));
    else if constexpr (v == clap)
        return branch<1> (two.high * m.e0 * 1.6f);
    else if constexpr (v == rim)
        return branch<2> (two.high);
    else if constexpr (isHat (v))
        return branch<3> (m.ramp * m.e0);
    else if constexpr (v == metal)
        return branch<4> (one * m.e1 * 1.4f);
    else
        return None {};
}

/** The drum's voice, before its box, choke and velocity (the others': before their drive). */
template <int v, typename F>
KALDRO_INLINE auto voiceOut (const Moment<F>& m, std::type_identity_t<F> held, const Taps<F>& three, const Settings<F>& c) noexcept
{
    if constexpr (isMembrane (v))
        return branch<0> (three.low);
    else if constexpr (v == clap)
        return branch<1> (held + three.low * m.e1 * c.shapeB * 0.5f);
    else if constexpr (isHat (v))
        return branch<2> (held * three.low * 2.2f);
    else if constexpr (v == metal)
        return branch<3> (m.ramp * ((1.0f - c.shapeA) * held + c.shapeA * (three.high * m.e0 * 1.6f)));
    else
        return branch<4> (held);
}

//==============================================================================
template <typename T> constexpr int branchOf = -1;      // None
template <int k, typename F> constexpr int branchOf<Branch<k, F>> = k;

/** The drums on each branch of a formula: a drum of it and their lanes, in order. */
struct Branches
{
    int drum[numVoices] {};
    unsigned lanes[numVoices] {};
    int count = 0;
};

template <typename Formula, int... v>
constexpr Branches branchesOf (std::integer_sequence<int, v...>) noexcept
{
    const int branch[] { branchOf<decltype (std::declval<Formula&>() (Drum<v> {}))>... };
    Branches b;

    for (int d = 0; d < numVoices; ++d)
    {
        if (branch[d] < 0)
            continue;

        int i = 0;

        while (i < b.count && branch[b.drum[i]] != branch[d])
            ++i;

        if (i == b.count)
            b.drum[b.count++] = d;

        b.lanes[i] |= 1u << d;
    }

    return b;
}

template <class S, int i, typename Formula>
KALDRO_INLINE typename S::Float fromBranch (Formula& formula) noexcept
{
    constexpr Branches b = branchesOf<Formula> (std::make_integer_sequence<int, numVoices> {});
    static_assert (b.count > 0);
    const typename S::Float value = formula (Drum<b.drum[i]> {}).value;

    if constexpr (i == b.count - 1)
        return value;
    else
        return S::template pick<b.lanes[i]> (value, fromBranch<S, i + 1> (formula));
}

/** Each drum's formula in its own lane: lane v gets `formula (Drum<v>)`, or whatever is there
    when drum v has none. Each branch is worked out once. */
template <class S, typename Formula>
KALDRO_INLINE typename S::Float byDrum (Formula&& formula) noexcept
{
    return fromBranch<S, 0> (formula);
}

} // namespace tesk::kaldro::voice
