#include "EngineTestKit.h"
#include "engine/Boxes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

using namespace tesk::test;
namespace tk = tesk::kaldro;

namespace
{
    constexpr double fs = 48000.0;

    /** One drum on a stereo output of its own, the main mix left to everything else. */
    struct Solo
    {
        std::unique_ptr<Engine> engine = makeEngine (fs);
        Values values = emptyKit();
        std::vector<float> left, right;   // the drum's own output, all blocks so far

        void play (int voice, int offset = 0, float velocity = 1.0f, float tune = 0.0f, int n = 512, int routed = -1)
        {
            render (n, { { offset, voice, velocity, tune } }, routed < 0 ? voice : routed);
        }

        void render (int n, const std::vector<Hit>& hits = {}, int routed = 0)
        {
            std::vector<float> l ((size_t) n), r ((size_t) n);
            tesk::multiout::Targets targets;
            targets.ch[routed] = l.data();
            targets.ch[routed + 8] = r.data();
            block (*engine, values, ownClock (false), n, hits, &targets);
            left.insert (left.end(), l.begin(), l.end());
            right.insert (right.end(), r.begin(), r.end());
        }

        /** Renders until the drum stops and a little more; returns how many samples of the own
            output sounded (up to its last non-zero sample), or -1 past `limit` seconds. */
        long long untilStopped (int voice, double limit, int routed)
        {
            const int n = 480;

            while (tesk::kaldro::EngineProbe::drums (*engine)[voice].active)
            {
                if ((double) left.size() > limit * fs)
                    return -1;

                render (n, {}, routed);
            }

            const auto stoppedBy = left.size();
            render (2048, {}, routed);

            size_t sounded = left.size();

            while (sounded > 0 && left[sounded - 1] == 0.0f && right[sounded - 1] == 0.0f)
                --sounded;

            // Silent from the stop on: nothing sounds after the block in which it stopped.
            EXPECT_LE (sounded, stoppedBy);
            return (long long) sounded;
        }
    };
}

//==============================================================================
// Every voice at its table defaults sounds, dies away and stops by its own end envelope.
TEST (EngineVoices, EveryVoiceSoundsDecaysAndStops)
{
    struct Case
    {
        int voice;
        double stopsAt;   // seconds: where the end envelope falls below -80 dB
    };

    // E(T) is below 0.0001 after 1.3348 T; the clap adds its three bursts (3 x 12.1 ms) and a room
    // tail of 2.5 x Decay weighed by ROOM 0.3; the metal's bell ring weighed by BELL 0.2.
    const Case cases[] {
        { 0, 1.33483 * 0.650 },
        { 1, 1.33483 * (1.5 * 0.4 + 0.25) * 0.240 },
        { 2, 0.0363 + 0.8 / 6.9 * std::log (0.3 / 0.0001) },
        { 3, 1.33483 * 0.045 * 1.5 },
        { 4, 1.33483 * 0.480 },
        { 5, 1.33483 * 0.055 },
        { 6, 1.33483 * 0.420 },
        { 7, 0.7 / 6.9 * std::log (0.2 / 0.0001) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (tk::voiceNames[(size_t) c.voice]);
        Solo s;
        s.play (c.voice);
        const auto stopped = s.untilStopped (c.voice, 3.0, c.voice);
        ASSERT_GT (stopped, 0);

        // Decay carries up to 2 % of jitter.
        EXPECT_NEAR ((double) stopped / fs, c.stopsAt, 0.025 * c.stopsAt + 0.001);

        const size_t tenth = (size_t) stopped / 10;
        const float early = peak (s.left, 0, tenth);
        const float late = peak (s.left, (size_t) stopped - tenth, (size_t) stopped);
        EXPECT_GT (early, 0.05f);
        EXPECT_LT (late, early * 0.05f);

        EXPECT_FALSE (tesk::kaldro::EngineProbe::drums (*s.engine)[c.voice].active);
        EXPECT_EQ (tesk::kaldro::EngineProbe::drums (*s.engine)[c.voice].tail, 0.0f);
    }
}

TEST (EngineVoices, NothingRingsLongerThanTwelveSeconds)
{
    Solo s;
    knob (s.values, tk::kick, tk::slotDecay) = 100000.0f;   // far past the control's range
    s.play (0);
    const auto stopped = s.untilStopped (0, 13.0, 0);
    ASSERT_GT (stopped, 0);
    EXPECT_NEAR ((double) stopped / fs, 12.0, 0.011);
}

TEST (EngineVoices, VelocityIsClampedAndZeroIsSilent)
{
    Solo loud;
    loud.play (1, 0, 1.5f);
    EXPECT_EQ (tesk::kaldro::EngineProbe::drums (*loud.engine)[1].velocity, 1.0f);
    EXPECT_FLOAT_EQ (tesk::kaldro::EngineProbe::drums (*loud.engine)[1].flash, std::exp (-512.0f / (0.18f * 48000.0f)));

    Solo quiet;
    quiet.play (1, 0, 0.0f);
    EXPECT_EQ (tesk::kaldro::EngineProbe::drums (*quiet.engine)[1].hits, 1);
    EXPECT_EQ (tesk::kaldro::EngineProbe::drums (*quiet.engine)[1].flash, 0.0f);
    EXPECT_EQ (peak (quiet.left), 0.0f);
}

TEST (EngineVoices, RestruckKickHandsItsSoundToAFadingTail)
{
    // Find a sample deep into a kick where it swings hard, then strike again right there: the
    // output must run on smoothly instead of dropping to the new hit's silence.
    Solo first;
    first.play (0, 0, 1.0f, 0.0f, 4800);
    int at = 2400;

    while (std::abs (first.left[(size_t) at - 1]) < 0.4f)
        ++at;

    Solo second;
    second.render (at, { { 0, 0, 1.0f, 0.0f } }, 0);
    second.render (512, { { 0, 0, 1.0f, 0.0f } }, 0);

    const float before = second.left[(size_t) at - 1];
    const float seam = second.left[(size_t) at];
    ASSERT_EQ (before, first.left[(size_t) at - 1]);
    EXPECT_NEAR (seam, before * std::exp (-1.0f / (0.0015f * 48000.0f)), 0.02f * std::abs (before));
}

TEST (EngineVoices, ClosedHatChokesTheOpenHat)
{
    const int at = 4800;   // closed hat 100 ms into the open hat

    Solo alone;
    alone.play (6, 0, 1.0f, 0.0f, at);
    alone.render (2400, {}, 6);
    EXPECT_TRUE (tesk::kaldro::EngineProbe::drums (*alone.engine)[6].active);   // it rings for about 560 ms on its own

    Solo choked;
    choked.play (6, 0, 1.0f, 0.0f, at);
    choked.render (48, { { 0, 5, 1.0f, 0.0f } }, 6);
    EXPECT_TRUE (tesk::kaldro::EngineProbe::drums (*choked.engine)[6].choking);
    const auto stopped = choked.untilStopped (6, 1.0, 6);
    const double after = (double) (stopped - at) / fs;
    EXPECT_GT (after, 0.020);
    EXPECT_LT (after, 0.0375);   // a 4 ms fade to -80 dB takes at most about 37 ms

    // The open hat leaves the closed hat alone.
    Solo reverse;
    reverse.play (5, 0, 1.0f, 0.0f, 480);
    reverse.render (480, { { 0, 6, 1.0f, 0.0f } }, 5);
    EXPECT_FALSE (tesk::kaldro::EngineProbe::drums (*reverse.engine)[5].choking);
    const auto closedStops = reverse.untilStopped (5, 1.0, 5);
    EXPECT_NEAR ((double) closedStops / fs, 1.33483 * 0.055, 0.003);
}

TEST (EngineVoices, TuneInSemitonesShiftsThePitch)
{
    Solo s;
    s.play (4, 0, 1.0f, 7.0f);
    const float expected = 115.0f * std::pow (2.0f, 7.0f / 12.0f);
    EXPECT_NEAR (tesk::kaldro::EngineProbe::drums (*s.engine)[4].pitch, expected, expected * 0.0031f);

    // And the kick rings at its Tune: count the zero crossings of a kick without bend.
    Solo kick;
    knob (kick.values, 0, tk::slotShapeA) = 0.0f;     // no bend
    knob (kick.values, 0, tk::slotTone) = 0.0f;       // no click
    knob (kick.values, 0, tk::slotDrive) = 0.0f;
    knob (kick.values, 0, tk::slotTune) = 80.0f;
    knob (kick.values, 0, tk::slotDecay) = 3000.0f;
    kick.play (0, 0, 1.0f, 0.0f, 48000 * 5 / 2);
    int crossings = 0;

    for (size_t i = 4801; i < 4800 + 96000; ++i)
        crossings += (kick.left[i - 1] < 0.0f) != (kick.left[i] < 0.0f) ? 1 : 0;

    EXPECT_NEAR (crossings / 2.0 / 2.0, 80.0, 80.0 * 0.008);
}

//==============================================================================
TEST (EngineVoices, BoxesColourTheirVoices)
{
    struct Case
    {
        int box, voice;
        float trim, crushBits, crushRate, body, overtones;
        bool sweep;
    };

    const Case cases[] {
        { 0, 2, 1.05f * 0.84f, 8.0f, 30000.0f, 0.0f, 0.0f, false },
        { 0, 0, 1.05f * 0.88f, 0.0f, 0.0f, 0.0f, 0.0f, false },
        { 1, 6, 0.70f, 12.0f, 36000.0f, 0.0f, 0.0f, false },
        { 2, 3, 1.55f, 0.0f, 0.0f, 0.0f, 0.0f, false },
        { 2, 7, 1.03f, 12.0f, 40000.0f, 0.0f, 0.0f, false },
        { 3, 1, 1.1f * 0.58f, 0.0f, 0.0f, 0.0f, 0.0f, true },
        { 5, 0, 0.9f * 0.73f, 0.0f, 0.0f, 0.0f, 0.0f, false },
        { 5, 4, 0.9f * 0.68f, 0.0f, 0.0f, 0.7f, 0.0f, false },
        { 6, 5, 0.85f * 0.36f, 0.0f, 0.0f, 0.27f, 0.0f, false },
        { 7, 2, 0.97f, 0.0f, 0.0f, 0.0f, 0.0f, false },
        { 7, 3, 1.02f, 0.0f, 0.0f, 0.0f, 1.0f, false },
        { 8, 0, 0.90f, 0.0f, 0.0f, 0.0f, 0.0f, false },
        { 8, 1, 0.87f, 0.0f, 0.0f, 0.0f, 0.4f, false },
        { 9, 7, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "box " << c.box << " voice " << c.voice);
        Solo s;
        s.values[(size_t) tk::modelIndex (c.voice)] = (float) c.box;
        s.play (c.voice);
        const auto& d = tesk::kaldro::EngineProbe::drums (*s.engine)[c.voice];
        EXPECT_EQ (d.box, c.box);
        EXPECT_FLOAT_EQ (d.trim, c.trim);
        EXPECT_EQ (d.crushBits, c.crushBits);
        EXPECT_EQ (d.crushRate, c.crushRate);
        EXPECT_FLOAT_EQ (d.body, c.body);
        EXPECT_FLOAT_EQ (d.overtones, c.overtones);
        EXPECT_EQ (d.sweep, c.sweep);
    }
}

TEST (EngineVoices, FirstBoxHatsAreEightBit)
{
    // The 1996 box plays its hats through an 8-bit reducer: few distinct levels survive.
    auto distinct = [] (int box)
    {
        Solo s;
        s.values[(size_t) tk::modelIndex (5)] = (float) box;
        knob (s.values, 5, tk::slotPan) = 0.0f;
        s.play (5, 0, 1.0f, 0.0f, 2400);
        std::set<float> levels (s.left.begin(), s.left.end());
        return levels.size();
    };

    EXPECT_LE (distinct (0), 257u);
    EXPECT_GT (distinct (9), 1000u);
}

TEST (EngineVoices, FilterBoxDarkensAsItFalls)
{
    // Box 3 closes a low-pass over about 0.3 x Decay: the open hat loses its top as it falls,
    // where the neutral box keeps the same colour throughout.
    auto edge = [] (const std::vector<float>& x, size_t from, size_t to)
    {
        double diff = 0.0, level = 0.0;

        for (size_t i = from; i < to; ++i)
        {
            diff += std::abs (x[i] - x[i - 1]);
            level += std::abs (x[i]);
        }

        return diff / level;   // larger: brighter
    };

    auto darkening = [&edge] (int box)
    {
        Solo s;
        s.values[(size_t) tk::modelIndex (6)] = (float) box;
        knob (s.values, 6, tk::slotShapeA) = 0.0f;   // plain noise
        s.play (6, 0, 1.0f, 0.0f, 24000);
        return edge (s.left, 9600, 14400) / edge (s.left, 20, 960);
    };

    EXPECT_NEAR (darkening (9), 1.0, 0.1);
    EXPECT_LT (darkening (3), 0.7);
}

//==============================================================================
TEST (EngineVoices, SameInputRendersBitIdenticalOutput)
{
    auto v = getDefaultValues();
    v[tk::playIndex] = 3.0f;
    v[(size_t) tk::modelIndex (1)] = 3.0f;
    v[(size_t) tk::modelIndex (5)] = 0.0f;
    v[(size_t) tk::modelIndex (7)] = 6.0f;

    auto renderAll = [&v]
    {
        auto e = makeEngine();
        std::vector<float> out;

        for (int b = 0; b < 400; ++b)
        {
            std::vector<Hit> hits;

            if (b % 7 == 3)
                hits.push_back ({ 17 * (b % 5), b % 8, 0.8f, (float) (b % 3) });

            const auto buffer = block (*e, v, ownClock (true, 133.0), 128, hits);

            for (int c = 0; c < 2; ++c)
                out.insert (out.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + 128);
        }

        return out;
    };

    const auto first = renderAll();
    const auto second = renderAll();
    ASSERT_EQ (first.size(), second.size());
    EXPECT_EQ (0, std::memcmp (first.data(), second.data(), first.size() * sizeof (float)));
    EXPECT_GT (peak (first), 0.1f);
}
