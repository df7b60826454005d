/*
 * Checks the two building blocks of rolling: rollPattern, which writes a drum pattern into the
 * step masks, and nudge, which moves one parameter by a random share of its travel. The pattern
 * tests read the masks back as bits and work out from them which kick template and hat figure were
 * rolled, since the roll itself does not report it. The nudge tests measure moves on the 0 to 1
 * travel of a parameter, where a skewed range has even steps. Seeds are fixed, so the statistical
 * limits give the same verdict on each run.
 */
#include "engine/Roller.h"

#include "PatternKit.h"
#include "engine/ParamTable.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <set>
#include <string>
#include <vector>

using namespace tesk::kaldro;
using namespace tesk::test;

namespace
{
    constexpr int numSeeds = 400;

    // The order matters: tests refer to these by index, with 3 as the busy template that amounts
    // below a half must not give.
    const char* const kickTemplates[] = {
        "x...x...x...x...",
        "x.....x...x.....",
        "x.........x.....",
        "x..x..x...x..x.."
    };

    // A mask is stored as a float in the values and read back as an integer, with bit n for step
    // n. Sixteen bits fit a float exactly.
    int hits (const Values& v, int voice, int pattern)
    {
        return readMask (v[(size_t) hitMaskIndex (voice, pattern)]);
    }

    int templateMask (int t)
    {
        return parseStepString (kickTemplates[t]).hits;
    }

    // Bits 1, 3, 5 and so on up to 15, the steps where extra kicks may fall.
    constexpr int oddSteps = 0xaaaa;

    /** The template the kick was rolled from: the one it holds whole, with only odd-step extras
        on top; -1 when none fits. Template 3 is template 1 plus steps 3 and 13, so it is tried
        first: that reading leaves the fewest extras. */
    int kickTemplate (int kicks)
    {
        for (const int t : { 3, 0, 1, 2 })
        {
            const int m = templateMask (t);

            // The first half asks for the whole template, the second for no leftover on an even
            // step. Kicks on 0, 6, 7 and 10 fail template 3 for want of step 3 and template 0 for
            // want of step 4, then fit template 1 with step 7 as the extra.
            if ((kicks & m) == m && ((kicks & ~m) & ~oddSteps) == 0)
                return t;
        }

        return -1;
    }

    // Takes the start values by copy, so one filled vector can serve many seeds.
    Values rolled (unsigned seed, float amount, int pattern = 0, Values start = getDefaultValues())
    {
        juce::Random random (spread (seed));
        rollPattern (start, pattern, amount, random);
        return start;
    }

    juce::NormalisableRange<float> travelOf (int index)
    {
        const auto& e = getParamSpec (index);
        juce::NormalisableRange<float> range (e.min, e.max);

        // With a centre, the range is bent so that the centre value sits at 0.5 of the travel;
        // without one it stays linear.
        if (e.hasCentre())
            range.setSkewForCentre (e.centre);

        return range;
    }
}

//==============================================================================
TEST (RollPattern, AlwaysLeavesTheTemplateKickAndTheBackbeat)
{
    for (const float amount : { 0.0f, 0.3f, 0.5f, 0.51f, 0.8f, 1.0f })
    {
        for (unsigned seed = 1; seed <= numSeeds; ++seed)
        {
            const auto v = rolled (seed, amount);
            SCOPED_TRACE (testing::Message() << "amount " << amount << " seed " << seed);

            const int kicks = hits (v, kick, 0);
            const int t = kickTemplate (kicks);
            ASSERT_GE (t, 0) << "kick " << kicks;

            // Below half the amount there is at most one extra kick, too few to fake template 3.
            if (amount < 0.5f)
            {
                EXPECT_NE (templateMask (3), kicks & templateMask (3)) << "busy template below half amount";
            }

            // Extra kicks are plain hits on odd steps, at most int(4a) of them.
            const int extras = kicks & ~templateMask (t);
            // The limit is 0, 1, 2, 2, 3 and 4 for the six amounts. It holds even if template 1
            // was rolled with extras on 3 and 13: that reads as template 3, which leaves fewer
            // extras, never more.
            EXPECT_LE (std::popcount ((unsigned) extras), (int) (4.0f * amount));

            // Either drum may carry the backbeat, so a step fails only if both are silent there.
            for (const int s : { 4, 12 })
                EXPECT_TRUE (getStep (v, snare, 0, s) > 0 || getStep (v, clap, 0, s) > 0) << "step " << s;

            // An accent never stands without its hit.
            for (int voice = 0; voice < numVoices; ++voice)
            {
                const int a = readMask (v[(size_t) accentMaskIndex (voice, 0)]);
                // Leaves the accent bits that have no hit bit beneath them; a single one makes the
                // result non-zero.
                EXPECT_EQ (0, a & ~hits (v, voice, 0)) << "voice " << voice;
            }
        }
    }
}

TEST (RollPattern, AmountZeroIsTheSparseBeat)
{
    std::set<int> templates;
    int withOpenHatExtra = 0, straightHats = 0;

    for (unsigned seed = 1; seed <= numSeeds; ++seed)
    {
        const auto v = rolled (seed, 0.0f);
        SCOPED_TRACE (testing::Message() << "seed " << seed);

        // The kick is a template exactly: no extras.
        const int kicks = hits (v, kick, 0);
        const int t = kickTemplate (kicks);
        ASSERT_GE (t, 0);
        ASSERT_LE (t, 2);
        // Stricter than kickTemplate, which would also accept odd-step extras.
        EXPECT_EQ (templateMask (t), kicks);
        templates.insert (t);

        // No ghosts: the snare holds at most the backbeat.
        EXPECT_EQ (0, hits (v, snare, 0) & ~((1 << 4) | (1 << 12)));

        // Every hat candidate stays: the whole figure or none.
        const int closed = hits (v, closedHat, 0);
        const int open = hits (v, openHat, 0);

        // The closed hat tells the figures apart: the off-beat figure has none, while the straight
        // ones fill the even steps (0x5555) or all sixteen (0xffff).
        if (closed == 0)
        {
            EXPECT_EQ ((1 << 2) | (1 << 6) | (1 << 10) | (1 << 14), open);
        }
        else
        {
            ++straightHats;
            EXPECT_TRUE (closed == 0x5555 || closed == 0xffff) << closed;
            EXPECT_TRUE (open == 0 || open == (1 << 6) || open == (1 << 14)) << open;
            // Counted among straight figures only, and divided by their number below, because the
            // off-beat figure has no such extra. If no straight figure came up, the division gives
            // NaN and the check fails.
            withOpenHatExtra += open != 0 ? 1 : 0;
        }

        for (const int voice : { rim, tom, metal })
            EXPECT_LE (std::popcount ((unsigned) hits (v, voice, 0)), 1) << "voice " << voice;
    }

    EXPECT_EQ (3u, templates.size());
    // The extra open hat comes with probability 0.4.
    EXPECT_NEAR (0.4, (double) withOpenHatExtra / straightHats, 0.1);
}

TEST (RollPattern, AmountOneReachesEveryFigure)
{
    std::set<int> templates;
    int maxExtraKicks = 0, maxSparse = 0, droppedHats = 0;

    for (unsigned seed = 1; seed <= numSeeds; ++seed)
    {
        const auto v = rolled (seed, 1.0f);
        const int kicks = hits (v, kick, 0);
        const int t = kickTemplate (kicks);
        ASSERT_GE (t, 0);
        templates.insert (t);
        // This can undercount, since extras on 3 and 13 may be read as part of template 3, so the
        // check below asks for 3 although 4 are possible.
        maxExtraKicks = std::max (maxExtraKicks, std::popcount ((unsigned) (kicks & ~templateMask (t))));

        for (const int voice : { rim, tom, metal })
        {
            const int n = std::popcount ((unsigned) hits (v, voice, 0));
            EXPECT_LE (n, 6);
            maxSparse = std::max (maxSparse, n);
        }

        const int closed = hits (v, closedHat, 0);

        // Neither empty nor a complete figure means that some candidates were dropped. More than a
        // quarter of the seeds must show this.
        if (closed != 0 && closed != 0x5555 && closed != 0xffff)
            ++droppedHats;
    }

    EXPECT_EQ (4u, templates.size());
    EXPECT_GE (maxExtraKicks, 3);
    EXPECT_GE (maxSparse, 4);
    EXPECT_GT (droppedHats, numSeeds / 4);
}

TEST (RollPattern, WritesOnlyTheChosenPattern)
{
    struct Case { int pattern; int written; };
    // Each case pairs the requested pattern with the one that must be written. Numbers out of
    // range go to the nearest end: 7 writes pattern 3 and -2 writes pattern 0.
    const Case cases[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 7, 3 }, { -2, 0 } };

    for (const auto& c : cases)
    {
        // Start from a vector where every pattern is full, so a cleared step shows.
        auto start = getDefaultValues();

        for (int voice = 0; voice < numVoices; ++voice)
            for (int p = 0; p < numPatterns; ++p)
                for (int s = 0; s < numSteps; ++s)
                    setStep (start, voice, p, s, 2);

        for (unsigned seed = 1; seed <= 40; ++seed)
        {
            const auto v = rolled (seed, 0.7f, c.pattern, start);

            for (int k = 0; k < numValues; ++k)
            {
                bool inWritten = false;

                // Only the hit and accent masks of the written pattern may differ. All other
                // values, other patterns and knobs alike, must be exactly as before.
                for (int voice = 0; voice < numVoices; ++voice)
                    inWritten = inWritten || k == hitMaskIndex (voice, c.written) || k == accentMaskIndex (voice, c.written);

                if (! inWritten)
                {
                    ASSERT_EQ (start[(size_t) k], v[(size_t) k]) << "pattern " << c.pattern << " index " << k;
                }
            }

            // Every voice of the written pattern was cleared first: no voice stays full.
            for (int voice = 0; voice < numVoices; ++voice)
                EXPECT_NE (0xffff, readMask (v[(size_t) accentMaskIndex (voice, c.written)]));
        }
    }
}

TEST (RollPattern, AmountIsLimitedAndTheSeedDecides)
{
    for (unsigned seed = 1; seed <= 100; ++seed)
    {
        // Equality covers the whole vector, so an amount beyond the limits must also take the same
        // draws as the limit itself.
        EXPECT_EQ (rolled (seed, 1.0f), rolled (seed, 2.0f));
        EXPECT_EQ (rolled (seed, 0.0f), rolled (seed, -1.0f));
        EXPECT_EQ (rolled (seed, 0.6f), rolled (seed, 0.6f));
    }
}

TEST (RollPattern, OpenHatFigureWritesNoClosedHat)
{
    int openFigures = 0;

    for (unsigned seed = 1; seed <= numSeeds; ++seed)
    {
        for (const float amount : { 0.0f, 1.0f })
        {
            const auto v = rolled (seed, amount);
            const int open = hits (v, openHat, 0);

            // Open hats anywhere but 6 and 14 mean the off-beat figure: then no closed hat at all.
            if ((open & ~((1 << 6) | (1 << 14))) != 0)
            {
                // Open hats on just 6 or 14 fit both figures, so such rolls are passed over and
                // not counted. The counter makes sure that the clear case did occur.
                ++openFigures;
                EXPECT_EQ (0, hits (v, closedHat, 0));
                EXPECT_EQ (0, open & ~((1 << 2) | (1 << 6) | (1 << 10) | (1 << 14)));
            }
        }
    }

    EXPECT_GT (openFigures, 0);
}

//==============================================================================
TEST (Nudge, StaysInRangeAndWholeWhereTheParameterIsWhole)
{
    // Supplies the start values and amounts. The nudge gets a generator of its own for each call,
    // so its draws do not shift this sequence.
    juce::Random values (spread (7));

    for (int k = 0; k < numValues; ++k)
    {
        const auto& e = getParamSpec (k);

        for (int i = 0; i < 60; ++i)
        {
            // Start anywhere, also outside the range.
            const float span = e.max - e.min;
            // Spreads the start over three spans, one below the range, the range itself and one
            // above. For a range of 0 to 1 that is from -1 up to 2.
            const float start = e.min - span + 3.0f * span * values.nextFloat();
            const float amount = i % 3 == 0 ? 0.0f : (i % 3 == 1 ? 1.0f : values.nextFloat());
            // The factor exceeds the 60 rounds, so no two parameters share a seed.
            juce::Random random (spread ((unsigned) (k * 1000 + i)));
            const float r = nudge (start, k, amount, random);

            ASSERT_GE (r, e.min) << e.id;
            ASSERT_LE (r, e.max) << e.id;

            if (e.kind != ParamSpec::kindFloat)
            {
                ASSERT_EQ (r, std::round (r)) << e.id;
            }
        }
    }
}

TEST (Nudge, MovesAtMostItsShareOfTheTravel)
{
    for (int k = 0; k < numValues; ++k)
    {
        const auto& e = getParamSpec (k);

        if (e.kind != ParamSpec::kindFloat)
            continue;

        const auto range = travelOf (k);

        for (const float amount : { 0.0f, 0.5f, 1.0f })
        {
            float furthest = 0.0f;

            for (int i = 0; i < 200; ++i)
            {
                juce::Random random (spread ((unsigned) (k * 7919 + i)));
                // The start is drawn first and from the same generator, so the nudge works with
                // the second draw. Picking it on the travel and converting it spreads the starts
                // evenly even where the range is skewed.
                const float start = range.convertFrom0to1 (random.nextFloat());
                const float r = nudge (start, k, amount, random);
                // Measured on the travel and not in the parameter's own units, because the limit
                // is a share of the travel: 0.1 at amount 0, 0.45 at 0.5 and 0.8 at 1. The
                // tolerance covers the conversion there and back.
                const float moved = std::abs (range.convertTo0to1 (r) - range.convertTo0to1 (start));
                furthest = std::max (furthest, moved);
                ASSERT_LE (moved, 0.7f * amount + 0.1f + 1.0e-4f) << e.id << " amount " << amount;
            }

            // The move really uses its room.
            EXPECT_GT (furthest, 0.5f * (0.7f * amount + 0.1f)) << e.id << " amount " << amount;
        }
    }
}

TEST (Nudge, KickTuneCentreSitsMidTravel)
{
    const int k = voiceIndex (kick, slotTune);
    const auto range = travelOf (k);
    ASSERT_NEAR (0.5f, range.convertTo0to1 (60.0f), 1.0e-4f);

    // At amount 0 a move spans at most 0.1 of the travel each way, so from 0.5 the result stays
    // between 0.4 and 0.6. The bounds are converted back because the range is skewed and they lie
    // unevenly around 60.
    const float low = range.convertFrom0to1 (0.4f), high = range.convertFrom0to1 (0.6f);

    for (int i = 0; i < 500; ++i)
    {
        juce::Random random (spread ((unsigned) i));
        const float r = nudge (60.0f, k, 0.0f, random);
        EXPECT_GE (r, low - 1.0e-3f);
        EXPECT_LE (r, high + 1.0e-3f);
    }
}

TEST (Nudge, BelowTheRangeStartsFromItsBottom)
{
    const int k = voiceIndex (kick, slotDecay);
    const auto range = travelOf (k);

    for (int i = 0; i < 200; ++i)
    {
        juce::Random random (spread ((unsigned) i));
        // The start is brought to the bottom of the range before the move, so the result lies at
        // most 0.1 of the travel above it, however far below the start was.
        const float r = nudge (getParamSpec (k).min - 500.0f, k, 0.0f, random);
        EXPECT_LE (range.convertTo0to1 (r), 0.1f + 1.0e-4f);
    }
}

TEST (Nudge, DrawsExactlyOneFloat)
{
    // The list mixes parameters from different places and includes -3, which is no valid index.
    // The draw must happen there too, or the rolls that follow from the same generator would come
    // out differently.
    for (const int k : { 0, 4, voiceIndex (kick, slotTune), heatIndex, modelIndex (3), 500, -3 })
    {
        juce::Random a (99), b (99);
        // The result is dropped; only how far the generator has moved matters, and the next draw
        // from both shows it.
        nudge (0.3f, k, 0.5f, a);
        b.nextFloat();
        EXPECT_EQ (b.nextInt(), a.nextInt()) << "index " << k;
    }
}
