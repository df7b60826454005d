#pragma once

#include "engine/EngineLane.h"
#include "engine/EngineTypes.h"
#include "engine/Values.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <limits>
#include <tuple>
#include <type_traits>

// (The parts' steps go inline into the loops that run them, as EngineSimd.h's do.)
#define KALDRO_PART_INLINE inline __attribute__ ((always_inline))

namespace tesk::kaldro
{

/** A filter's three outputs at one sample (of one drum, or of every drum side by side). */
template <typename F>
struct Taps
{
    F low, band, high;
};

/** Beats per step of a RATE choice (a RateChoice); clamped. */
double getStepBeats (int rate) noexcept;

/** The sound engine: sequencer, eight drum voices, master bus, per-drum outputs, meters, scopes
    and the editor's snapshot. Renders one block at a time on the audio thread; nothing in
    process() allocates, blocks or calls the system.

    Before playback the processor calls prepareForPlayback (the sample rate, the tilt filters' and
    the gates' coefficients, then reset()). The editor reads the snapshot through snapshot();
    blocks publish it, and pictures and tests set it through changeSnapshot(). */
class Engine
{
    struct Block;   // what a block works out before its sample loop (EngineDsp.h)

public:
    static constexpr int maxQueue = 512;
    static constexpr int64_t noStep = std::numeric_limits<int64_t>::min();
    // A position no clock can have: the host may run at negative beats (pre-roll).
    static constexpr double noEnd = std::numeric_limits<double>::lowest();

    // The block is rendered in chunks of up to this many samples between two starts: first each
    // drum's envelopes (they decide where it stops), then the shared noise in the order the drums
    // draw it (sample by sample, drum by drum), then each drum's sound, then the master bus.
    static constexpr int chunk = 64;

    /** A part's field as it starts: `x` for one drum's float or double, all lanes 0 otherwise. */
    template <typename T>
    static constexpr T initially (double x) noexcept
    {
        if constexpr (std::is_arithmetic_v<T>)
            return (T) x;
        else
            return T {};
    }

    /** Trapezoidal state-variable filter over a lane set S: one filter (simd::One, a float), or
        filters side by side a lane each (the lanes' banks, TONE's two sides), or eight at rest
        in memory between chunks (simd::Rows). Its tuning and state are its own: filters side by
        side load themselves from their rows and save back there, and the rows take and give a
        drum's filter lane by lane. */
    template <class S = simd::One>
    class Svf
    {
        using F = typename S::Float;

    public:
        /** Tunes it from g = tan (pi fc / fs) and k = 1 / q; its state stays. */
        void tune (float gain, float damping) noexcept
        {
            g = gain;
            k = damping;
            a1 = 1.0f / (1.0f + g * (g + k));
            a2 = g * a1;
            a3 = g * a2;
        }

        /** Tunes it to `cutoff` Hz (from 10 Hz up to 0.45 of the rate) and resonance q. */
        void set (float cutoff, float q, double sampleRate) noexcept
        {
            const double fc = cutoff < 10.0f ? 10.0 : std::min ((double) cutoff, 0.45 * sampleRate);
            tune ((float) std::tan (juce::MathConstants<double>::pi * fc / sampleRate), 1.0f / q);
        }

        /** Clears its state; its tuning stays. */
        void reset() noexcept       { ic1 = ic2 = F {}; }

        /** One sample through it: low, band (scaled by k for a peak gain of 1) and high. */
        Taps<float> tick (float x) noexcept
        {
            Taps<float> out;
            tick (x, out.low, out.band, out.high);
            return out;
        }

        /** The same on every lane. (The outputs go out through references: a returned struct of
            vectors would be copied through memory piece by piece.) */
        KALDRO_PART_INLINE void tick (F x, F& low, F& band, F& high) noexcept
        {
            const F w = x - ic2;
            const F b = a1 * ic1 + a2 * w;
            low = ic2 + a2 * ic1 + a3 * w;
            ic1 = 2.0f * b - ic1;
            ic2 = 2.0f * low - ic2;
            band = k * b;
            high = x - band - low;
        }

        /** The same on the lanes of `on`; the others keep their state. */
        template <typename Mask>
        KALDRO_PART_INLINE void tick (F x, Mask on, F& low, F& band, F& high) noexcept
        {
            const F before1 = ic1, before2 = ic2;
            tick (x, low, band, high);
            ic1 = select (on, ic1, before1);    // (the lane set's own, found by its type)
            ic2 = select (on, ic2, before2);
        }

        /** Filters side by side, from their rows. */
        KALDRO_PART_INLINE void load (const Svf<simd::Rows>& rows) noexcept
        {
            k = S::load (rows.k.lane);
            a1 = S::load (rows.a1.lane);
            a2 = S::load (rows.a2.lane);
            a3 = S::load (rows.a3.lane);
            ic1 = S::load (rows.ic1.lane);
            ic2 = S::load (rows.ic2.lane);
        }

        /** Their state back to their rows, on the lanes of `ran`; the others keep theirs. */
        template <typename Mask>
        KALDRO_PART_INLINE void save (Svf<simd::Rows>& rows, Mask ran) const noexcept
        {
            S::store (rows.ic1.lane, select (ran, ic1, S::load (rows.ic1.lane)));
            S::store (rows.ic2.lane, select (ran, ic2, S::load (rows.ic2.lane)));
        }

        /** Lane `lane` takes one filter's tuning, or its state. */
        void tuneLane (int lane, const Svf<>& f) noexcept
        {
            g[lane] = f.g;
            k[lane] = f.k;
            a1[lane] = f.a1;
            a2[lane] = f.a2;
            a3[lane] = f.a3;
        }

        void takeLane (int lane, const Svf<>& f) noexcept
        {
            ic1[lane] = f.ic1;
            ic2[lane] = f.ic2;
        }

        /** Lane `lane` as a filter of its own. */
        Svf<> lane (int i) const noexcept
        {
            Svf<> f;
            f.g = g[i];
            f.k = k[i];
            f.a1 = a1[i];
            f.a2 = a2[i];
            f.a3 = a3[i];
            f.ic1 = ic1[i];
            f.ic2 = ic2[i];
            return f;
        }

        /** Its tuning and state as they stand (for the tests). */
        float gain() const noexcept                     { return g; }
        float damping() const noexcept                  { return k; }
        std::array<float, 2> state() const noexcept     { return { ic1, ic2 }; }

    private:
        F g = initially<F> (0.1), k = initially<F> (1.4), a1 {}, a2 {}, a3 {};
        F ic1 {}, ic2 {};

        template <class> friend class Svf;
    };

    /** An exponential fade advanced one sample at a time over a lane set S (as Svf's): value =
        e^(-t / tau) at the drum's time, worked as a product in double (the same curve as the
        exponential every sample). */
    template <class S = simd::One>
    class Fade
    {
        using D = typename S::Double;

    public:
        /** From 1, times `ratio` every sample. */
        static Fade byRatio (double ratio) noexcept
        {
            Fade f;
            f.step = ratio;
            return f;
        }

        /** 60 dB down in `seconds` (at least 1 ms). */
        static Fade falling (float seconds, double sampleRate) noexcept
        {
            return byRatio (std::exp (-6.9 / ((double) std::max (seconds, 0.001f) * sampleRate)));
        }

        /** e^(-t / tau). */
        static Fade decaying (float tau, double sampleRate) noexcept
        {
            return byRatio (std::exp (-1.0 / ((double) tau * sampleRate)));
        }

        /** Its value now (as float), then one sample on. */
        KALDRO_PART_INLINE typename S::Float next() noexcept
        {
            const auto now = S::narrow (value);
            value = value * step;
            return now;
        }

        /** Where a fall of 60 dB in `seconds` (at least 1 ms) stands `elapsed` seconds after it
            began: its value from there on. */
        void fallenFor (double elapsed, float seconds) noexcept
        {
            value = std::exp (-6.9 * elapsed / std::max (seconds, 0.001f));
        }

        /** Fades side by side, from their rows; and their values back, on the lanes of `going`. */
        KALDRO_PART_INLINE void load (const Fade<simd::Rows>& rows) noexcept
        {
            value = S::load (rows.value.lane);
            step = S::load (rows.step.lane);
        }

        template <typename Mask>
        KALDRO_PART_INLINE void save (Fade<simd::Rows>& rows, Mask going) const noexcept
        {
            S::store (rows.value.lane, select (going, value, S::load (rows.value.lane)));
        }

        /** Lane `lane` as a fade of its own. */
        Fade<> lane (int i) const noexcept
        {
            Fade<> f;
            f.value = value[i];
            f.step = step[i];
            return f;
        }

        /** Lane `lane` takes one fade's ratio, or its value. */
        void tuneLane (int lane, const Fade<>& f) noexcept      { step[lane] = f.step; }
        void takeLane (int lane, const Fade<>& f) noexcept      { value[lane] = f.value; }

    private:
        D value = initially<D> (1.0);
        D step = initially<D> (1.0);

        template <class> friend class Fade;
    };

    /** What a hit starts afresh: all of a drum's sound, its box's part included. A hit resets
        it whole (start()), so a field added here can never keep a value from the hit before. Its
        first three filters and its envelopes are what the hit starts them from: from its start
        on, they run (with its time, phases and choke) in the drum's slot of the running state
        (`LaneState`), where both drivers work on them. */
    struct Sound
    {
        float velocity = 1.0f;
        float pitch = 100.0f;       // Hz, or a factor for the hats and metal
        float decay = 0.5f;         // seconds
        float tone = 0.5f, shapeA = 0.5f, shapeB = 0.5f;
        float bendDepth = 0.0f;     // octaves
        float bendTime = 0.02f;     // seconds
        float noiseTime = 1.0f;     // snare: noise decay; clap: burst spacing
        float driveGain = 1.0f;
        float driveNorm = 1.0f;
        float inc[6] {};
        Svf<> svfA, svfB, svfC;     // tuned by the hit
        bool choking = false;
        int32_t box = 9;

        // What the box adds (voiceBox).
        float clickGain = 1.0f;
        float body = 0.0f;
        float overtones = 0.0f;
        float trim = 1.0f;
        bool sweep = false;
        float sweepFloor = 800.0f;
        float sweepTime = 0.1f;
        int32_t sweepCount = 0;
        Svf<> svfD;
        float crushBits = 0.0f;
        float crushRate = 0.0f;
        float crushPhase = 1.0f;
        float held = 0.0f;
        double bodyPhase = 0.0;
        double overPhase[2] {};

        // Fixed for the life of one hit, worked out at its start.
        float velocityGain = 1.0f;  // velocity^1.2
        float clickAmount = 0.0f;   // kick: 1.4 * Tone^1.2 * clickGain
        Fade<> fades[3];            // the voice's envelopes as they start
        Fade<> boxFades[4];         // the thump's and the extra partials' envelopes
        bool clapTail = false;      // the clap is past its bursts
    };

    /** One drum voice: the sound of its latest hit, and what runs from hit to hit. */
    struct Drum : Sound
    {
        bool active = false;
        float tail = 0.0f;          // the previous sound fading out after a restart
        float last = 0.0f;          // last output, velocity applied, tail not included
        float level = 0.0f;         // meter
        float flash = 0.0f;
        uint32_t hits = 0;          // hits started; wraps to 0 after 2^32 - 1
        float gainL = 0.0f, gainR = 0.0f;   // the pan law's, worked out when the values change
    };

    /** Scope capture of one drum: its trace and the column it is filling. */
    struct Capture
    {
        tesk::scope::Trace trace;
        int32_t samplesPerPoint = 1;
        int32_t counter = 0;
        float accMin = 0.0f;
        float accMax = 0.0f;
        bool active = false;

        static constexpr float noLow = 1.0e9f, noHigh = -1.0e9f;   // a column with no sample yet

        /** Starts the trace of a hit: `window` seconds over its 128 columns. */
        void begin (float window, float velocity, float sampleRate) noexcept;

        /** Takes a drum's samples before the gate into the columns, until the trace is full. */
        void take (const float* sound, int length) noexcept;

        /** Empties a trace that caught a broken sample; its hit count, length and velocity stay. */
        void dropIfBroken() noexcept;
    };

    /** Smoother that fades a voice in and out as solo and mute change. */
    class Gate
    {
    public:
        /** Its smoothing a sample (prepared with the rate). */
        void setSmoothing (float coefficient) noexcept  { coeff = coefficient; }
        float smoothing() const noexcept                { return coeff; }

        /** Snaps to `target` (where its drum is silent, the gate is at rest there). */
        void settle (float target) noexcept             { value = target; }
        bool restsAt (float target) const noexcept      { return value == target; }

        /** A drum's sound through the gate, gliding to `target` (1 heard, 0 not) while the drum
            sounds; it snaps there where the drum is silent (state 0) or silent afterwards (2). */
        void pass (const float* sound, const uint8_t* state, float* gated, int length, float target) noexcept
        {
            // A gate already at its target stays there (a snap or a step of the smoothing keeps
            // it), so the sound passes scaled by the target alone.
            if (value == target)
            {
                for (int s = 0; s < length; ++s)
                    gated[s] = sound[s] * target;

                return;
            }

            for (int s = 0; s < length; ++s)
            {
                if (state[s] != 1)
                {
                    value = target;
                }
                else
                {
                    value += (target - value) * coeff;

                    if (value < 0.00001f)
                        value = 0.0f;
                    else if (value > 0.99999f)
                        value = 1.0f;
                }

                gated[s] = state[s] != 0 ? sound[s] * value : 0.0f;
            }
        }

    private:
        float value = 1.0f;
        float coeff = 0.005f;
    };

    /** How the drums render when several sound at once: side by side in SIMD lanes as wide as
        the machine has, in the narrow lanes every x86-64 has, or one drum at a time. All three
        give the same numbers (tests compare them); the lanes are only faster. */
    enum class Lanes
    {
        widest,
        narrow,
        none
    };

    Engine() noexcept;

    /** Renders one block into `buffer` (the main mix, every channel overwritten). Outside hits may
        be null with a count of 0; targets may be null (every drum on the main mix). */
    void process (const Values& values, juce::AudioBuffer<float>& buffer, const Transport& transport,
                  const Hit* hits, int numHits, const tesk::multiout::Targets* targets) noexcept;

    /** Silences the voices and clears the bus state; keeps hit counters, coefficients, gates,
        clock, captures and the snapshot. */
    void reset() noexcept;

    /** A copy of what the editor sees, taken under the snapshot's lock. The audio thread never
        waits for it: a block that finds it held publishes nothing. */
    View snapshot() const noexcept;

    /** Changes the snapshot under its lock, as a block would publish it (pictures and tests). */
    template <typename Change>
    void changeSnapshot (Change&& change) noexcept
    {
        const juce::SpinLock::ScopedLockType hold (editorView.lock);
        change (editorView.view);
    }

    /** Where the sequencer is: its own clock, the step and song place it played last, and the
        hits queued for the block. */
    struct Sequencer
    {
        double ownBeat = 0.0;
        bool wasPlaying = false;
        int64_t lastStep = noStep;
        double lastEnd = noEnd;
        int32_t step = -1;
        int32_t pattern = 0;
        int32_t songSlot = 0;
        int32_t songBar = 0;
        bool songEnded = false;
        Hit queue[maxQueue] {};
        int32_t queueCount = 0;
        int32_t taken = 0;      // how many of the queued hits have started

        /** Forgets the step it played last and the hits it queued; its clock and song place stay. */
        void relocate() noexcept
        {
            lastStep = noStep;
            lastEnd = noEnd;
            queueCount = taken = 0;
        }

        /** The next queued hit whose sample has come by `sample`, once; none when none has. */
        const Hit* takeHitAt (int sample) noexcept
        {
            return taken < queueCount && queue[taken].offset <= sample ? &queue[taken++] : nullptr;
        }

        /** The sample of the next hit not started yet, or `end` when it lies no earlier. */
        int nextHitBefore (int end) const noexcept
        {
            return taken < queueCount && queue[taken].offset < end ? queue[taken].offset : end;
        }

        /** Empties the queue, then follows the host's position (or runs its own clock) over the
            block and queues the hits of every step that starts in it; says in `block` whether it
            runs, and at what tempo. */
        void schedule (const Values& values, const Transport& transport, double sampleRate, Block& block) noexcept;

        /** Queues hits from outside (notes, auditions) and sorts the queue by sample: at one
            sample the steps stay ahead of them. */
        void addOutsideHits (const Hit* hits, int numHits, int numSamples) noexcept;

    private:
        void playStep (const Values& values, int64_t k, int length, int offset, const bool* audible) noexcept;
    };

private:
    /** The main outputs, to write a sample of both sides to (into a single one, their mean).
        (Taken into a local before a loop: then the writes are not thought to move the pointers.) */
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

public:
    /** THE BELLOWS: the master bus, a list of stages the mix runs through in order (TONE, HEAT,
        PRESS, OUT with its DC blocker), the peak, and how long silence has left it alone. Each
        stage is a class of its own: its settings and how a block takes them from the values,
        its state, its steps over a sample (or a group of samples side by side) and what it
        shows when silence leaves it still. The bus folds over the list: it takes the settings
        (`take`), runs the stages over a chunk of the mix in place (`process`, stage by stage, or
        `processInLanes` for long chunks, the stages overlapping, with the same numbers) and
        finds out itself what a chunk of silence does to it (`rest`). */
    class MasterBus
    {
    public:
        /** Both sides of a sample side by side: left and right in lanes 0 and 1 (the others idle). */
        typedef float Sides __attribute__ ((vector_size (16)));

        /** The lane set of both sides, for TONE's filters side by side. */
        struct Both
        {
            using Float = Sides;
        };

        /** A chunk of the mix as it runs through the stages: its two rows (worked on in place),
            two rows a stage may keep a value of each sample in between its steps, where the main
            outputs start, and what the bus shows (PRESS's reduction, the peak). */
        struct Run
        {
            float* l;
            float* r;
            float* kept[2];
            int first;
            Outputs outputs;
            float reduction, peak;
        };

        // A stage has, each optional: `on` (false: it is skipped, and `off` runs once for the
        // chunk), `start` (before a chunk in groups), `first` (a sample's step; false where the
        // output broke), `group` (a step over samples side by side, after `first`), `second` (a
        // sample's step after `group`), `rested` (what it shows at rest), `silence` and `recover`.
        // Its Settings and state are plain floats, compared bit for bit; Known keeps what `take`
        // worked out while the values it comes from stay the same.

        /** TONE: a low and a high shelf around one filter's low, both sides side by side. */
        class Tone
        {
        public:
            struct Settings { float lowGain = 1.0f, highGain = 1.0f; };
            struct Known { bool known = false; uint32_t tilt = 0; };
            static void take (const Values& values, double sampleRate, Settings& settings, Known& known) noexcept;

            /** Tunes both sides from g = tan (pi fc / fs) and their damping (before playback). */
            void tune (float g, float damping) noexcept
            {
                Svf<> side;
                side.tune (g, damping);
                filter.tuneLane (0, side);
                filter.tuneLane (1, side);
            }

            KALDRO_PART_INLINE void first (Run& run, int s, const Settings& c) noexcept
            {
                const Sides x { run.l[s], run.r[s], 0.0f, 0.0f };
                Sides low, band, high;
                filter.tick (x, low, band, high);
                const Sides y = low * c.lowGain + (x - low) * c.highGain;
                run.l[s] = y[0];
                run.r[s] = y[1];
            }

            void silence() noexcept                 { filter.reset(); }
            Svf<> side (int lane) const noexcept    { return filter.lane (lane); }

        private:
            Svf<Both> filter;
        };

        /** HEAT: a saturation mixed in. */
        class Heat
        {
        public:
            struct Settings { float drive = 1.0f, mix = 0.0f, norm = 1.0f; };
            struct Known {};
            static void take (const Values& values, double sampleRate, Settings& settings, Known& known) noexcept;
            static bool on (const Settings& c) noexcept     { return c.mix > 0.0f; }

            template <class S>
            void group (Run& run, int at, const Settings& c) noexcept;     // (EngineDsp.h)
        };

        /** PRESS: a compressor, its detector's level and the gain it glides to. */
        class Press
        {
        public:
            struct Settings
            {
                float on = 0.0f;
                float slope = 0.0f;     // 1 - 1 / ratio
                float knee = 1.0f;      // the threshold as a level
                float kneeGain = 1.0f;  // 10^(threshold * slope / 20)
                float makeUp = 1.0f;
                float attack = 0.0f, release = 0.0f, smoothing = 1.0f;
            };

            struct Known
            {
                bool rateKnown = false, pressKnown = false;
                double rate = 0.0;
                uint32_t press = 0;
            };

            static void take (const Values& values, double sampleRate, Settings& settings, Known& known) noexcept;
            static bool on (const Settings& c) noexcept     { return c.on != 0.0f; }
            void off() noexcept                             { *this = {}; }

            /** The detector on a sample of both sides: the level the gain is worked out from. */
            KALDRO_PART_INLINE void first (Run& run, int s, const Settings& c) noexcept
            {
                const float x = std::max (std::abs (run.l[s]), std::abs (run.r[s]));
                const float k = x > env ? c.attack : c.release;
                env += (1.0f - k) * (x - env);
                run.kept[0][s] = env + 0.000000001f;
            }

            /** The gains the levels ask for (EngineDsp.h). */
            template <class S>
            void group (Run& run, int at, const Settings& c) noexcept;

            /** The gain a sample nearer what it asks for, on a sample of both sides; the
                reduction shown follows it. */
            KALDRO_PART_INLINE void second (Run& run, int s, const Settings& c) noexcept
            {
                gain = gain + (run.kept[1][s] - gain) * c.smoothing;
                run.reduction = std::max (run.reduction, 1.0f - gain);
                const float g = gain * c.makeUp;
                run.l[s] *= g;
                run.r[s] *= g;
            }

            /** In groups, the levels past the chunk's end are 1 (the gains there are not used). */
            void start (Run& run, int length) noexcept
            {
                for (int s = length; s < (length + 7) / 8 * 8; ++s)
                    run.kept[0][s] = 1.0f;
            }

            void rested (Run& run, const Settings& c) const noexcept
            {
                if (on (c))
                    run.reduction = std::max (run.reduction, 1.0f - gain);
            }

            void silence() noexcept     { *this = {}; }

        private:
            float env = 0.0f;
            float gain = 1.0f;

            friend class MasterBus;
        };

        /** OUT: the level gliding to its target, then the DC blocker, into the main outputs. */
        class Out
        {
        public:
            struct Settings { float target = 1.0f, smoothing = 1.0f, dcR = 1.0f; };

            struct Known
            {
                bool rateKnown = false, outputKnown = false;
                double rate = 0.0;
                uint32_t output = 0;
            };

            static void take (const Values& values, double sampleRate, Settings& settings, Known& known) noexcept;

            /** A sample through it to the outputs; false, with nothing written, where a side broke. */
            KALDRO_PART_INLINE bool first (Run& run, int s, const Settings& c) noexcept
            {
                level = level + (c.target - level) * c.smoothing;
                const Sides x = Sides { run.l[s], run.r[s], 0.0f, 0.0f } * level;
                const Sides y = x - in + c.dcR * prev;
                in = x;
                prev = y;
                const float outL = y[0], outR = y[1];

                if (! (std::isfinite (outL) && std::isfinite (outR)))
                    return false;

                run.outputs.put (run.first + s, outL, outR);
                run.peak = std::max (run.peak, std::max (std::abs (outL), std::abs (outR)));
                return true;
            }

            void rested (Run& run, const Settings&) const noexcept  { run.peak = std::max (run.peak, 0.0f); }
            void silence() noexcept                                 { in = prev = Sides {}; }

            /** A ruined level starts again from unity. */
            void recover() noexcept
            {
                if (! std::isfinite (level))
                    level = 1.0f;
            }

        private:
            // (No padding: the bus compares its stages bit for bit.)
            Sides in {}, prev {};   // the DC blocker's last input and output
            float level = 1.0f;
            float unused[3] {};

            friend class MasterBus;
        };

        /** The stages, in the order the mix runs through them: a new stage is a class as above
            and its place here. */
        using Stages = std::tuple<Tone, Heat, Press, Out>;

        static constexpr int numStages = (int) std::tuple_size_v<Stages>;

        template <class> struct Of;

        template <class... Stage>
        struct Of<std::tuple<Stage...>>
        {
            using Settings = std::tuple<typename Stage::Settings...>;
            using Known = std::tuple<typename Stage::Known...>;
        };

        using Settings = typename Of<Stages>::Settings;
        using Known = typename Of<Stages>::Known;

        /** What silence does to the bus, found out once a block (until the bus runs again): the
            stages before `from` keep still (those in `flips` swap between two states), giving out
            `restL` and `restR`; `from` is numStages where the whole bus keeps still and gives out
            silence. */
        struct Resting
        {
            bool known = false;
            int from = 0;
            unsigned flips = 0;     // a bit a stage
            float restL = 0.0f, restR = 0.0f;
        };

        /** Its running state, bit for bit (the tests'). */
        struct DcBlocker
        {
            float in[2] {};
            float out[2] {};
        };

        struct Detector
        {
            float env, gain;
        };

        struct State
        {
            Svf<> left, right;
            Detector press;
            DcBlocker dc;
            float level;
        };

        /** Each stage's settings for a block, from the values and the rate. */
        void take (const Values& values, double sampleRate) noexcept;

        /** Tunes TONE's filters from g = tan (pi fc / fs) and their damping. */
        void tuneTone (float g, float damping) noexcept
        {
            std::get<Tone> (stages).tune (g, damping);
            stillKnown = false;
        }

        /** Silences it: every stage's state starts again (OUT's level and the peak stay). */
        void silence() noexcept;

        /** Its stages over a chunk of the mix's two sides, in place, stage by stage; OUT writes the
            main outputs from `first` on and gives back the sample where the output broke, else -1. */
        int process (float* busL, float* busR, int first, int length, Block& block) noexcept;

        /** The same in groups of eight samples, the stages overlapping (EngineLanes.cpp). */
        template <class Set>
        int processInLanes (float* busL, float* busR, int first, int length, Block& block) noexcept;

        /** A chunk of silence through it, from the mix rows it may use: left alone where silence
            leaves it as it is, from the first stage silence moves where it leaves those before
            as they are; elsewhere `run` runs it whole over a cleared mix. Gives back where the
            output broke, else -1. */
        template <typename RunAll>
        int rest (float* mixL, float* mixR, int first, int length, Block& block, RunAll&& runAll) noexcept;

        /** The peak shown, a block on: it falls by `decay`, or rises to the block's. */
        void showPeak (float decay, float blockPeak) noexcept    { masterPeak = std::max (masterPeak * decay, blockPeak); }
        float peak() const noexcept                             { return masterPeak; }

        /** After a broken block: a ruined stage starts again, a ruined peak from 0. */
        void recover() noexcept;

        State state() const noexcept;
        int64_t samplesLeftAlone() const noexcept   { return samplesAtRest; }

    private:
        Stages stages;
        Settings settings;
        Known known;
        float masterPeak = 0.0f;
        int64_t samplesAtRest = 0;

        Stages restOther;   // the other state of each still stage that swaps between two

        // Silence was found to leave the bus as it is with these settings, and nothing has
        // moved it since (every change to the stages clears this); and what was found.
        bool stillKnown = false;
        Settings stillSettings;
        bool stillOuts[2] {};
        Resting stillResting;

        alignas (32) float kept[2][chunk];      // the rows a stage keeps a value of each sample in

        Run runOf (float* busL, float* busR, int first, const Block& block) noexcept;
        int processFrom (int from, float* busL, float* busR, int first, int length, Block& block) noexcept;
        void restOf (Block& block) noexcept;
    };

    /** What the editor sees: the scopes' captures and the snapshot a block publishes, under a
        lock of its own that the audio thread only tries. */
    struct EditorView
    {
        Capture captures[numVoices] {};
        unsigned scopesChanged = 0; // bit v: drum v's capture moved since the view last took it
        int scopeShown[numVoices] { -1, -1, -1, -1, -1, -1, -1, -1 };   // columns the view has of it, -1 for none
        mutable juce::SpinLock lock;    // the snapshot's, and nothing else's
        View view;
    };

    /** How it renders; every setting gives the same numbers (tests and benchmarks compare them). */
    struct Rendering
    {
        Lanes lanes = Lanes::widest;
        int lanesFrom = 3;          // from this many drums sounding at once they render in lanes
        int busLanesFrom = 32;      // and the bus and the meters from chunks this long

        // With no drum sounding, a bus that one sample of silence leaves exactly as it was is left
        // alone (false: every silent sample is worked through, for tests to compare against).
        bool restWhenQuiet = true;
    };

    void setRendering (const Rendering& r) noexcept     { rendering = r; }
    const Rendering& getRendering() const noexcept      { return rendering; }

private:
    // Set before playback (prepareForPlayback): the rate, TONE's and the gates' coefficients.
    double sampleRate = 48000.0;
    Drum drums[numVoices] {};
    Gate gates[numVoices] {};
    uint32_t noise = 625341585u;
    Sequencer sequencer;
    MasterBus master;
    EditorView editorView;
    Rendering rendering;

    friend void prepareForPlayback (Engine&, double) noexcept;
    // White-box tests reach the parts' state through this one peer.
    friend struct EngineProbe;

    struct Scratch
    {
        // Lane blocks: sample s of drum v at [s][v], so one sample of all eight drums is one row
        // (aligned for the SIMD lanes to load it whole).
        static_assert (numVoices == 8, "a drum to a lane: the lanes are eight wide");
        alignas (32) float noise[chunk][8];
        alignas (32) float env[3][chunk][8];
        alignas (32) float time[chunk][8];
        alignas (32) float choke[chunk][8];
        alignas (32) float bend[chunk][8];          // kick and tom: the pitch bend, 2^(depth * envelope)
        alignas (32) float partials[chunk][8];      // hats and metal: the mean of the six squares
        alignas (32) float upper[chunk][8];         // metal: the mean of the two top squares
        alignas (32) float nearSteps[3 * chunk][8]; // squares' phases with a partial near a step
        alignas (32) float oscillators[chunk][8];   // the sines of the kick, snare (two), rim (two) and tom
        alignas (32) float filtered[chunk][8];      // what each drum's first filter gives
        alignas (32) float stage[chunk][8];         // what each drum's last filter takes
        alignas (32) float held[chunk][8];          // what each drum keeps from before its last filter
        alignas (32) float voice[chunk][8];         // each drum after its drive (and the kick's and tom's last filter)

        // Drum rows: sample s of drum v at [v][s].
        alignas (32) float sound[numVoices][chunk]; // each drum's sample before its gate
        alignas (32) float gated[numVoices][chunk]; // and after it
        uint8_t state[numVoices][chunk];    // 0 silent, 1 sounding, 2 sounding and silent afterwards
        alignas (32) float mixL[chunk];
        alignas (32) float mixR[chunk];
        alignas (32) uint32_t draws[8 * chunk];     // the noise states of a chunk, in the order drawn
        alignas (32) float drawn[8 * chunk];        // and as noise
        uint32_t noiseAfter[chunk];
        int16_t nearAt[3 * chunk + 1];              // where the squares near a step are: sample * 4 + hat or metal
        float work[chunk];          // a voice's intermediate signal between two of its passes
        int runs[numVoices];
        bool gatedZero[numVoices];  // a drum's gated row holds zeros a whole chunk long
    };

    inline float draw() noexcept;
    void takeRate (int numSamples) noexcept;
    void takeGates (const Values& values, Block& block) noexcept;
    void takeGains (const Values& values, Block& block) noexcept;
    void takeBus (const Values& values, Block& block) noexcept;
    void start (const Values& values, const Hit& hit) noexcept;
    void voiceBox (Drum& drum, int voice) noexcept;
    void armFades (Drum& drum, int voice) noexcept;
    int renderChunk (int first, int length, Block& block, float* const* own) noexcept;
    void drawNoise (int length) noexcept;
    bool isQuiet (const Block& block) const noexcept;
    int quietChunk (int first, int length, Block& block) noexcept;
    void clearMix (int length) noexcept;
    int bus (int first, int length, Block& block) noexcept;
    int envelopes (int voice, int length) noexcept;
    template <int voice> int envelopesOf (int length) noexcept;
    void sound (int voice, int length, int runs) noexcept;
    template <int voice> void model (int runs, bool stopped) noexcept;
    template <int voice> void voiceOutputs (int runs, bool stopped) noexcept;

    // What runs in SIMD lanes, in one copy per register width (see EngineLanes.cpp).
    enum class LaneWork
    {
        envelopes,
        noise,
        drums,
        bus,
        meters,
        bend,       // a drum's own row: the kick's or tom's bend
        drive       // and any drum's drive
    };

    /** Does `work` for the chunk of `length` samples starting at `first` (the bus writes the main
        outputs there), or for drum `first`'s own row; the bus gives back the sample where the
        output broke, else -1. */
    int inLanes (LaneWork work, int first, int length, Block* block) noexcept;
    int wideLanes (LaneWork work, int first, int length, Block* block) noexcept;
    int narrowLanes (LaneWork work, int first, int length, Block* block) noexcept;
    template <class Set> int laneWork (LaneWork work, int first, int length, Block* block) noexcept;
    template <class Set> void envelopesInLanes (int length) noexcept;
    template <class Set> void noiseInLanes (int length) noexcept;
    template <class Set> void lanesOf (int length) noexcept;
    template <class Set> void bendInLanes() noexcept;
    /** A pass of one of the lanes' filter banks over `length` samples: its filters loaded,
        `sample (bank, s)` for each sample, and saved for the drums that ran. */
    template <class Set, class Sample> void throughBank (int number, int length, Sample&& sample) noexcept;
    template <class Set> void firstFiltersInLanes (int length) noexcept;
    template <class Set> void sinesInLanes (int length) noexcept;
    template <class Set> void secondFiltersInLanes (int length) noexcept;
    template <class Set> void lastFiltersInLanes (int length) noexcept;
    void boxesOf() noexcept;
    template <class Set> void outputsInLanes (int length) noexcept;
    template <class Set> void metersInLanes (int length, const Block& block) noexcept;
    template <class Set> void bendRow (int voice, int length) noexcept;
    template <class Set> void driveRow (int voice, int length) noexcept;
    template <class Set> void squaresInLanes (int length) noexcept;
    template <class Set> void driveInLanes (float (*rows)[8], unsigned drums, int length) noexcept;
    float boxStage (Drum& drum, int voice, float x, float t) noexcept;
    void gateAndRoute (int voice, int first, int length, const Block& block, float* const* own) noexcept;
    void watch (int length, Block& block) noexcept;
    void meters (int length, const Block& block, bool silent) noexcept;
    void capture (int length) noexcept;
    void fail (juce::AudioBuffer<float>& buffer, const tesk::multiout::Targets* targets, int numSamples) noexcept;
    void publish (const Values& values, const Block& block) noexcept;
    void showScope (int voice) noexcept;

    // Per-sample fades of the current sample rate, set at the top of each block.
    float tailDecay = 1.0f;
    float chokeDecay = 1.0f;
    float invRate = 1.0f / 48000.0f;
    bool machineHasWideLanes = false;
    Scratch scratch {};

    /** What a block works out from the sample rate, its length and a few values, kept while they
        stay the same (compared bit for bit): the exponentials, powers and pan laws are then not
        redone every block. */
    struct Derived
    {
        bool rateKnown = false;
        double rate = 0.0;
        int numSamples = -1;
        float tailDecay = 1.0f, chokeDecay = 1.0f, invRate = 1.0f;
        float meterDecay = 1.0f;
        float flashDecay = 1.0f, peakDecay = 1.0f;
        bool gainsKnown = false;    // the drums have the gains of these levels and pans
        uint32_t levelsAndPans[2 * numVoices] {};
        float gainL[numVoices] {}, gainR[numVoices] {};
        bool gainsFinite[numVoices] {};
    };

    Derived derived;

    /** What the lanes take of each drum that only a hit's start or a reset changes, a lane per
        drum: worked out once after such a change instead of gathered from the drums every chunk. */
    struct LaneValues
    {
        alignas (32) float tone[8], shapeA[8], shapeB[8], clickGain[8], clickAmount[8];   // the formulas' settings
        alignas (32) float velocityGain[8], choking[8];
        alignas (32) float rates[8], fixedSteps[8];     // the six sines' lanes
        alignas (32) float squareRates[3][8];           // the hats' and metal's squares, lanes 0 to 5
        bool squaresLapping[3];                         // a square's increment is a period or more
        alignas (32) float meanGain[8];                 // set with the pan law, once per change
    };

    LaneValues laneValues {};
    bool laneValuesKnown = false;
    void takeLaneValues() noexcept;

    /** The drums' running state, its one home, a lane per drum: their filters (tuning and
        state), envelopes, oscillators' phases, time and choke. The lanes load it and store it
        back; a drum by itself works on its own slot (its filters and envelopes through the rows'
        `lane` and `takeLane`, its phases through phaseOf). A hit's start (and a reset) starts the
        drum's slot from its Sound (startSlot). */
    struct LaneState
    {
        Svf<simd::Rows> banks[3];                   // each drum's first, second and last filter
        Fade<simd::Rows> fades[3];                  // the envelopes
        alignas (32) double sines[8];               // the six sines' phases
        alignas (32) double squares[3][8];          // the hats' and metal's six squares, lanes 0 to 5
        alignas (32) double time[8];                // seconds since the start
        alignas (32) float chokeGain[8];
    };

    LaneState laneState {};
    void startSlot (int voice) noexcept;

    /** Where a drum's phases are in the running state: the six sines' lanes (kick, snare, the
        snare's second, rim, tom, the rim's second) or the squares' rows (closed hat, open hat,
        metal). */
    static constexpr int phasesOf (int v) noexcept
    {
        return v == closedHat || v == openHat || v == metal ? 6 : (v == snare || v == rim ? 2 : (v == clap ? 0 : 1));
    }

    double& phaseOf (int v, int j) noexcept
    {
        if (v == closedHat || v == openHat || v == metal)
            return laneState.squares[v == metal ? 2 : v - closedHat][j];

        return laneState.sines[j == 0 ? v : (v == snare ? 2 : 5)];
    }

    JUCE_DECLARE_NON_COPYABLE (Engine)
};

/** What the processor does before playback: writes the sample rate (48000 when it is not
    positive), the tilt filters' coefficients (700 Hz, at most 0.45 of the rate) and the gates'
    4 ms smoothing, then resets the engine. */
void prepareForPlayback (Engine& engine, double sampleRate) noexcept;

} // namespace tesk::kaldro
