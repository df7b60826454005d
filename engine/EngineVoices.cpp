#include "engine/Engine.h"
#include "engine/EngineDsp.h"

#include <algorithm>
#include <cmath>

namespace tesk::kaldro
{

using namespace dsp;

namespace
{
    enum Voice { kick = 0, snare, clap, rim, tom, closedHat, openHat, metal };

    // Ratios of the six square partials of the hats and the metal (Hz at a tune factor of 1).
    constexpr float partials[6] { 205.3f, 304.4f, 369.6f, 522.7f, 540.0f, 800.0f };

    /** Plain exponential decay with time constant tau. */
    inline float expo (float t, float tau) noexcept { return std::exp (-t / tau); }

    /** 0.4 ms fade-in against clicks at the start. */
    inline float ramp (float t) noexcept            { return t < 0.0004f ? t * 2500.0f : 1.0f; }

    /** 2^x; below 2^-26 the result is 1.0f exactly, so the library call is skipped there. */
    inline float power2 (float x) noexcept          { return std::abs (x) < 1.0e-8f ? 1.0f : std::exp2 (x); }

    bool isHat (int v) noexcept                     { return v == closedHat || v == openHat; }
}

//==============================================================================
void Engine::setFilter (Svf& filter, float cutoff, float q) const noexcept
{
    const double fc = cutoff < 10.0f ? 10.0 : std::min ((double) cutoff, 0.45 * sampleRate);
    filter.g = (float) std::tan (juce::MathConstants<double>::pi * fc / sampleRate);
    filter.k = 1.0f / q;
    filter.a1 = 1.0f / (1.0f + filter.g * (filter.g + filter.k));
    filter.a2 = filter.g * filter.a1;
    filter.a3 = filter.g * filter.a2;
}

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
    d.choking = false;
    d.chokeGain = 1.0f;
    d.time = 0.0;

    d.velocity = juce::jlimit (0.0f, 1.0f, hit.velocity);
    d.flash = d.velocity;
    ++d.hits;

    for (auto& p : d.phase)
        p = 0.0;

    for (auto* f : { &d.svfA, &d.svfB, &d.svfC })
        f->ic1 = f->ic2 = 0.0f;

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

    switch (v)
    {
        case kick:
            d.bendDepth = 5.0f * d.shapeA;
            d.bendTime = 0.002f * std::pow (100.0f, d.shapeB);
            setFilter (d.svfA, 150.0f * std::exp2 (6.0f * tone), 0.707f);
            setFilter (d.svfB, 1800.0f, 0.7f);
            break;

        case snare:
            setFilter (d.svfA, 500.0f * std::exp2 (3.0f * tone), 0.7f);
            setFilter (d.svfB, 3000.0f * std::exp2 (2.3f * tone), 0.7f);
            d.noiseTime = (1.5f * d.shapeB + 0.25f) * d.decay;
            break;

        case clap:
            setFilter (d.svfA, f, std::max (3.0f * tone + 0.8f, 0.1f));
            setFilter (d.svfB, 350.0f, 0.7f);
            setFilter (d.svfC, 2200.0f + 3000.0f * tone, 0.6f);
            d.noiseTime = 0.004f + 0.018f * d.shapeA;
            break;

        case rim:
            setFilter (d.svfA, 2500.0f, 0.7f);
            setFilter (d.svfB, 100.0f * std::exp2 (5.0f * tone), 0.7f);
            d.inc[0] = f / fs;
            d.inc[1] = 0.274f * f / fs;
            break;

        case tom:
            d.bendDepth = 2.0f * d.shapeA;
            d.bendTime = 0.004f * std::pow (75.0f, d.shapeB);
            setFilter (d.svfA, 300.0f * std::exp2 (4.5f * tone), 0.707f);
            setFilter (d.svfB, 4.0f * f, 1.0f);
            break;

        case closedHat:
        case openHat:
            for (int j = 0; j < 6; ++j)
                d.inc[j] = f * partials[j] / fs;

            setFilter (d.svfA, 8000.0f * std::sqrt (f), std::max (5.0f * d.shapeB + 0.7f, 0.1f));
            setFilter (d.svfB, 3000.0f * std::exp2 (2.0f * tone), 0.6f);
            setFilter (d.svfC, 9000.0f * std::exp2 (0.9f * tone), 0.6f);

            // The closed hat shuts a ringing open hat.
            if (v == closedHat && drums[openHat].active)
                drums[openHat].choking = true;
            break;

        case metal:
        default:
            for (int j = 0; j < 6; ++j)
                d.inc[j] = f * partials[j] / fs;

            setFilter (d.svfA, 2640.0f * f * std::exp2 (0.6f * (tone - 0.5f)), std::max (6.0f * d.shapeB + 2.0f, 0.1f));
            setFilter (d.svfB, 7000.0f * f, std::max (3.0f * d.shapeB + 0.8f, 0.1f));
            setFilter (d.svfC, 3000.0f * std::exp2 (1.6f * tone), 0.6f);
            break;
    }

    voiceBox (d, v);
    armFades (d, v);

    d.velocityGain = std::pow (d.velocity, 1.2f);
    d.clickAmount = 1.4f * std::pow (d.tone, 1.2f) * d.clickGain;

    // The scope follows this hit from its first sample.
    auto& cap = captures[v];
    const float window = clampedIn (1.3f * d.decay, 0.06f, 1.0f);

    std::fill (std::begin (cap.trace.min), std::end (cap.trace.min), 0.0f);
    std::fill (std::begin (cap.trace.max), std::end (cap.trace.max), 0.0f);
    cap.trace.columns = 0;
    ++cap.trace.hits;
    cap.trace.lengthMs = window * 1000.0f;
    cap.trace.peak = 0.0f;
    cap.trace.velocity = d.velocity;
    cap.samplesPerPoint = std::max (1, (int) (window * fs / 128.0f));
    cap.counter = 0;
    cap.accMin = 1000000000.0f;
    cap.accMax = -1000000000.0f;
    cap.active = true;
}

//==============================================================================
void Engine::voiceBox (Drum& d, int v) noexcept
{
    // Level of each box's voices, matched by ear against the neutral box.
    static constexpr float boxTrim[10][8] {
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

    static constexpr Character characters[10] {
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

    d.clickGain = 1.0f;
    d.body = 0.0f;
    d.overtones = 0.0f;
    d.sweep = false;
    d.sweepCount = 0;
    d.crushBits = 0.0f;
    d.crushRate = 0.0f;
    d.crushPhase = 1.0f;
    d.held = 0.0f;
    d.svfD.ic1 = d.svfD.ic2 = 0.0f;
    d.bodyPhase = 0.0;
    d.overPhase[0] = d.overPhase[1] = 0.0;
    d.trim = 1.0f;

    const int box = juce::jlimit (0, 9, d.box);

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
    float brightness = c.brightness;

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
            brightness = skin ? 1.0f : 1.1f;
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

    if (std::abs (brightness - 1.0f) > 0.001f)
    {
        const float tone = d.tone;

        switch (v)
        {
            case kick:  setFilter (d.svfA, 150.0f * std::exp2 (6.0f * tone) * brightness, 0.707f); break;
            case snare: setFilter (d.svfB, 3000.0f * std::exp2 (2.3f * tone) * brightness, 0.7f); break;
            case rim:   setFilter (d.svfB, 100.0f * std::exp2 (5.0f * tone) * brightness, 0.7f); break;
            case tom:   setFilter (d.svfA, 300.0f * std::exp2 (4.5f * tone) * brightness, 0.707f); break;

            case closedHat:
            case openHat:
                setFilter (d.svfB, 3000.0f * std::exp2 (2.0f * tone) * brightness, 0.6f);
                setFilter (d.svfC, 9000.0f * std::exp2 (0.9f * tone) * brightness, 0.6f);
                break;

            default:
                break;   // the clap and the metal keep their filters
        }
    }
}

//==============================================================================
void Engine::armFades (Drum& d, int v) noexcept
{
    // Each envelope of the models, E(T) (60 dB in T seconds) or X(tau), runs as a per-sample
    // product in double: the same curve as evaluating the exponential every sample.
    const double fs = sampleRate;
    const auto fall = [fs] (float T) { return Fade { 1.0, std::exp (-6.9 / ((double) std::max (T, 0.001f) * fs)) }; };
    const auto expo = [fs] (float tau) { return Fade { 1.0, std::exp (-1.0 / ((double) tau * fs)) }; };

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
    d.boxFades[3] = Fade { 1.0, std::exp (-6.9 / ((double) std::max (0.45f * d.decay, 0.02f) * fs)) };
}

//==============================================================================
float Engine::render (int v) noexcept
{
    auto& d = drums[v];

    if (d.tail != 0.0f)
    {
        d.tail *= tailDecay;

        if (std::abs (d.tail) < 0.00001f)
            d.tail = 0.0f;
    }

    if (! d.active)
        return d.tail;

    const float dt = invRate;
    const auto t = (float) d.time;
    const float f = d.pitch;
    float x = 0.0f;
    float envelope = 0.0f;

    switch (v)
    {
        case kick:
        case tom:
        {
            const float decayNow = take (d.fades[0]);
            const float bend = power2 (d.bendDepth * take (d.fades[1]));
            const float strike = take (d.fades[2]);
            advance (d.phase[0], f * bend * dt);
            const float body = sine (d.phase[0]) * decayNow * ramp (t);
            const float n = draw();

            // Once the strike has died to zero its filter is heard no more and is left alone.
            if (strike == 0.0f)
                x = body;
            else if (v == kick)
                x = body + d.clickAmount * strike * tick (d.svfB, n).band;
            else
                x = body + tick (d.svfB, n).band * strike * d.tone * 0.6f;

            envelope = decayNow;
            break;
        }

        case snare:
        {
            const float et = take (d.fades[0]);
            const float en = take (d.fades[1]);
            const float sweep = 1.0f + 0.5f * take (d.fades[2]);
            advance (d.phase[0], f * sweep * dt);
            advance (d.phase[1], 1.63f * f * sweep * dt);
            const float body = 0.65f * sine (d.phase[0]) + 0.35f * sine (d.phase[1]);
            const float rattle = tick (d.svfB, tick (d.svfA, draw()).high).low * en;
            x = ramp (t) * ((1.0f - 0.6f * d.shapeA) * body * et + (0.25f + 1.2f * d.shapeA) * rattle);
            envelope = std::max (en, et);
            break;
        }

        case clap:
        {
            // Three quick bursts noiseTime apart, then a fourth that decays, under a slower room.
            const float spacing = d.noiseTime;
            const float bursts = 3.0f * spacing;
            float burstEnvelope, roomEnvelope;

            if (t < bursts)
            {
                burstEnvelope = expo (std::fmod (t, spacing), 0.0035f);
                roomEnvelope = t / bursts;
            }
            else
            {
                if (! d.clapTail)
                {
                    d.clapTail = true;
                    d.fades[0].value = std::exp (-6.9 * (double) (t - bursts) / std::max (d.decay, 0.001f));
                    d.fades[1].value = std::exp (-6.9 * (double) (t - bursts) / std::max (2.5f * d.decay, 0.001f));
                }

                burstEnvelope = take (d.fades[0]);
                roomEnvelope = take (d.fades[1]);
            }

            const float n = draw();
            const float burst = tick (d.svfB, tick (d.svfA, n).band).high * burstEnvelope * 1.6f;
            const float room = tick (d.svfC, n).low * roomEnvelope * d.shapeB * 0.5f;
            x = burst + room;
            envelope = std::max (roomEnvelope * d.shapeB, burstEnvelope);
            break;
        }

        case rim:
        {
            const float e1 = take (d.fades[0]);
            const float e2 = take (d.fades[1]);
            const float stick = take (d.fades[2]);
            advance (d.phase[0], d.inc[0]);
            advance (d.phase[1], d.inc[1]);
            const float tones = sine (d.phase[0]) * e1 + (1.0f - d.shapeB) * 0.8f * e2 * sine (d.phase[1]);
            const float click = tick (d.svfA, draw()).high * stick * d.shapeA * 1.2f * d.clickGain;
            x = tick (d.svfB, click + ramp (t) * tones).high;
            envelope = std::max (e1, e2);
            break;
        }

        case closedHat:
        case openHat:
        {
            float squares = 0.0f;

            for (int j = 0; j < 6; ++j)
                squares += square (d.phase[j], d.inc[j]);

            squares /= 6.0f;
            const float source = d.shapeA * squares + (1.0f - d.shapeA) * 0.7f * draw();
            const float ring = tick (d.svfA, source).band;
            const float mixed = (d.shapeB + 0.5f) * ring + 0.5f * (1.0f - d.shapeB) * source;
            envelope = take (d.fades[0]);
            x = ramp (t) * envelope * tick (d.svfC, tick (d.svfB, mixed).high).low * 2.2f;
            break;
        }

        case metal:
        default:
        {
            float q[6];

            for (int j = 0; j < 6; ++j)
                q[j] = square (d.phase[j], d.inc[j]);

            const float ringEnvelope = take (d.fades[0]);
            const float strikeEnvelope = 0.6f * take (d.fades[1]) + 0.4f * take (d.fades[2]);
            const float strike = tick (d.svfA, 0.5f * (q[4] + q[5])).band * strikeEnvelope * 1.4f;
            const float sum = (q[0] + q[1] + q[2] + q[3] + q[4] + q[5]) / 6.0f;
            const float bell = tick (d.svfC, tick (d.svfB, sum + 0.3f * draw()).band).high * ringEnvelope * 1.6f;
            x = ramp (t) * ((1.0f - d.shapeA) * strike + d.shapeA * bell);
            envelope = std::max (ringEnvelope * d.shapeA, strikeEnvelope * (1.0f - d.shapeA));
            break;
        }
    }

    // Drive: rounder, then louder, then broken.
    const float wet = std::min (2.0f * (d.driveGain - 1.0f), 1.0f);

    if (wet > 0.0f)
        x += wet * (dsp::tanh (d.driveGain * x) * d.driveNorm - x);

    if (v == kick || v == tom)
        x = tick (d.svfA, x).low;

    if (d.box != 9)
    {
        if (d.body > 0.0f)
        {
            const float b = v <= tom ? 30.0f + 0.5f * f : 70.0f;
            advance (d.bodyPhase, (2.0f * take (d.boxFades[0]) + 1.0f) * b * dt);
            x += sine (d.bodyPhase) * take (d.boxFades[1]) * d.body * 0.55f;
        }

        if (d.overtones > 0.0f)
        {
            const float w = 1.0f + 0.15f * take (d.boxFades[2]);
            advance (d.overPhase[0], 1.59f * f * w * dt);
            advance (d.overPhase[1], 2.14f * f * w * dt);
            x += (0.6f * sine (d.overPhase[0]) + 0.4f * sine (d.overPhase[1]))
                 * take (d.boxFades[3]) * d.overtones * 0.4f;
        }

        if (d.sweep)
        {
            if (d.sweepCount-- <= 0)
            {
                d.sweepCount = 16;
                setFilter (d.svfD, d.sweepFloor + (14000.0f - d.sweepFloor) * expo (t, d.sweepTime), 2.2f);
            }

            x = tick (d.svfD, x).low;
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

        x *= d.trim;
    }

    if (d.choking)
    {
        d.chokeGain *= chokeDecay;
        x *= d.chokeGain;
        envelope *= d.chokeGain;
    }

    if (d.time > 12.0 || (d.time > 0.005 && envelope < 0.0001f))
        d.active = false;

    d.time += 1.0 / sampleRate;   // summed in double, as the envelopes' time
    d.last = x * d.velocityGain;
    return d.tail + d.last;
}

} // namespace tesk::kaldro
