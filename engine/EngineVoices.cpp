#include "engine/Engine.h"
#include "engine/EngineDsp.h"
#include "engine/DrumVoice.h"

#include <algorithm>
#include <cmath>

namespace tesk::kaldro
{

using namespace dsp;
using voice::isHat;
using voice::Taps;

namespace
{
    // Ratios of the six square partials of the hats and the metal (Hz at a tune factor of 1).
    constexpr float partials[6] { 205.3f, 304.4f, 369.6f, 522.7f, 540.0f, 800.0f };

    /** Plain exponential decay with time constant tau. */
    inline float expo (float t, float tau) noexcept { return std::exp (-t / tau); }

    // Level of each box's voices, matched by ear against the neutral box.
    constexpr float boxTrim[numBoxes][numVoices] {
        { 0.88f, 0.86f, 0.84f, 0.88f, 0.87f, 0.94f, 0.95f, 0.69f },
        { 0.76f, 0.67f, 0.59f, 0.78f, 0.75f, 0.69f, 0.70f, 0.56f },
        { 1.07f, 1.02f, 1.13f, 1.55f, 1.10f, 1.37f, 1.31f, 1.03f },
        { 0.72f, 0.58f, 0.58f, 0.72f, 0.71f, 0.60f, 0.58f, 0.61f },
        { 0.83f, 0.69f, 0.81f, 0.80f, 0.83f, 1.10f, 1.11f, 0.86f },
        { 0.73f, 0.51f, 0.46f, 0.75f, 0.68f, 0.57f, 0.58f, 0.46f },
        { 0.63f, 0.45f, 0.30f, 0.64f, 0.55f, 0.36f, 0.50f, 0.46f },
        { 1.02f, 0.88f, 0.97f, 1.02f, 0.98f, 1.06f, 1.06f, 1.09f },
        { 0.90f, 0.87f, 0.96f, 1.01f, 0.93f, 1.02f, 1.01f, 0.91f },
        { 1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f  }
    };

    struct Character
    {
        float click, level, decay, bendDepth, bendTime, brightness;
    };

    constexpr Character characters[10] {
        { 1.3f, 1.05f, 1.0f,  0.7f, 1.0f, 0.85f },
        { 1.2f, 1.0f,  1.0f,  0.8f, 1.0f, 0.92f },
        { 1.2f, 1.0f,  0.85f, 1.0f, 0.8f, 1.2f  },
        { 1.0f, 1.1f,  1.0f,  1.0f, 1.0f, 1.0f  },
        { 1.0f, 1.0f,  1.0f,  1.0f, 1.0f, 0.95f },
        { 1.5f, 0.9f,  1.0f,  1.5f, 1.3f, 1.0f  },
        { 1.4f, 0.85f, 1.1f,  1.7f, 1.5f, 1.0f  },
        { 1.0f, 1.0f,  1.0f,  1.0f, 0.8f, 1.0f  },
        { 1.0f, 1.0f,  1.0f,  1.0f, 1.0f, 1.05f },
        { 1.0f, 1.0f,  1.0f,  1.0f, 1.0f, 1.0f  }
    };

    /** How much brighter a box makes a drum's filters (1: as they are). */
    float brightnessOf (int box, int v) noexcept
    {
        if (box == 9)
            return 1.0f;

        const bool skin = v == kick || v == snare || v == rim || v == tom;    // the membrane voices
        return box == 7 ? (skin ? 1.0f : 1.1f) : characters[box].brightness;
    }

    /** A drum's oscillators a sample on, into its moment: the kick's and tom's bent sine, the
        snare's swept pair, the rim's pair, the hats' and metal's squares. */
    template <int v>
    KALDRO_INLINE void oscillate (voice::Moment<float>& m, double* phase, const float* inc, Squares<simd::Narrow>& six,
                                  float f, float dt, float bend) noexcept
    {
        if constexpr (v == kick || v == tom)
        {
            advance (phase[0], voice::sineStep (f, bend, dt));
            m.sine1 = sine (phase[0]);
        }
        else if constexpr (v == snare)
        {
            const float sweep = voice::snareSweep (m.e2);
            advance (phase[0], voice::sineStep (f, sweep, dt));
            advance (phase[1], voice::sineStep (voice::snareSecondRatio * f, sweep, dt));
            m.sine1 = sine (phase[0]);
            m.sine2 = sine (phase[1]);
        }
        else if constexpr (v == rim)
        {
            advance (phase[0], inc[0]);
            advance (phase[1], inc[1]);
            m.sine1 = sine (phase[0]);
            m.sine2 = sine (phase[1]);
        }
        else if constexpr (isHat (v) || v == metal)
        {
            alignas (32) float q[8];
            simd::Narrow::store (q, six.next());
            voice::takeSquares<v> (q, m);
        }
    }
}

//==============================================================================
void Engine::start (const Values& values, const Hit& hit) noexcept
{
    const int v = hit.voice;

    if (v < 0 || v > 7)
        return;

    auto& d = drums[v];
    const float fs = (float) sampleRate;

    // The sound still ringing fades out as a tail instead of stopping with a click.
    d.tail = d.active ? d.last : 0.0f;
    d.active = true;
    static_cast<Sound&> (d) = Sound {};

    d.velocity = juce::jlimit (0.0f, 1.0f, hit.velocity);
    d.flash = d.velocity;
    ++d.hits;

    const float r1 = draw();
    const float r2 = draw();
    const auto at = [&] (int slot) { return values[(size_t) voiceIndex (v, slot)]; };

    d.pitch = at (slotTune) * (1.0f + 0.003f * r1) * std::exp2 (hit.tune / 12.0f);
    d.decay = at (slotDecay) * 0.001f * (1.0f + 0.02f * r2);
    d.tone = at (slotTone);
    d.shapeA = at (slotShapeA);
    d.shapeB = at (slotShapeB);
    d.box = roundedIn (values[(size_t) modelIndex (v)], 0, 9);

    float drive = at (slotDrive);

    if (d.box == 1 || d.box == 6)
        drive = std::min (drive + 0.12f, 1.0f);

    d.driveGain = 1.0f + 14.0f * drive * drive;
    d.driveNorm = 1.0f / std::tanh (d.driveGain);

    const float f = d.pitch;
    const float tone = d.tone;
    const float bright = brightnessOf (clampBox (d.box), v);   // the box's, on the drum's tone filters

    switch (v)
    {
        case kick:
            d.bendDepth = 5.0f * d.shapeA;
            d.bendTime = 0.002f * std::pow (100.0f, d.shapeB);
            d.svfA.set (150.0f * std::exp2 (6.0f * tone) * bright, 0.707f, sampleRate);
            d.svfB.set (1800.0f, 0.7f, sampleRate);
            break;

        case snare:
            d.svfA.set (500.0f * std::exp2 (3.0f * tone), 0.7f, sampleRate);
            d.svfB.set (3000.0f * std::exp2 (2.3f * tone) * bright, 0.7f, sampleRate);
            d.noiseTime = (1.5f * d.shapeB + 0.25f) * d.decay;
            break;

        case clap:
            d.svfA.set (f, std::max (3.0f * tone + 0.8f, 0.1f), sampleRate);
            d.svfB.set (350.0f, 0.7f, sampleRate);
            d.svfC.set (2200.0f + 3000.0f * tone, 0.6f, sampleRate);
            d.noiseTime = 0.004f + 0.018f * d.shapeA;
            break;

        case rim:
            d.svfA.set (2500.0f, 0.7f, sampleRate);
            d.svfB.set (100.0f * std::exp2 (5.0f * tone) * bright, 0.7f, sampleRate);
            d.inc[0] = f / fs;
            d.inc[1] = 0.274f * f / fs;
            break;

        case tom:
            d.bendDepth = 2.0f * d.shapeA;
            d.bendTime = 0.004f * std::pow (75.0f, d.shapeB);
            d.svfA.set (300.0f * std::exp2 (4.5f * tone) * bright, 0.707f, sampleRate);
            d.svfB.set (4.0f * f, 1.0f, sampleRate);
            break;

        case closedHat:
        case openHat:
            for (int j = 0; j < 6; ++j)
                d.inc[j] = f * partials[j] / fs;

            d.svfA.set (8000.0f * std::sqrt (f), std::max (5.0f * d.shapeB + 0.7f, 0.1f), sampleRate);
            d.svfB.set (3000.0f * std::exp2 (2.0f * tone) * bright, 0.6f, sampleRate);
            d.svfC.set (9000.0f * std::exp2 (0.9f * tone) * bright, 0.6f, sampleRate);

            // The closed hat shuts a ringing open hat.
            if (v == closedHat && drums[openHat].active)
                drums[openHat].choking = true;
            break;

        case metal:
        default:
            for (int j = 0; j < 6; ++j)
                d.inc[j] = f * partials[j] / fs;

            d.svfA.set (2640.0f * f * std::exp2 (0.6f * (tone - 0.5f)), std::max (6.0f * d.shapeB + 2.0f, 0.1f), sampleRate);
            d.svfB.set (7000.0f * f, std::max (3.0f * d.shapeB + 0.8f, 0.1f), sampleRate);
            d.svfC.set (3000.0f * std::exp2 (1.6f * tone), 0.6f, sampleRate);
            break;
    }

    voiceBox (d, v);
    armFades (d, v);

    d.velocityGain = std::pow (d.velocity, 1.2f);
    d.clickAmount = 1.4f * std::pow (d.tone, 1.2f) * d.clickGain;
    laneValuesKnown = false;
    startSlot (v);

    // The scope follows this hit from its first sample.
    editorView.captures[v].begin (clampedIn (1.3f * d.decay, 0.06f, 1.0f), d.velocity, fs);
    editorView.scopesChanged |= 1u << v;
    editorView.scopeShown[v] = -1;
}

//==============================================================================
void Engine::voiceBox (Drum& d, int v) noexcept
{
    // The hit has just reset the box's part of the sound (start()).
    const int box = clampBox (d.box);

    if (box == 9)
        return;

    const auto& c = characters[box];
    const bool skin = v == kick || v == snare || v == rim || v == tom;    // the membrane voices
    const bool sampled = v == clap || v == rim || isHat (v) || v == metal;
    const bool metallic = isHat (v) || v == metal;

    d.clickGain = c.click;
    d.trim = c.level * boxTrim[box][v];
    d.decay *= c.decay;
    d.bendDepth *= c.bendDepth;
    d.bendTime *= c.bendTime;

    switch (box)
    {
        case 0:
            if (sampled) { d.crushBits = 8.0f; d.crushRate = 30000.0f; }
            break;

        case 1:
            if (sampled) { d.crushBits = 12.0f; d.crushRate = 36000.0f; }
            break;

        case 2:
            if (metallic) { d.crushBits = 12.0f; d.crushRate = 40000.0f; }
            break;

        case 3:
            d.sweep = true;
            d.sweepFloor = 250.0f * std::exp2 (5.5f * d.tone);
            d.sweepTime = std::max (0.3f * d.decay, 0.01f);
            break;

        case 4:
            if (v == snare)
                d.noiseTime *= 1.4f;
            break;

        case 5:
            d.body = v == kick ? 0.0f : (metallic ? 0.21f : 0.7f);
            break;

        case 6:
            d.body = v == kick ? 0.0f : (metallic ? 0.27f : 0.9f);
            break;

        case 7:
            if (skin)
                d.overtones = 1.0f;
            break;

        case 8:
            if (v == snare || v == rim || v == tom)
                d.overtones = 0.4f;
            break;

        default:
            break;
    }
}

//==============================================================================
void Engine::armFades (Drum& d, int v) noexcept
{
    // Each envelope of the models, E(T) (60 dB in T seconds) or X(tau), runs as a per-sample
    // product in double: the same curve as evaluating the exponential every sample.
    const double fs = sampleRate;
    const auto fall = [fs] (float T) { return Fade<>::falling (T, fs); };
    const auto expo = [fs] (float tau) { return Fade<>::decaying (tau, fs); };

    for (auto& f : d.fades)
        f = {};

    switch (v)
    {
        case kick:
        case tom:
            d.fades[0] = fall (d.decay);
            d.fades[1] = expo (d.bendTime);
            d.fades[2] = expo (v == kick ? 0.0015f : 0.02f);
            break;

        case snare:
            d.fades[0] = fall (0.5f * d.decay);
            d.fades[1] = fall (d.noiseTime);
            d.fades[2] = expo (0.01f);
            break;

        case clap:
            // Started when the bursts are over.
            d.fades[0] = fall (d.decay);
            d.fades[1] = fall (2.5f * d.decay);
            d.clapTail = false;
            break;

        case rim:
            d.fades[0] = fall (d.decay * (2.0f * d.shapeB + 1.0f));
            d.fades[1] = fall (0.7f * d.decay);
            d.fades[2] = expo (0.0008f);
            break;

        case closedHat:
        case openHat:
            d.fades[0] = fall (d.decay);
            break;

        case metal:
        default:
            d.fades[0] = fall (d.decay);
            d.fades[1] = expo (0.012f);
            d.fades[2] = fall (0.5f * d.decay);
            break;
    }

    d.boxFades[0] = expo (0.012f);
    d.boxFades[1] = expo (0.11f);
    d.boxFades[2] = expo (0.02f);
    d.boxFades[3] = fall (std::max (0.45f * d.decay, 0.02f));
}

//==============================================================================
KALDRO_HOT_PATH
int Engine::envelopes (int v, int length) noexcept
{
    switch (v)
    {
        case kick:      return envelopesOf<kick> (length);
        case snare:     return envelopesOf<snare> (length);
        case clap:      return envelopesOf<clap> (length);
        case rim:       return envelopesOf<rim> (length);
        case tom:       return envelopesOf<tom> (length);
        case closedHat: return envelopesOf<closedHat> (length);
        case openHat:   return envelopesOf<openHat> (length);
        default:        return envelopesOf<metal> (length);
    }
}

template <int v>
int Engine::envelopesOf (int length) noexcept
{
    // Everything of a drum that does not hang on its sound: the envelopes, the choke and the
    // time, up to the sample where the end envelope lets the drum stop (that sample still sounds).
    // (Its slot of the running state in locals meanwhile, given back as it ends.)
    auto& d = drums[v];
    auto& sc = scratch;
    auto& slot = laneState;
    const auto e0 = column (sc.env[0], v);
    const auto e1 = column (sc.env[1], v);
    const auto e2 = column (sc.env[2], v);
    const auto times = column (sc.time, v);
    const auto choke = column (sc.choke, v);
    const auto settings = voice::settingsOf (d);
    const double tick = 1.0 / sampleRate;
    double time = slot.time[v];
    float chokeGain = slot.chokeGain[v];
    Fade<> fades[3] { slot.fades[0].lane (v), slot.fades[1].lane (v), slot.fades[2].lane (v) };
    const bool onlyQuiet = voice::onlyQuietStops (time, length, tick);
    int s = 0;

    for (; s < length; ++s)
    {
        const auto t = (float) time;
        times[s] = t;

        float first, second = 0.0f;

        if constexpr (v == clap)
        {
            // Three quick bursts noiseTime apart, then a fourth that decays, under a slower room.
            const float spacing = d.noiseTime;
            const float bursts = 3.0f * spacing;

            if (t < bursts)
            {
                first = expo (std::fmod (t, spacing), 0.0035f);
                second = t / bursts;
            }
            else
            {
                if (! d.clapTail)
                {
                    d.clapTail = true;
                    fades[0].fallenFor ((double) (t - bursts), d.decay);
                    fades[1].fallenFor ((double) (t - bursts), 2.5f * d.decay);
                }

                first = fades[0].next();
                second = fades[1].next();
            }

            e1[s] = second;
        }
        else if constexpr (isHat (v))
        {
            first = fades[0].next();        // (the hats have one envelope)
        }
        else
        {
            first = fades[0].next();
            const float middle = fades[1].next();
            const float third = fades[2].next();
            second = e1[s] = voice::secondEnvelope<v> (middle, third);
            e2[s] = third;
        }

        e0[s] = first;
        float envelope = voice::endEnvelope<v> (first, second, settings);

        if (d.choking)
        {
            envelope = voice::choke<simd::One> (true, chokeGain, chokeDecay, envelope);
            choke[s] = chokeGain;
        }

        const bool quiet = voice::quietOf<simd::One> (envelope);
        const bool stops = onlyQuiet ? quiet : voice::stopsAt<simd::One> (time, quiet);
        time += tick;

        if (stops)
        {
            d.active = false;
            ++s;
            break;
        }
    }

    slot.time[v] = time;
    slot.chokeGain[v] = chokeGain;

    for (int k = 0; k < 3; ++k)
        slot.fades[k].takeLane (v, fades[k]);

    return s;
}

KALDRO_HOT_PATH
void Engine::sound (int v, int length, int runs) noexcept
{
    auto& d = drums[v];
    const bool stopped = ! d.active;

    switch (v)
    {
        case kick:      model<kick> (runs, stopped); break;
        case snare:     model<snare> (runs, stopped); break;
        case clap:      model<clap> (runs, stopped); break;
        case rim:       model<rim> (runs, stopped); break;
        case tom:       model<tom> (runs, stopped); break;
        case closedHat: model<closedHat> (runs, stopped); break;
        case openHat:   model<openHat> (runs, stopped); break;
        default:        model<metal> (runs, stopped); break;
    }

    // After the model stops, only a tail left by a restart may still be fading.
    float* out = scratch.sound[v];
    uint8_t* state = scratch.state[v];

    float tail = d.tail;
    int s = runs;

    for (; s < length && tail != 0.0f; ++s)
    {
        tail = voice::tailOn<simd::One> (tail, tailDecay);
        out[s] = tail;
        state[s] = (uint8_t) voice::stateOf<simd::One> (true, true, tail);
    }

    d.tail = tail;

    if (s < length)
    {
        std::fill (out + s, out + length, 0.0f);
        std::fill (state + s, state + length, (uint8_t) 0);
    }
}

template <int V>
void Engine::model (int runs, bool stopped) noexcept
{
    using voice::Moment;
    auto& d = drums[V];
    auto& sc = scratch;
    const auto noiseIn = column (sc.noise, V);
    const auto e0 = column (sc.env[0], V);
    const auto e1 = column (sc.env[1], V);
    const auto e2 = column (sc.env[2], V);
    const auto times = column (sc.time, V);
    float* out = sc.sound[V];

    // The drum's state lives in locals for the run (the stores into the scratch rows could
    // otherwise alias it and force it through memory every sample).
    const float dt = invRate;
    const float f = d.pitch;
    const auto settings = voice::settingsOf (d);
    const float wet = driveWet (d.driveGain);
    const float driveGain = d.driveGain, driveNorm = d.driveNorm;
    constexpr auto& places = voice::filters<V>;
    auto& slot = laneState;
    Svf<> filters[3];

    for (int k = 0; k < 3; ++k)
        if (places[k] != nullptr)
            filters[k] = slot.banks[k].lane (V);

    alignas (32) double phase[8] {};
    alignas (32) float inc[8] {};

    for (int j = 0; j < phasesOf (V); ++j)
        phase[j] = phaseOf (V, j);

    for (int j = 0; j < 6; ++j)
        inc[j] = d.inc[j];

    Squares<simd::Narrow> six;      // the hats' and metal's

    if constexpr (isHat (V) || V == metal)
        six.load (phase, inc, Squares<simd::Narrow>::laps (inc));

    // A sample's moment: its noise, envelopes and fade-in from the rows.
    const auto momentAt = [&] (int s)
    {
        Moment<float> m;
        m.noise = noiseIn[s];
        m.e0 = e0[s];
        m.e1 = e1[s];
        m.e2 = e2[s];
        m.ramp = ramp (times[s]);
        return m;
    };

    // The run goes through in passes, the output row carrying the signal from one to the next.
    // Every stage only feeds forward, so each sample takes the same steps in the same order as in
    // one loop; but a library call (the bend's 2^x, the drive's exponential) no longer pushes the
    // oscillators' and filters' state out of registers every sample, and no loop holds more
    // filters than there are registers for (the hats and metal run their second and last filters
    // in a pass of their own, from what the first pass left in the rows).
    const float bendDepth = d.bendDepth;
    using Second = decltype (voice::secondIn<V> (Moment<float> {}, 0.0f, settings));
    using Last = decltype (voice::lastIn<V> (Moment<float> {}, 0.0f, Taps<float> {}, settings));
    constexpr bool secondApart = isHat (V) || V == metal;
    static_assert (! secondApart || (voice::has<Second> && voice::has<Last> && ! voice::drivenBeforeLast (V)));

    if constexpr (V == kick || V == tom)
    {
        if (rendering.lanes != Lanes::none)
            inLanes (LaneWork::bend, V, runs, nullptr);
        else
            for (int s = 0; s < runs; ++s)
                out[s] = voice::bendOf<simd::One> (bendDepth, e1[s]);
    }

    for (int s = 0; s < runs; ++s)
    {
        auto m = momentAt (s);

        oscillate<V> (m, phase, inc, six, f, dt, out[s]);

        float one = 0.0f;

        if (! (voice::firstRestsWithStrike (V) && m.e2 == 0.0f))
            one = voice::firstOut<V> (filters[0].tick (voice::firstIn<V> (m, settings)));

        if constexpr (voice::drivenBeforeLast (V))
        {
            out[s] = voice::lastIn<V> (m, one, Taps<float> {}, settings);
        }
        else if constexpr (secondApart)
        {
            sc.work[s] = voice::secondIn<V> (m, one, settings);
            out[s] = one;
        }
        else
        {
            const auto two = filters[1].tick (voice::secondIn<V> (m, one, settings));
            Taps<float> three {};

            if constexpr (voice::has<Last>)
                three = filters[2].tick (voice::lastIn<V> (m, one, two, settings));

            out[s] = voice::voiceOut<V> (m, voice::held<V> (m, one, two, settings), three, settings);
        }
    }

    if constexpr (secondApart)
    {
        for (int s = 0; s < runs; ++s)
        {
            const auto m = momentAt (s);
            const float one = out[s];
            const auto two = filters[1].tick (sc.work[s]);
            const auto three = filters[2].tick (voice::lastIn<V> (m, one, two, settings));
            out[s] = voice::voiceOut<V> (m, voice::held<V> (m, one, two, settings), three, settings);
        }
    }

    // Drive: rounder, then louder, then broken.
    if (wet > 0.0f && rendering.lanes != Lanes::none)
        inLanes (LaneWork::drive, V, runs, nullptr);
    else if (wet > 0.0f)
        for (int s = 0; s < runs; ++s)
            out[s] = saturated (out[s], wet, driveGain, driveNorm);

    for (int k = 0; k < 3; ++k)
        if (places[k] != nullptr)
            slot.banks[k].takeLane (V, filters[k]);

    if constexpr (isHat (V) || V == metal)
        simd::Narrow::store (phase, six.phase);

    for (int j = 0; j < phasesOf (V); ++j)
        phaseOf (V, j) = phase[j];

    voiceOutputs<V> (runs, stopped);
}

template <int V>
void Engine::voiceOutputs (int runs, bool stopped) noexcept
{
    // What the drum gives out: its last filter (the kick and tom, after their drive), its box,
    // choke and velocity, over the tail a restart left.
    auto& d = drums[V];
    auto& sc = scratch;
    const auto times = column (sc.time, V);
    const auto choke = column (sc.choke, V);
    float* out = sc.sound[V];
    uint8_t* state = sc.state[V];
    const auto settings = voice::settingsOf (d);
    const float fade = tailDecay;
    const float velocityGain = d.velocityGain;
    const bool boxed = d.box != 9;
    const bool choking = d.choking;
    float tail = d.tail;
    float last = d.last;
    constexpr bool lastHere = voice::drivenBeforeLast (V);     // (its last filter runs here)
    Svf<> lastFilter = lastHere ? laneState.banks[2].lane (V) : Svf<> {};

    // (A choked drum and one that is not each get a loop of their own.)
    const auto run = [&] (auto choked)
    {
        for (int s = 0; s < runs; ++s)
        {
            tail = voice::tailOn<simd::One> (tail, fade);
            float x = out[s];

            if constexpr (voice::drivenBeforeLast (V))
                x = voice::voiceOut<V> (voice::Moment<float> {}, 0.0f, lastFilter.tick (x), settings);

            if (boxed)
                x = boxStage (d, V, x, times[s]);

            last = voice::voiced<simd::One> (x, choked, choke[s], velocityGain);
            out[s] = tail + last;
            state[s] = (uint8_t) voice::stateOf<simd::One> (true, stopped && s == runs - 1, tail);
        }
    };

    if (choking)
        run (std::true_type {});
    else
        run (std::false_type {});

    d.tail = tail;
    d.last = last;

    if constexpr (lastHere)
        laneState.banks[2].takeLane (V, lastFilter);
}

float Engine::boxStage (Drum& d, int v, float x, float t) noexcept
{
    const float dt = invRate;
    const float f = d.pitch;

    if (d.body > 0.0f)
    {
        const float b = v <= tom ? 30.0f + 0.5f * f : 70.0f;
        advance (d.bodyPhase, (2.0f * d.boxFades[0].next() + 1.0f) * b * dt);
        x += sine (d.bodyPhase) * d.boxFades[1].next() * d.body * 0.55f;
    }

    if (d.overtones > 0.0f)
    {
        const float w = 1.0f + 0.15f * d.boxFades[2].next();
        advance (d.overPhase[0], 1.59f * f * w * dt);
        advance (d.overPhase[1], 2.14f * f * w * dt);
        x += (0.6f * sine (d.overPhase[0]) + 0.4f * sine (d.overPhase[1]))
             * d.boxFades[3].next() * d.overtones * 0.4f;
    }

    if (d.sweep)
    {
        if (d.sweepCount-- <= 0)
        {
            d.sweepCount = 16;
            d.svfD.set (d.sweepFloor + (14000.0f - d.sweepFloor) * expo (t, d.sweepTime), 2.2f, sampleRate);
        }

        x = d.svfD.tick (x).low;
    }

    if (d.crushBits > 0.0f)
    {
        d.crushPhase += d.crushRate * dt;

        if (d.crushPhase < 1.0f)
        {
            x = d.held;
        }
        else
        {
            d.crushPhase -= std::floor (d.crushPhase);
            const float steps = std::exp2 (d.crushBits - 1.0f);
            d.held = std::round (juce::jlimit (-1.0f, 1.0f, x) * steps) / steps;
            x = d.held;
        }
    }

    return x * d.trim;
}

} // namespace tesk::kaldro
