/*
 * Pins the box and voice tables, and the functions that read them, to literal values: names,
 * years, colours, notes, knob words, tips and the seven values a box's voicing writes. The voicing
 * tests start from getDefaultValues(), run applyBoxVoicing on that array and compare the values it
 * touches, those it must leave alone, or the whole array. Several tests pass boxes or voices
 * outside the tables and expect the nearest end to answer. Each test builds its own values, so
 * they can run in any order.
 */
#include "engine/Boxes.h"
#include "engine/ParamTable.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace tesk::kaldro;

TEST (Boxes, NamesYearsAndColours)
{
    struct Box { const char* name; const char* year; juce::uint32 colour; };

    // Sized by numBoxes: with fewer boxes the list no longer compiles, and an added box leaves a
    // row of null pointers, which EXPECT_STREQ reports against the real name.
    const Box expected[numBoxes] = {
        { "1996 FIRST BOX",        "1996", 0xFFC8C0AE },
        { "1999 THE RACK",         "1999", 0xFFB9BCBF },
        { "2003 SECOND RACK",      "2003", 0xFFD5675E },
        { "2006 FILTER BOX",       "2006", 0xFF2B2622 },
        { "2007 PLAIN BOX",        "2007", 0xFF433C36 },
        { "2008 KICK MODULE",      "2008", 0xFF141414 },
        { "2012 KICK MODULE II",   "2012", 0xFF36414A },
        { "2013 PERCUSSION SYNTH", "2013", 0xFFE6DCC4 },
        { "2015 ELEVEN VOICES",    "2015", 0xFFF0EEE9 },
        { "2025 ELEVEN VOICES II", "2025", 0xFFE7E5DF },
    };

    for (int b = 0; b < numBoxes; ++b)
    {
        SCOPED_TRACE (b);
        EXPECT_STREQ (boxNames[(size_t) b], expected[b].name);
        EXPECT_STREQ (boxYears[(size_t) b], expected[b].year);
        EXPECT_EQ (getModelColourARGB (b), expected[b].colour);

        // Each description opens with its year and ": "; each name with its year and a blank.
        EXPECT_TRUE (juce::String (boxDescriptions[(size_t) b]).startsWith (juce::String (expected[b].year) + ": "));
        EXPECT_TRUE (juce::String (boxNames[(size_t) b]).startsWith (juce::String (expected[b].year) + " "));
    }

    // Past either end the nearest box answers: 15 gives the colour of the last row, -3 that of the
    // first.
    EXPECT_EQ (getModelColourARGB (15), 0xFFE7E5DFu);
    EXPECT_EQ (getModelColourARGB (-3), 0xFFC8C0AEu);

    // Three descriptions are held word for word; the loop above checks only how each one opens.
    EXPECT_STREQ (boxDescriptions[0], "1996: the first box, built from a passion to rework a classic rhythm machine. "
                                      "Analogue kick, snare and toms; the hats, metal, clap and rim are short 8-bit "
                                      "samples: gritty, grainy, a little dull");
    EXPECT_STREQ (boxDescriptions[7], "2013: the percussion synthesizer: a struck membrane. The skins sing with partials "
                                      "that are not in tune with each other: congas, chimes, glasses; the hats ring "
                                      "like metal struck");
    EXPECT_STREQ (boxDescriptions[9], "2025: the eleven-voice box, second edition: KALDRO's own circuits as they are");

    // The Model rows offer exactly these names.
    for (int v = 0; v < numVoices; ++v)
    {
        const auto& spec = getParamSpec (modelIndex (v));
        // An ASSERT, because the loop below reads choices up to numBoxes and a shorter list must
        // end the test first.
        ASSERT_EQ (spec.choices.size(), numBoxes);
        for (int b = 0; b < numBoxes; ++b)
            EXPECT_EQ (spec.choices[b], juce::String (boxNames[(size_t) b]));
    }
}

// The texts themselves are sampled above; here what every one must be to show as a description:
// its own, one line, with words after its year and nothing trailing.
TEST (Boxes, EveryDescriptionIsOneLineOfItsOwn)
{
    std::set<juce::String> seen;

    for (int b = 0; b < numBoxes; ++b)
    {
        SCOPED_TRACE (b);
        const juce::String text (boxDescriptions[(size_t) b]);
        // The year is cut off before the text goes into the set. Otherwise two boxes with the same
        // words would pass as different just because their years differ. insert gives false in
        // second when the text was there already.
        EXPECT_TRUE (seen.insert (text.fromFirstOccurrenceOf (": ", false, false)).second);
        EXPECT_FALSE (text.containsAnyOf ("\n\r\t"));
        // fromFirstOccurrenceOf gives an empty string when ": " is not found, so a description
        // without that separator fails here as well as one with 20 characters or fewer after it.
        EXPECT_GT (text.fromFirstOccurrenceOf (": ", false, false).length(), 20);
        EXPECT_EQ (text, text.trim());
        EXPECT_FALSE (text.endsWithChar ('.'));
    }
}

TEST (Boxes, VoiceNamesNotesAndParts)
{
    struct Voice { const char* name; int note; const char* part; };

    // Notes are one per voice, parts are not: the closed and open hat have notes 42 and 46 but
    // share the part HATS.
    const Voice expected[numVoices] = {
        { "KICK", 36, "KICK" },       { "SNARE", 38, "SNARE" },        { "CLAP", 39, "CLAP" },
        { "RIM", 37, "RIM" },         { "TOM", 45, "TOM" },            { "CLOSED HAT", 42, "HATS" },
        { "OPEN HAT", 46, "HATS" },   { "METAL", 56, "METAL" },
    };

    for (int v = 0; v < numVoices; ++v)
    {
        EXPECT_STREQ (voiceNames[(size_t) v], expected[v].name);
        EXPECT_EQ (noteForVoice (v), expected[v].note);
        EXPECT_EQ (voicePart (v), juce::String (expected[v].part));
    }

    EXPECT_EQ (noteForVoice (4), 45);
    // A voice below the range answers as the kick (36), one above it as the metal (56).
    EXPECT_EQ (noteForVoice (-1), 36);
    EXPECT_EQ (noteForVoice (11), 56);
}

TEST (Boxes, VoicingFromDefaults)
{
    // box and voice are handed over as they stand, in range or not; model is the box number
    // expected to be stored afterwards, so box 12 comes with model 9.
    struct Case { int box, voice; float tune, decay, tone, shapeA, shapeB, drive; int model; };

    const std::vector<Case> cases = {
        { 0, 0, 50.0f, 520.0f, 0.25f, 0.5f, 0.25f, 0.25f, 0 },          // kick on the first box
        { 6, 1, 166.5f, 348.0f, 0.67f, 0.85f, 0.6f, 0.45f, 6 },         // snare on the second kick box
        { 2, 3, 861.0f, 31.5f, 0.67f, 0.55f, 0.15f, 0.35f, 2 },         // rim on the second rack
        { 7, 5, 1.1f, 55.0f, 0.63f, 0.65f, 0.4f, 0.0f, 7 },             // closed hat on the membrane box
        { -1, 4, 115.0f, 384.0f, 0.25f, 0.35f, 0.35f, 0.2f, 0 },        // box -1 acts as box 0
        { 12, 8, 1.0f, 700.0f, 0.5f, 0.2f, 0.45f, 0.1f, 9 },            // box 12 as 9, voice 8 as metal
        { 5, -1, 46.0f, 845.0f, 0.45f, 0.7f, 0.45f, 0.4f, 5 },          // voice -1 acts on the kick
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "box " << c.box << " voice " << c.voice);
        auto values = getDefaultValues();
        const auto before = values;
        // applyBoxVoicing gets the raw voice, but the checks need the voice it should land on: 8
        // becomes 7, -1 becomes 0. Indexing with c.voice itself would look at the wrong elements.
        const int v = clampVoice (c.voice);

        applyBoxVoicing (values, c.box, c.voice);

        // Tune and decay reach into the hundreds, where neighbouring floats lie further apart than
        // 1.0e-6 (about 6.0e-5 near 861), so they are compared relative to their size. The other
        // knobs are all below 1 here and take a fixed tolerance.
        EXPECT_FLOAT_EQ (values[(size_t) voiceIndex (v, slotTune)], c.tune);
        EXPECT_FLOAT_EQ (values[(size_t) voiceIndex (v, slotDecay)], c.decay);
        EXPECT_NEAR (values[(size_t) voiceIndex (v, slotTone)], c.tone, 1.0e-6f);
        EXPECT_NEAR (values[(size_t) voiceIndex (v, slotShapeA)], c.shapeA, 1.0e-6f);
        EXPECT_NEAR (values[(size_t) voiceIndex (v, slotShapeB)], c.shapeB, 1.0e-6f);
        EXPECT_NEAR (values[(size_t) voiceIndex (v, slotDrive)], c.drive, 1.0e-6f);
        // The box number is kept as a float among the other values. Small whole numbers are exact
        // in a float, so plain equality holds.
        EXPECT_EQ (values[(size_t) modelIndex (v)], (float) c.model);

        // Nothing but those seven elements moves.
        for (int i = 0; i < numValues; ++i)
        {
            // Both ends of the slot range belong to it: tune, decay, tone, shape A, shape B and
            // drive make six, and the model is the seventh. Level, pan and mute must therefore
            // fall outside slotTune to slotDrive.
            const bool touched = (i >= voiceIndex (v, slotTune) && i <= voiceIndex (v, slotDrive)) || i == modelIndex (v);
            if (! touched)
            {
                EXPECT_EQ (values[(size_t) i], before[(size_t) i]) << i;
            }
        }
    }
}

// Tune is moved to 400 and decay to 31 first, yet box 6 must give the snare 166.5 and 348, the
// same as the case that starts from untouched defaults. A voicing worked out from the knobs'
// present values would fail here.
TEST (Boxes, VoicingIgnoresMovedKnobsAndKeepsTheRest)
{
    auto values = getDefaultValues();
    const int v = 1;

    values[(size_t) voiceIndex (v, slotTune)] = 400.0f;
    values[(size_t) voiceIndex (v, slotDecay)] = 31.0f;
    values[(size_t) voiceIndex (v, slotLevel)] = 0.2f;
    values[(size_t) voiceIndex (v, slotPan)] = -0.7f;
    values[(size_t) voiceIndex (v, slotMute)] = 1.0f;
    values[(size_t) soloIndex (v)] = 1.0f;
    // The last argument is the step's value, which getStep must still return at the end.
    setStep (values, v, 2, 5, 2);

    applyBoxVoicing (values, 6, v);
    // Taken between two equal calls: a voicing that scaled or added to the present values would
    // move further on the second one.
    const auto once = values;
    applyBoxVoicing (values, 6, v);

    EXPECT_EQ (values, once);   // the same box twice gives the same result
    EXPECT_FLOAT_EQ (values[(size_t) voiceIndex (v, slotTune)], 166.5f);
    EXPECT_FLOAT_EQ (values[(size_t) voiceIndex (v, slotDecay)], 348.0f);
    EXPECT_EQ (values[(size_t) voiceIndex (v, slotLevel)], 0.2f);
    EXPECT_EQ (values[(size_t) voiceIndex (v, slotPan)], -0.7f);
    EXPECT_EQ (values[(size_t) voiceIndex (v, slotMute)], 1.0f);
    EXPECT_EQ (values[(size_t) soloIndex (v)], 1.0f);
    EXPECT_EQ (getStep (values, v, 2, 5), 2);
}

TEST (Boxes, NeutralBoxRestoresEveryDefault)
{
    const auto defaults = getDefaultValues();
    auto values = defaults;

    // With eight voices v % 9 is v itself, so the voices get boxes 0 to 7 and none gets box 9.
    // Each one has then left its default model before the next loop brings it back.
    for (int v = 0; v < numVoices; ++v)
        applyBoxVoicing (values, v % 9, v);

    for (int v = 0; v < numVoices; ++v)
        applyBoxVoicing (values, 9, v);

    // Comparing the whole array covers the models too, so the default model of each voice has to
    // be box 9.
    EXPECT_EQ (values, defaults);
}

TEST (Boxes, EveryVoicingStaysInRange)
{
    for (int b = 0; b < numBoxes; ++b)
        for (int v = 0; v < numVoices; ++v)
        {
            // Fresh defaults for each pair of box and voice, so a value out of range comes from
            // the box named in the message and not from one applied earlier.
            auto values = getDefaultValues();
            applyBoxVoicing (values, b, v);

            for (int slot = slotTune; slot <= slotDrive; ++slot)
            {
                const int i = voiceIndex (v, slot);
                // The limits themselves are allowed. The box number in modelIndex is not looked at
                // here, only the slots from tune to drive.
                EXPECT_GE (values[(size_t) i], getParamSpec (i).min) << b << " " << i;
                EXPECT_LE (values[(size_t) i], getParamSpec (i).max) << b << " " << i;
            }
        }
}

TEST (Boxes, KnobWords)
{
    const char* const words[numVoices][3] = {
        { "CLICK", "BEND", "BEND TIME" }, { "TONE", "SNAPPY", "SNAP" }, { "TONE", "SPREAD", "ROOM" },
        { "TONE", "CLICK", "WOOD" },      { "SKIN", "BEND", "BEND TIME" }, { "TONE", "METAL", "RING" },
        { "TONE", "METAL", "RING" },      { "TONE", "BELL", "RING" },
    };

    for (int v = 0; v < numVoices; ++v)
        for (int k = 0; k < 3; ++k)
        {
            // The knob number counts from slotTone here, while getVoiceKnobTip counts from TUNE:
            // the kick's CLICK is knob 0 in this call and knob 2 in the tips.
            EXPECT_EQ (getVoiceKnobName (v, k), juce::String (words[v][k]));
            // The table's display names use the same words.
            EXPECT_EQ (getParamSpec (voiceIndex (v, slotTone + k)).name,
                       juce::String (voiceNames[(size_t) v]) + " " + words[v][k]);
        }

    // Voice 12 answers as the metal, whose second word is BELL, and voice -4 as the kick, whose
    // first is CLICK.
    EXPECT_EQ (getVoiceKnobName (12, 1), "BELL");
    EXPECT_EQ (getVoiceKnobName (-4, 0), "CLICK");
}

TEST (Boxes, KnobTips)
{
    struct Case { int voice, knob; const char* tip; };

    // Knobs 2 to 4 are listed for each of the eight voices, because their words depend on the
    // voice. Knobs 0, 1 and 5 to 8 carry the voice's name in their text and are sampled on a few
    // voices. Voices 9 and -1 must read as METAL and KICK.
    const std::vector<Case> cases = {
        { 5, 0, "TUNE: the CLOSED HAT's pitch" },
        { 9, 0, "TUNE: the METAL's pitch" },
        { 0, 1, "DECAY: how long the KICK rings" },
        { 0, 2, "CLICK: the beater on the skin, from a soft thump to a hard click; it also opens the kick's top end" },
        { 0, 3, "BEND: how far the pitch falls into the note (0 .. 5 octaves). Up: the long dive of a big kick" },
        { 0, 4, "BEND TIME: how fast it falls. Short: punch. Long: a boom that drops" },
        { 1, 2, "TONE: the snares, dark to bright" },
        { 1, 3, "SNAPPY: the drum against the snares under it" },
        { 1, 4, "SNAP: how long the snares rattle on after the drum" },
        { 2, 2, "TONE: dull hands to a sharp crack" },
        { 2, 3, "SPREAD: how far apart the hands are, a tight clap to a loose crowd" },
        { 2, 4, "ROOM: the room after the clap" },
        { 3, 2, "TONE: how bright the rim rings" },
        { 3, 3, "CLICK: the stick's click on the rim" },
        { 3, 4, "WOOD: a rim shot (0) to a clave of wood (100 %)" },
        { 4, 2, "SKIN: the stick on the skin, and how bright the drum is" },
        { 4, 3, "BEND: how far the pitch falls (0 .. 2 octaves)" },
        { 4, 4, "BEND TIME: how fast it falls" },
        { 5, 2, "TONE: the hat from dark to thin and bright" },
        { 5, 3, "METAL: noise (0) to six square waves beating against each other (100 %): the metal" },
        { 5, 4, "RING: how much the hat rings at its own pitch" },
        { 6, 2, "TONE: the hat from dark to thin and bright" },
        { 6, 3, "METAL: noise (0) to six square waves beating against each other (100 %): the metal" },
        { 6, 4, "RING: how much the hat rings at its own pitch" },
        { 7, 2, "TONE: how bright the metal is" },
        { 7, 3, "BELL: a cowbell (0) to a cymbal (100 %)" },
        { 7, 4, "RING: how long and loud the metal sings at its pitch" },
        { 3, 5, "DRIVE: the RIM pushed into the fire: rounder, then louder, then broken" },
        { 6, 6, "LEVEL: the OPEN HAT's level (double-click: back to the start)" },
        { 4, 7, "PAN: the TOM left to right" },
        { 2, 8, "MUTE: the sequence stops playing the CLAP. Its steps stay; MIDI notes still play it" },
        { -1, 8, "MUTE: the sequence stops playing the KICK. Its steps stay; MIDI notes still play it" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getVoiceKnobTip (c.voice, c.knob), juce::String (c.tip)) << c.voice << " " << c.knob;
}

TEST (Boxes, OneOfEach)
{
    // Eight different boxes, one for each voice; boxes 4 and 5 are left over.
    const int expected[numVoices] = { 6, 3, 0, 1, 7, 2, 8, 9 };
    auto values = getDefaultValues();

    for (int v = 0; v < numVoices; ++v)
    {
        EXPECT_EQ (oneOfEachBoxes[(size_t) v], expected[v]);
        applyBoxVoicing (values, oneOfEachBoxes[(size_t) v], v);
    }

    // A second loop, run once all the voicings are in: a voicing that wrote over the model of an
    // earlier voice would go unseen if each were checked right after its own call.
    for (int v = 0; v < numVoices; ++v)
        EXPECT_EQ (values[(size_t) modelIndex (v)], (float) expected[v]);
}
