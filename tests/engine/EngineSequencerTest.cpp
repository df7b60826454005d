#include "EngineTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace tesk::test;
namespace tk = tesk::kaldro;

namespace
{
    constexpr int allSteps = 0xffff;

    /** Runs `blocks` blocks of n samples, the transport made per block from its first sample. */
    std::vector<Start> run (Engine& e, const Values& v, int n, int blocks,
                            const std::function<Transport (long long)>& transportAt)
    {
        std::vector<Start> starts;

        for (int b = 0; b < blocks; ++b)
        {
            const long long first = (long long) b * n;
            block (e, v, transportAt (first), n);
            collect (e, first, starts);
        }

        return starts;
    }

    Values kickOnEveryStep()
    {
        auto v = emptyKit();
        setMask (v, 0, 0, allSteps);
        return v;
    }
}

//==============================================================================
// Where the steps land: own clock, several rates, tempi, swings and block sizes.
TEST (EngineSequencer, StepsLandOnTheirSamples)
{
    struct Case
    {
        double bpm;
        int rate;
        float swing;
        int blockSize;
        long long stepSamples;   // between two even steps is twice this
        long long swingSamples;  // how late the odd steps are
    };

    const Case cases[] {
        { 120.0, 2, 0.0f,  512,  6000, 0 },
        { 120.0, 0, 0.0f,  1000, 12000, 0 },
        { 120.0, 1, 0.0f,  64,   4000, 0 },
        { 120.0, 3, 0.0f,  333,  3000, 0 },
        { 90.0,  2, 0.0f,  256,  8000, 0 },
        { 120.0, 2, 1.0f,  512,  6000, 3000 },
        { 120.0, 2, 0.5f,  100,  6000, 1500 },
        { 150.0, 0, 0.25f, 4096, 9600, 1200 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "bpm " << c.bpm << " rate " << c.rate << " swing " << c.swing
                                         << " block " << c.blockSize);
        auto e = makeEngine();
        auto v = kickOnEveryStep();
        v[tk::rateIndex] = (float) c.rate;
        v[tk::swingIndex] = c.swing;

        const long long total = 20 * c.stepSamples;
        const int blocks = (int) (total / c.blockSize) + 1;
        const auto starts = samplesOf (run (*e, v, c.blockSize, blocks, [&] (long long) { return ownClock (true, c.bpm); }), 0);

        // The host's play head at the same tempo puts the steps on the same samples.
        auto host = makeEngine();
        const double beatsPerSample = c.bpm / 60.0 / 48000.0;
        const auto hosted = samplesOf (run (*host, v, c.blockSize, blocks, [&] (long long first) {
            return hostAt ((double) first * beatsPerSample, true, c.bpm);
        }), 0);

        std::vector<long long> expected;

        for (long long k = 0; k * c.stepSamples < (long long) blocks * c.blockSize; ++k)
        {
            const long long at = k * c.stepSamples + ((k & 1) != 0 ? c.swingSamples : 0);

            if (at < (long long) blocks * c.blockSize)
                expected.push_back (at);
        }

        // The own clock adds up block spans, so a step due exactly on a block boundary may
        // land on the previous block's last sample.
        ASSERT_EQ (starts.size(), expected.size());
        ASSERT_EQ (hosted.size(), expected.size());

        for (size_t i = 0; i < starts.size(); ++i)
        {
            EXPECT_NEAR ((double) starts[i], (double) expected[i], 1.0) << "step " << i;
            EXPECT_NEAR ((double) hosted[i], (double) expected[i], 1.0) << "step " << i;
        }
    }
}

TEST (EngineSequencer, HostPositionIsFollowedExactly)
{
    // The same grid from the host's position, starting mid-bar: the step half a step back still
    // plays at offset 0 of the first block, the rest on their samples.
    auto e = makeEngine();
    const auto v = kickOnEveryStep();
    const double startBeat = 1.01;
    const double beatsPerSample = 120.0 / 60.0 / 48000.0;

    const auto starts = samplesOf (run (*e, v, 480, 60, [&] (long long first) {
        return hostAt (startBeat + (double) first * beatsPerSample);
    }), 0);

    ASSERT_GE (starts.size(), 3u);
    EXPECT_EQ (starts[0], 0);                                         // beat 1.0, caught up
    EXPECT_EQ (starts[1], (long long) std::ceil ((1.25 - startBeat) / beatsPerSample - 1e-6));
    EXPECT_EQ (starts[2] - starts[1], 6000);

    EXPECT_EQ (snapshot (*e).running, true);
}

TEST (EngineSequencer, PreRollBeforeBeatZeroPlaysEveryStepOnce)
{
    // The host starts two bars early (negative positions). Bars count down through -1, so with
    // "A B" the bar before the downbeat plays B; no step may sound twice.
    auto e = makeEngine();
    auto v = emptyKit();
    setMask (v, 0, 0, allSteps);   // kick in A
    setMask (v, 1, 1, allSteps);   // snare in B
    v[tk::playIndex] = 2.0f;       // A B

    const double beatsPerSample = 120.0 / 60.0 / 48000.0;
    const double first = -8.0;
    const int n = 256;
    const int blocks = (int) std::ceil (12.0 / beatsPerSample / n);

    std::vector<Start> starts;
    int stepAfterFirstBlock = -2;

    for (int b = 0; b < blocks; ++b)
    {
        block (*e, v, hostAt (first + (double) b * n * beatsPerSample), n);
        collect (*e, (long long) b * n, starts);

        if (b == 0)
            stepAfterFirstBlock = snapshot (*e).step;
    }

    EXPECT_EQ (stepAfterFirstBlock, 0);   // beat -8 is step 0 of bar -2

    std::vector<long long> all;

    for (const auto& s : starts)
        all.push_back (s.sample);

    EXPECT_TRUE (std::adjacent_find (all.begin(), all.end()) == all.end()) << "a step sounded twice";
    EXPECT_EQ (all.size(), 48u);   // three bars of sixteen

    // Bar -2 is even (A, the kick), bar -1 odd (B, the snare), bar 0 even again.
    for (const auto& s : starts)
    {
        const long long bar = s.sample / 96000;   // 0: bar -2, 1: bar -1, 2: bar 0
        EXPECT_EQ (s.voice, bar == 1 ? 1 : 0) << "at sample " << s.sample;
    }
}

TEST (EngineSequencer, TempoChangeMidSongKeepsTheWalkGoing)
{
    auto e = makeEngine();
    auto v = emptyKit();
    v[tk::playIndex] = 6.0f;   // SONG: the default song, A x3, B x1, ...

    for (int p = 0; p < 4; ++p)
        setMask (v, 0, p, allSteps);
    v[tk::songLoopIndex] = 1.0f;

    const int n = 400;
    std::vector<Start> starts;
    long long at = 0;

    // 24 steps at 120 BPM (6000 samples a step), then on at 150 BPM (4800 a step).
    for (; at < 24 * 6000; at += n)
    {
        block (*e, v, ownClock (true, 120.0), n);
        collect (*e, at, starts);
    }

    const long long change = at;

    for (; at < change + 40 * 4800 - 2400; at += n)   // stop half a step short of step 64
    {
        block (*e, v, ownClock (true, 150.0), n);
        collect (*e, at, starts);
    }

    const auto kicks = samplesOf (starts, 0);
    ASSERT_EQ (kicks.size(), 24u + 40u);

    for (size_t i = 1; i < kicks.size(); ++i)
        EXPECT_NEAR ((double) (kicks[i] - kicks[i - 1]), i <= 24 ? 6000.0 : 4800.0, 1.0) << "step " << i;

    // 64 steps are four bars: the song has walked A, A, A and is in B (slot 1, its first bar).
    const auto view = snapshot (*e);
    EXPECT_TRUE (view.songMode);
    EXPECT_EQ (view.songSlot, 1);
    EXPECT_EQ (view.songBar, 0);
    EXPECT_EQ (view.pattern, 1);
    EXPECT_EQ (view.step, 15);
    EXPECT_DOUBLE_EQ (view.bpm, 150.0);
}

TEST (EngineSequencer, OwnClockRestartsFromBeatZero)
{
    auto e = makeEngine();
    const auto v = kickOnEveryStep();
    const int n = 1000;

    for (int b = 0; b < 7; ++b)
        block (*e, v, ownClock (true), n);   // 7000 samples in: steps 0 and 1 played

    block (*e, v, ownClock (false), n);
    EXPECT_EQ (snapshot (*e).step, -1);
    EXPECT_FALSE (snapshot (*e).running);

    block (*e, v, ownClock (true), n);
    ASSERT_EQ (tesk::kaldro::EngineProbe::sequencer (*e).queueCount, 1);
    EXPECT_EQ (tesk::kaldro::EngineProbe::sequencer (*e).queue[0].offset, 0);
    EXPECT_EQ (snapshot (*e).step, 0);
}

TEST (EngineSequencer, SwitchedOffSequencerStillPlaysOutsideHits)
{
    auto e = makeEngine();
    auto v = kickOnEveryStep();
    v[tk::seqOnIndex] = 0.0f;

    block (*e, v, ownClock (true), 512, { { 100, 3, 0.9f, 0.0f } });

    ASSERT_EQ (tesk::kaldro::EngineProbe::sequencer (*e).queueCount, 1);
    EXPECT_EQ (tesk::kaldro::EngineProbe::sequencer (*e).queue[0].voice, 3);
    EXPECT_EQ (snapshot (*e).step, -1);
    EXPECT_FALSE (snapshot (*e).running);
    EXPECT_EQ (snapshot (*e).hits[3], 1);
}

TEST (EngineSequencer, AccentsAndMutedVoices)
{
    auto e = makeEngine();
    auto v = emptyKit();
    v[tk::accentIndex] = 0.6f;
    setMask (v, 0, 0, 0b11, 0b10);     // kick: plain, then accented
    setMask (v, 1, 0, 0b00, 0b01);     // snare: an accent without its hit is nothing
    setMask (v, 2, 0, 0b11);           // clap: muted, never triggered
    knob (v, 2, tk::slotMute) = 1.0f;

    std::vector<Start> starts;

    for (int b = 0; b < 24; ++b)
    {
        block (*e, v, ownClock (true), 500);
        collect (*e, b * 500, starts);
    }

    ASSERT_EQ (starts.size(), 2u);
    EXPECT_EQ (starts[0].voice, 0);
    EXPECT_FLOAT_EQ (starts[0].velocity, 1.0f - 0.45f * 0.6f);
    EXPECT_FLOAT_EQ (starts[1].velocity, 1.0f);
}

//==============================================================================
TEST (EngineSequencer, PlayModesPickTheirPatterns)
{
    // Step 0 of each pattern belongs to one voice: kick A, snare B, clap C, rim D.
    const char* expected[] { "AAAA", "BBBB", "ABAB", "AAAB", "CCCC", "DDDD" };

    for (int mode = 0; mode < 6; ++mode)
    {
        SCOPED_TRACE (mode);
        auto e = makeEngine();
        auto v = emptyKit();

        for (int p = 0; p < 4; ++p)
            setMask (v, p, p, 1);

        v[tk::playIndex] = (float) mode;
        std::string heard;

        for (int bar = 0; bar < 4; ++bar)
        {
            // Host position at each bar's downbeat; one block per bar start is enough.
            block (*e, v, hostAt (4.0 * bar), 64);

            for (int q = 0; q < tesk::kaldro::EngineProbe::sequencer (*e).queueCount; ++q)
                heard += (char) ('A' + tesk::kaldro::EngineProbe::sequencer (*e).queue[q].voice);

            EXPECT_EQ (snapshot (*e).pattern, expected[mode][bar] - 'A');
        }

        EXPECT_EQ (heard, expected[mode]);
    }
}

TEST (EngineSequencer, SongWalksItsSlotsAndEndsOrLoops)
{
    // Two slots, A three times then B once. Kick only in A, snare only in B, on step 0.
    for (const bool loop : { false, true })
    {
        SCOPED_TRACE (loop ? "looping" : "not looping");
        auto e = makeEngine();
        auto v = emptyKit();
        setMask (v, 0, 0, 1);
        setMask (v, 1, 1, 1);
        v[tk::playIndex] = 6.0f;
        v[tk::songLengthIndex] = 2.0f;
        v[tk::songLoopIndex] = loop ? 1.0f : 0.0f;
        v[(size_t) tk::songPatternIndex (0)] = 0.0f;
        v[(size_t) tk::songRepeatsIndex (0)] = 3.0f;
        v[(size_t) tk::songPatternIndex (1)] = 1.0f;
        v[(size_t) tk::songRepeatsIndex (1)] = 1.0f;

        struct Bar
        {
            int voice;      // -1: silent
            int slot, barInSlot;
        };

        const Bar endless[] { { 0, 0, 0 }, { 0, 0, 1 }, { 0, 0, 2 }, { 1, 1, 0 }, { 0, 0, 0 }, { 0, 0, 1 } };
        const double beatsPerSample = 120.0 / 60.0 / 48000.0;
        const int n = 500;

        for (int bar = 0; bar < 6; ++bar)
        {
            SCOPED_TRACE (bar);
            std::vector<Start> starts;

            // Walk the whole bar so the song follows every step.
            for (int b = 0; b * n < 96000; ++b)
            {
                block (*e, v, hostAt (4.0 * bar + b * n * beatsPerSample), n);
                collect (*e, b * n, starts);

                if (b == 0)
                {
                    const auto view = snapshot (*e);

                    if (bar >= 4 && ! loop)
                    {
                        EXPECT_TRUE (view.songEnded);
                        EXPECT_EQ (view.step, -1);
                        EXPECT_TRUE (view.running);
                    }
                    else
                    {
                        EXPECT_FALSE (view.songEnded);
                        EXPECT_EQ (view.songSlot, endless[bar].slot);
                        EXPECT_EQ (view.songBar, endless[bar].barInSlot);
                    }
                }
            }

            const int expectedVoice = (bar >= 4 && ! loop) ? -1 : endless[bar].voice;

            if (expectedVoice < 0)
            {
                EXPECT_TRUE (starts.empty());
            }
            else
            {
                ASSERT_EQ (starts.size(), 1u);
                EXPECT_EQ (starts[0].voice, expectedVoice);
            }
        }
    }
}

//==============================================================================
TEST (EngineSequencer, HostLoopNeverPlaysAStepTwiceAPass)
{
    // A one-bar host loop whose end falls inside a block. The host jumps back at the loop end;
    // the loop's first step must sound once a pass, not also at the end of the previous pass.
    const double beatsPerSample = 120.0 / 60.0 / 48000.0;
    const int n = 1024;                      // the loop end falls inside a block
    const double loopStart = 0.0, loopEnd = 4.0;

    for (const bool hostJumps : { true, false })
    {
        SCOPED_TRACE (hostJumps ? "host jumps back" : "host runs on");
        auto e = makeEngine();
        const auto v = kickOnEveryStep();

        double ppq = 0.0;
        std::vector<int> stepsHeard;

        for (int b = 0; b < 300; ++b)
        {
            auto t = hostAt (ppq);
            t.looping = true;
            t.loopStart = loopStart;
            t.loopEnd = loopEnd;
            block (*e, v, t, n);

            for (int q = 0; q < tesk::kaldro::EngineProbe::sequencer (*e).queueCount; ++q)
                stepsHeard.push_back (snapshot (*e).step);

            ppq += n * beatsPerSample;

            if (hostJumps && ppq >= loopEnd)
                ppq = loopStart + (ppq - loopEnd);
        }

        // 300 blocks are 12.8 beats: three whole passes and the first four steps of a fourth.
        EXPECT_EQ (stepsHeard.size(), 3u * 16u + 4u);
        EXPECT_EQ (std::count (stepsHeard.begin(), stepsHeard.end(), 0), 4);
    }
}

TEST (EngineSequencer, HostJumpBackResynchronises)
{
    // Without loop points the host's jump from beat 8 back to 0 is a resync: step 0 plays again.
    auto e = makeEngine();
    const auto v = kickOnEveryStep();
    const double beatsPerSample = 120.0 / 60.0 / 48000.0;

    block (*e, v, hostAt (8.0 - 480 * beatsPerSample), 480);
    EXPECT_EQ (tesk::kaldro::EngineProbe::sequencer (*e).queueCount, 0);

    block (*e, v, hostAt (0.0), 480);
    ASSERT_EQ (tesk::kaldro::EngineProbe::sequencer (*e).queueCount, 1);
    EXPECT_EQ (tesk::kaldro::EngineProbe::sequencer (*e).queue[0].offset, 0);
    EXPECT_EQ (snapshot (*e).step, 0);
}

//==============================================================================
TEST (EngineSequencer, OutsideHitsAreClampedSortedAndLimited)
{
    auto e = makeEngine();
    auto v = kickOnEveryStep();

    std::vector<Hit> hits {
        { 300, 4, 0.5f, 0.0f },
        { -20, 1, 0.6f, 0.0f },      // before the block: at 0
        { 0, 8, 1.0f, 0.0f },        // no such drum
        { 0, -1, 1.0f, 0.0f },
        { 9999, 2, 0.7f, 0.0f },     // past the block: at the last sample
        { 300, 4, 0.9f, 0.0f },      // same drum, same sample: the later wins
    };

    block (*e, v, ownClock (true), 512, hits);

    ASSERT_EQ (tesk::kaldro::EngineProbe::sequencer (*e).queueCount, 5);
    // At offset 0 the sequencer's step comes before the outside hit.
    EXPECT_EQ (tesk::kaldro::EngineProbe::sequencer (*e).queue[0].voice, 0);
    EXPECT_EQ (tesk::kaldro::EngineProbe::sequencer (*e).queue[1].voice, 1);
    EXPECT_EQ (tesk::kaldro::EngineProbe::sequencer (*e).queue[1].offset, 0);
    EXPECT_EQ (tesk::kaldro::EngineProbe::sequencer (*e).queue[2].offset, 300);
    EXPECT_FLOAT_EQ (tesk::kaldro::EngineProbe::sequencer (*e).queue[2].velocity, 0.5f);
    EXPECT_FLOAT_EQ (tesk::kaldro::EngineProbe::sequencer (*e).queue[3].velocity, 0.9f);
    EXPECT_EQ (tesk::kaldro::EngineProbe::sequencer (*e).queue[4].offset, 511);

    EXPECT_EQ (tesk::kaldro::EngineProbe::drums (*e)[4].hits, 2);
    EXPECT_FLOAT_EQ (tesk::kaldro::EngineProbe::drums (*e)[4].velocity, 0.9f);

    std::vector<Hit> flood (600, Hit { 10, 5, 0.5f, 0.0f });
    block (*e, v, ownClock (false), 512, flood);
    EXPECT_EQ (tesk::kaldro::EngineProbe::sequencer (*e).queueCount, 512);
    EXPECT_EQ (tesk::kaldro::EngineProbe::drums (*e)[5].hits, 512);
}

TEST (EngineSequencer, EmptyBlockChangesNothing)
{
    auto e = makeEngine();
    const auto v = kickOnEveryStep();

    for (int b = 0; b < 3; ++b)
        block (*e, v, ownClock (true), 256);

    const auto before = snapshot (*e);
    const double beat = tesk::kaldro::EngineProbe::sequencer (*e).ownBeat;

    block (*e, v, ownClock (false), 0, { { 0, 1, 1.0f, 0.0f } });

    const auto after = snapshot (*e);
    EXPECT_EQ (tesk::kaldro::EngineProbe::sequencer (*e).ownBeat, beat);
    EXPECT_TRUE (tesk::kaldro::EngineProbe::sequencer (*e).wasPlaying);
    EXPECT_EQ (tesk::kaldro::EngineProbe::drums (*e)[1].hits, 0);
    EXPECT_EQ (after.hits[0], before.hits[0]);
    EXPECT_EQ (after.flash[0], before.flash[0]);
    EXPECT_EQ (after.peak, before.peak);
    EXPECT_EQ (after.step, before.step);
}
