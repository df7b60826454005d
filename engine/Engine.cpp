#include "engine/Engine.h"
#include "engine/EngineDsp.h"
#include "engine/EngineSimd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tesk::kaldro
{

using namespace dsp;

namespace
{
    uint32_t bitsOf (float x) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    }
}

Engine::Engine() noexcept
{
   #if defined (__x86_64__) && defined (__GNUC__) && ! defined (__clang__)
    __builtin_cpu_init();
    machineHasWideLanes = __builtin_cpu_supports ("x86-64-v3");
   #endif

    for (int v = 0; v < numVoices; ++v)
        startSlot (v);
}

double getStepBeats (int rate) noexcept
{
    static constexpr double beats[numRateChoices] { 0.5, 1.0 / 6.0, 0.25, 0.125 };
    return beats[rate < 0 ? 0 : (rate > numRateChoices - 1 ? numRateChoices - 1 : rate)];
}

//==============================================================================
void prepareForPlayback (Engine& engine, double sampleRate) noexcept
{
    engine.sampleRate = sampleRate > 0.0 ? sampleRate : 48000.0;

    const auto fs = (float) engine.sampleRate;
    const auto fc = std::min (0.45f * fs, 700.0f);
    const auto g = std::tan (juce::MathConstants<float>::pi * fc / fs);

    engine.master.tuneTone (g, 1.4144272f);

    for (auto& gate : engine.gates)
        gate.setSmoothing (1.0f - std::exp (-1.0f / (0.004f * fs)));

    engine.reset();
}

//==============================================================================
void Engine::reset() noexcept
{
    for (auto& d : drums)
    {
        const auto hits = d.hits;
        d = Drum {};
        d.hits = hits;
    }

    for (int v = 0; v < numVoices; ++v)
        startSlot (v);

    master.silence();
    sequencer.relocate();
    laneValuesKnown = false;
    derived.gainsKnown = false;     // the drums' gains went with them
}

//==============================================================================
void Engine::Sequencer::schedule (const Values& values, const Transport& transport, double sampleRate, Block& block) noexcept
{
    queueCount = taken = 0;
    double tempo = transport.bpm > 1.0 ? transport.bpm : 120.0;
    tempo = juce::jlimit (20.0, 999.0, tempo);
    block.tempo = tempo;

    const double beatsPerSample = tempo / 60.0 / sampleRate;
    const double span = block.numSamples * beatsPerSample;

    double position;

    if (transport.hostPosition)
    {
        position = transport.ppq;
    }
    else
    {
        if (transport.playing && ! wasPlaying)
        {
            ownBeat = 0.0;
            lastStep = noStep;
            lastEnd = noEnd;
        }

        position = ownBeat;
    }

    wasPlaying = transport.playing;
    block.running = transport.playing && toggledOn (values[seqOnIndex]);

    if (! block.running)
    {
        step = -1;
        lastEnd = noEnd;
        lastStep = noStep;
    }
    else if (! (std::abs (position) < 1.0e12))
    {
        // A position no grid can be laid on (not finite, or absurdly far): play nothing until a
        // sane one comes.
        lastEnd = noEnd;
        lastStep = noStep;
    }
    else
    {
        const double stepBeats = getStepBeats (truncated (values[rateIndex]));
        const int length = juce::jlimit (1, 16, truncated (values[lengthIndex]));
        const double swingBeats = clampedIn (values[swingIndex], 0.0f, 1.0f) * 0.5 * stepBeats;

        double end = position + span;

        // Nothing past the end of a host loop the block runs into: the host jumps back and the
        // loop's first step is picked up there, once.
        if (transport.hostPosition && transport.looping && transport.loopEnd > transport.loopStart
            && position < transport.loopEnd)
            end = std::min (end, transport.loopEnd);

        double start = position;

        if (! (std::abs (position - lastEnd) <= 0.001))
        {
            // A jump, a loop or the first block: a step up to half a step back still plays, at 0.
            lastStep = noStep;
            start = position - std::min (0.5 * stepBeats, span);
        }

        const auto first = (int64_t) std::floor (start / stepBeats) - 1;
        const auto lastK = (int64_t) std::floor (end / stepBeats);

        for (int64_t k = first; k <= lastK; ++k)
        {
            const double t = (double) k * stepBeats + ((k & 1) != 0 ? swingBeats : 0.0);

            if (! (start <= t && t < end && k > lastStep))
                continue;

            lastStep = k;

            const double exact = (t - position) / beatsPerSample - 0.000001;
            const int offset = (int) juce::jlimit (0.0, (double) (block.numSamples - 1), std::ceil (exact));
            playStep (values, k, length, offset, block.audible);
        }

        lastEnd = end;
    }

    if (! transport.hostPosition && transport.playing)
        ownBeat += span;
}

void Engine::Sequencer::playStep (const Values& values, int64_t k, int length, int offset, const bool* audible) noexcept
{
    // Floor division: the host may run before beat 0.
    int64_t bar = k / length;

    if (bar * length > k)
        --bar;

    const int inBar = (int) (k - bar * length);
    const int64_t barMagnitude = bar < 0 ? -bar : bar;
    const int mode = truncated (values[playIndex]);
    int chosen = 0;

    if (mode == playSong)
    {
        const int songLength = roundedIn (values[songLengthIndex], 1, 16);
        int repeats[16];
        int64_t total = 0;

        for (int i = 0; i < songLength; ++i)
        {
            repeats[i] = roundedIn (values[(size_t) songRepeatsIndex (i)], 1, 16);
            total += repeats[i];
        }

        if (bar >= total)
        {
            if (toggledOn (values[songLoopIndex]))
            {
                bar %= total;
            }
            else
            {
                songEnded = true;
                step = -1;
                return;
            }
        }

        int slot = 0;
        int64_t rest = bar;

        while (slot < songLength - 1 && rest >= repeats[slot])
            rest -= repeats[slot++];

        songSlot = slot;
        songBar = (int32_t) std::max<int64_t> (rest, std::numeric_limits<int32_t>::min());
        chosen = roundedIn (values[(size_t) songPatternIndex (slot)], 0, 3);
        songEnded = false;
    }
    else
    {
        switch (juce::jlimit (0, numPlayChoices - 1, mode))
        {
            case playB:    chosen = 1; break;
            case playAB:   chosen = (barMagnitude % 2) == 1 ? 1 : 0; break;
            case playAAAB: chosen = (barMagnitude % 4) == 3 ? 1 : 0; break;
            case playC:    chosen = 2; break;
            case playD:    chosen = 3; break;
            default:       chosen = 0; break;
        }

        songEnded = false;
    }

    step = inBar;
    pattern = chosen;

    const float plain = 1.0f - 0.45f * values[accentIndex];
    const int bit = 1 << std::min (inBar, 15);

    for (int v = 0; v < numVoices; ++v)
    {
        if (! audible[v])
            continue;

        if ((readMask (values[(size_t) hitMaskIndex (v, chosen)]) & bit) == 0 || queueCount >= maxQueue)
            continue;

        const bool accented = (readMask (values[(size_t) accentMaskIndex (v, chosen)]) & bit) != 0;
        queue[queueCount++] = { offset, v, accented ? 1.0f : plain, 0.0f };
    }
}

void Engine::Sequencer::addOutsideHits (const Hit* hits, int numHits, int numSamples) noexcept
{
    if (hits != nullptr)
    {
        for (int h = 0; h < numHits; ++h)
        {
            const auto& hit = hits[h];

            if (queueCount >= maxQueue || hit.voice < 0 || hit.voice > 7)
                continue;

            auto entry = hit;
            entry.offset = juce::jlimit (0, numSamples - 1, hit.offset);
            queue[queueCount++] = entry;
        }
    }

    // Stable insertion sort: at one sample the sequencer's steps stay ahead of outside hits.
    for (int i = 1; i < queueCount; ++i)
    {
        const auto entry = queue[i];
        int j = i;

        while (j > 0 && queue[j - 1].offset > entry.offset)
        {
            queue[j] = queue[j - 1];
            --j;
        }

        queue[j] = entry;
    }
}

//==============================================================================
// What a block works out before its sample loop, each kept while what it comes from stays the
// same (compared bit for bit).

/** The coefficients of the sample rate and of the block's length. */
void Engine::takeRate (int n) noexcept
{
    const float fs = (float) sampleRate;
    auto& k = derived;

    if (! (k.rateKnown && k.rate == sampleRate))
    {
        k.rateKnown = true;
        k.rate = sampleRate;
        k.numSamples = -1;
        k.invRate = (float) (1.0 / sampleRate);
        k.tailDecay = std::exp (-1.0f / (0.0015f * fs));
        k.chokeDecay = std::exp (-1.0f / (0.004f * fs));
        k.meterDecay = std::exp (-1.0f / (0.08f * fs));
    }

    if (k.numSamples != n)
    {
        k.numSamples = n;
        k.flashDecay = std::exp (-(float) n / (0.18f * fs));
        k.peakDecay = std::exp (-(float) n / (0.25f * fs));
    }

    invRate = k.invRate;
    tailDecay = k.tailDecay;
    chokeDecay = k.chokeDecay;
}

/** Audible gates: a solo anywhere silences every voice that is not soloed. */
void Engine::takeGates (const Values& values, Block& block) noexcept
{
    bool anySolo = false;

    for (int v = 0; v < numVoices; ++v)
        anySolo = anySolo || toggledOn (values[(size_t) soloIndex (v)]);

    for (int v = 0; v < numVoices; ++v)
    {
        const bool soloed = toggledOn (values[(size_t) soloIndex (v)]);
        const bool muted = toggledOn (values[(size_t) voiceIndex (v, slotMute)]);
        block.audible[v] = anySolo ? soloed : ! muted;

        if (! drums[v].active && drums[v].tail == 0.0f)
            gates[v].settle (block.audible[v] ? 1.0f : 0.0f);
    }

}

void Engine::takeGains (const Values& values, Block& block) noexcept
{
    auto& k = derived;

    // Pan law: equal power, unity at the centre. Mostly no level or pan moved since the last
    // block: the drums keep the gains they have.
    uint32_t levelsAndPans[2 * numVoices];

    for (int v = 0; v < numVoices; ++v)
    {
        levelsAndPans[2 * v] = bitsOf (values[(size_t) voiceIndex (v, slotLevel)]);
        levelsAndPans[2 * v + 1] = bitsOf (values[(size_t) voiceIndex (v, slotPan)]);
    }

    if (! (k.gainsKnown && std::memcmp (levelsAndPans, k.levelsAndPans, sizeof (levelsAndPans)) == 0))
    {
        for (int v = 0; v < numVoices; ++v)
        {
            if (! (k.gainsKnown && levelsAndPans[2 * v] == k.levelsAndPans[2 * v]
                   && levelsAndPans[2 * v + 1] == k.levelsAndPans[2 * v + 1]))
            {
                const float level = values[(size_t) voiceIndex (v, slotLevel)];
                const float pan = values[(size_t) voiceIndex (v, slotPan)];
                const float a = (juce::jlimit (-1.0f, 1.0f, pan) + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
                k.gainL[v] = level * std::cos (a) * 1.4142135f;
                k.gainR[v] = level * std::sin (a) * 1.4142135f;
                laneValues.meanGain[v] = (k.gainL[v] + k.gainR[v]) * 0.5f;
            }

            drums[v].gainL = k.gainL[v];
            drums[v].gainR = k.gainR[v];
            k.gainsFinite[v] = isFinite (drums[v].gainL) && isFinite (drums[v].gainR);
        }

        std::memcpy (k.levelsAndPans, levelsAndPans, sizeof (levelsAndPans));
        k.gainsKnown = true;
    }

    std::copy (k.gainsFinite, k.gainsFinite + numVoices, block.gainsFinite);

}

/** The meters' fall and the master bus's settings (each stage takes its own). */
void Engine::takeBus (const Values& values, Block& block) noexcept
{
    block.meterDecay = derived.meterDecay;
    master.take (values, sampleRate);
}

void Engine::MasterBus::Tone::take (const Values& values, double, Settings& c, Known& k) noexcept
{
    if (! (k.known && k.tilt == bitsOf (values[tiltIndex])))
    {
        k.known = true;
        k.tilt = bitsOf (values[tiltIndex]);
        const float t = juce::jlimit (-1.0f, 1.0f, values[tiltIndex]);
        c.lowGain = std::pow (10.0f, -5.0f * t / 20.0f);
        c.highGain = std::pow (10.0f, 5.0f * t / 20.0f);
    }
}

void Engine::MasterBus::Heat::take (const Values& values, double, Settings& c, Known&) noexcept
{
    // (Cheaper worked out than checked.)
    const float heat = values[heatIndex];
    c.drive = 1.0f + 6.0f * heat;
    c.mix = std::min (5.0f * heat, 1.0f);
    c.norm = 1.0f / std::sqrt (c.drive);
}

void Engine::MasterBus::Press::take (const Values& values, double sampleRate, Settings& c, Known& k) noexcept
{
    if (! (k.rateKnown && k.rate == sampleRate))
    {
        const float fs = (float) sampleRate;
        k.rateKnown = true;
        k.rate = sampleRate;
        c.attack = std::exp (-1.0f / (0.003f * fs));
        c.release = std::exp (-1.0f / (0.15f * fs));
        c.smoothing = 1.0f - std::exp (-1.0f / (0.002f * fs));
    }

    const float press = values[pressIndex];

    if (! (k.pressKnown && k.press == bitsOf (press)))
    {
        k.pressKnown = true;
        k.press = bitsOf (press);
        c.slope = 1.0f - 1.0f / (1.5f + 6.0f * press);
        const float threshold = -2.0f - 22.0f * press;     // dB
        c.knee = std::pow (10.0f, threshold / 20.0f);
        c.kneeGain = std::pow (10.0f, threshold * c.slope / 20.0f);
        c.makeUp = std::pow (10.0f, 9.0f * press / 20.0f);
    }

    c.on = press > 0.001f ? 1.0f : 0.0f;
}

void Engine::MasterBus::Out::take (const Values& values, double sampleRate, Settings& c, Known& k) noexcept
{
    if (! (k.rateKnown && k.rate == sampleRate))
    {
        const float fs = (float) sampleRate;
        k.rateKnown = true;
        k.rate = sampleRate;
        c.smoothing = 1.0f - std::exp (-1.0f / (0.02f * fs));
        c.dcR = 1.0f - twoPi * 5.0f / fs;
    }

    if (! (k.outputKnown && k.output == bitsOf (values[outputIndex])))
    {
        k.outputKnown = true;
        k.output = bitsOf (values[outputIndex]);
        c.target = std::pow (10.0f, values[outputIndex] / 20.0f);
    }
}

void Engine::MasterBus::take (const Values& values, double sampleRate) noexcept
{
    forEachOf (stages, [&] (auto& stage, auto i)
    {
        using Stage = std::decay_t<decltype (stage)>;
        Stage::take (values, sampleRate, std::get<i> (settings), std::get<i> (known));
    });
}

void Engine::MasterBus::silence() noexcept
{
    stillKnown = false;

    forEachOf (stages, [] (auto& stage, auto)
    {
        if constexpr (StageHas<std::decay_t<decltype (stage)>>::silence)
            stage.silence();
    });
}

void Engine::MasterBus::recover() noexcept
{
    stillKnown = false;

    forEachOf (stages, [] (auto& stage, auto)
    {
        if constexpr (StageHas<std::decay_t<decltype (stage)>>::recover)
            stage.recover();
    });

    if (! std::isfinite (masterPeak))
        masterPeak = 0.0f;
}

Engine::MasterBus::State Engine::MasterBus::state() const noexcept
{
    const auto& tone = std::get<Tone> (stages);
    const auto& press = std::get<Press> (stages);
    const auto& out = std::get<Out> (stages);
    return { tone.side (0), tone.side (1), { press.env, press.gain },
             { { out.in[0], out.in[1] }, { out.prev[0], out.prev[1] } }, out.level };
}

Engine::MasterBus::Run Engine::MasterBus::runOf (float* busL, float* busR, int first, const Block& block) noexcept
{
    return { busL, busR, { kept[0], kept[1] }, first, block.outputs(), block.reduction, block.peak };
}

//==============================================================================
void Engine::process (const Values& values, juce::AudioBuffer<float>& buffer, const Transport& transport,
                      const Hit* hits, int numHits, const tesk::multiout::Targets* targets) noexcept
{
    const FlushDenormals flushed;

    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    // The bus writes every sample of the first two channels (or of the only one), and a bus at
    // rest writes its zeros: only the others are cleared here.
    for (int c = 2; c < numChannels; ++c)
        juce::FloatVectorOperations::clear (buffer.getWritePointer (c), std::max (n, 0));

    if (n <= 0)
        return;

    takeRate (n);

    Block block;
    block.numSamples = n;
    takeGates (values, block);
    sequencer.schedule (values, transport, sampleRate, block);
    sequencer.addOutsideHits (hits, numHits, n);
    takeGains (values, block);
    takeBus (values, block);

    block.out0 = numChannels > 0 ? buffer.getWritePointer (0) : nullptr;
    block.out1 = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;
    float* const* own = targets != nullptr ? targets->ch : nullptr;

    // Starts happen before their sample; between two of them the drums run in chunks.
    for (int i = 0; i < n;)
    {
        while (const Hit* hit = sequencer.takeHitAt (i))
            start (values, *hit);

        const int until = sequencer.nextHitBefore (n);

        while (i < until)
        {
            const int length = std::min (chunk, until - i);
            const int broken = rendering.restWhenQuiet && isQuiet (block) ? quietChunk (i, length, block)
                                                                 : renderChunk (i, length, block, own);

            if (broken >= 0)
            {
                fail (buffer, targets, n);
                return;
            }

            i += length;
        }
    }

    for (auto& d : drums)
        d.flash *= derived.flashDecay;

    master.showPeak (derived.peakDecay, block.peak);

    publish (values, block);
}

//==============================================================================
KALDRO_HOT_PATH
int Engine::renderChunk (int first, int length, Block& block, float* const* own) noexcept
{
    auto& sc = scratch;

    int active = 0;

    for (int v = 0; v < numVoices; ++v)
        active += drums[v].active ? 1 : 0;

    if (rendering.lanes != Lanes::none && active >= rendering.lanesFrom)
    {
        inLanes (LaneWork::envelopes, first, length, &block);
    }
    else
    {
        for (int v = 0; v < numVoices; ++v)
            sc.runs[v] = drums[v].active ? envelopes (v, length) : 0;
    }

    // The one noise source, drawn as the drums would draw it sample by sample: every sounding
    // drum once per sample, in drum order.
    int sounding = 0;

    for (int v = 0; v < numVoices; ++v)
        sounding += sc.runs[v] > 0 ? 1 : 0;

    if (rendering.lanes != Lanes::none && sounding >= rendering.lanesFrom)
        inLanes (LaneWork::noise, first, length, &block);
    else
        drawNoise (length);

    clearMix (length);

    // A drum that has nothing to give in this chunk (no sound, no tail, its gate at rest, sane
    // gains) only needs its rows to read as zero: its gate, the mix and its own output stay as
    // they are.
    bool silent[numVoices];

    for (int v = 0; v < numVoices; ++v)
        silent[v] = sc.runs[v] == 0 && drums[v].tail == 0.0f && block.gainsFinite[v]
                    && gates[v].restsAt (block.audible[v] ? 1.0f : 0.0f);

    // With several drums sounding they run side by side in lanes; a drum or two alone costs less
    // on its own.
    if (rendering.lanes != Lanes::none && sounding >= rendering.lanesFrom)
    {
        inLanes (LaneWork::drums, first, length, &block);
    }
    else
    {
        for (int v = 0; v < numVoices; ++v)
            if (! silent[v])
                sound (v, length, sc.runs[v]);
            else if (editorView.captures[v].active)
                std::fill (sc.sound[v], sc.sound[v] + length, 0.0f);     // what its scope takes
    }

    for (int v = 0; v < numVoices; ++v)
    {
        if (! silent[v])
        {
            gateAndRoute (v, first, length, block, own);
            sc.gatedZero[v] = false;
        }
        else if (! sc.gatedZero[v])
        {
            std::fill (sc.gated[v], sc.gated[v] + chunk, 0.0f);     // what its meter takes
            sc.gatedZero[v] = true;
        }
    }

    const int broken = bus (first, length, block);

    if (broken >= 0)
    {
        // The block ends at this sample: the scopes have seen it, the noise went no further.
        // (The bus state is reset by the caller; the output gain is kept.)
        watch (broken + 1, block);
        noise = sc.noiseAfter[broken];
        return broken;
    }

    watch (length, block);
    return -1;
}

void Engine::drawNoise (int length) noexcept
{
    // Drum by drum, as the lanes draw it side by side (noiseInLanes).
    // (The state stays in a register: stored into the member each draw, it would sit on the
    // draws' serial chain.)
    auto& sc = scratch;
    uint32_t state = noise;

    // Up to where every sounding drum still runs, the same drums draw every sample.
    int drawing[numVoices], count = 0, whole = length;

    for (int v = 0; v < numVoices; ++v)
        if (sc.runs[v] > 0)
        {
            drawing[count++] = v;
            whole = std::min (whole, sc.runs[v]);
        }

    int s = 0;

    for (; s < whole; ++s)
    {
        for (int j = 0; j < count; ++j)
            sc.noise[s][drawing[j]] = nextNoise (state);

        sc.noiseAfter[s] = state;
    }

    for (; s < length; ++s)
    {
        for (int j = 0; j < count; ++j)
            if (s < sc.runs[drawing[j]])
                sc.noise[s][drawing[j]] = nextNoise (state);

        sc.noiseAfter[s] = state;
    }

    noise = state;
}

void Engine::clearMix (int length) noexcept
{
    // (Whole groups of eight: the lanes' bus reads them.)
    std::fill (scratch.mixL, scratch.mixL + (length + 7) / 8 * 8, 0.0f);
    std::fill (scratch.mixR, scratch.mixR + (length + 7) / 8 * 8, 0.0f);
}

int Engine::bus (int first, int length, Block& block) noexcept
{
    // THE BELLOWS: TONE, HEAT, PRESS, OUT, then the DC blocker.
    return rendering.lanes != Lanes::none && length >= rendering.busLanesFrom ? inLanes (LaneWork::bus, first, length, &block)
                                                          : master.process (scratch.mixL, scratch.mixR, first, length, block);
}

bool Engine::isQuiet (const Block& block) const noexcept
{
    // A broken gain must still reach the bus's guard, even from a silent drum.
    for (int v = 0; v < numVoices; ++v)
        if (drums[v].active || drums[v].tail != 0.0f || ! block.gainsFinite[v])
            return false;

    return true;
}

void Engine::MasterBus::restOf (Block& block) noexcept
{
    auto& rest = block.resting;
    const bool outs[2] { block.out0 != nullptr, block.out1 != nullptr };
    Run meters = runOf (nullptr, nullptr, 0, block);

    // What a still stage shows for the chunk (the same for every sample of it).
    const auto show = [&] (int upTo)
    {
        forEachOf (stages, [&] (const auto& stage, auto i)
        {
            if constexpr (StageHas<std::decay_t<decltype (stage)>>::rested)
                if (i < upTo)
                    stage.rested (meters, std::get<i> (settings));
        });

        block.reduction = meters.reduction;
        block.peak = meters.peak;
    };

    // A bus found still before, with the same state and settings, is still again (what the trials
    // below would tell, without them).
    if (stillKnown && sameBits (settings, stillSettings)
        && outs[0] == stillOuts[0] && outs[1] == stillOuts[1])
    {
        rest = stillResting;
        show (numStages);
        return;
    }

    // Two samples of silence through the bus, on the side, stage by stage. Where they leave every
    // bit of a stage's state as it was and the stage gives out the same again, each further
    // sample of silence does exactly the same; a stage may instead settle on two states it swaps
    // between (TONE's filters: the last bits of a decay, flushed to zero one way and not the
    // other) while giving out the same. The stages up to the first that silence moves need not
    // run (those after take what they give); if none moves and the outputs take +0 (what the
    // cleared outputs hold), the whole bus need not. Whatever moved goes back to where it was.
    const Stages before = stages;
    float written[2] {}, keptHere[2] {};
    float l = 0.0f, r = 0.0f;
    Run trial = meters;
    trial.kept[0] = keptHere;
    trial.kept[1] = keptHere + 1;
    trial.outputs = { outs[0] ? written : nullptr, outs[1] ? written + 1 : nullptr };

    rest.known = true;
    rest.from = numStages;
    rest.flips = 0;

    forEachOf (stages, [&] (auto& stage, auto i)
    {
        if (rest.from < numStages)
            return;

        uint32_t given[2][4] {};
        bool broke = false;
        float x = l, y = r;

        for (int t = 0; t < 2; ++t)
        {
            x = l;
            y = r;
            trial.l = &x;
            trial.r = &y;
            broke = broke || stageOver (stage, std::get<i> (settings), trial, 1) >= 0;
            const uint32_t g[4] { bitsOf (x), bitsOf (y), bitsOf (written[0]), bitsOf (written[1]) };
            std::copy (g, g + 4, given[t]);

            if (t == 0)
                std::get<i> (restOther) = stage;
        }

        const auto& was = std::get<i> (before);

        if (broke || ! sameBits (stage, was) || ! std::equal (given[0], given[0] + 4, given[1]))
        {
            rest.from = i;
            return;
        }

        rest.flips |= (sameBits (std::get<i> (restOther), was) ? 0u : 1u) << i;
        l = x;
        r = y;
    });

    stages = before;

    // (The last stage writes the outputs.)
    if (rest.from == numStages && ! (bitsOf (written[0]) == 0 && bitsOf (written[1]) == 0))
        rest.from = numStages - 1;

    rest.restL = l;
    rest.restR = r;
    show (rest.from);

    if (rest.from == numStages)
    {
        stillKnown = true;
        stillSettings = settings;
        stillOuts[0] = outs[0];
        stillOuts[1] = outs[1];
        stillResting = rest;
    }
}

template <typename RunAll>
int Engine::MasterBus::rest (float* mixL, float* mixR, int first, int length, Block& block, RunAll&& runAll) noexcept
{
    auto& rest = block.resting;

    if (! rest.known)
        restOf (block);

    // A still stage that swaps between two states each sample is in the other after an odd
    // number of them.
    if (rest.flips != 0 && (length & 1) != 0)
    {
        forEachOf (stages, [&] (auto& stage, auto i)
        {
            if (((rest.flips >> i) & 1) != 0)
                std::swap (stage, std::get<i> (restOther));
        });

        stillKnown = false;
    }

    if (rest.from == numStages)
    {
        samplesAtRest += length;

        for (float* out : { block.out0, block.out1 })
            if (out != nullptr)
                std::fill (out + first, out + first + length, 0.0f);

        return -1;
    }

    if (rest.from == 0)
        return runAll();

    // The still stages give the same for every sample of silence: the others take it from there.
    std::fill (mixL, mixL + length, rest.restL);
    std::fill (mixR, mixR + length, rest.restR);
    return processFrom (rest.from, mixL, mixR, first, length, block);
}

int Engine::quietChunk (int first, int length, Block& block) noexcept
{
    // What renderChunk does when no drum sounds: no noise is drawn, every drum's row is zero, so
    // every gate settles on its target and nothing reaches the mix or an own output.
    auto& sc = scratch;

    for (int v = 0; v < numVoices; ++v)
        gates[v].settle (block.audible[v] ? 1.0f : 0.0f);

    const int broken = master.rest (sc.mixL, sc.mixR, first, length, block, [this, first, length, &block]
    {
        clearMix (length);
        return bus (first, length, block);
    });

    // A meter at zero stays there and a scope at rest takes nothing; falling meters and running
    // scopes see the silent rows as they would.
    bool falling = false, capturing = false;

    for (int v = 0; v < numVoices; ++v)
    {
        falling = falling || drums[v].level != 0.0f;
        capturing = capturing || editorView.captures[v].active;
    }

    const int seen = broken >= 0 ? broken + 1 : length;

    if (falling)
        meters (seen, block, true);

    if (capturing)
    {
        for (int v = 0; v < numVoices; ++v)
            if (editorView.captures[v].active)
                std::fill (sc.sound[v], sc.sound[v] + seen, 0.0f);

        capture (seen);
    }

    return broken;
}

void Engine::watch (int length, Block& block) noexcept
{
    if (rendering.lanes != Lanes::none && length >= rendering.busLanesFrom)
        inLanes (LaneWork::meters, 0, length, &block);
    else
        meters (length, block, false);

    capture (length);
}

int Engine::MasterBus::process (float* busL, float* busR, int first, int length, Block& block) noexcept
{
    block.resting.known = false;    // (to be found again for the next silence)
    return processFrom (0, busL, busR, first, length, block);
}

int Engine::MasterBus::processFrom (int from, float* busL, float* busR, int first, int length, Block& block) noexcept
{
    // Stage by stage over the chunk, in place in the mix rows: the stages only feed forward, so
    // each sample sees the same arithmetic as a per-sample loop, and the library calls of HEAT
    // and PRESS no longer force the other stages' state through memory.
    Run run = runOf (busL, busR, first, block);
    int broken = -1;
    stillKnown = false;

    forEachOf (stages, [&] (auto& stage, auto i)
    {
        if (broken < 0 && i >= from)
            broken = stageOver (stage, std::get<i> (settings), run, length);
    });

    block.reduction = run.reduction;
    block.peak = run.peak;
    return broken;
}

void Engine::meters (int length, const Block& block, bool silent) noexcept
{
    // A silent sample (gated 0) only lets the level fall, and a level at zero stays there. With
    // several drums to follow all eight go side by side, so the level followers run at once; one
    // or two each follow on their own.
    float level[numVoices], meanGain[numVoices];
    bool follow[numVoices];
    int following = 0;

    for (int v = 0; v < numVoices; ++v)
    {
        level[v] = drums[v].level;
        meanGain[v] = (drums[v].gainL + drums[v].gainR) * 0.5f;
        follow[v] = ! ((silent || scratch.gatedZero[v]) && level[v] == 0.0f);
        following += follow[v] ? 1 : 0;
    }

    const float decay = block.meterDecay;

    if (following > 2)
    {
        if (silent)
        {
            for (int s = 0; s < length; ++s)
                for (int v = 0; v < numVoices; ++v)
                    level[v] = meterStep (level[v], 0.0f, meanGain[v], decay);
        }
        else
        {
            for (int s = 0; s < length; ++s)
                for (int v = 0; v < numVoices; ++v)
                    level[v] = meterStep (level[v], scratch.gated[v][s], meanGain[v], decay);
        }
    }
    else
    {
        for (int v = 0; v < numVoices; ++v)
        {
            if (! follow[v])
                continue;

            float l = level[v];

            if (silent || scratch.gatedZero[v])
            {
                for (int s = 0; s < length; ++s)
                    l = meterStep (l, 0.0f, meanGain[v], decay);
            }
            else
            {
                const float* row = scratch.gated[v];
                const float g = meanGain[v];

                for (int s = 0; s < length; ++s)
                    l = meterStep (l, row[s], g, decay);
            }

            level[v] = l;
        }
    }

    for (int v = 0; v < numVoices; ++v)
        drums[v].level = level[v];
}

void Engine::gateAndRoute (int v, int first, int length, const Block& block, float* const* own) noexcept
{
    auto& d = drums[v];
    auto& gate = gates[v];
    const float* sound = scratch.sound[v];
    const uint8_t* state = scratch.state[v];
    float* mixL = scratch.mixL;
    float* mixR = scratch.mixR;
    const float meanGain = (d.gainL + d.gainR) * 0.5f;
    float* gated = scratch.gated[v];

    gate.pass (sound, state, gated, length, block.audible[v] ? 1.0f : 0.0f);

    // A drum with its own output leaves the main mix; a broken sample stays on the main mix, where
    // the guard catches it, so no own output ever carries one. A silent drum adds nothing, unless
    // its gains are broken: then the guard must see that too.
    if (own != nullptr && own[v] != nullptr && block.gainsFinite[v])
    {
        float* ownL = own[v] + first;
        float* ownR = own[v + numVoices] != nullptr ? own[v + numVoices] + first : nullptr;

        for (int s = 0; s < length; ++s)
        {
            if (state[s] == 0)
                continue;

            if (! isFinite (gated[s]))
            {
                mixL[s] += d.gainL * gated[s];
                mixR[s] += d.gainR * gated[s];
            }
            else if (ownR != nullptr)
            {
                ownL[s] += d.gainL * gated[s];
                ownR[s] += d.gainR * gated[s];
            }
            else
            {
                ownL[s] += meanGain * gated[s];
            }
        }
    }
    else if (! block.gainsFinite[v])
    {
        for (int s = 0; s < length; ++s)
        {
            mixL[s] += d.gainL * gated[s];
            mixR[s] += d.gainR * gated[s];
        }
    }
    else
    {
        // A select rather than a branch, four samples at a time.
        const float gainL = d.gainL, gainR = d.gainR;
        int s = 0;

       #if defined (__SSE2__)
        const __m128 gl = _mm_set1_ps (gainL), gr = _mm_set1_ps (gainR);
        const __m128i zero = _mm_setzero_si128();

        for (; s + 4 <= length; s += 4)
        {
            int32_t bytes;
            std::memcpy (&bytes, state + s, sizeof (bytes));
            const __m128i wide = _mm_unpacklo_epi16 (_mm_unpacklo_epi8 (_mm_cvtsi32_si128 (bytes), zero), zero);
            const __m128 silent = _mm_castsi128_ps (_mm_cmpeq_epi32 (wide, zero));
            const __m128 x = _mm_loadu_ps (gated + s);
            const __m128 l = _mm_loadu_ps (mixL + s);
            const __m128 r = _mm_loadu_ps (mixR + s);
            const __m128 sumL = _mm_add_ps (l, _mm_mul_ps (gl, x));
            const __m128 sumR = _mm_add_ps (r, _mm_mul_ps (gr, x));
            _mm_storeu_ps (mixL + s, _mm_or_ps (_mm_and_ps (silent, l), _mm_andnot_ps (silent, sumL)));
            _mm_storeu_ps (mixR + s, _mm_or_ps (_mm_and_ps (silent, r), _mm_andnot_ps (silent, sumR)));
        }
       #endif

        for (; s < length; ++s)
        {
            if (state[s] != 0)
            {
                mixL[s] += gainL * gated[s];
                mixR[s] += gainR * gated[s];
            }
        }
    }
}

void Engine::capture (int length) noexcept
{
    // Each running capture takes the drum's samples before the gate.
    for (int v = 0; v < numVoices; ++v)
    {
        auto& cap = editorView.captures[v];

        if (cap.active)
        {
            editorView.scopesChanged |= 1u << v;
            cap.take (scratch.sound[v], length);
        }
    }
}

void Engine::Capture::begin (float window, float velocity, float sampleRate) noexcept
{
    std::fill (std::begin (trace.min), std::end (trace.min), 0.0f);
    std::fill (std::begin (trace.max), std::end (trace.max), 0.0f);
    trace.columns = 0;
    ++trace.hits;
    trace.lengthMs = window * 1000.0f;
    trace.peak = 0.0f;
    trace.velocity = velocity;
    samplesPerPoint = std::max (1, (int) (window * sampleRate / 128.0f));
    counter = 0;
    accMin = noLow;
    accMax = noHigh;
    active = true;
}

void Engine::Capture::take (const float* sound, int length) noexcept
{
    float low = accMin, high = accMax, peak = trace.peak;
    int count = counter;

    // Column by column: the samples up to a column's end are taken without counting each.
    int s = 0;

    while (s < length)
    {
        const int end = std::min (length, s + std::max (samplesPerPoint - count, 1));
        int i = s;

        // Four at a time, four running extremes merged at the end. Which sample wins a tie
        // only shows when the extreme is a zero (+0 or -0): then the samples are taken again
        // one by one, as below.
        if (end - s >= 8)
        {
            using simd::f4, simd::i4;
            const i4 magnitudeBits { 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff };
            f4 lo { low, low, low, low }, hi { high, high, high, high }, top { peak, peak, peak, peak };

            for (; i + 4 <= end; i += 4)
            {
                f4 x;
                simd::loadLoose (x, sound + i);
                lo = x < lo ? x : lo;
                hi = hi < x ? x : hi;
                const f4 magnitude = (f4) ((i4) x & magnitudeBits);
                top = top < magnitude ? magnitude : top;
            }

            float l = lo[0], h = hi[0], p = top[0];

            for (int j = 1; j < 4; ++j)
            {
                l = std::min (l, lo[j]);
                h = std::max (h, hi[j]);
                p = std::max (p, top[j]);
            }

            if (l == 0.0f || h == 0.0f)
            {
                i = s;
            }
            else
            {
                low = l;
                high = h;
                peak = p;
            }
        }

        for (; i < end; ++i)
        {
            const float x = sound[i];
            low = std::min (low, x);
            high = std::max (high, x);
            peak = std::max (peak, std::abs (x));
        }

        count += end - s;
        s = end;

        if (count >= samplesPerPoint)
        {
            const int c = trace.columns;
            trace.min[c] = low;
            trace.max[c] = high;
            trace.columns = c + 1;
            count = 0;
            low = noLow;
            high = noHigh;

            if (c == 127)
            {
                active = false;
                break;
            }
        }
    }

    accMin = low;
    accMax = high;
    trace.peak = peak;
    counter = count;
}

void Engine::Capture::dropIfBroken() noexcept
{
    bool clean = isFinite (trace.peak) && isFinite (accMin) && isFinite (accMax);

    for (int c = 0; c < trace.columns && clean; ++c)
        clean = isFinite (trace.min[c]) && isFinite (trace.max[c]);

    if (clean)
        return;

    const auto hitsSoFar = trace.hits;
    const auto lengthMs = trace.lengthMs;
    const auto velocity = trace.velocity;
    trace = {};
    trace.hits = hitsSoFar;
    trace.lengthMs = lengthMs;
    trace.velocity = velocity;
    counter = 0;
    accMin = noLow;
    accMax = noHigh;
    active = false;
}

//==============================================================================
void Engine::fail (juce::AudioBuffer<float>& buffer, const tesk::multiout::Targets* targets, int numSamples) noexcept
{
    reset();

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        juce::FloatVectorOperations::clear (buffer.getWritePointer (c), numSamples);

    if (targets != nullptr)
        for (auto* channel : targets->ch)
            if (channel != nullptr)
                juce::FloatVectorOperations::clear (channel, numSamples);

    // Nothing broken may stay behind to be published or to keep the bus broken: a scope that
    // caught the bad sample starts empty, and a ruined output level starts again from unity.
    for (int v = 0; v < numVoices; ++v)
    {
        editorView.scopesChanged |= 1u << v;
        editorView.scopeShown[v] = -1;
        editorView.captures[v].dropIfBroken();
    }

    master.recover();
}

void Engine::showScope (int v) noexcept
{
    // A running scope only gives the columns it filled since the view last took it (a filled
    // column never changes).
    const auto& trace = editorView.captures[v].trace;
    auto& shown = editorView.view.scopes[v];
    const int from = editorView.scopeShown[v];

    if (from < 0 || from > trace.columns)
    {
        shown = trace;
    }
    else
    {
        std::copy (trace.min + from, trace.min + trace.columns, shown.min + from);
        std::copy (trace.max + from, trace.max + trace.columns, shown.max + from);
        shown.columns = trace.columns;
        shown.hits = trace.hits;
        shown.lengthMs = trace.lengthMs;
        shown.peak = trace.peak;
        shown.velocity = trace.velocity;
    }

    editorView.scopeShown[v] = trace.columns;
}

View Engine::snapshot() const noexcept
{
    const juce::SpinLock::ScopedLockType hold (editorView.lock);
    return editorView.view;
}

void Engine::publish (const Values& values, const Block& block) noexcept
{
    if (! editorView.lock.tryEnter())
        return;

    for (int v = 0; v < numVoices; ++v)
    {
        editorView.view.level[v] = drums[v].level;
        editorView.view.flash[v] = drums[v].flash;
        editorView.view.hits[v] = drums[v].hits;
    }

    // A scope at rest is not copied again (most of them, most of the time).
    for (unsigned changed = editorView.scopesChanged; changed != 0; changed &= changed - 1)
        showScope (__builtin_ctz (changed));

    editorView.scopesChanged = 0;

    editorView.view.songMode = truncated (values[playIndex]) == playSong;
    editorView.view.step = block.running ? sequencer.step : -1;
    editorView.view.pattern = sequencer.pattern;
    editorView.view.songSlot = sequencer.songSlot;
    editorView.view.songBar = sequencer.songBar;
    editorView.view.songEnded = editorView.view.songMode && sequencer.songEnded;
    editorView.view.length = juce::jlimit (1, 16, truncated (values[lengthIndex]));
    editorView.view.running = block.running;
    editorView.view.peak = master.peak();
    editorView.view.reduction = block.reduction;
    editorView.view.bpm = block.tempo;

    editorView.lock.exit();
}

} // namespace tesk::kaldro
