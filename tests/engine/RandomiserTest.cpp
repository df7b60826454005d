/*
 * Checks rollRandom by rolling a known sound with named parts, an amount and a seed, then
 * comparing the result with the start value by value. Each roll works on its own copy of the
 * values and its own seeded generator, so the tests share no state and a failing seed can be
 * repeated alone. startSound supplies the sound, roll runs it, and knobsOf and changed turn values
 * into sets of indices that the tests can compare. Most tests sweep many seeds and then check that
 * the interesting outcome was seen, because a roll that did nothing would satisfy many of the
 * limits.
 */
#include "engine/Randomiser.h"

#include "PatternKit.h"
#include "engine/Boxes.h"
#include "engine/ParamTable.h"
#include "engine/Roller.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

using namespace tesk::kaldro;
using namespace tesk::test;

namespace
{
    constexpr int numSeeds = 200;

    // The values come in by value, so the caller's start sound stays intact for the comparison
    // afterwards. The generator is built anew from the seed on each call, which makes two calls
    // with equal arguments comparable with plain equality.
    Values roll (Values v, const juce::StringArray& parts, float amount, unsigned seed)
    {
        juce::Random random (spread (seed));
        rollRandom (v, parts, amount, random);
        return v;
    }

    /** A sound with every knob off its default and distinct hat models, so a change shows. */
    Values startSound()
    {
        auto v = getDefaultValues();
        // A constant seed gives each test the same start sound.
        juce::Random random (spread (4242));

        for (int k = 0; k < numValues; ++k)
        {
            const auto& e = getParamSpec (k);

            // Only float parameters are scattered over their range. Parameters of other kinds, the
            // step masks among them, keep their defaults unless set below, since a random fraction
            // would not be a valid whole value.
            if (e.kind == ParamSpec::kindFloat)
                v[(size_t) k] = e.min + (e.max - e.min) * random.nextFloat();
        }

        // The two models must differ: if both hats started alike, drawing that same model for both
        // would look like no change. With 3 and 7, a shared draw of 3 still moves the open hat and
        // a shared draw of 7 still moves the closed one.
        v[(size_t) modelIndex (closedHat)] = 3.0f;
        v[(size_t) modelIndex (openHat)] = 7.0f;
        v[(size_t) soloIndex (2)] = 1.0f;
        v[patternLockIndex] = 1.0f;
        return v;
    }

    // Walks the slots by number, so it relies on slotTune to slotDrive being consecutive. The
    // voice's model is stored elsewhere and has to be added by the caller.
    std::set<int> knobsOf (int voice)
    {
        std::set<int> s;

        for (int slot = slotTune; slot <= slotDrive; ++slot)
            s.insert (voiceIndex (voice, slot));

        return s;
    }

    // Compares exactly, without a tolerance: a value that is merely converted back and forth and
    // comes out slightly off counts as changed. A value that was rolled but landed on its old
    // number is not reported, which is why callers gather results over many seeds.
    std::set<int> changed (const Values& before, const Values& after)
    {
        std::set<int> s;

        for (int k = 0; k < numValues; ++k)
            if (before[(size_t) k] != after[(size_t) k])
                s.insert (k);

        return s;
    }
}

//==============================================================================
TEST (RollRandom, EachPartTouchesOnlyItsOwnValues)
{
    struct Case
    {
        const char* part;
        // A std::function, because the table mixes closures that hold a set with plain lambdas,
        // and each lambda has its own type.
        std::function<bool (int)> allowed;
    };

    auto voiceAllowed = [] (std::initializer_list<int> voices, bool withModel)
    {
        std::set<int> s;

        for (const int v : voices)
        {
            const auto knobs = knobsOf (v);
            s.insert (knobs.begin(), knobs.end());

            if (withModel)
                s.insert (modelIndex (v));
        }

        // The set is captured by copy, as the local one is gone once voiceAllowed returns.
        return [s] (int k) { return s.count (k) > 0; };
    };

    // The voice parts may change their knobs and their model. GROOVE is checked as one run of
    // indices from rateIndex to accentIndex, and the song slots as the run from songSlotBase up to
    // modelBase, so reordering the parameter table changes what these entries allow.
    const std::vector<Case> cases = {
        { "KICK",    voiceAllowed ({ kick }, true) },
        { "SNARE",   voiceAllowed ({ snare }, true) },
        { "CLAP",    voiceAllowed ({ 2 }, true) },
        { "RIM",     voiceAllowed ({ rim }, true) },
        { "TOM",     voiceAllowed ({ tom }, true) },
        { "HATS",    voiceAllowed ({ closedHat, openHat }, true) },
        { "METAL",   voiceAllowed ({ metal }, true) },
        { "GROOVE",  [] (int k) { return k >= rateIndex && k <= accentIndex; } },
        { "BELLOWS", [] (int k) { return k == heatIndex || k == pressIndex || k == tiltIndex; } },
        { "PATTERN", [] (int k) { return isMaskIndex (k) || k == songLengthIndex || (k >= songSlotBase && k < modelBase); } },
    };

    const auto start = startSound();

    for (const auto& c : cases)
    {
        // Collects what the part changed over all seeds and amounts. Without it, a misspelt part
        // name that changes nothing would pass the check inside the loop.
        std::set<int> seen;

        for (unsigned seed = 1; seed <= numSeeds; ++seed)
        {
            for (const float amount : { 0.0f, 0.5f, 1.0f })
            {
                const auto v = roll (start, { c.part }, amount, seed);

                for (const int k : changed (start, v))
                {
                    ASSERT_TRUE (c.allowed (k)) << c.part << " changed " << getParamSpec (k).id;
                    seen.insert (k);
                }
            }
        }

        EXPECT_FALSE (seen.empty()) << c.part;
    }
}

TEST (RollRandom, NeverTouchesTheMixOrThePerformer)
{
    const juce::StringArray everything { "KICK", "SNARE", "CLAP", "RIM", "TOM", "HATS", "METAL",
                                         "GROOVE", "BELLOWS", "PATTERN" };
    const auto start = startSound();

    for (unsigned seed = 1; seed <= numSeeds; ++seed)
    {
        // Even seeds roll at full amount and odd seeds at zero, so both ends are covered with one
        // roll per seed.
        const auto v = roll (start, everything, seed % 2 == 0 ? 1.0f : 0.0f, seed);

        std::vector<int> fixed { outputIndex, tempoIndex, seqOnIndex, patternLockIndex, songLoopIndex };

        for (int voice = 0; voice < numVoices; ++voice)
        {
            fixed.push_back (voiceIndex (voice, slotLevel));
            fixed.push_back (voiceIndex (voice, slotPan));
            fixed.push_back (voiceIndex (voice, slotMute));
            fixed.push_back (soloIndex (voice));
        }

        for (const int k : fixed)
            ASSERT_EQ (start[(size_t) k], v[(size_t) k]) << getParamSpec (k).id;
    }
}

TEST (RollRandom, KickTuneNeverAbove90)
{
    auto start = startSound();
    // Starting at the top of the range is the hardest case for a ceiling. At amount 0 the knob
    // moves only a little, so the limit has to come from the roll and not from a lucky move
    // downwards.
    start[(size_t) voiceIndex (kick, slotTune)] = getParamSpec (voiceIndex (kick, slotTune)).max;

    for (unsigned seed = 1; seed <= numSeeds; ++seed)
        for (const float amount : { 0.0f, 1.0f })
            ASSERT_LE (roll (start, { "KICK" }, amount, seed)[(size_t) voiceIndex (kick, slotTune)], 90.0f);
}

TEST (RollRandom, HatsShareTheClosedHatsModel)
{
    const auto start = startSound();
    int drawn = 0;

    for (unsigned seed = 1; seed <= numSeeds; ++seed)
    {
        const auto v = roll (start, { "HATS" }, 0.5f, seed);
        const float closed = v[(size_t) modelIndex (closedHat)];
        const float open = v[(size_t) modelIndex (openHat)];

        // Either the model was drawn for both, or neither moved.
        if (open != start[(size_t) modelIndex (openHat)] || closed != start[(size_t) modelIndex (closedHat)])
        {
            // One changed model is enough to land here, because a shared draw can equal one of the
            // two start models. After a draw of 3 the closed hat looks untouched, yet the open hat
            // went from 7 to 3 and both must agree.
            ++drawn;
            EXPECT_EQ (closed, open);
        }
        else
        {
            EXPECT_EQ (3.0f, closed);
            EXPECT_EQ (7.0f, open);
        }

        // Both hats' knobs move.
        EXPECT_FALSE (changed (start, v).empty());

        for (const int hat : { closedHat, openHat })
        {
            // Checked for each hat by itself, since the test above would pass if just one of the
            // two had moved.
            bool any = false;

            for (const int k : knobsOf (hat))
                any = any || v[(size_t) k] != start[(size_t) k];

            EXPECT_TRUE (any) << "hat " << hat;
        }
    }

    // Proves that the branch for a drawn model ran at least once, so the equality check was not
    // skipped for all seeds.
    EXPECT_GT (drawn, 0);
}

TEST (RollRandom, AmountZeroStillMovesButKeepsTheLength)
{
    auto start = startSound();
    // A length that a roll would be unlikely to leave in place by chance for all 200 seeds.
    start[lengthIndex] = 13.0f;
    std::set<float> plays;

    for (unsigned seed = 1; seed <= numSeeds; ++seed)
    {
        const auto v = roll (start, { "GROOVE", "KICK" }, 0.0f, seed);
        EXPECT_EQ (13.0f, v[lengthIndex]);
        // Gathered over the seeds and compared as a whole set below, so both a missing play mode
        // and an unexpected one fail.
        plays.insert (v[playIndex]);

        bool moved = false;

        for (const int k : knobsOf (kick))
            moved = moved || v[(size_t) k] != start[(size_t) k];

        EXPECT_TRUE (moved);
    }

    // "A", "A B", "A A A B" and "SONG".
    EXPECT_EQ ((std::set<float> { 0.0f, 2.0f, 3.0f, 6.0f }), plays);
}

TEST (RollRandom, BellowsHeatIsCappedByTheAmount)
{
    auto start = startSound();
    // Heat starts at 1 so that the cap has to pull it down. The limit is 0.6 at amount 0, 0.8 at
    // 0.5 and 1.0 at 1; the small extra term allows for float rounding.
    start[heatIndex] = 1.0f;

    for (unsigned seed = 1; seed <= numSeeds; ++seed)
        for (const float amount : { 0.0f, 0.5f, 1.0f })
            ASSERT_LE (roll (start, { "BELLOWS" }, amount, seed)[heatIndex], 0.6f + 0.4f * amount + 1.0e-6f);
}

TEST (RollRandom, PatternBuildsTheFourVariationsAndASong)
{
    struct Pair { int pattern, repeats; };
    // The accepted songs, as pattern and repeats per slot. Two of them have four slots and play
    // the patterns in the same order, so only the repeats, 3 and 3 against 7 and 7, tell them
    // apart.
    const std::vector<std::vector<Pair>> songs = {
        { { 0, 3 }, { 1, 1 }, { 2, 3 }, { 3, 1 } },
        { { 0, 4 }, { 2, 4 }, { 3, 2 }, { 2, 3 }, { 1, 1 } },
        { { 3, 2 }, { 0, 4 }, { 1, 1 }, { 0, 3 }, { 1, 1 }, { 2, 4 }, { 3, 1 } },
        { { 0, 7 }, { 1, 1 }, { 2, 7 }, { 3, 1 } }
    };

    const auto start = startSound();
    std::set<int> songsSeen;

    for (unsigned seed = 1; seed <= numSeeds; ++seed)
    {
        for (const float amount : { 0.0f, 1.0f })
        {
            const auto v = roll (start, { "PATTERN" }, amount, seed);
            SCOPED_TRACE (testing::Message() << "seed " << seed << " amount " << amount);

            for (int voice = 0; voice < numVoices; ++voice)
            {
                for (int s = 0; s < numSteps; ++s)
                {
                    // Pattern 0 is the reference for the other three. States are 0 for a rest, 1
                    // for a hit and 2 for an accented hit, so an equality check also covers
                    // accents while a comparison with 1 or 0 covers only the hit.
                    const int a = getStep (v, voice, 0, s);

                    // B is A but for a snare or tom fill on the last four steps.
                    if (s < 12 || (voice != snare && voice != tom))
                    {
                        ASSERT_EQ (a, getStep (v, voice, 1, s)) << "B voice " << voice << " step " << s;
                    }
                    else if (a > 0)
                    {
                        // A fill may change the accent of a hit that A already has, but may not
                        // remove it. Where A rests, a fill is free to add a hit or not, so nothing
                        // is checked.
                        ASSERT_GT (getStep (v, voice, 1, s), 0);
                    }

                    // C keeps every hit of A; only the closed hat, rim and metal gain.
                    const int c = getStep (v, voice, 2, s);

                    if (voice == closedHat || voice == rim || (voice == metal && s == 0))
                    {
                        ASSERT_GE (c, a > 0 ? 1 : 0);
                    }
                    else
                    {
                        ASSERT_EQ (a, c) << "C voice " << voice << " step " << s;
                    }

                    // D: no kick, toms only added in the second half.
                    const int d = getStep (v, voice, 3, s);

                    if (voice == kick)
                    {
                        ASSERT_EQ (0, d);
                    }
                    else if (voice == tom && s >= 8)
                    {
                        ASSERT_GE (d, a > 0 ? 1 : 0);
                    }
                    else
                    {
                        ASSERT_EQ (a, d) << "D voice " << voice << " step " << s;
                    }
                }
            }

            // The metal on the first step of C is always there and accented, whatever A holds at
            // that step.
            EXPECT_EQ (2, getStep (v, metal, 2, 0));

            const int length = (int) v[songLengthIndex];
            int match = -1;

            for (int n = 0; n < (int) songs.size(); ++n)
            {
                // Comparing lengths first keeps the loop below inside the candidate's slots.
                if ((int) songs[(size_t) n].size() != length)
                    continue;

                bool same = true;

                for (int i = 0; i < length; ++i)
                    same = same && v[(size_t) songPatternIndex (i)] == (float) songs[(size_t) n][(size_t) i].pattern
                                && v[(size_t) songRepeatsIndex (i)] == (float) songs[(size_t) n][(size_t) i].repeats;

                if (same)
                    match = n;
            }

            ASSERT_GE (match, 0) << "song of length " << length;
            songsSeen.insert (match);

            // Slots beyond the song's length must keep what they held, as the roll writes only the
            // slots it uses.
            for (int i = length; i < numSongSlots; ++i)
            {
                EXPECT_EQ (start[(size_t) songPatternIndex (i)], v[(size_t) songPatternIndex (i)]);
                EXPECT_EQ (start[(size_t) songRepeatsIndex (i)], v[(size_t) songRepeatsIndex (i)]);
            }
        }
    }

    EXPECT_EQ (4u, songsSeen.size());
}

TEST (RollRandom, PatternMovesTheMainGeneratorLikeOneRollAndOneSeed)
{
    // The variations come from a second generator, so after PATTERN the main one has taken
    // exactly the pattern roll's draws and one 64-bit seed.
    for (unsigned seed = 1; seed <= 50; ++seed)
    {
        // Both sides start from equal values and equal generators, so any difference in the next
        // draw comes from how many draws were taken.
        auto a = startSound(), b = startSound();
        juce::Random ra (spread (seed)), rb (spread (seed));
        rollRandom (a, { "PATTERN" }, 0.4f, ra);
        rollPattern (b, 0, 0.4f, rb);
        // Stands for the seed that rollRandom takes for its second generator. If a variation or
        // the song choice drew from the main generator, ra would be further on and the draws
        // compared next would differ.
        rb.nextInt64();
        EXPECT_EQ (rb.nextInt(), ra.nextInt());
    }
}

TEST (RollRandom, NamesAreExactAndOrderFree)
{
    const auto start = startSound();

    for (unsigned seed = 1; seed <= 50; ++seed)
    {
        EXPECT_EQ (start, roll (start, {}, 1.0f, seed));
        // Wrong case, a singular and a plural are all ignored, without an error and without a
        // change.
        EXPECT_EQ (start, roll (start, { "kick", "Groove", "HAT", "PATTERNS", "" }, 1.0f, seed));
        // The parts share one generator, so equal results mean that the order of rolling is fixed
        // inside rollRandom and does not follow the list.
        EXPECT_EQ (roll (start, { "KICK", "GROOVE", "PATTERN" }, 0.5f, seed),
                   roll (start, { "PATTERN", "GROOVE", "KICK" }, 0.5f, seed));
        // Amounts outside 0 to 1 act as the nearest end, so 3 gives the roll of 1 and -3 the roll
        // of 0.
        EXPECT_EQ (roll (start, { "KICK" }, 3.0f, seed), roll (start, { "KICK" }, 1.0f, seed));
        EXPECT_EQ (roll (start, { "KICK" }, -3.0f, seed), roll (start, { "KICK" }, 0.0f, seed));
    }
}
