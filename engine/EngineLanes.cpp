// The eight drums side by side, one per SIMD lane: each sample of a chunk runs every drum's sound
// at once, its three filters as three banks of eight, its oscillators as eight phases, its drive
// as eight exponentials, its formulas (DrumVoice.h) a lane each. Each lane does exactly its own
// drum's arithmetic in its own order (the lanes only add selects), so the sound is the same as
// drum by drum, to the bit.

#include "engine/Engine.h"
#include "engine/EngineDsp.h"
#include "engine/EngineSimd.h"
#include "engine/DrumVoice.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tesk::kaldro
{

using namespace dsp;
using voice::Taps;

namespace
{
    using Filter = Engine::Svf<>;
    using Drum = Engine::Drum;

    // Which filter of each drum the three banks run (each drum's first, second and last); null
    // where a drum has none at that place.
    template <int... v>
    constexpr std::array<std::array<Filter Drum::*, 8>, 3> filtersOf (std::integer_sequence<int, v...>) noexcept
    {
        return { { { voice::filters<v>[0]... }, { voice::filters<v>[1]... }, { voice::filters<v>[2]... } } };
    }

    constexpr auto bankFilters = filtersOf (std::make_integer_sequence<int, 8> {});

    // The drums with six squares.
    constexpr int drumsWithSquares[3] { closedHat, openHat, metal };

    // Each drum's lane as a bit, for the fixed choices between the drums' formulas.
    // The kick's and tom's sines are bent, the snare's swept.
    constexpr unsigned bentLanes = (1u << kick) | (1u << tom);

    /** The drums (a bit each) where `test` holds. */
    template <typename Test>
    constexpr unsigned drumsWhere (Test test) noexcept
    {
        unsigned bits = 0;
        for (int v = 0; v < 8; ++v)
            bits |= (test (v) ? 1u : 0u) << v;
        return bits;
    }

    constexpr unsigned drivenBeforeLast = drumsWhere ([] (int v) { return voice::drivenBeforeLast (v); });

    /** Drum v's filter that bank k runs; a drum with none there has an idle one (all 0). */
    const Filter& filterOf (const Drum& d, int k, int v) noexcept
    {
        static const Filter idle {};
        const auto member = bankFilters[k][v];
        return member != nullptr ? d.*member : idle;
    }

    /** What the lanes' formulas take of the drums' settings, a lane per drum. */
    template <class S, class LaneValues>
    voice::Settings<typename S::Float> settingsIn (const LaneValues& l) noexcept
    {
        return { S::load (l.tone), S::load (l.shapeA), S::load (l.shapeB), S::load (l.clickGain), S::load (l.clickAmount) };
    }

    /** A constant of each lane, as the lane's drum works it out. */
    template <class S, typename Fn>
    typename S::Float perLane (Fn&& f) noexcept
    {
        alignas (32) float x[8];
        for (int v = 0; v < 8; ++v)
            x[v] = f (v);
        return S::load (x);
    }

    /** A lane mask from a test of each drum. */
    template <class S, typename Fn>
    typename S::FloatMask lanesWhere (Fn&& f) noexcept
    {
        alignas (32) float x[8];
        for (int v = 0; v < 8; ++v)
            x[v] = f (v) ? 1.0f : 0.0f;
        return simd::ne (S::load (x), S::splat (0.0f));
    }

    /** Where each drum's run ends in the chunk, a lane each. */
    template <class S>
    typename S::Float runEnds (const int* runs) noexcept
    {
        return perLane<S> ([runs] (int v) { return (float) runs[v]; });
    }

    /** A drum's drive (as model() has it) on every lane. */
    template <class S>
    KALDRO_INLINE typename S::Float driven (typename S::Float x, const Drum& d) noexcept
    {
        return saturated (x, driveWet (d.driveGain), d.driveGain, d.driveNorm, [] (auto y) KALDRO_INLINE_LAMBDA { return tanhOf<S> (y); });
    }

}

//==============================================================================
void Engine::takeLaneValues() noexcept
{
    auto& l = laneValues;

    for (int v = 0; v < numVoices; ++v)
    {
        const Drum& d = drums[v];
        l.tone[v] = d.tone;
        l.shapeA[v] = d.shapeA;
        l.shapeB[v] = d.shapeB;
        l.clickGain[v] = d.clickGain;
        l.clickAmount[v] = d.clickAmount;
        l.velocityGain[v] = d.velocityGain;
        l.choking[v] = d.choking ? 1.0f : 0.0f;
    }

    for (int i = 0; i < 3; ++i)
    {
        const Drum& d = drums[drumsWithSquares[i]];
        std::fill (l.squareRates[i], l.squareRates[i] + 8, 0.0f);
        std::copy (d.inc, d.inc + 6, l.squareRates[i]);
        l.squaresLapping[i] = Squares<simd::Narrow>::laps (l.squareRates[i]);
    }

    // The sines' lanes: kick, snare, snare's second, rim, tom, rim's second.
    const float rates[8] { drums[kick].pitch, drums[snare].pitch, voice::snareSecondRatio * drums[snare].pitch, 0.0f, drums[tom].pitch, 0.0f, 0.0f, 0.0f };
    const float fixedSteps[8] { 0.0f, 0.0f, 0.0f, drums[rim].inc[0], 0.0f, drums[rim].inc[1], 0.0f, 0.0f };
    std::copy (rates, rates + 8, l.rates);
    std::copy (fixedSteps, fixedSteps + 8, l.fixedSteps);
    laneValuesKnown = true;
}

void Engine::startSlot (int v) noexcept
{
    // The filters as the hit tuned them (from rest), the envelopes as they start, the time, the
    // phases and the choke from 0, 0 and 1.
    auto& l = laneState;
    const Drum& d = drums[v];

    for (int k = 0; k < 3; ++k)
    {
        const auto& f = filterOf (d, k, v);
        l.banks[k].tuneLane (v, f);
        l.banks[k].takeLane (v, f);
        l.fades[k].tuneLane (v, d.fades[k]);
        l.fades[k].takeLane (v, d.fades[k]);
    }

    for (int j = 0; j < phasesOf (v); ++j)
        phaseOf (v, j) = 0.0;

    l.time[v] = 0.0;
    l.chokeGain[v] = 1.0f;
}

//==============================================================================
template <class S>
void Engine::squaresInLanes (int length) noexcept
{
    // The six squares of the hats and the metal, a drum's six partials side by side in lanes 0 to
    // 5: what dsp::squares gives, and the sums the models take of them.
    //
    // Away from its steps a square is exactly +1 or -1, and any sum of those is a whole number
    // however it is added up: the sums then come from counting. Where a partial is near a step
    // the sample is set aside and worked out in full afterwards, so the loop has no branch to
    // guess.
    using F = typename S::Float;
    using Partials = Squares<S>;
    Partials partials[3];

    for (int i = 0; i < 3; ++i)
        partials[i].load (laneState.squares[i], laneValues.squareRates[i], laneValues.squaresLapping[i]);

    constexpr auto& means = voice::squareMeans;
    int nearCount = 0;

    // One drum's squares at sample s; the drums are taken one by one, so their phases stay in
    // registers.
    const auto squaresAt = [&] (Partials& p, int s, int i) KALDRO_INLINE_LAMBDA
    {
        const F x = p.take();
        const F x2 = halfOn<S> (x);
        const unsigned high = S::bits (squareHigh<S> (x)) & 63;
        const unsigned near = S::bits (nearStep<S> (x, x2, p.rate, p.late)) & 63;

        const int v = drumsWithSquares[i];
        scratch.partials[s][v] = means.ofSix[__builtin_popcount (high)];

        if (v == metal)
            scratch.upper[s][metal] = means.ofTwo[high >> 4];

        S::store (scratch.nearSteps[nearCount], x);
        scratch.nearAt[nearCount] = (int16_t) (s * 4 + i);
        nearCount += near != 0 ? 1 : 0;
    };

    // Only the drums sounding in this chunk: a silent drum's lanes are not read. All three go
    // side by side, so that their chains overlap; fewer go one after the other.
    const bool sounding[3] { scratch.runs[closedHat] > 0, scratch.runs[openHat] > 0, scratch.runs[metal] > 0 };

    if (sounding[0] && sounding[1] && sounding[2])
    {
        Partials closed = partials[0], open = partials[1], bell = partials[2];

        for (int s = 0; s < length; ++s)
        {
            squaresAt (closed, s, 0);
            squaresAt (open, s, 1);
            squaresAt (bell, s, 2);
        }

        partials[0] = closed;
        partials[1] = open;
        partials[2] = bell;
    }
    else
    {
        for (int i = 0; i < 3; ++i)
        {
            if (! sounding[i])
                continue;

            Partials one = partials[i];

            for (int s = 0; s < length; ++s)
                squaresAt (one, s, i);

            partials[i] = one;
        }
    }

    // The samples near a step, worked out in full.
    for (int k = 0; k < nearCount; ++k)
    {
        const int s = scratch.nearAt[k] / 4;
        const int i = scratch.nearAt[k] % 4;
        const auto& p = partials[i];
        const F x = S::load (scratch.nearSteps[k]);
        alignas (32) float q[8];
        S::store (q, squareOf<S> (x, halfOn<S> (x), p.rate, p.late));
        voice::Moment<float> m;

        if (const int v = drumsWithSquares[i]; v == metal)
        {
            voice::takeSquares<metal> (q, m);
            scratch.upper[s][metal] = m.upper;
            scratch.partials[s][metal] = m.partials;
        }
        else
        {
            voice::takeSquares<closedHat> (q, m);
            scratch.partials[s][v] = m.partials;
        }
    }

    for (int i = 0; i < 3; ++i)
        if (scratch.runs[drumsWithSquares[i]] > 0)
            S::store (laneState.squares[i], partials[i].phase);
}

template <class S>
void Engine::driveInLanes (float (*rows)[8], unsigned which, int length) noexcept
{
    // The drive of each drum in `which` (a bit per drum), eight samples of a drum at a time: the
    // rows are turned into drum columns and back.
    alignas (32) float columns[8][8];
    float* const columnOf[8] { columns[0], columns[1], columns[2], columns[3], columns[4], columns[5], columns[6], columns[7] };

    for (int s0 = 0; s0 < length; s0 += 8)
    {
        S::transpose (rows + s0, columnOf);

        for (int v = 0; v < numVoices; ++v)
            if (((which >> v) & 1) != 0)
                S::store (columns[v], driven<S> (S::load (columns[v]), drums[v]));

        float* const rowOf[8] { rows[s0], rows[s0 + 1], rows[s0 + 2], rows[s0 + 3], rows[s0 + 4], rows[s0 + 5], rows[s0 + 6], rows[s0 + 7] };
        S::transpose (columns, rowOf);
    }
}

template <class S>
void Engine::envelopesInLanes (int length) noexcept
{
    // Every drum's envelopes, choke and time side by side (what envelopesOf does drum by drum),
    // up to the sample where each drum may stop. The clap's bursts are no plain fades: until they
    // are over the clap keeps its own loop.
    using F = typename S::Float;
    using D = typename S::Double;
    using M = typename S::FloatMask;
    auto& sc = scratch;
    const bool clapBursts = drums[clap].active && ! drums[clap].clapTail;
    unsigned sounding = 0;

    for (int v = 0; v < numVoices; ++v)
        sounding |= (drums[v].active && ! (v == clap && clapBursts) ? 1u : 0u) << v;

    const auto& lv = laneValues;
    auto& state = laneState;
    Fade<S> fades[3];
    D time = S::load (state.time);
    F chokeGain = S::load (state.chokeGain);

    for (int k = 0; k < 3; ++k)
        fades[k].load (state.fades[k]);

    const M choking = simd::ne (S::load (lv.choking), S::splat (0.0f));
    const bool anyChoking = simd::any (choking);
    const auto settings = settingsIn<S> (lv);
    const double stepTime = 1.0 / sampleRate;
    const D timeStep = S::splat (stepTime);
    const float decay = chokeDecay;
    unsigned stopped = 0;

    // A drum's time only grows: when every sounding drum is past its first 5 ms and stays far
    // from 12 s throughout the chunk, only the envelope can stop it.
    bool onlyQuiet = true;

    for (int v = 0; v < numVoices; ++v)
    {
        sc.runs[v] = ((sounding >> v) & 1) != 0 ? length : 0;

        if (((sounding >> v) & 1) != 0)
            onlyQuiet = onlyQuiet && voice::onlyQuietStops (state.time[v], length, stepTime);
    }

    for (int s = 0; s < length; ++s)
    {
        S::store (sc.time[s], S::narrow (time));
        const F e0 = fades[0].next();
        const F first = fades[1].next();
        const F second = fades[2].next();
        const F e1 = voice::byDrum<S> ([&] (auto v) KALDRO_INLINE_LAMBDA { return voice::secondEnvelope<v> (first, second); });
        S::store (sc.env[0][s], e0);
        S::store (sc.env[1][s], e1);
        S::store (sc.env[2][s], second);

        F envelope = voice::byDrum<S> ([&] (auto v) KALDRO_INLINE_LAMBDA { return voice::endEnvelope<v> (e0, e1, settings); });

        if (anyChoking)
        {
            envelope = voice::choke<S> (choking, chokeGain, decay, envelope);
            S::store (sc.choke[s], chokeGain);
        }

        const auto quiet = voice::quietOf<S> (envelope);
        const unsigned stops = S::bits (onlyQuiet ? quiet : voice::stopsAt<S> (time, quiet)) & sounding & ~stopped;
        time = time + timeStep;

        if (stops != 0)
        {
            for (int v = 0; v < numVoices; ++v)
                if (((stops >> v) & 1) != 0)
                    sc.runs[v] = s + 1;

            stopped |= stops;
        }
    }

    // The drums that go on keep what the chunk left them; a drum that stopped starts afresh.
    const M going = lanesWhere<S> ([sounding, stopped] (int v) { return ((sounding & ~stopped) >> v & 1) != 0; });
    const auto goingWide = S::widen (going);
    S::store (state.chokeGain, simd::select (going, chokeGain, S::load (state.chokeGain)));
    S::store (state.time, simd::select (goingWide, time, S::load (state.time)));

    for (int k = 0; k < 3; ++k)
        fades[k].save (state.fades[k], goingWide);

    for (int v = 0; v < numVoices; ++v)
        if (((stopped >> v) & 1) != 0)
            drums[v].active = false;

    // The clap's bursts run on the drum by itself, in its slot (which the lanes left alone).
    if (clapBursts)
        sc.runs[clap] = envelopes (clap, length);
}

namespace
{
    // A chunk draws the noise at most eight times a sample: sixteen lanes take a segment each.
    constexpr int noiseSegment = 8 * Engine::chunk / 16;

    /** The noise's step taken noiseSegment j times (j = 0..15), as a matrix over bits: column b is
        where bit b alone goes. The step only shifts and exclusive-ors, so a state goes where its
        bits go. */
    struct Jumps
    {
        alignas (32) uint32_t columns[32][16];
    };

    constexpr Jumps makeJumps() noexcept
    {
        Jumps jumps {};

        for (int b = 0; b < 32; ++b)
        {
            uint32_t x = 1u << b;

            for (int j = 0; j < 16; ++j)
            {
                jumps.columns[b][j] = x;

                for (int k = 0; k < noiseSegment; ++k)
                    x = xorshift (x);
            }
        }

        return jumps;
    }

    inline constexpr Jumps jumps = makeJumps();
}

template <class S>
void Engine::noiseInLanes (int length) noexcept
{
    // The one noise source drawn ahead for the chunk: every sounding drum once per sample, in drum
    // order, as the drums take it. The draws are one stream; sixteen lanes each run a segment of it
    // from their own start, so the stream comes many times as fast as one step after another, and
    // the states are the same.
    using U = typename S::UInt;
    auto& sc = scratch;
    const int* runs = sc.runs;
    int total = 0;
    int steady = 0;             // drums sounding through the whole chunk
    int sounding[numVoices];

    for (int v = 0; v < numVoices; ++v)
    {
        total += runs[v];

        if (runs[v] == length)
            sounding[steady++] = v;
    }

    if (total == 0)
    {
        std::fill (sc.noiseAfter, sc.noiseAfter + length, noise);
        return;
    }

    U first = S::load (jumps.columns[0]) & 0u;
    U second = first;

    for (int b = 0; b < 32; ++b)
    {
        const uint32_t set = 0u - ((noise >> b) & 1u);
        first = first ^ (S::load (jumps.columns[b]) & set);
        second = second ^ (S::load (jumps.columns[b] + 8) & set);
    }

    const auto next = [] (U x) KALDRO_INLINE_LAMBDA { return xorshift (x); };

    alignas (32) uint32_t block[2][8][8];
    const int steps = std::min (total, noiseSegment);

    for (int t0 = 0; t0 < steps; t0 += 8)
    {
        for (int t = 0; t < 8; ++t)
        {
            first = next (first);
            second = next (second);
            S::store (block[0][t], first);
            S::store (block[1][t], second);
        }

        for (int g = 0; g < 2; ++g)
        {
            float* into[8];

            for (int j = 0; j < 8; ++j)
                into[j] = reinterpret_cast<float*> (sc.draws + noiseSegment * (8 * g + j) + t0);

            S::transpose (reinterpret_cast<const float (*)[8]> (block[g]), into);
        }
    }

    // As noise in [-1, 1): what nextNoise gives.
    const int whole = (total + 7) / 8 * 8;
    const bool everyDrum = total == 8 * length;
    float* drawn = everyDrum ? &sc.noise[0][0] : sc.drawn;

    for (int k = 0; k < whole; k += 8)
        S::store (drawn + k, noiseOf (S::toFloat (simd::bitsAs<typename simd::MaskOf<typename S::FloatReg>::type> (S::load (sc.draws + k)))));

    // Handed out in drawing order (with all eight drums sounding throughout, the stream already is
    // the lane block).
    if (everyDrum)
    {
        for (int s = 0; s < length; ++s)
            sc.noiseAfter[s] = sc.draws[8 * s + 7];
    }
    else if (steady * length == total)
    {
        // The same drums draw every sample: each sample's draws spread out to their drums' lanes
        // (the silent drums' lanes take whatever, unread).
        alignas (32) int32_t spread[8] {};

        for (int i = 0; i < steady; ++i)
            spread[sounding[i]] = i;

        for (int s = 0; s < length; ++s)
        {
            S::store (sc.noise[s], S::permute (S::loadLoose (drawn + steady * s), spread));
            sc.noiseAfter[s] = sc.draws[steady * s + steady - 1];
        }
    }
    else
    {
        int k = 0;

        for (int s = 0; s < length; ++s)
        {
            for (int v = 0; v < numVoices; ++v)
                if (s < runs[v])
                    sc.noise[s][v] = drawn[k++];

            sc.noiseAfter[s] = k > 0 ? sc.draws[k - 1] : noise;
        }
    }

    noise = sc.draws[total - 1];
}

template <class S>
int Engine::MasterBus::processInLanes (float* busL, float* busR, int first, int length, Block& block) noexcept
{
    // The stages as process runs them, in groups of eight samples. Each step runs behind the one
    // before it, and the steps' sample-by-sample chains are taken a sample of each in turn, so
    // that they overlap instead of waiting on each other; a step over a whole group at once (HEAT,
    // PRESS's powers) runs at the end of a turn.
    const int groups = (length + 7) / 8;
    block.resting.known = false;    // (to be found again for the next silence)
    // The stages and their settings in locals: the stores to the rows could otherwise alias them
    // and force them through memory.
    Run run = runOf (busL, busR, first, block);
    Stages local = stages;
    const Settings set = settings;
    stillKnown = false;

    // The turn each step takes group g in is g + its lag: a sample's step a turn after the step
    // before it (the second two, for its group step to finish), a group step at the end of the
    // same turn as the step before it. A stage that is off takes no turn.
    int lags[numStages][3] {};
    bool on[numStages] {};
    int lag = 0;
    bool any = false;

    forEachOf (local, [&] (auto& stage, auto i) KALDRO_INLINE_LAMBDA
    {
        using Has = StageHas<std::decay_t<decltype (stage)>>;
        on[i] = Has::isOn (std::get<i> (set));

        if (! on[i])
        {
            if constexpr (Has::off)
                stage.off();

            return;
        }

        if constexpr (Has::start)
            stage.start (run, length);

        if constexpr (Has::first)
        {
            lag += any ? 1 : 0;
            lags[i][0] = lag;
        }

        if constexpr (Has::group)
            lags[i][1] = lag;

        if constexpr (Has::second)
        {
            lag += 2;
            lags[i][2] = lag;
        }

        any = true;
    });

    // How many samples of group g a step takes in a turn: none outside the chunk, fewer than
    // eight in its last group.
    const auto taken = [groups, length] (bool running, int g) KALDRO_INLINE_LAMBDA
    {
        return running && g >= 0 && g < groups ? std::min (8, length - 8 * g) : 0;
    };

    for (int k = 0; k < groups + lag; ++k)
    {
        int counts[numStages][2] {};

        forEachOf (local, [&] (auto& stage, auto i) KALDRO_INLINE_LAMBDA
        {
            using Has = StageHas<std::decay_t<decltype (stage)>>;

            if constexpr (Has::first)
                counts[i][0] = taken (on[i], k - lags[i][0]);

            if constexpr (Has::second)
                counts[i][1] = taken (on[i], k - lags[i][2]);
        });

        for (int j = 0; j < 8; ++j)
        {
            int broken = -1;

            forEachOf (local, [&] (auto& stage, auto i) KALDRO_INLINE_LAMBDA
            {
                using Has = StageHas<std::decay_t<decltype (stage)>>;
                const auto& c = std::get<i> (set);

                if constexpr (Has::first)
                    if (const int s = 8 * (k - lags[i][0]) + j; j < counts[i][0])
                        if (! firstStep (stage, run, s, c))
                            broken = s;

                if constexpr (Has::second)
                    if (const int s = 8 * (k - lags[i][2]) + j; j < counts[i][1])
                        stage.second (run, s, c);
            });

            if (broken >= 0)
            {
                stages = local;
                block.peak = run.peak;
                return broken;
            }
        }

        forEachOf (local, [&] (auto& stage, auto i) KALDRO_INLINE_LAMBDA
        {
            if constexpr (StageHas<std::decay_t<decltype (stage)>>::group)
                if (const int g = k - lags[i][1]; on[i] && g >= 0 && g < groups)
                    stage.template group<S> (run, 8 * g, std::get<i> (set));
        });
    }

    stages = local;
    block.reduction = run.reduction;
    block.peak = run.peak;
    return -1;
}

template <class S>
void Engine::metersInLanes (int length, const Block& block) noexcept
{
    // The eight level followers of meters() side by side, the gated rows turned into lanes eight
    // samples at a time (the rows are a chunk long: past the length they are not read).
    using F = typename S::Float;
    const Drum* d = drums;
    F level = perLane<S> ([d] (int v) { return d[v].level; });
    const F meanGain = S::load (laneValues.meanGain);
    const float decay = block.meterDecay;
    alignas (32) float turned[8][8];
    float* const into[8] { turned[0], turned[1], turned[2], turned[3], turned[4], turned[5], turned[6], turned[7] };

    for (int s0 = 0; s0 < length; s0 += 8)
    {
        const float* const rows[8] { scratch.gated[0] + s0, scratch.gated[1] + s0, scratch.gated[2] + s0, scratch.gated[3] + s0,
                                     scratch.gated[4] + s0, scratch.gated[5] + s0, scratch.gated[6] + s0, scratch.gated[7] + s0 };
        S::transpose (rows, into);

        for (int j = 0; j < 8 && s0 + j < length; ++j)
            level = meterStep (level, S::load (turned[j]), meanGain, decay);
    }

    alignas (32) float levels[8];
    S::store (levels, level);

    for (int v = 0; v < numVoices; ++v)
        drums[v].level = levels[v];
}

template <class S>
void Engine::bendRow (int v, int length) noexcept
{
    // The kick's or tom's bend for model(), into its row, eight samples at a time (the row is a
    // chunk long: past the length it is not read).
    const auto e1 = column (scratch.env[1], v);
    float* out = scratch.sound[v];
    const float depth = drums[v].bendDepth;

    for (int s0 = 0; s0 < length; s0 += 8)
    {
        alignas (32) float x[8];

        for (int j = 0; j < 8; ++j)
            x[j] = e1[s0 + j];

        S::store (out + s0, voice::bendOf<S> (depth, S::load (x)));
    }
}

template <class S>
void Engine::driveRow (int v, int length) noexcept
{
    // A drum's drive for model(), in place in its row, eight samples at a time.
    float* out = scratch.sound[v];

    for (int s0 = 0; s0 < length; s0 += 8)
        S::store (out + s0, driven<S> (S::load (out + s0), drums[v]));
}

template <class S>
void Engine::lanesOf (int length) noexcept
{
    // Each drum's sound in passes over the chunk, the lane rows carrying it from one to the next.
    const int* runs = scratch.runs;

    // What only some drums have: the squares of the hats and the metal, the kick's and tom's bend.
    if (runs[closedHat] > 0 || runs[openHat] > 0 || runs[metal] > 0)
        squaresInLanes<S> (length);

    if (runs[kick] > 0 || runs[tom] > 0)
        bendInLanes<S>();

    firstFiltersInLanes<S> (length);
    sinesInLanes<S> (length);
    secondFiltersInLanes<S> (length);

    unsigned drivenDrums = 0;

    for (int v = 0; v < numVoices; ++v)
        drivenDrums |= (runs[v] > 0 && driveWet (drums[v].driveGain) > 0.0f ? 1u : 0u) << v;

    // The kick's and tom's drive, before their last filter.
    if ((drivenDrums & drivenBeforeLast) != 0)
        driveInLanes<S> (scratch.stage, drivenDrums & drivenBeforeLast, length);

    lastFiltersInLanes<S> (length);

    // The other drums' drive, on their voice.
    if ((drivenDrums & ~drivenBeforeLast) != 0)
        driveInLanes<S> (scratch.voice, drivenDrums & ~drivenBeforeLast, length);

    boxesOf();
    outputsInLanes<S> (length);
}

template <class S>
void Engine::bendInLanes() noexcept
{
    // The kick's and tom's bend, eight samples at a time in drum columns (the envelope rows turned
    // into columns and back; the other drums' columns pass through unused).
    auto& sc = scratch;
    const int* runs = sc.runs;

    alignas (32) float columns[8][8];
    float* const columnOf[8] { columns[0], columns[1], columns[2], columns[3], columns[4], columns[5], columns[6], columns[7] };
    const int last = std::max (runs[kick], runs[tom]);

    for (int s0 = 0; s0 < last; s0 += 8)
    {
        S::transpose (sc.env[1] + s0, columnOf);

        for (int v : { kick, tom })
            S::store (columns[v], voice::bendOf<S> (drums[v].bendDepth, S::load (columns[v])));

        float* const rowOf[8] { sc.bend[s0], sc.bend[s0 + 1], sc.bend[s0 + 2], sc.bend[s0 + 3],
                                sc.bend[s0 + 4], sc.bend[s0 + 5], sc.bend[s0 + 6], sc.bend[s0 + 7] };
        S::transpose (columns, rowOf);
    }
}

namespace
{
    // The six sines in lanes of their own: kick, snare, snare's second, rim, tom, rim's second
    // (the first of each drum in the drum's own lane).
    enum { kickSine, snareSine, snareSecond, rimSine, tomSine, rimSecond };
    static_assert ((int) kickSine == kick && (int) snareSine == snare && (int) rimSine == rim && (int) tomSine == tom);

    /** Sample s of every drum as the lanes' formulas take it, from the lane rows (what a pass
        does not read is not loaded). */
    template <class S, class Scratch>
    KALDRO_INLINE voice::Moment<typename S::Float> momentAt (const Scratch& sc, int s) noexcept
    {
        voice::Moment<typename S::Float> m;
        m.noise = S::load (sc.noise[s]);
        m.e0 = S::load (sc.env[0][s]);
        m.e1 = S::load (sc.env[1][s]);
        m.e2 = S::load (sc.env[2][s]);
        m.ramp = rampOf<S> (S::load (sc.time[s]));
        m.partials = S::load (sc.partials[s]);
        m.upper = S::load (sc.upper[s]);
        m.sine1 = S::load (sc.oscillators[s]);
        m.sine2 = S::template permute<0, snareSecond, 2, rimSecond, 4, 5, 6, 7> (m.sine1);
        return m;
    }
}

template <class S, class Sample>
void Engine::throughBank (int number, int length, Sample&& sample) noexcept
{
    Svf<S> bank;
    bank.load (laneState.banks[number]);

    for (int s = 0; s < length; ++s)
        sample (bank, s);

    // (The drums that did not run keep their state.)
    bank.save (laneState.banks[number], simd::gt (runEnds<S> (scratch.runs), S::splat (0.0f)));
}

template <class S>
void Engine::firstFiltersInLanes (int length) noexcept
{
    // The oscillators' phases (the kick's and tom's bent, the snare's swept, the rim's
    // fixed), and beside them, since neither waits on the other, the first filter bank: on the
    // noise, the hats' source or the metal's top squares. The kick's and tom's strike filter rests
    // once their strike is 0.
    using F = typename S::Float;
    using M = typename S::FloatMask;
    auto& sc = scratch;
    const auto settings = settingsIn<S> (laneValues);
    const F zero = S::splat (0.0f);
    const F rates = S::load (laneValues.rates);
    const F fixedSteps = S::load (laneValues.fixedSteps);
    const F dt = S::splat (invRate);
    const F runEnd = runEnds<S> (sc.runs);
    auto phase = S::load (laneState.sines);

    const M resting = lanesWhere<S> ([] (int v) { return voice::firstRestsWithStrike (v); });

    throughBank<S> (0, length, [&] (Svf<S>& first, int s) KALDRO_INLINE_LAMBDA
    {
        const F e2 = S::load (sc.env[2][s]);
        const F sweep = S::template permute<0, 1, 1, 3, 4, 5, 6, 7> (voice::snareSweep (e2));
        const F mult = S::template pick<bentLanes> (S::load (sc.bend[s]), sweep);
        advanceOf<S> (phase, S::widen (S::template pick<(1u << rimSine) | (1u << rimSecond)> (fixedSteps, voice::sineStep (rates, mult, dt))));
        S::store (sc.oscillators[s], S::narrow (phase));

        const auto m = momentAt<S> (sc, s);     // (before its sines: the first filters take none)
        const F in = voice::byDrum<S> ([&] (auto v) KALDRO_INLINE_LAMBDA { return voice::firstIn<v> (m, settings); });
        Taps<F> one;
        first.tick (in, ~resting | simd::ne (e2, zero), one.low, one.band, one.high);
        S::store (sc.filtered[s], voice::byDrum<S> ([&] (auto v) KALDRO_INLINE_LAMBDA { return voice::firstOut<v> (one); }));
    });

    // (Each sine's phase moves on with its drum.)
    const M sineRunning = simd::gt (S::template permute<kick, snare, snare, rim, tom, rim, 6, 7> (runEnd), zero);
    S::store (laneState.sines, simd::select (S::widen (sineRunning), phase, S::load (laneState.sines)));
}

template <class S>
void Engine::sinesInLanes (int length) noexcept
{
    for (int s = 0; s < length; ++s)
        S::store (scratch.oscillators[s], sineOf<S> (S::load (scratch.oscillators[s])));
}

template <class S>
void Engine::secondFiltersInLanes (int length) noexcept
{
    // The second filters, and each drum up to its last filter.
    using F = typename S::Float;
    auto& sc = scratch;
    const auto settings = settingsIn<S> (laneValues);

    throughBank<S> (1, length, [&] (Svf<S>& second, int s) KALDRO_INLINE_LAMBDA
    {
        const auto m = momentAt<S> (sc, s);
        const F one = S::load (sc.filtered[s]);

        const F in = voice::byDrum<S> ([&] (auto v) KALDRO_INLINE_LAMBDA { return voice::secondIn<v> (m, one, settings); });
        Taps<F> two;
        second.tick (in, two.low, two.band, two.high);
        S::store (sc.stage[s], voice::byDrum<S> ([&] (auto v) KALDRO_INLINE_LAMBDA { return voice::lastIn<v> (m, one, two, settings); }));
        S::store (sc.held[s], voice::byDrum<S> ([&] (auto v) KALDRO_INLINE_LAMBDA { return voice::held<v> (m, one, two, settings); }));
    });
}

template <class S>
void Engine::lastFiltersInLanes (int length) noexcept
{
    // The last filters and each drum's voice.
    using F = typename S::Float;
    auto& sc = scratch;
    const auto settings = settingsIn<S> (laneValues);

    throughBank<S> (2, length, [&] (Svf<S>& third, int s) KALDRO_INLINE_LAMBDA
    {
        Taps<F> three;
        third.tick (S::load (sc.stage[s]), three.low, three.band, three.high);
        const F held = S::load (sc.held[s]);
        const auto m = momentAt<S> (sc, s);
        S::store (sc.voice[s], voice::byDrum<S> ([&] (auto v) KALDRO_INLINE_LAMBDA { return voice::voiceOut<v> (m, held, three, settings); }));
    });
}

void Engine::boxesOf() noexcept
{
    // The boxes, drum by drum (each keeps oscillators and filters of its own).
    auto& sc = scratch;
    const int* runs = sc.runs;

    for (int v = 0; v < numVoices; ++v)
        if (runs[v] > 0 && drums[v].box != 9)
        {
            auto voice = column (sc.voice, v);
            const auto times = column (sc.time, v);

            for (int s = 0; s < runs[v]; ++s)
                voice[s] = boxStage (drums[v], v, voice[s], times[s]);
        }
}

template <class S>
void Engine::outputsInLanes (int length) noexcept
{
    using F = typename S::Float;
    using M = typename S::FloatMask;
    auto& sc = scratch;
    const int* runs = sc.runs;
    const auto& lv = laneValues;
    const F zero = S::splat (0.0f);
    const F runEnd = runEnds<S> (runs);

    // Choke, velocity and the restart's tail: what sound() and the end of model() do. The rows
    // go out drum by drum, eight samples at a time.
    const Drum* d = drums;
    const M choking = simd::ne (S::load (lv.choking), zero);
    const M stopped = lanesWhere<S> ([d] (int v) { return ! d[v].active; });
    const F velocityGain = S::load (lv.velocityGain);
    F tail = perLane<S> ([d] (int v) { return d[v].tail; });
    F last = perLane<S> ([d] (int v) { return d[v].last; });
    const float fade = tailDecay;
    alignas (32) float outs[8][8];
    alignas (32) float states[8][8];
    alignas (32) float stateRows[8][chunk];

    // Mostly no tail is fading and every drum sounds the whole chunk or not at all, stopping
    // nowhere in it: then a drum's state is the same all through.
    bool steady = ! simd::any (simd::ne (tail, zero));

    for (int v = 0; v < numVoices; ++v)
        steady = steady && (runs[v] == 0 || (runs[v] == length && drums[v].active));

    for (int s0 = 0; s0 < length; s0 += 8)
    {
        for (int j = 0; j < 8 && s0 + j < length; ++j)
        {
            const int s = s0 + j;
            const F here = S::splat ((float) s);
            const M model = simd::lt (here, runEnd);
            const F voiced = voice::voiced<S> (S::load (sc.voice[s]), choking, S::load (sc.choke[s]), velocityGain);
            last = simd::select (model, voiced, last);

            if (steady)
            {
                S::store (outs[j], simd::select (model, tail + voiced, zero));
                continue;
            }

            const M fading = simd::ne (tail, zero);
            tail = voice::tailOn<S> (tail, fade);

            // (A lane past its drum's run sounds while its tail fades, and ends where that reaches 0.)
            const M ends = ~model | (stopped & simd::eq (here + 1.0f, runEnd));
            S::store (outs[j], simd::select (model, tail + voiced, simd::select (fading, tail, zero)));
            S::store (states[j], voice::stateOf<S> (model | fading, ends, tail));
        }

        float* soundOut[8];
        float* stateOut[8];

        for (int v = 0; v < 8; ++v)
        {
            soundOut[v] = sc.sound[v] + s0;
            stateOut[v] = stateRows[v] + s0;
        }

        // The rows have room for the whole last group; what lies past the chunk's length is not read.
        S::transpose (outs, soundOut);

        if (! steady)
            S::transpose (states, stateOut);
    }

    for (int v = 0; v < numVoices; ++v)
    {
        if (steady)
            std::fill (sc.state[v], sc.state[v] + length, (uint8_t) (runs[v] > 0 ? 1 : 0));
        else
            for (int s = 0; s < length; ++s)
                sc.state[v][s] = (uint8_t) stateRows[v][s];
    }

    alignas (32) float tails[8], lasts[8];
    S::store (tails, tail);
    S::store (lasts, last);

    for (int v = 0; v < numVoices; ++v)
    {
        drums[v].tail = tails[v];
        drums[v].last = lasts[v];
    }
}

template <class S>
int Engine::laneWork (LaneWork work, int first, int length, Block* block) noexcept
{
    if (! laneValuesKnown)
        takeLaneValues();

    switch (work)
    {
        case LaneWork::envelopes: envelopesInLanes<S> (length); break;
        case LaneWork::noise:     noiseInLanes<S> (length); break;
        case LaneWork::drums:     lanesOf<S> (length); break;
        case LaneWork::bus:       return master.processInLanes<S> (scratch.mixL, scratch.mixR, first, length, *block);
        case LaneWork::meters:    metersInLanes<S> (length, *block); break;
        case LaneWork::bend:      bendRow<S> (first, length); break;
        case LaneWork::drive:     driveRow<S> (first, length); break;
    }

    return -1;
}

// Two copies of the lanes, each with everything inlined into it: eight floats to an AVX register
// for machines with x86-64-v3, two SSE2 registers for the rest.
#if defined (__x86_64__) && defined (__GNUC__) && ! defined (__clang__)
__attribute__ ((target ("arch=x86-64-v3"), flatten))
#endif
int Engine::wideLanes (LaneWork work, int first, int length, Block* block) noexcept
{
    return laneWork<simd::Wide> (work, first, length, block);
}

#if defined (__GNUC__)
__attribute__ ((flatten))
#endif
int Engine::narrowLanes (LaneWork work, int first, int length, Block* block) noexcept
{
    return laneWork<simd::Narrow> (work, first, length, block);
}

int Engine::inLanes (LaneWork work, int first, int length, Block* block) noexcept
{
    if (rendering.lanes == Lanes::widest && machineHasWideLanes)
        return wideLanes (work, first, length, block);

    return narrowLanes (work, first, length, block);
}

} // namespace tesk::kaldro
