#pragma once

#include "engine/Values.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tesk::kaldro
{

/** Where the music is for one block; the processor fills it, the engine only reads it. */
struct Transport
{
    bool hostPosition = false;  // the host's play head drives the clock (else the own clock)
    bool playing = false;
    double bpm = 120.0;
    double ppq = 0.0;           // quarter notes at the block's first sample; host only
    int32_t numerator = 4;      // beats per bar; not read by the engine

    // The host's cycle. A block that runs over the loop end schedules nothing past it: the host
    // jumps back and the engine picks the loop start up there, so no step sounds twice a pass.
    bool looping = false;
    double loopStart = 0.0;     // quarter notes
    double loopEnd = 0.0;       // quarter notes
};

/** One timed trigger of a drum. */
struct Hit
{
    int32_t offset = 0;         // sample within the block
    int32_t voice = 0;          // 0 kick .. 7 metal
    float velocity = 1.0f;      // 0..1
    float tune = 0.0f;          // semitones
};

} // namespace tesk::kaldro

namespace tesk::multiout
{

/** Per-drum outputs of one block: ch[v] is drum v's left (or only) channel, ch[v + numVoices]
    its right. A null ch[v] keeps the drum on the main mix; a null ch[v + numVoices] beside a set
    ch[v] is a mono output. The engine only adds into these; the caller clears them. */
struct Targets
{
    float* ch[2 * tesk::kaldro::numVoices] = {};
};

} // namespace tesk::multiout

namespace tesk::scope
{

/** The scope picture of one drum's last hit. */
struct Trace
{
    float min[128] = {};
    float max[128] = {};
    int32_t columns = 0;        // filled so far, 0..128
    uint32_t hits = 0;          // captures started; wraps to 0 after 2^32 - 1
    float lengthMs = 0.0f;      // the capture window
    float peak = 0.0f;          // largest magnitude seen
    float velocity = 0.0f;      // start velocity of the captured hit
};

} // namespace tesk::scope

namespace tesk::kaldro
{

/** What the editor sees of the engine, published once per block under the engine's spin lock. */
struct View
{
    float level[numVoices] = {};
    float flash[numVoices] = {};
    uint32_t hits[numVoices] = {};      // per drum, as the engine counts them
    int32_t step = -1;          // step within the bar while the sequencer runs, else -1
    int32_t pattern = 0;
    bool songMode = false;
    int32_t songSlot = 0;
    int32_t songBar = 0;
    bool songEnded = false;
    int32_t length = 16;
    bool running = false;
    float peak = 0.0f;
    float reduction = 0.0f;
    double bpm = 120.0;
    tesk::scope::Trace scopes[numVoices] {};
};

} // namespace tesk::kaldro
