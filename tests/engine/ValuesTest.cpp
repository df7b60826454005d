/*
 * Checks how one flat block of floats holds the settings of eight voices, and how the sixteen
 * steps of a pattern are packed into it as bit masks. Masks come in pairs, the hits and then the
 * accents at the next index. The layout tests pin positions as plain numbers, and some step tests
 * use those numbers directly on the block, so an accessor and an index function that went wrong
 * together would still be caught. Step strings are parsed into the same kind of pair. Each test
 * builds its own data, so their order does not matter.
 */
#include "engine/Values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace tesk::kaldro;

namespace
{
    // Every value is 0 here, not at an instrument default, so a value a test later finds changed
    // was put there by the test or by the call it checks.
    Values zeros()
    {
        Values v {};
        v.fill (0.0f);
        return v;
    }
}

// Voice blocks start at 8 and lie 13 apart: metal tune is 8 + 7 * 13 = 99, and its accents B, 12
// further on, are at 111. Voices and patterns out of range go to the nearest end and do not wrap,
// so voice 9 reads as 7.
TEST (ValueLayout, IndexArithmetic)
{
    struct Case { const char* what; int actual; int expected; };

    // Patterns A and B keep their masks inside the voice block, while C and D sit in a later area
    // from 116 with four values to a voice: metal D accents are 116 + 7 * 4 + 3 = 147. Song slots
    // are pairs from 150, so slot 15 has its pattern at 150 + 2 * 15 = 180 and its repeats at 181.
    const std::vector<Case> cases = {
        { "kick tune",            voiceIndex (0, slotTune), 8 },
        { "kick accents B",       voiceIndex (0, slotAccentsB), 20 },
        { "metal tune",           voiceIndex (7, slotTune), 99 },
        { "metal accents B",      voiceIndex (7, slotAccentsB), 111 },
        { "snare level",          voiceIndex (1, slotLevel), 27 },
        { "voice 9 is metal",     voiceIndex (9, slotMute), 107 },
        { "voice -1 is kick",     voiceIndex (-1, slotPan), 15 },
        { "kick A hits",          maskIndex (0, 0), 17 },
        { "kick A accents",       maskIndex (0, 0, true), 18 },
        { "kick B hits",          maskIndex (0, 1), 19 },
        { "kick B accents",       maskIndex (0, 1, true), 20 },
        { "tom A hits",           maskIndex (4, 0), 69 },
        { "kick C hits",          maskIndex (0, 2), 116 },
        { "kick D accents",       maskIndex (0, 3, true), 119 },
        { "rim C hits",           maskIndex (3, 2), 128 },
        { "metal C hits",         maskIndex (7, 2), 144 },
        { "metal C accents",      accentMaskIndex (7, 2), 145 },
        { "metal D accents",      maskIndex (7, 3, true), 147 },
        { "pattern 7 is D",       hitMaskIndex (7, 7), 146 },
        { "pattern -2 is A",      hitMaskIndex (7, -2), 108 },
        { "kick model",           modelIndex (0), 182 },
        { "metal model",          modelIndex (7), 189 },
        { "kick solo",            soloIndex (0), 190 },
        { "metal solo",           soloIndex (12), 197 },
        { "song 1 pattern",       songPatternIndex (0), 150 },
        { "song 1 repeats",       songRepeatsIndex (0), 151 },
        { "song 16 pattern",      songPatternIndex (15), 180 },
        { "song 16 repeats",      songRepeatsIndex (15), 181 },
        { "song slot 20 clamps",  songRepeatsIndex (20), 181 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.actual, c.expected) << c.what;

    // These border the rows above: 7 is just before the first voice block, 112 just after the last
    // one, 115 just before the first C mask and 148 just after the last D mask.
    EXPECT_EQ (heatIndex, 112);
    EXPECT_EQ (outputIndex, 115);
    EXPECT_EQ (songLengthIndex, 148);
    EXPECT_EQ (songLoopIndex, 149);
    EXPECT_EQ (tempoIndex, 7);
}

TEST (ValueLayout, MaskIndicesCoverExactlyTheSixtyFourMasks)
{
    int count = 0;
    for (int i = 0; i < numValues; ++i)
        if (isMaskIndex (i))
            ++count;

    // The count rules out extra indices, and the loop below rules out a mask that isMaskIndex
    // misses.
    EXPECT_EQ (count, numVoices * numPatterns * 2);

    for (int v = 0; v < numVoices; ++v)
        for (int p = 0; p < numPatterns; ++p)
        {
            EXPECT_TRUE (isMaskIndex (maskIndex (v, p, false)));
            EXPECT_TRUE (isMaskIndex (maskIndex (v, p, true)));
        }

    // The nearest neighbours of the mask rows, where an off-by-one would show: 55 and 60 around
    // the masks of voice 3 (56 to 59), then 115 and 148 around the C and D area (116 to 147).
    EXPECT_FALSE (isMaskIndex (voiceIndex (3, slotMute)));
    EXPECT_FALSE (isMaskIndex (voiceIndex (4, slotTune)));
    EXPECT_FALSE (isMaskIndex (outputIndex));
    EXPECT_FALSE (isMaskIndex (songLengthIndex));
}

TEST (StepMasks, ReadMaskRoundsHalfToEvenAndLimits)
{
    // Ties go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. The result is held to
    // 0..65535, the range of sixteen bits, and NaN counts as an empty mask.
    const std::vector<std::pair<float, int>> cases = {
        { 3.6f, 4 }, { 2.5f, 2 }, { 3.5f, 4 }, { 0.5f, 0 }, { 1.5f, 2 }, { 2.4f, 2 },
        { -7.0f, 0 }, { -0.4f, 0 }, { 70000.0f, 65535 }, { 65535.0f, 65535 }, { 65534.5f, 65534 },
        { 0.0f, 0 }, { std::numeric_limits<float>::quiet_NaN(), 0 },
        { std::numeric_limits<float>::infinity(), 65535 }, { -std::numeric_limits<float>::infinity(), 0 },
    };

    for (const auto& [stored, read] : cases)
        EXPECT_EQ (readMask (stored), read) << stored;
}

// A step reads 2 only when both its bits are set, and 1 for a hit alone. The fractional cases tell
// rounding from truncation: 3.6 rounds to 4, which has bit 2 set, while a truncated 3 would not.
TEST (StepMasks, GetStepCases)
{
    struct Case { float hits, accents; int voice, pattern, step; int expected; const char* what; };

    // Each case writes the given masks at the row that the clamped voice and pattern name.
    const std::vector<Case> cases = {
        { 0.0f,  1.0f,  0, 0, 0,  0, "accent without its hit reads as off" },
        { 1.0f,  0.0f,  0, 0, 0,  1, "hit" },
        { 1.0f,  1.0f,  0, 0, 0,  2, "accent" },
        { 32768.0f, 32768.0f, 2, 1, 20, 2, "step 20 reads step 15" },
        { 1.0f,  0.0f,  2, 1, -3, 1, "step -3 reads step 0" },
        { 2.0f,  0.0f,  2, 1, -3, 0, "step -3 does not read step 1" },
        { 3.6f,  0.0f,  1, 0, 2,  1, "3.6 reads as 4" },
        { 2.5f,  0.0f,  1, 0, 1,  1, "2.5 reads as 2" },
        { 3.5f,  0.0f,  1, 0, 0,  0, "3.5 reads as 4, bit 0 clear" },
        { -7.0f, 0.0f,  1, 0, 0,  0, "negative reads as empty" },
        { 70000.0f, 70000.0f, 1, 3, 15, 2, "above 65535 reads as 65535" },
    };

    for (const auto& c : cases)
    {
        auto values = zeros();
        values[(size_t) hitMaskIndex (c.voice, c.pattern)] = c.hits;
        values[(size_t) accentMaskIndex (c.voice, c.pattern)] = c.accents;
        EXPECT_EQ (getStep (values, c.voice, c.pattern, c.step), c.expected) << c.what;
    }
}

TEST (StepMasks, GetStepClampsVoiceAndPattern)
{
    auto values = zeros();
    // Written by plain index, so the clamping is checked against the layout itself and not against
    // the index functions' own clamping.
    values[146] = 1.0f;      // metal D hits
    values[17] = 2.0f;       // kick A hits, step 1

    EXPECT_EQ (getStep (values, 9, 7, 0), 1);     // voice 9 is metal, pattern 7 is D
    EXPECT_EQ (getStep (values, -1, -2, 1), 1);   // voice -1 is kick, pattern -2 is A
    EXPECT_EQ (getStep (values, 7, 2, 0), 0);     // metal C untouched
}

TEST (StepMasks, SetStepCases)
{
    struct Case { float hits, accents; int step, state; float hitsAfter, accentsAfter; const char* what; };

    // The states are clamped to 0..2. Both masks are rounded and limited before the bit changes:
    // 3.6 becomes 4, and setting step 8 adds 256 to give 260, while the -7 beside it is written
    // back as 0.
    const std::vector<Case> cases = {
        { 1.0f, 1.0f, 0, 1,  1.0f, 0.0f, "state 1 on an accent leaves a plain hit" },
        { 1.0f, 1.0f, 0, 0,  0.0f, 0.0f, "state 0 removes both bits" },
        { 0.0f, 0.0f, 0, 5,  1.0f, 1.0f, "state 5 gives an accent" },
        { 1.0f, 1.0f, 0, -1, 0.0f, 0.0f, "state -1 gives off" },
        { 0.0f, 0.0f, 3, 2,  8.0f, 8.0f, "accent on step 3" },
        { 5.0f, 4.0f, 0, 0,  4.0f, 4.0f, "other steps keep their bits" },
        { 0.0f, 0.0f, 20, 1, 32768.0f, 0.0f, "step 20 acts on step 15" },
        { 0.0f, 0.0f, -3, 2, 1.0f, 1.0f, "step -3 acts on step 0" },
        { 70000.0f, 70000.0f, 0, 0, 65534.0f, 65534.0f, "above 65535 normalised before the change" },
        { 3.6f, -7.0f, 8, 1, 260.0f, 0.0f, "both values rewritten as whole numbers" },
        { 2.5f, 0.0f, 15, 0, 2.0f, 0.0f, "ties to even on write-back" },
    };

    for (const auto& c : cases)
    {
        auto values = zeros();
        values[19] = c.hits;          // kick B
        values[20] = c.accents;
        values[21] = 123.0f;          // snare tune: must stay

        setStep (values, 0, 1, c.step, c.state);
        EXPECT_EQ (values[19], c.hitsAfter) << c.what;
        EXPECT_EQ (values[20], c.accentsAfter) << c.what;
        EXPECT_EQ (values[21], 123.0f) << c.what;
    }
}

// The whole block is scanned, so a stray write anywhere fails. State 1 must leave the kick's
// accents at 18 at zero, which the last branch checks.
TEST (StepMasks, SetStepClampsAndTouchesOnlyItsRow)
{
    auto values = zeros();
    setStep (values, 9, 7, 0, 2);   // metal, D
    setStep (values, -1, -2, 15, 1);  // kick, A

    for (int i = 0; i < numValues; ++i)
    {
        if (i == 146 || i == 147)
        {
            EXPECT_EQ (values[(size_t) i], 1.0f) << i;
        }
        else if (i == 17)
        {
            EXPECT_EQ (values[(size_t) i], 32768.0f) << i;
        }
        else
        {
            EXPECT_EQ (values[(size_t) i], 0.0f) << i;
        }
    }

    // C and D of every voice land on the rows after the voice blocks.
    for (int v = 0; v < numVoices; ++v)
    {
        auto row = zeros();
        setStep (row, v, 2, 4, 2);
        // Step 4 is bit 4, so an accent writes 16 to both masks. For the last voice these are 144
        // and 145.
        EXPECT_EQ (row[(size_t) (116 + 4 * v)], 16.0f);
        EXPECT_EQ (row[(size_t) (117 + 4 * v)], 16.0f);
        EXPECT_EQ (getStep (row, v, 2, 4), 2);
        EXPECT_EQ (getStep (row, v, 3, 4), 0);
    }
}

TEST (StepMasks, SetThenGetRoundTripsEveryState)
{
    auto values = zeros();

    // All steps are written before any is read back, so two rows sharing an index would overwrite
    // each other and show up in the second pass.
    for (int v = 0; v < numVoices; ++v)
        for (int p = 0; p < numPatterns; ++p)
            for (int s = 0; s < numSteps; ++s)
                setStep (values, v, p, s, (v + p + s) % 3);

    for (int v = 0; v < numVoices; ++v)
        for (int p = 0; p < numPatterns; ++p)
            for (int s = 0; s < numSteps; ++s)
                EXPECT_EQ (getStep (values, v, p, s), (v + p + s) % 3);
}

TEST (StepStrings, ParseRule)
{
    struct Case { const char* text; int hits, accents; };

    // Character n is step n and sets bit n; X sets it in both masks, x in the hits only.
    // "X...x...X...x.x." gives 1 + 16 + 256 + 4096 + 16384 = 20753 hits and 1 + 256 = 257 accents.
    // Characters after the sixteenth are ignored, and null reads as an empty string.
    const std::vector<Case> cases = {
        { "", 0, 0 },
        { nullptr, 0, 0 },
        { "Xx", 3, 1 },
        { "x", 1, 0 },
        { "XXXXXXXXXXXXXXXXXXXX", 65535, 65535 },
        { "xxxxxxxxxxxxxxxxXXXX", 65535, 0 },
        { "X...x...X...x.x.", 20753, 257 },
        { "xxXxxxXxxxXxxxXx", 65535, 17476 },
        { "....X.......X.xx", 53264, 4112 },
        { "o-1 Y*x", 64, 0 },                 // anything but X and x is a rest
        { "...............X", 32768, 32768 },
    };

    for (const auto& c : cases)
    {
        const auto m = parseStepString (c.text);
        EXPECT_EQ (m.hits, c.hits) << (c.text ? c.text : "null");
        EXPECT_EQ (m.accents, c.accents) << (c.text ? c.text : "null");

        // No mask can be -1, so an output that masks() left unwritten would fail.
        float hits = -1.0f, accents = -1.0f;
        masks (c.text, hits, accents);
        EXPECT_EQ (hits, (float) c.hits);
        EXPECT_EQ (accents, (float) c.accents);
    }
}
