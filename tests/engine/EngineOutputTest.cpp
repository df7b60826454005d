/*
 * Plays single hits through an engine and checks what leaves it: the main mix, the drums' own
 * outputs and the snapshot meant for the editor. Most tests start from a value set, change a few
 * knobs, render blocks through a new engine and compare levels or raw samples. Engine state
 * carries over from block to block, so the order of blocks matters wherever a test breaks a value,
 * mends it or waits for a glide. The probe is used where outputs and snapshot can't show enough,
 * such as active drums, queued triggers, raw counters and the resting bus.
 */
#include "EngineTestKit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <type_traits>

using namespace tesk::test;
namespace tk = tesk::kaldro;

namespace
{
    // The blocks laid end to end: main is sized up front to blocks * n samples, while the own
    // sides grow by n samples a block. Without a routed drum both own sides hold plain zeros of
    // the same length.
    struct Outputs
    {
        juce::AudioBuffer<float> main;
        std::vector<float> ownLeft, ownRight;
    };

    /** Renders `blocks` blocks of n samples with one hit at the start; drum `routed` (if any)
        goes to its own output, stereo or mono. */
    Outputs render (const Values& v, int voice, int blocks, int n = 512, int routed = -1, bool mono = false,
                    int mainChannels = 2)
    {
        // A new engine for every call, so two renders differ only by their arguments and can be
        // compared sample by sample.
        auto e = makeEngine();
        Outputs out { juce::AudioBuffer<float> (mainChannels, blocks * n), {}, {} };
        std::vector<float> l ((size_t) n), r ((size_t) n);

        for (int b = 0; b < blocks; ++b)
        {
            std::fill (l.begin(), l.end(), 0.0f);
            std::fill (r.begin(), r.end(), 0.0f);
            tesk::multiout::Targets targets;

            if (routed >= 0)
            {
                targets.ch[routed] = l.data();
                // The right side of a drum's own output sits 8 places after its left: drum 1 uses
                // entries 1 and 9. A null right side makes the output mono, and r then keeps its
                // zeros.
                targets.ch[routed + 8] = mono ? nullptr : r.data();
            }

            std::vector<Hit> hits;

            // The one hit falls on sample 0 of the first block; later blocks carry only its tail,
            // since the clock is stopped.
            if (b == 0)
                hits.push_back ({ 0, voice, 1.0f, 0.0f });

            const auto buffer = block (*e, v, ownClock (false), n, hits, routed >= 0 ? &targets : nullptr, mainChannels);

            for (int c = 0; c < mainChannels; ++c)
                out.main.copyFrom (c, b * n, buffer, c, 0, n);

            out.ownLeft.insert (out.ownLeft.end(), l.begin(), l.end());
            out.ownRight.insert (out.ownRight.end(), r.begin(), r.end());
        }

        return out;
    }

    // Takes samples from `from` up to but not including `to`. `to` must be the larger, as an empty
    // range would divide zero by zero and give NaN.
    double rms (const float* x, int from, int to)
    {
        double sum = 0.0;

        for (int i = from; i < to; ++i)
            sum += (double) x[i] * x[i];

        return std::sqrt (sum / (to - from));
    }

    // Covers the meters, flashes and the whole scope picture, all 128 columns of 8 drums. The
    // result is gathered in one flag, so a single bad number anywhere turns it false.
    bool allFinite (const tk::View& view)
    {
        bool ok = std::isfinite (view.peak) && std::isfinite (view.reduction);

        for (int v = 0; v < 8; ++v)
        {
            const auto& t = view.scopes[v];
            ok = ok && std::isfinite (view.level[v]) && std::isfinite (view.flash[v]) && std::isfinite (t.peak)
                 && std::isfinite (t.lengthMs) && std::isfinite (t.velocity);

            for (int c = 0; c < 128; ++c)
                ok = ok && std::isfinite (t.min[c]) && std::isfinite (t.max[c]);
        }

        return ok;
    }
}

//==============================================================================
TEST (EngineOutput, PanLawAndOwnOutputs)
{
    auto v = emptyKit();
    plainMaster (v);
    knob (v, 0, tk::slotLevel) = 1.0f;

    // Centre, full level: unity on both sides of the own output, nothing on the main mix.
    knob (v, 0, tk::slotPan) = 0.0f;
    const auto centre = render (v, 0, 8, 512, 0);
    EXPECT_GT (peak (centre.ownLeft), 0.1f);

    for (size_t i = 0; i < centre.ownLeft.size(); ++i)
        ASSERT_NEAR (centre.ownLeft[i], centre.ownRight[i], 1.0e-6f) << i;
    EXPECT_EQ (peak (centre.main.getReadPointer (0), centre.main.getNumSamples()), 0.0f);
    EXPECT_EQ (peak (centre.main.getReadPointer (1), centre.main.getNumSamples()), 0.0f);

    // Hard left: 1.4142135 on the left, nothing right.
    knob (v, 0, tk::slotPan) = -1.0f;
    const auto left = render (v, 0, 8, 512, 0);
    EXPECT_EQ (peak (left.ownRight), 0.0f);

    // A check on every 97th sample is enough here: 43 points across the 4096 rendered. The centre
    // render serves as the reference because its gain is 1 on both sides.
    for (size_t i = 0; i < left.ownLeft.size(); i += 97)
        EXPECT_NEAR (left.ownLeft[i], centre.ownLeft[i] * 1.4142135f, 1.0e-5f);

    // A mono own output gets the mean of the two sides.
    knob (v, 0, tk::slotPan) = 0.5f;
    // Half right makes the two sides unequal, so a mono output that merely copied one side would
    // fail the mean below.
    const auto stereo = render (v, 0, 8, 512, 0);
    const auto mono = render (v, 0, 8, 512, 0, true);
    EXPECT_EQ (peak (mono.ownRight), 0.0f);
    EXPECT_EQ (peak (mono.main.getReadPointer (0), mono.main.getNumSamples()), 0.0f);

    for (size_t i = 0; i < mono.ownLeft.size(); ++i)
        ASSERT_NEAR (mono.ownLeft[i], 0.5f * (stereo.ownLeft[i] + stereo.ownRight[i]), 1.0e-6f) << i;
}

TEST (EngineOutput, UnroutedDrumsPlayOnTheMainMix)
{
    // The snare has its own output, the kick does not: the kick stays on the main mix.
    auto v = emptyKit();
    const auto out = render (v, 0, 4, 512, 1);
    EXPECT_GT (peak (out.main.getReadPointer (0), out.main.getNumSamples()), 0.1f);
    EXPECT_EQ (peak (out.ownLeft), 0.0f);
}

TEST (EngineOutput, MonoMainIsTheMeanOfBothSides)
{
    auto v = emptyKit();
    // Off centre on purpose: with equal sides, the mean could not be told from the left or right
    // channel alone.
    knob (v, 3, tk::slotPan) = -0.7f;
    const auto stereo = render (v, 3, 6);
    const auto mono = render (v, 3, 6, 512, -1, false, 1);

    const int n = stereo.main.getNumSamples();
    EXPECT_GT (peak (mono.main.getReadPointer (0), n), 0.05f);

    for (int i = 0; i < n; ++i)
        ASSERT_NEAR (mono.main.getSample (0, i), 0.5f * (stereo.main.getSample (0, i) + stereo.main.getSample (1, i)), 1.0e-6f);
}

//==============================================================================
TEST (EngineOutput, ToneTiltsAroundSevenHundredHertz)
{
    // A low kick (a 50 Hz sine: no bend, no click, no drive) and the hats (mostly above 3 kHz).
    auto v = emptyKit();
    plainMaster (v);
    knob (v, 0, tk::slotShapeA) = 0.0f;
    knob (v, 0, tk::slotTone) = 0.0f;
    knob (v, 0, tk::slotDrive) = 0.0f;
    // A long decay keeps the kick sounding through the whole measuring window, which ends 400 ms
    // in.
    knob (v, 0, tk::slotDecay) = 3000.0f;

    // Works on a copy of v, so a call changes the tilt and nothing else. The 40 blocks give 20480
    // samples, enough for a window ending at 19200.
    auto level = [&v] (int voice, float tilt, int from, int to)
    {
        auto w = v;
        w[tk::tiltIndex] = tilt;
        const auto out = render (w, voice, 40);
        return rms (out.main.getReadPointer (0), from, to);
    };

    // Samples 4800 to 19200 are 100 to 400 ms at 48 kHz: past the attack, and exactly 15 periods
    // of the 50 Hz sine, so no partial period skews the level.
    const double kickFlat = level (0, 0.0f, 4800, 19200);
    const double kickDark = level (0, 1.0f, 4800, 19200);
    // Full tilt lowers the kick by 5 dB, a ratio of about 0.56, and raises the hats below by the
    // same amount. Dividing by the flat render cancels the drum's own level.
    EXPECT_NEAR (20.0 * std::log10 (kickDark / kickFlat), -5.0, 0.3);

    const double hatFlat = level (6, 0.0f, 100, 9600);
    const double hatBright = level (6, 1.0f, 100, 9600);
    EXPECT_NEAR (20.0 * std::log10 (hatBright / hatFlat), 5.0, 0.5);
}

TEST (EngineOutput, PressReportsReductionOnlyWhenOn)
{
    auto v = getDefaultValues();
    v[tk::heatIndex] = 0.0f;

    // 0.001 is the edge case: it must still count as off, with a reduction of exactly zero rather
    // than a very small one.
    for (const float press : { 0.0f, 0.001f, 1.0f })
    {
        SCOPED_TRACE (press);
        v[tk::pressIndex] = press;
        auto e = makeEngine();
        float most = 0.0f;

        for (int b = 0; b < 200; ++b)
        {
            block (*e, v, ownClock (true), 512);
            // The reduction moves from block to block, so the largest reading over the 200 blocks
            // (about 2.1 s) is kept; the last one alone could fall between hits.
            most = std::max (most, snapshot (*e).reduction);
        }

        if (press > 0.001f)
        {
            EXPECT_GT (most, 0.3f);
        }
        else
        {
            EXPECT_EQ (most, 0.0f);
        }
    }
}

TEST (EngineOutput, OutSetsTheLevelAfterItsGlide)
{
    auto v = emptyKit();
    plainMaster (v);
    knob (v, 0, tk::slotDecay) = 3000.0f;

    auto loudness = [&v] (float db)
    {
        auto w = v;
        w[tk::outputIndex] = db;
        const auto out = render (w, 0, 40);
        return rms (out.main.getReadPointer (0), 9600, 19200);   // 200 ms in, the glide is done
    };

    // The ratio of two renders leaves just the effect of OUT: -24 dB is a factor of about 0.063,
    // +12 dB about 3.98.
    EXPECT_NEAR (20.0 * std::log10 (loudness (-24.0f) / loudness (0.0f)), -24.0, 0.05);
    EXPECT_NEAR (20.0 * std::log10 (loudness (12.0f) / loudness (0.0f)), 12.0, 0.05);
}

//==============================================================================
TEST (EngineOutput, NonFiniteOutputSilencesTheBlockAndResets)
{
    auto v = emptyKit();
    auto e = makeEngine();

    // A snare rings on its own output, an open hat on the main mix.
    std::vector<float> l (512), r (512);
    tesk::multiout::Targets targets;
    targets.ch[1] = l.data();
    targets.ch[9] = r.data();

    block (*e, v, ownClock (false), 512, { { 0, 1, 1.0f, 0.0f }, { 0, 6, 1.0f, 0.0f } }, &targets);
    const auto good = snapshot (*e);
    EXPECT_GT (peak (l), 0.0f);

    // A kick whose tune is NaN breaks the output in the middle of the next block.
    auto broken = v;
    // The hit comes at sample 200, so the 200 samples before it are still good. The whole block
    // must be silent all the same, own outputs included.
    knob (broken, 0, tk::slotTune) = std::numeric_limits<float>::quiet_NaN();
    // Both buffers still hold the snare from the block before; cleared, they can show only what
    // the broken block writes.
    std::fill (l.begin(), l.end(), 0.0f);
    std::fill (r.begin(), r.end(), 0.0f);
    const auto out = block (*e, broken, ownClock (false), 512, { { 200, 0, 1.0f, 0.0f } }, &targets);

    EXPECT_EQ (peak (out.getReadPointer (0), 512), 0.0f);
    EXPECT_EQ (peak (out.getReadPointer (1), 512), 0.0f);
    EXPECT_EQ (peak (l), 0.0f);
    EXPECT_EQ (peak (r), 0.0f);

    // The reset stops every drum, including the snare and the open hat, which were ringing with
    // sound values.
    for (const auto& d : tesk::kaldro::EngineProbe::drums (*e))
        EXPECT_FALSE (d.active);

    // That block published nothing.
    const auto after = snapshot (*e);
    EXPECT_EQ (after.hits[0], good.hits[0]);
    // A published block would have let the snare's flash decay further, so an unchanged value
    // shows that the snapshot was left as it was.
    EXPECT_EQ (after.flash[1], good.flash[1]);

    // Mended, the kick plays again.
    const auto again = block (*e, v, ownClock (false), 512, { { 0, 0, 1.0f, 0.0f } });
    EXPECT_GT (peak (again.getReadPointer (0), 512), 0.01f);
    // The count survives the reset: the broken hit made it 1 without being published, and this hit
    // makes it 2.
    EXPECT_EQ (snapshot (*e).hits[0], 2);
}

// Each drum's gains are kept from block to block while its level and pan stay. A level or pan
// moved before the drum plays must sound as in an engine that had that value from the start.
TEST (EngineOutput, LevelOrPanMovedSoundsAsSetFromTheStart)
{
    // `slot` is the knob that moves from `before` to `after`; the fresh engine gets `after` from
    // its first block.
    struct Case
    {
        const char* name;
        int voice, slot;
        float before, after;
    };

    const Case cases[] {
        { "snare level", tk::snare, tk::slotLevel, 0.8f, 0.3f },
        { "kick pan", tk::kick, tk::slotPan, 0.0f, -0.7f },
        { "metal pan", tk::metal, tk::slotPan, 0.5f, 1.0f },
        { "closed hat level to zero", tk::closedHat, tk::slotLevel, 0.9f, 0.0f },
    };

    for (const auto& c : cases)
    {
        auto moved = makeEngine();
        auto fresh = makeEngine();
        auto v = emptyKit();
        v[tk::pressIndex] = 0.0f;

        for (int b = 0; b < 30; ++b)
        {
            auto early = v;
            // Blocks 0 to 9 run with the old value and no hits, giving the moved engine time to
            // keep gains for it. From block 10 on both engines get the same values.
            knob (early, c.voice, c.slot) = b < 10 ? c.before : c.after;
            auto late = v;
            knob (late, c.voice, c.slot) = c.after;
            std::vector<Hit> hits;

            // Hits come in blocks 10, 15, 20 and 25, inside the block rather than at its start.
            // The tom plays along to show that a neighbour's sound is unaffected by the move.
            if (b >= 10 && b % 5 == 0)
                hits = { { 3, c.voice, 1.0f, 0.0f }, { 40, tk::tom, 0.5f, 0.0f } };

            const auto a = block (*moved, early, ownClock (false), 128, hits);
            const auto f = block (*fresh, late, ownClock (false), 128, hits);

            // Bits are compared, not values, so even a difference in rounding or in the sign of a
            // zero fails.
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (std::memcmp (a.getReadPointer (ch), f.getReadPointer (ch), sizeof (float) * 128), 0)
                    << c.name << ", block " << b;

            ASSERT_EQ (snapshot (*moved).level[c.voice], snapshot (*fresh).level[c.voice]) << c.name << ", block " << b;
        }
    }
}

// A host hands over its buffers holding anything. Whatever the engine does with a block (drums
// sounding, silence worked through, the bus at rest, a broken sample), every main channel comes
// out as from a cleared buffer, bit for bit.
TEST (EngineOutput, EveryMainChannelIsOverwritten)
{
    // `press` chooses between PRESS at 0.5 and PRESS off, which are both run so that the bus is
    // covered with and without it.
    struct Case
    {
        const char* name;
        int channels;
        bool press;
    };

    const Case cases[] {
        { "stereo", 2, true },
        { "stereo, no PRESS", 2, false },
        { "mono", 1, true },
        { "three channels", 3, false },
    };

    for (const auto& c : cases)
    {
        auto v = emptyKit();
        v[tk::pressIndex] = c.press ? 0.5f : 0.0f;
        // Twin engines get identical input and differ only in what their buffers hold beforehand.
        // At 22050 Hz, 4000 blocks of 100 samples last about 18 s, leaving a long silence after
        // the last hits.
        auto clean = makeEngine (22050.0);
        auto dirty = makeEngine (22050.0);
        constexpr int n = 100;
        juce::AudioBuffer<float> fromClean (c.channels, n), fromDirty (c.channels, n);
        bool rested = false;

        for (int b = 0; b < 4000; ++b)
        {
            auto values = v;
            // OUT is in dB, so 4000 means a factor of 10 to the power 200, far beyond the largest
            // float (about 3.4e38). The hits at block 40 then check the sound after the break.
            values[tk::outputIndex] = b == 30 ? 4000.0f : -2.0f;    // one broken block
            std::vector<Hit> hits;

            if (b == 0 || b == 40)
                hits = { { 17, tk::kick, 1.0f, 0.0f }, { 60, tk::openHat, 0.7f, 0.0f } };

            fromClean.clear();

            // 7.0 exposes samples that are left alone or added to. -0.0 equals 0.0 as a number but
            // has another bit pattern, so the memcmp also finds an untouched silent sample.
            for (int ch = 0; ch < c.channels; ++ch)
                juce::FloatVectorOperations::fill (fromDirty.getWritePointer (ch), b % 2 == 0 ? 7.0f : -0.0f, n);

            const auto* h = hits.empty() ? nullptr : hits.data();
            clean->process (values, fromClean, ownClock (false), h, (int) hits.size(), nullptr);
            dirty->process (values, fromDirty, ownClock (false), h, (int) hits.size(), nullptr);

            for (int ch = 0; ch < c.channels; ++ch)
                ASSERT_EQ (std::memcmp (fromClean.getReadPointer (ch), fromDirty.getReadPointer (ch), sizeof (float) * n), 0)
                    << c.name << ", block " << b << ", channel " << ch;

            // Stays true once the bus has left samples alone. Without the check after the loop,
            // the test could pass without having met a resting bus.
            rested = rested || tesk::kaldro::EngineProbe::master (*dirty).samplesLeftAlone() > 0;
        }

        EXPECT_TRUE (rested) << c.name << ": the bus never came to rest";
    }
}

TEST (EngineOutput, BrokenValuesNeverLeaveTheEngineStuckOrPublishNonFinite)
{
    // A value broken by a host or a file: the output is silent while it is broken, nothing
    // non-finite reaches an output or the snapshot, and the instrument plays again once mended.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* what;
        int index;
        float value;
    };

    // The last entry is a finite number that overflows inside the kick; the others are already NaN
    // or infinite when they reach the engine.
    const Case cases[] {
        { "OUT NaN", tk::outputIndex, nan },
        { "OUT +inf", tk::outputIndex, inf },
        { "TONE NaN", tk::tiltIndex, nan },
        { "kick level NaN", tk::voiceIndex (0, tk::slotLevel), nan },
        { "kick pan NaN", tk::voiceIndex (0, tk::slotPan), nan },
        { "kick decay NaN", tk::voiceIndex (0, tk::slotDecay), nan },
        { "kick tune inf", tk::voiceIndex (0, tk::slotTune), inf },
        { "kick click overflowing to inf", tk::voiceIndex (0, tk::slotTone), 1.0e38f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto v = emptyKit();
        knob (v, 0, tk::slotDrive) = 0.0f;   // lets an overflowing kick reach its scope as inf
        auto e = makeEngine();

        // The kick has its own output, so a broken kick must not leak there either.
        std::vector<float> l (512), r (512);
        tesk::multiout::Targets targets;
        targets.ch[0] = l.data();
        targets.ch[8] = r.data();

        // Clears the kick's own buffers before rendering, so l and r describe the latest block
        // alone and must be read before the next call.
        auto run = [&] (const Values& values, const std::vector<Hit>& hits)
        {
            std::fill (l.begin(), l.end(), 0.0f);
            std::fill (r.begin(), r.end(), 0.0f);
            return block (*e, values, ownClock (false), 512, hits, &targets);
        };

        // The value breaks while both drums ring.
        run (v, { { 0, 0, 1.0f, 0.0f }, { 0, 1, 1.0f, 0.0f } });

        auto broken = v;
        broken[(size_t) c.index] = c.value;
        bool silent = true, ownFinite = true;

        for (int b = 0; b < 20; ++b)
        {
            // Both drums are hit again in each of the 20 broken blocks, so the engine has to cope
            // with the bad value repeatedly, not just once.
            const auto out = run (broken, { { 10, 0, 1.0f, 0.0f }, { 10, 1, 1.0f, 0.0f } });
            silent = silent && peak (out.getReadPointer (0), 512) == 0.0f && peak (out.getReadPointer (1), 512) == 0.0f;

            // The own output is asked to be finite, not silent, while the main mix must be exactly
            // zero.
            for (int i = 0; i < 512; ++i)
                ownFinite = ownFinite && std::isfinite (l[(size_t) i]) && std::isfinite (r[(size_t) i]);
        }

        EXPECT_TRUE (silent);
        EXPECT_TRUE (ownFinite);

        // Mended: the first clean block publishes, and what it publishes is finite.
        run (v, {});
        EXPECT_TRUE (allFinite (snapshot (*e)));

        // The kick is routed away from the main mix, so mainPeak measures the snare and ownPeak
        // the kick. Both must recover.
        float mainPeak = 0.0f, ownPeak = 0.0f;

        for (int b = 0; b < 20; ++b)
        {
            std::vector<Hit> hits;

            if (b == 0)
                hits = { { 0, 0, 1.0f, 0.0f }, { 0, 1, 1.0f, 0.0f } };

            const auto out = run (v, hits);
            mainPeak = std::max (mainPeak, peak (out.getReadPointer (0), 512));
            ownPeak = std::max (ownPeak, peak (l));
        }

        EXPECT_GT (mainPeak, 0.05f);
        EXPECT_GT (ownPeak, 0.05f);
        EXPECT_TRUE (allFinite (snapshot (*e)));
    }
}

//==============================================================================
TEST (EngineOutput, HitCountersWrapAfterTheirLargestValue)
{
    // Counters a long session can run past: they wrap to 0 (defined), never overflow.
    auto v = emptyKit();
    auto e = makeEngine();

    using Count = decltype (tesk::kaldro::EngineProbe::drums (*e)[1].hits);
    // Unsigned overflow is defined to wrap, signed overflow is not. The two counters must also
    // share one type, or they would wrap at different hits and drift apart.
    static_assert (std::is_unsigned_v<Count> && std::is_same_v<Count, decltype (tesk::kaldro::EngineProbe::captures (*e)[1].trace.hits)>);
    // Both start at their largest value, so the single hit below takes them to 0.
    tesk::kaldro::EngineProbe::drums (*e)[1].hits = std::numeric_limits<Count>::max();
    tesk::kaldro::EngineProbe::captures (*e)[1].trace.hits = std::numeric_limits<Count>::max();

    block (*e, v, ownClock (false), 512, { { 10, 1, 0.8f, 0.0f } });
    const auto view = snapshot (*e);

    EXPECT_EQ (tesk::kaldro::EngineProbe::drums (*e)[1].hits, 0u);
    EXPECT_EQ (view.hits[1], 0u);
    EXPECT_EQ (view.scopes[1].hits, 0u);
}

TEST (EngineOutput, SnapshotAfterKnownHits)
{
    auto v = emptyKit();
    auto e = makeEngine();

    block (*e, v, ownClock (false), 512, { { 10, 1, 0.8f, 0.0f } });
    auto view = snapshot (*e);

    EXPECT_EQ (view.hits[1], 1);
    EXPECT_EQ (view.hits[0], 0);
    // The flash starts at the velocity and fades with a time constant of 0.18 s, or 8640 samples.
    // Its fade covers the whole block, not just the 502 samples after the hit: 0.8 * exp(-512 /
    // 8640) is about 0.754.
    EXPECT_FLOAT_EQ (view.flash[1], 0.8f * std::exp (-512.0f / (0.18f * 48000.0f)));
    EXPECT_GT (view.level[1], 0.0f);
    EXPECT_GT (view.peak, 0.0f);
    EXPECT_EQ (view.step, -1);
    EXPECT_FALSE (view.running);
    EXPECT_EQ (view.length, 16);
    EXPECT_DOUBLE_EQ (view.bpm, 120.0);

    const auto& trace = view.scopes[1];
    EXPECT_EQ (trace.hits, 1);
    EXPECT_FLOAT_EQ (trace.velocity, 0.8f);
    EXPECT_NEAR (trace.lengthMs, 1.3f * 240.0f, 1.3f * 240.0f * 0.021f);   // Decay 240 ms, 2 % jitter
    // The window of 312 ms is 14976 samples, or 117 for each of 128 columns; 502 / 117 is about
    // 4.3, and only full columns count.
    EXPECT_EQ (trace.columns, 4);                                          // 502 samples, ~117 a column
    EXPECT_GT (trace.peak, 0.0f);
    EXPECT_LT (trace.min[0], 0.0f);
    EXPECT_GT (trace.max[0], 0.0f);

    // A second of audio later the picture is complete and stays still.
    for (int b = 0; b < 94; ++b)
        block (*e, v, ownClock (false), 512);

    view = snapshot (*e);
    EXPECT_EQ (view.scopes[1].columns, 128);
    // A copy, compared byte for byte after one more block: the hit count, velocity and length must
    // stay still along with the columns.
    const auto still = view.scopes[1];
    block (*e, v, ownClock (false), 512);
    const auto later = snapshot (*e);
    EXPECT_EQ (0, std::memcmp (&still, &later.scopes[1], sizeof (still)));

    // Scope windows are held to 60 ms .. 1 s.
    knob (v, 5, tk::slotDecay) = 5.0f;
    knob (v, 7, tk::slotDecay) = 2000.0f;
    block (*e, v, ownClock (false), 64, { { 0, 5, 1.0f, 0.0f }, { 0, 7, 1.0f, 0.0f } });
    view = snapshot (*e);
    EXPECT_FLOAT_EQ (view.scopes[5].lengthMs, 60.0f);
    EXPECT_FLOAT_EQ (view.scopes[7].lengthMs, 1000.0f);
}

TEST (EngineOutput, MutedAndUnsoloedDrumsCountButStaySilent)
{
    for (const bool bySolo : { false, true })
    {
        SCOPED_TRACE (bySolo ? "kick soloed" : "snare muted");
        auto v = emptyKit();
        setMask (v, 1, 0, 0xffff);   // the snare on every step

        // Soloing drum 0 silences the snare indirectly, while the other branch mutes the snare
        // itself; both must give the same results.
        if (bySolo)
            v[(size_t) tk::soloIndex (0)] = 1.0f;
        else
            knob (v, 1, tk::slotMute) = 1.0f;

        auto e = makeEngine();
        float loudest = 0.0f;

        for (int b = 0; b < 40; ++b)
        {
            std::vector<Hit> hits;

            if (b == 0)
                hits.push_back ({ 0, 1, 1.0f, 0.0f });

            const auto out = block (*e, v, ownClock (true), 512, hits);

            // The queue is read after the block has run. The hit passed in by hand may take the
            // first place in block 0; a further entry, or one in a later block, would come from
            // the sequencer.
            for (int q = 0; q < tesk::kaldro::EngineProbe::sequencer (*e).queueCount; ++q)
                EXPECT_TRUE (q == 0 && b == 0) << "the sequencer must not trigger a silenced drum";

            loudest = std::max (loudest, peak (out.getReadPointer (0), 512));
        }

        const auto view = snapshot (*e);
        EXPECT_EQ (view.hits[1], 1);
        EXPECT_EQ (view.scopes[1].hits, 1);
        // The scope takes the drum before it is silenced, so its trace shows a signal while the
        // level meter and the main mix stay at zero.
        EXPECT_GT (view.scopes[1].peak, 0.05f);
        EXPECT_EQ (view.level[1], 0.0f);
        EXPECT_EQ (loudest, 0.0f);
    }
}

TEST (EngineOutput, HeldSnapshotLockSkipsTheBlock)
{
    auto v = emptyKit();
    auto e = makeEngine();

    // The block runs while the editor holds the snapshot.
    e->changeSnapshot ([&] (const tesk::kaldro::View& held)
    {
        // Rendered inside the callback, the block can't wait for the snapshot to be released. It
        // has to finish without publishing, so the held view still shows no hit.
        block (*e, v, ownClock (false), 256, { { 0, 2, 1.0f, 0.0f } });
        EXPECT_EQ (held.hits[2], 0u);
    });

    // This block has no hit of its own: the count of 1 comes from the skipped block, so a missed
    // publication delays the news but doesn't lose it.
    block (*e, v, ownClock (false), 256);
    EXPECT_EQ (snapshot (*e).hits[2], 1);
}
