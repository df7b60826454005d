#pragma once

// Shared rig for the engine tests: an engine prepared the way the processor prepares it, a value
// vector to play and small helpers to run blocks and read what the engine scheduled.

#include "engine/Engine.h"
#include "EngineProbe.h"
#include "engine/ParamTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace tesk::test
{

using tesk::kaldro::Engine;
using tesk::kaldro::getDefaultValues;
using tesk::kaldro::Hit;
using tesk::kaldro::Transport;
using tesk::kaldro::Values;

/** Table defaults with every step of every pattern cleared: the sequencer plays nothing. */
inline Values emptyKit()
{
    auto v = getDefaultValues();

    for (int voice = 0; voice < 8; ++voice)
        for (int p = 0; p < 4; ++p)
        {
            v[(size_t) tesk::kaldro::hitMaskIndex (voice, p)] = 0.0f;
            v[(size_t) tesk::kaldro::accentMaskIndex (voice, p)] = 0.0f;
        }

    return v;
}

/** A neutral master: no tilt, heat or press, OUT at 0 dB. */
inline void plainMaster (Values& v)
{
    v[tesk::kaldro::heatIndex] = 0.0f;
    v[tesk::kaldro::pressIndex] = 0.0f;
    v[tesk::kaldro::tiltIndex] = 0.0f;
    v[tesk::kaldro::outputIndex] = 0.0f;
}

inline void setMask (Values& v, int voice, int pattern, int hits, int accents = 0)
{
    v[(size_t) tesk::kaldro::hitMaskIndex (voice, pattern)] = (float) hits;
    v[(size_t) tesk::kaldro::accentMaskIndex (voice, pattern)] = (float) accents;
}

inline float& knob (Values& v, int voice, int slot)
{
    return v[(size_t) tesk::kaldro::voiceIndex (voice, slot)];
}

inline std::unique_ptr<Engine> makeEngine (double rate = 48000.0)
{
    auto e = std::make_unique<Engine>();
    tesk::kaldro::prepareForPlayback (*e, rate);   // as the processor does before playback
    return e;
}

inline Transport ownClock (bool playing, double bpm = 120.0)
{
    Transport t;
    t.hostPosition = false;
    t.playing = playing;
    t.bpm = bpm;
    return t;
}

inline Transport hostAt (double ppq, bool playing = true, double bpm = 120.0)
{
    Transport t;
    t.hostPosition = true;
    t.playing = playing;
    t.bpm = bpm;
    t.ppq = ppq;
    return t;
}

/** One start the engine queued: absolute sample, voice, velocity. */
struct Start
{
    long long sample;
    int voice;
    float velocity;
};

/** Appends this block's queued triggers, placed at blockStart. */
inline void collect (const Engine& e, long long blockStart, std::vector<Start>& into)
{
    for (int q = 0; q < tesk::kaldro::EngineProbe::sequencer (e).queueCount; ++q)
        into.push_back ({ blockStart + tesk::kaldro::EngineProbe::sequencer (e).queue[q].offset, tesk::kaldro::EngineProbe::sequencer (e).queue[q].voice, tesk::kaldro::EngineProbe::sequencer (e).queue[q].velocity });
}

inline std::vector<long long> samplesOf (const std::vector<Start>& starts, int voice)
{
    std::vector<long long> result;

    for (const auto& s : starts)
        if (s.voice == voice)
            result.push_back (s.sample);

    return result;
}

/** Renders one block of n samples into a stereo buffer and returns it. */
inline juce::AudioBuffer<float> block (Engine& e, const Values& v, const Transport& t, int n,
                                       const std::vector<Hit>& hits = {},
                                       const tesk::multiout::Targets* targets = nullptr, int channels = 2)
{
    juce::AudioBuffer<float> buffer (channels, n);
    e.process (v, buffer, t, hits.empty() ? nullptr : hits.data(), (int) hits.size(), targets);
    return buffer;
}

/** Largest magnitude of n samples. */
inline float peak (const float* x, int n)
{
    float p = 0.0f;

    for (int i = 0; i < n; ++i)
        p = std::max (p, std::abs (x[i]));

    return p;
}

/** Largest magnitude of x[from, to), `to` limited to the end. */
inline float peak (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    const auto end = std::min (to, x.size());
    return from < end ? peak (x.data() + from, (int) (end - from)) : 0.0f;
}

/** Reads the snapshot the way the editor does. */
inline tesk::kaldro::View snapshot (Engine& e)
{
    return e.snapshot();
}

} // namespace tesk::test
