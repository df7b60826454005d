/*
 * Pins the factory presets, their musical content and the builder's writing rules to values
 * spelled out by hand, so that a changed program number, knob or step shows up as a failure. The
 * tests read one shared preset list, either by position or by name, and compare its flat value
 * array with literals or with the parameter table's defaults. Positions carry meaning: index 0
 * holds the defaults, 1 to 39 the designed presets, and 40 onwards one preset for each box. Steps
 * live in the array as hit and accent masks and are compared as text, with X for an accent, x for
 * a plain hit and a dot for a rest. The last tests drive the builder directly: its constructor
 * decides whether the default steps survive, and each write then changes only the steps its string
 * reaches.
 */
#include "engine/FactoryPresets.h"

#include "PatternKit.h"
#include "engine/Boxes.h"
#include "engine/ParamTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace tesk::kaldro;
using namespace tesk::test;

namespace
{
    // Searches the shared list from the front and returns a pointer into it, so nothing is copied
    // and the caller owns nothing. The pointer is usable across calls because the list is built
    // once. The name must match exactly, case and spaces included. An unknown name gives null,
    // which is why callers assert on the result before they read through it.
    const Preset* findPreset (const std::string& name)
    {
        for (const auto& p : getFactoryPresets())
            if (p.name.toStdString() == name)
                return &p;

        return nullptr;
    }

    // A voice counts as silent only when both its hit mask and its accent mask are zero in every
    // pattern. One hit in B is therefore enough to make it played, even when A is empty, and an
    // accent bit without a hit also counts. The masks are whole numbers held as floats, so the
    // exact comparison with zero is sound.
    bool voiceIsSilent (const Values& v, int voice)
    {
        for (int p = 0; p < numPatterns; ++p)
            if (v[(size_t) hitMaskIndex (voice, p)] != 0.0f || v[(size_t) accentMaskIndex (voice, p)] != 0.0f)
                return false;

        return true;
    }

    // The parameter table's default is the yardstick for anything a preset is meant to leave
    // alone. Reading it from the table keeps those checks right when a default is changed.
    float def (int index) { return getParamSpec (index).def; }
}

//==============================================================================
TEST (FactoryPresets, FiftyPresetsInTheirFixedOrderAndBanks)
{
    // Bank and name are checked together at each position, so moving a preset to another bank
    // fails just as a reordering does.
    struct Entry { const char* name; const char* bank; };

    // The index is the host program number and the saved factory number: the order is a contract.
    const Entry expected[] = {
        { "INIT", "INIT" },
        { "THE HAMMER", "FORGE" }, { "RED IRON", "FORGE" }, { "ANVIL", "FORGE" }, { "SLOW BELLOWS", "FORGE" },
        { "COAL TRAIN", "FORGE" }, { "WHITE HEAT", "FORGE" }, { "SPLIT LOG", "FORGE" },
        { "FLINT", "STONE" }, { "DRY WELL", "STONE" }, { "CHALK", "STONE" }, { "GRAVEL", "STONE" },
        { "KNUCKLE", "STONE" }, { "QUARRY", "STONE" },
        { "RAIL YARD", "IRON" }, { "CHAIN", "IRON" }, { "TIN ROOF", "IRON" }, { "FOUNDRY BELL", "IRON" },
        { "SHEET METAL", "IRON" }, { "WIRE", "IRON" },
        { "ASH", "ASH" }, { "SOOT", "ASH" }, { "CINDER STEPS", "ASH" }, { "DUST ROOM", "ASH" },
        { "UNDER THE FLOOR", "ASH" },
        { "STEAM", "STEAM" }, { "LEANING", "STEAM" }, { "TWELVE", "STEAM" }, { "LIMP", "STEAM" },
        { "PISTON", "STEAM" },
        { "EMBER", "EMBER" }, { "ONE COAL", "EMBER" }, { "NIGHT SHIFT", "EMBER" }, { "COOLING", "EMBER" },
        { "THE LAST HIT", "EMBER" },
        { "SPARK", "SPARK" }, { "CLOCKWORK", "SPARK" }, { "NEEDLES", "SPARK" }, { "SWITCHBOARD", "SPARK" },
        { "GLASS BEAD", "SPARK" },
        { "1996 FIRST BOX", "BOX" }, { "1999 THE RACK", "BOX" }, { "2003 SECOND RACK", "BOX" },
        { "2006 FILTER BOX", "BOX" }, { "2007 PLAIN BOX", "BOX" }, { "2008 KICK MODULE", "BOX" },
        { "2012 KICK MODULE II", "BOX" }, { "2013 PERCUSSION SYNTH", "BOX" }, { "2015 ELEVEN VOICES", "BOX" },
        { "2025 ELEVEN VOICES II", "BOX" },
    };

    // The size is asserted before the loop because the loop indexes the expected array by the
    // list's own length. With a longer list and no assertion it would read past the end of that
    // array.
    const auto& list = getFactoryPresets();
    ASSERT_EQ (list.size(), std::size (expected));

    for (size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ (list[i].name, juce::String (expected[i].name)) << "index " << i;
        EXPECT_EQ (list[i].bank, juce::String (expected[i].bank)) << "index " << i;
    }

    // Index 40 is where the box presets begin: one INIT preset plus 39 designed ones come first.
    // Box 7, for example, must sit at index 47 under the name boxNames gives it. Adding a designed
    // preset before this point would shift every box preset and break the stored program numbers.
    for (int box = 0; box < numBoxes; ++box)
        EXPECT_EQ (list[(size_t) (40 + box)].name, juce::String (boxNames[(size_t) box]));
}

// Compares addresses rather than contents, since an equal copy would not be enough. Pointers and
// references taken from the list, such as those findPreset returns, stay usable only while later
// calls hand back the same object.
TEST (FactoryPresets, TheListIsBuiltOnceAndShared)
{
    const auto& first = getFactoryPresets();
    const auto& second = getFactoryPresets();
    EXPECT_EQ (&first, &second);
    EXPECT_EQ (&first[0], &second[0]);
}

// INIT has to reproduce the table exactly, so the comparison allows no rounding tolerance. The
// rows read afterwards are literals, which means they also pin the table's own default steps:
// editing a default pattern C or D there calls for an edit here.
TEST (FactoryPresets, InitIsExactlyTheTableDefaults)
{
    const auto& init = getFactoryPresets().front();

    for (int k = 0; k < numValues; ++k)
        EXPECT_EQ (init.values[(size_t) k], def (k)) << getParamSpec (k).id;

    // No C/D copy: the table's own C and D stay, which differ from A and B.
    EXPECT_EQ (row (init.values, kick, 2), "X...x...X..xx...");
    EXPECT_EQ (row (init.values, kick, 3), "................");
    EXPECT_EQ (row (init.values, closedHat, 2), "xxXxxxXxxxXxxxXx");
    EXPECT_EQ (row (init.values, metal, 3), "X...............");
}

// Pattern numbers run from 0 to 3 for A to D, so C is compared with A and D with B. The loop
// starts at 1 because INIT keeps the table's separate C and D. Comparing step by step lets a
// failure name the exact voice and step instead of printing two masks. A preset that changes A or
// B after the copy was made would fail here.
TEST (FactoryPresets, PatternsCAndDAreCopiesOfAAndBExceptInInit)
{
    const auto& list = getFactoryPresets();

    for (size_t i = 1; i < list.size(); ++i)
    {
        const auto& v = list[i].values;

        for (int voice = 0; voice < numVoices; ++voice)
            for (int s = 0; s < numSteps; ++s)
            {
                EXPECT_EQ (getStep (v, voice, 2, s), getStep (v, voice, 0, s))
                    << list[i].name << " voice " << voice << " step " << s;
                EXPECT_EQ (getStep (v, voice, 3, s), getStep (v, voice, 1, s))
                    << list[i].name << " voice " << voice << " step " << s;
            }
    }
}

// Both ends of a parameter's range are allowed values. This walks the whole array of every preset,
// including the step masks and the parameters a preset never sets itself, so a narrowed range in
// the table is checked against all presets at once.
TEST (FactoryPresets, EveryValueIsFiniteAndWithinItsRange)
{
    for (const auto& p : getFactoryPresets())
        for (int k = 0; k < numValues; ++k)
        {
            const auto& spec = getParamSpec (k);
            const float x = p.values[(size_t) k];

            // The test stops on a value that is not finite, because the range and rounding checks
            // that follow say nothing useful about a NaN or an infinity.
            ASSERT_TRUE (std::isfinite (x)) << p.name << " " << spec.id;
            EXPECT_GE (x, spec.min) << p.name << " " << spec.id;
            EXPECT_LE (x, spec.max) << p.name << " " << spec.id;

            // Parameters of the other kinds are stored as floats too, but they must hold whole
            // numbers. A stored 2.0 equals its rounded self and passes, while 2.5 rounds to 3 and
            // fails. Only the float kind may hold fractions.
            if (spec.kind != ParamSpec::kindFloat)
            {
                EXPECT_EQ (x, std::round (x)) << p.name << " " << spec.id;
            }
        }
}

// A designed preset may shape the sound and the groove, but it must not carry over pan, mute,
// solo, the model choice, the pattern lock, the sequencer switch or the song. Those have to equal
// the table defaults exactly. The box presets from index 40 are left out because choosing a model
// for each voice is their purpose.
TEST (FactoryPresets, DesignedPresetsLeavePerformerRoutingAndSongAtDefaults)
{
    const auto& list = getFactoryPresets();

    for (int i = 1; i <= 39; ++i)
    {
        const auto& p = list[(size_t) i];
        const auto& v = p.values;

        EXPECT_EQ (v[seqOnIndex], def (seqOnIndex)) << p.name;
        EXPECT_EQ (v[patternLockIndex], def (patternLockIndex)) << p.name;

        for (int voice = 0; voice < numVoices; ++voice)
        {
            for (int slot : { (int) slotPan, (int) slotMute })
                EXPECT_EQ (v[(size_t) voiceIndex (voice, slot)], def (voiceIndex (voice, slot))) << p.name;

            EXPECT_EQ (v[(size_t) modelIndex (voice)], def (modelIndex (voice))) << p.name;
            EXPECT_EQ (v[(size_t) soloIndex (voice)], def (soloIndex (voice))) << p.name;
        }

        // Covers the song settings as one unbroken index range, from the song length up to but not
        // including the first model index. It relies on the table keeping that layout. A parameter
        // inserted between the two is checked here without further work, so it must also stay at
        // its default in designed presets.
        for (int k = songLengthIndex; k < modelBase; ++k)
            EXPECT_EQ (v[(size_t) k], def (k)) << p.name << " " << getParamSpec (k).id;
    }
}

// Links the patterns to the knobs in both directions: a voice without steps must keep its default
// sound, and a voice with steps must have been given one. Adding a first hit to an unused voice
// therefore also requires setting its knobs, and emptying a voice requires putting them back.
TEST (FactoryPresets, UnplayedVoicesAreEmptyAndUntouchedWhilePlayedOnesAreVoiced)
{
    const auto& list = getFactoryPresets();

    for (int i = 1; i <= 39; ++i)
    {
        const auto& p = list[(size_t) i];
        const auto& v = p.values;
        EXPECT_FALSE (voiceIsSilent (v, kick)) << p.name << ": every designed preset plays its kick";

        for (int voice = 0; voice < numVoices; ++voice)
        {
            if (voiceIsSilent (v, voice))
            {
                // Level is part of this range, so a silent voice may not even have its volume
                // changed. Pan and mute are held at their defaults by an earlier test.
                for (int slot = slotTune; slot <= slotLevel; ++slot)
                    EXPECT_EQ (v[(size_t) voiceIndex (voice, slot)], def (voiceIndex (voice, slot)))
                        << p.name << " voice " << voice << " slot " << slot;
                continue;
            }

            // A played voice carries its own sound, never the bare defaults.
            bool moved = false;

            // This range ends at the drive slot, one short of the level. A voice with only its
            // level changed still has the default sound and would fail. A single knob that differs
            // from its default is enough to pass, because the test does not ask for every knob to
            // move.
            for (int slot = slotTune; slot <= slotDrive; ++slot)
                moved = moved || v[(size_t) voiceIndex (voice, slot)] != def (voiceIndex (voice, slot));

            EXPECT_TRUE (moved) << p.name << " voice " << voice;
        }
    }
}

// A kit here is the tune to level knobs of all voices laid end to end in a fixed order. Patterns,
// tempo and the other global settings are left out on purpose, so two presets with different beats
// but identical knobs still fail. A difference in one knob of one voice is enough to pass.
TEST (FactoryPresets, DesignedPresetsAreDistinctSounds)
{
    const auto& list = getFactoryPresets();
    std::set<std::vector<float>> kits;

    for (int i = 1; i <= 39; ++i)
    {
        std::vector<float> kit;

        for (int voice = 0; voice < numVoices; ++voice)
            for (int slot = slotTune; slot <= slotLevel; ++slot)
                kit.push_back (list[(size_t) i].values[(size_t) voiceIndex (voice, slot)]);

        // Inserting into a set reports false when an equal element is already present, so the
        // message names the later preset of a matching pair. The vectors are compared exactly,
        // value by value.
        EXPECT_TRUE (kits.insert (kit).second) << list[(size_t) i].name << " repeats another preset's kit";
    }
}

//==============================================================================
TEST (FactoryPresets, SequenceAndBellowsSettings)
{
    // Rate, length and play are kept as integers because their stored values are whole, and they
    // are cast to float when compared. The other fields may be fractions.
    struct Case
    {
        const char* name;
        int rate;
        float swing;
        int length, play;
        float accent, tempo, heat, press, tilt;
    };

    // Written as a number instead of being read from the table, so a change to the default tempo
    // makes the rows that use it fail wherever a preset inherits that default.
    const float t = 122.0f; // the table's tempo

    // Every designed preset.
    const Case cases[] = {
        { "THE HAMMER",      2, 0.0f,  16, 3, 0.55f, t,      0.35f, 0.35f, 0.0f },
        { "RED IRON",        2, 0.1f,  16, 2, 0.6f,  t,      0.55f, 0.45f, 0.1f },
        { "ANVIL",           2, 0.0f,  16, 2, 0.5f,  t,      0.4f,  0.3f,  -0.1f },
        { "SLOW BELLOWS",    2, 0.0f,  16, 2, 0.5f,  96.0f,  0.3f,  0.25f, -0.25f },
        { "COAL TRAIN",      2, 0.15f, 16, 3, 0.65f, t,      0.5f,  0.5f,  0.0f },
        { "WHITE HEAT",      2, 0.0f,  16, 3, 0.6f,  t,      0.75f, 0.6f,  0.15f },
        { "SPLIT LOG",       2, 0.2f,  16, 2, 0.5f,  t,      0.35f, 0.3f,  -0.1f },
        { "FLINT",           2, 0.05f, 16, 2, 0.5f,  t,      0.1f,  0.15f, 0.1f },
        { "DRY WELL",        2, 0.1f,  16, 2, 0.4f,  t,      0.05f, 0.1f,  0.0f },
        { "CHALK",           2, 0.0f,  16, 2, 0.6f,  t,      0.1f,  0.25f, 0.2f },
        { "GRAVEL",          2, 0.25f, 16, 2, 0.5f,  t,      0.25f, 0.3f,  0.0f },
        { "KNUCKLE",         2, 0.15f, 16, 2, 0.45f, t,      0.15f, 0.2f,  0.05f },
        { "QUARRY",          2, 0.0f,  16, 3, 0.5f,  t,      0.2f,  0.3f,  0.0f },
        { "RAIL YARD",       2, 0.0f,  16, 2, 0.55f, t,      0.45f, 0.45f, 0.2f },
        { "CHAIN",           2, 0.0f,  16, 2, 0.6f,  t,      0.5f,  0.4f,  0.1f },
        { "TIN ROOF",        2, 0.1f,  16, 2, 0.5f,  t,      0.25f, 0.35f, 0.25f },
        { "FOUNDRY BELL",    2, 0.05f, 16, 2, 0.5f,  t,      0.3f,  0.35f, 0.0f },
        { "SHEET METAL",     2, 0.0f,  16, 2, 0.5f,  132.0f, 0.6f,  0.5f,  0.1f },
        { "WIRE",            3, 0.0f,  16, 2, 0.6f,  t,      0.2f,  0.3f,  0.15f },
        { "ASH",             2, 0.3f,  16, 2, 0.4f,  88.0f,  0.3f,  0.3f,  -0.6f },
        { "SOOT",            2, 0.25f, 16, 2, 0.4f,  92.0f,  0.4f,  0.4f,  -0.7f },
        { "CINDER STEPS",    2, 0.35f, 16, 2, 0.45f, 84.0f,  0.25f, 0.25f, -0.5f },
        { "DUST ROOM",       2, 0.45f, 16, 2, 0.5f,  90.0f,  0.5f,  0.45f, -0.55f },
        { "UNDER THE FLOOR", 2, 0.0f,  16, 2, 0.4f,  80.0f,  0.2f,  0.2f,  -0.8f },
        { "STEAM",           2, 0.55f, 16, 2, 0.55f, t,      0.25f, 0.35f, 0.0f },
        { "LEANING",         2, 0.65f, 16, 2, 0.5f,  98.0f,  0.2f,  0.3f,  -0.1f },
        { "TWELVE",          1, 0.0f,  12, 2, 0.5f,  t,      0.2f,  0.3f,  0.0f },
        { "LIMP",            2, 0.3f,  14, 2, 0.5f,  t,      0.3f,  0.3f,  0.0f },
        { "PISTON",          2, 0.4f,  16, 3, 0.55f, t,      0.35f, 0.4f,  0.05f },
        { "EMBER",           2, 0.1f,  16, 2, 0.45f, 104.0f, 0.15f, 0.2f,  -0.2f },
        { "ONE COAL",        2, 0.0f,  16, 2, 0.4f,  100.0f, 0.2f,  0.15f, -0.3f },
        { "NIGHT SHIFT",     2, 0.15f, 16, 2, 0.4f,  116.0f, 0.2f,  0.2f,  -0.35f },
        { "COOLING",         2, 0.0f,  16, 2, 0.4f,  92.0f,  0.15f, 0.15f, -0.45f },
        { "THE LAST HIT",    2, 0.0f,  16, 3, 0.5f,  t,      0.3f,  0.25f, -0.2f },
        { "SPARK",           3, 0.0f,  16, 2, 0.5f,  t,      0.1f,  0.2f,  0.3f },
        { "CLOCKWORK",       2, 0.0f,  16, 2, 0.4f,  t,      0.05f, 0.2f,  0.2f },
        { "NEEDLES",         2, 0.1f,  16, 2, 0.6f,  128.0f, 0.15f, 0.3f,  0.35f },
        { "SWITCHBOARD",     2, 0.0f,  16, 2, 0.5f,  t,      0.2f,  0.25f, 0.3f },
        { "GLASS BEAD",      2, 0.2f,  16, 2, 0.45f, t,      0.05f, 0.3f,  0.25f },
    };

    // Presets are looked up by name, so the order of the rows is free, but a renamed preset must
    // be renamed here too. A new designed preset needs its own row added by hand.
    for (const auto& c : cases)
    {
        const auto* p = findPreset (c.name);
        // An unknown name ends the whole test at this point, since the pointer is dereferenced
        // right afterwards. The rows that follow it are then not checked.
        ASSERT_NE (p, nullptr) << c.name;
        const auto& v = p->values;
        // Whole-number settings are compared exactly. The fractional ones use the float comparison
        // that accepts a few units in the last place, so 0.35 computed in a slightly different way
        // still passes.
        EXPECT_EQ (v[rateIndex], (float) c.rate) << c.name;
        EXPECT_FLOAT_EQ (v[swingIndex], c.swing) << c.name;
        EXPECT_EQ (v[lengthIndex], (float) c.length) << c.name;
        EXPECT_EQ (v[playIndex], (float) c.play) << c.name;
        EXPECT_FLOAT_EQ (v[accentIndex], c.accent) << c.name;
        EXPECT_FLOAT_EQ (v[tempoIndex], c.tempo) << c.name;
        EXPECT_FLOAT_EQ (v[heatIndex], c.heat) << c.name;
        EXPECT_FLOAT_EQ (v[pressIndex], c.press) << c.name;
        EXPECT_FLOAT_EQ (v[tiltIndex], c.tilt) << c.name;
    }
}

// Runs over the whole list, so INIT and the box presets are held to the common grid of rate 2 and
// 16 steps as well. As INIT equals the table, this also fixes the table's default rate and length.
TEST (FactoryPresets, OnlyTwelveWireAndSparkLeaveTheSixteenthGrid)
{
    for (const auto& p : getFactoryPresets())
    {
        const auto name = p.name.toStdString();
        // The exceptions are picked by name. TWELVE gives 1, WIRE and SPARK give 3, and everything
        // else falls through to 2. LIMP, for instance, expects rate 2 here although its length
        // below is 14, because rate and length are chosen independently.
        const float expected = name == "TWELVE" ? 1.0f : ((name == "WIRE" || name == "SPARK") ? 3.0f : 2.0f);
        EXPECT_EQ (p.values[rateIndex], expected) << name;

        const float length = name == "TWELVE" ? 12.0f : (name == "LIMP" ? 14.0f : 16.0f);
        EXPECT_EQ (p.values[lengthIndex], length) << name;
    }
}

// The output level belongs to the user's overall loudness in every preset but one, so any other
// preset that stores its own value fails. Giving a second preset an output level means adding it
// as another exception here.
TEST (FactoryPresets, GlassBeadAloneStoresTheOutputLevel)
{
    for (const auto& p : getFactoryPresets())
    {
        if (p.name == "GLASS BEAD")
        {
            EXPECT_EQ (p.values[outputIndex], 1.0f);
        }
        else
        {
            EXPECT_EQ (p.values[outputIndex], def (outputIndex)) << p.name;
        }
    }
}

TEST (FactoryPresets, FullyVoicedPresetsHoldTheirStatedKnobs)
{
    // A marker that equals none of the knob values listed below. It is assigned and compared as
    // the same constant with no arithmetic in between, so the exact equality test finds it
    // reliably.
    const float keep = -100.0f; // Level left at the table default

    // The knob fields stand in the same order as the voice slots from tune to level. That order
    // matters, because they are copied into an array that is indexed by slot number.
    struct Case
    {
        const char* preset;
        int voice;
        float tune, decay, tone, shapeA, shapeB, drive, level;
    };

    const Case cases[] = {
        { "THE HAMMER",   kick,      46.0f,   900.0f,  0.3f,  0.62f, 0.34f, 0.45f, 0.9f },
        { "THE HAMMER",   snare,     180.0f,  260.0f,  0.45f, 0.55f, 0.35f, 0.25f, keep },
        { "THE HAMMER",   closedHat, 0.9f,    40.0f,   0.5f,  0.75f, 0.3f,  0.1f,  keep },
        { "THE HAMMER",   openHat,   0.9f,    380.0f,  0.5f,  0.75f, 0.3f,  0.1f,  keep },
        { "SLOW BELLOWS", kick,      38.0f,   2200.0f, 0.2f,  0.45f, 0.6f,  0.3f,  0.95f },
        { "SLOW BELLOWS", tom,       70.0f,   1200.0f, 0.25f, 0.5f,  0.6f,  0.2f,  0.6f },
        { "SLOW BELLOWS", openHat,   0.7f,    1200.0f, 0.35f, 0.5f,  0.4f,  0.0f,  0.35f },
        { "TWELVE",       kick,      50.0f,   500.0f,  0.35f, 0.5f,  0.25f, 0.3f,  0.85f },
        { "TWELVE",       snare,     200.0f,  200.0f,  0.55f, 0.6f,  0.35f, 0.2f,  keep },
        { "TWELVE",       tom,       100.0f,  300.0f,  0.3f,  0.3f,  0.3f,  0.1f,  0.5f },
        { "TWELVE",       closedHat, 1.0f,    35.0f,   0.5f,  0.7f,  0.3f,  0.0f,  keep },
        { "GLASS BEAD",   kick,      66.0f,   120.0f,  0.65f, 0.25f, 0.05f, 0.1f,  0.7f },
        { "GLASS BEAD",   rim,       2400.0f, 30.0f,   0.8f,  0.2f,  1.0f,  0.0f,  0.5f },
        { "GLASS BEAD",   metal,     2.0f,    200.0f,  0.8f,  0.0f,  0.9f,  0.0f,  0.35f },
    };

    for (const auto& c : cases)
    {
        const auto* p = findPreset (c.preset);
        ASSERT_NE (p, nullptr) << c.preset;
        const auto& v = p->values;
        // Indexed directly by slot, which works because the tune slot is zero and the slots up to
        // level follow one another without gaps. Reordering the slots would compare the wrong
        // knobs unless this list is reordered with them.
        const float expected[] = { c.tune, c.decay, c.tone, c.shapeA, c.shapeB, c.drive, c.level };

        for (int slot = slotTune; slot <= slotLevel; ++slot)
        {
            const int index = voiceIndex (c.voice, slot);
            // For the snare of THE HAMMER, the decay slot yields 260 from the row, while the level
            // slot holds the marker and so yields the table's default level for the snare.
            const float want = expected[slot] == keep ? def (index) : expected[slot];
            EXPECT_FLOAT_EQ (v[(size_t) index], want) << c.preset << " " << getParamSpec (index).id;
        }
    }
}

// The fullest check of the written beats: it compares A and B of each listed voice and then proves
// that unlisted voices have no steps. C and D need no columns, since another test ties them to A
// and B, and the silence check at the end looks at all patterns. A new preset, or a new voice in
// an old one, needs a row here.
TEST (FactoryPresets, EveryPresetPlaysExactlyItsWrittenPatterns)
{
    struct Case { const char* preset; int voice; const char* a; const char* b; };

    // Patterns A and B of every voice each preset plays; a short string rests after its end.
    const Case cases[] = {
        { "THE HAMMER",            kick,      "X...x...X...x...", "X...x...X...x.xx" },
        { "THE HAMMER",            snare,     "....X.......X...", "....X.......X.X." },
        { "THE HAMMER",            closedHat, "x.x.x.x.x.x.x.x.", "x.x.x.x.x.x.x..." },
        { "THE HAMMER",            openHat,   "..............X.", "..............X." },
        { "RED IRON",              kick,      "X..x..X...X..x..", "X..x..X...X.x.x." },
        { "RED IRON",              clap,      "....X.......X...", "....X.......X..." },
        { "RED IRON",              rim,       "..x.....x.....x.", "..x.....x...x.x." },
        { "RED IRON",              closedHat, "xxXxxxXxxxXxxxXx", "xxXxxxXxxxXxxXXx" },
        { "ANVIL",                 kick,      "X.......X.......", "X.......X.....x." },
        { "ANVIL",                 snare,     "....X.......X...", "....X.......X..." },
        { "ANVIL",                 metal,     "..x...x...x...x.", "..x...x...x..xx." },
        { "SLOW BELLOWS",          kick,      "X.........x.....", "X.........x...x." },
        { "SLOW BELLOWS",          tom,       "......x.........", "......x......x.." },
        { "SLOW BELLOWS",          openHat,   "....x.......x...", "....x.......x..." },
        { "COAL TRAIN",            kick,      "X...X...X...X...", "X...X...X...X..." },
        { "COAL TRAIN",            snare,     "..x...x...x...x.", "..x...x...x.xxxx" },
        { "COAL TRAIN",            closedHat, "xXxXxXxXxXxXxXxX", "xXxXxXxXxXxXxXxX" },
        { "WHITE HEAT",            kick,      "X...X...X...X...", "X...X...X..XX.X." },
        { "WHITE HEAT",            clap,      "....X.......X...", "....X.......X..." },
        { "WHITE HEAT",            openHat,   "..X...X...X...X.", "..X...X...X...X." },
        { "SPLIT LOG",             kick,      "X.....X...X.....", "X.....X...X...x." },
        { "SPLIT LOG",             rim,       "....x.......x...", "....x.......x.x." },
        { "SPLIT LOG",             closedHat, "..x...x...x...x.", "..x...x...x...x." },
        { "FLINT",                 kick,      "X.......X.x.....", "X.......X.x...x." },
        { "FLINT",                 snare,     "....X.......X...", "....X.......X..." },
        { "FLINT",                 closedHat, "x.xxx.xxx.xxx.xx", "x.xxx.xxx.xxx.xx" },
        { "DRY WELL",              kick,      "X...x.....x.....", "X...x.....x..x.." },
        { "DRY WELL",              rim,       "....x..x....x...", "....x..x....x..." },
        { "DRY WELL",              closedHat, "x.x.x.x.x.x.x.x.", "x.x.x.x.x.x.x.x." },
        { "CHALK",                 kick,      "X.....x.X.......", "X.....x.X......." },
        { "CHALK",                 clap,      "....X.......X...", "....X.......X..X" },
        { "CHALK",                 closedHat, "xxxxxxxxxxxxxxxx", "xxxxxxxxxxxx.x.x" },
        { "GRAVEL",                kick,      "X..x....X..x....", "X..x....X..x..x." },
        { "GRAVEL",                snare,     "....X..x....X...", "....X..x....X.xx" },
        { "GRAVEL",                closedHat, "x.xxx.xxx.xxx.xx", "x.xxx.xxx.xxx.xx" },
        { "KNUCKLE",               kick,      "X.......X.......", "X.......X...X..." },
        { "KNUCKLE",               rim,       "..x..x....x..x..", "..x..x....x..x.." },
        { "KNUCKLE",               tom,       "......x.......x.", "......x....x..x." },
        { "QUARRY",                kick,      "X...X...X...X...", "X...X...X...X..." },
        { "QUARRY",                snare,     "....X.......X...", "....X.......X..." },
        { "QUARRY",                clap,      "....x.......x...", "....x.......x..." },
        { "QUARRY",                closedHat, "..x...x...x...x.", "..x...x...x.x.x." },
        { "RAIL YARD",             kick,      "X...X...X...X...", "X...X...X...X..." },
        { "RAIL YARD",             rim,       ".x...x...x...x..", ".x...x...x..xx.." },
        { "RAIL YARD",             closedHat, "xxXxxxXxxxXxxxXx", "xxXxxxXxxxXxxxXx" },
        { "RAIL YARD",             metal,     "X...............", "X.......x......." },
        { "CHAIN",                 kick,      "X..X..X...X..X..", "X..X..X...X..X.." },
        { "CHAIN",                 snare,     "....X.......X...", "....X.......X..." },
        { "CHAIN",                 metal,     "..x..x..x..x..x.", "..x..x..x..x.xx." },
        { "TIN ROOF",              kick,      "X.......X.......", "X.......X...x..." },
        { "TIN ROOF",              clap,      "....X.......X...", "....X.......X..." },
        { "TIN ROOF",              closedHat, "x.xx.xx.x.xx.xx.", "x.xx.xx.x.xx.xx." },
        { "TIN ROOF",              openHat,   "..............X.", "......X.......X." },
        { "FOUNDRY BELL",          kick,      "X...X...X...X...", "X...X...X...X..." },
        { "FOUNDRY BELL",          closedHat, "x.x.x.x.x.x.x.x.", "x.x.x.x.x.x.x.x." },
        { "FOUNDRY BELL",          metal,     "...x..x....x..x.", "...x..x....x.xx." },
        { "SHEET METAL",           kick,      "X.......X..X....", "X.......X..X..X." },
        { "SHEET METAL",           snare,     "....X.......X...", "....X.......X..." },
        { "SHEET METAL",           metal,     "X...............", "X..............." },
        { "WIRE",                  kick,      "X.....X...X.....", "X.....X...X....." },
        { "WIRE",                  rim,       "...x...x...x...x", "...x...x...x.x.x" },
        { "WIRE",                  closedHat, "xxxxxxxxxxxxxxxx", "xxxxxxxxxxxxXXXX" },
        { "ASH",                   kick,      "X.........X.....", "X.........X...x." },
        { "ASH",                   snare,     "....X.......X...", "....X.......X..." },
        { "ASH",                   closedHat, "x.x.x.x.x.x.x.x.", "x.x.x.x.x.x.x.x." },
        { "SOOT",                  kick,      "X.......X.......", "X.......X.....x." },
        { "SOOT",                  clap,      "....x.......x...", "....x.......x..." },
        { "SOOT",                  openHat,   "..x...x...x...x.", "..x...x...x...x." },
        { "CINDER STEPS",          kick,      "X.....x...x.....", "X.....x...x...x." },
        { "CINDER STEPS",          rim,       "....x.......x...", "....x.......x..." },
        { "CINDER STEPS",          tom,       "...x.......x....", "...x.......x..x." },
        { "DUST ROOM",             kick,      "X..x......x.....", "X..x......x..x.." },
        { "DUST ROOM",             snare,     "....X.......X...", "....X.......X..x" },
        { "DUST ROOM",             closedHat, "x.xxx.xxx.xxx.xx", "x.xxx.xxx.xxx.xx" },
        { "UNDER THE FLOOR",       kick,      "X...............", "X.........x....." },
        { "UNDER THE FLOOR",       tom,       "........x.......", "........x......." },
        { "UNDER THE FLOOR",       metal,     "....x...........", "....x..........." },
        { "STEAM",                 kick,      "X.....x...x..x..", "X.....x...x....x" },
        { "STEAM",                 snare,     "....X..x....X...", "....X.......X.x." },
        { "STEAM",                 closedHat, "x.xxx.x.x.xxx.x.", "x.xxx.x.x.xxx.x." },
        { "LEANING",               kick,      "X..x...x..x.....", "X..x...x..x...x." },
        { "LEANING",               clap,      "....X.......X...", "....X.......X..." },
        { "LEANING",               rim,       ".x.....x.x......", ".x.....x.x...x.." },
        { "LEANING",               closedHat, "x.x.x.x.x.x.x.x.", "x.x.x.x.x.x.x.x." },
        { "TWELVE",                kick,      "X.....X.x...",     "X.....X.x..x" },
        { "TWELVE",                snare,     "...X.....X..",     "...X.....X.." },
        { "TWELVE",                tom,       "..........x.",     ".......x..x." },
        { "TWELVE",                closedHat, "x.xx.xx.xx.x",     "x.xx.xx.xx.x" },
        { "LIMP",                  kick,      "X....x..x.....",   "X....x..x...x." },
        { "LIMP",                  snare,     "...X......X...",   "...X......X..." },
        { "LIMP",                  closedHat, "x.xx.xx.xx.xx.",   "x.xx.xx.xx.xx." },
        { "PISTON",                kick,      "X..x..x..x..X...", "X..x..x..x..X.x." },
        { "PISTON",                clap,      "....X.......X...", "....X.......X..." },
        { "PISTON",                closedHat, "xx.xx.xx.xx.xx.x", "xx.xx.xx.xx.xx.x" },
        { "PISTON",                openHat,   "..x.....x.....x.", "..x.....x.....x." },
        { "EMBER",                 kick,      "X.........x.....", "X..............." },
        { "EMBER",                 rim,       ".......x........", ".......x.....x.." },
        { "EMBER",                 closedHat, "..x.......x.....", "..x.......x....." },
        { "ONE COAL",              kick,      "X...............", "X..............." },
        { "ONE COAL",              metal,     "..........x.....", "..........x...x." },
        { "NIGHT SHIFT",           kick,      "X.......x.......", "X.......x.....x." },
        { "NIGHT SHIFT",           clap,      "............X...", "............X..." },
        { "NIGHT SHIFT",           closedHat, "....x.......x...", "....x...x...x..." },
        { "COOLING",               kick,      "X.........x.....", "X.........x....." },
        { "COOLING",               tom,       "....x...........", "....x.....x....." },
        { "COOLING",               openHat,   "........x.......", "........x......." },
        { "THE LAST HIT",          kick,      "X.......X.......", "X..............." },
        { "THE LAST HIT",          snare,     "................", "........X......." },
        { "SPARK",                 kick,      "X.......X.......", "X.......X......." },
        { "SPARK",                 rim,       "..x.x..x..x..x.x", "..x.x..x..x.xxxx" },
        { "SPARK",                 closedHat, "xxxxxxxxxxxxxxxx", "xxxxxxxxxxxxxxxx" },
        { "CLOCKWORK",             kick,      "X...X...X...X...", "X...X...X...X..." },
        { "CLOCKWORK",             rim,       ".x.x.x.x.x.x.x.x", ".x.x.x.x.x.x.x.x" },
        { "CLOCKWORK",             closedHat, "x.x.x.x.x.x.x.x.", "x.x.x.x.x.x.x.x." },
        { "CLOCKWORK",             metal,     "......x.......x.", "......x.....x.x." },
        { "NEEDLES",               kick,      "X.....X.....X...", "X.....X.....X.x." },
        { "NEEDLES",               clap,      "....X.......X...", "....X.......X..." },
        { "NEEDLES",               closedHat, "x.xxx.xxx.xxx.xx", "x.xxx.xxx.xxXXXX" },
        { "SWITCHBOARD",           kick,      "X.......X.......", "X.......X......." },
        { "SWITCHBOARD",           rim,       "x..x..x..x..x..x", "x..x..x..x..xxxx" },
        { "SWITCHBOARD",           tom,       "..x.....x.x.....", "..x.....x.x...x." },
        { "SWITCHBOARD",           closedHat, ".x.x.x.x.x.x.x.x", ".x.x.x.x.x.x.x.x" },
        { "GLASS BEAD",            kick,      "X.......X.......", "X.......X......." },
        { "GLASS BEAD",            rim,       ".x...x.x...x.x..", ".x...x.x...x.x.." },
        { "GLASS BEAD",            metal,     "...x.....x...x..", "...x.....x..xx.." },
        { "1996 FIRST BOX",        kick,      "X...x...X...x...", "X...x...X...x..." },
        { "1996 FIRST BOX",        snare,     "....X.......X...", "....X.......X..." },
        { "1996 FIRST BOX",        closedHat, "x.x.x.x.x.x.x.x.", "x.x.x.x.x.x.x.x." },
        { "1996 FIRST BOX",        openHat,   "..............X.", "..............X." },
        { "1999 THE RACK",         kick,      "X..x..x.X...x...", "X..x..x.X...x..." },
        { "1999 THE RACK",         snare,     "....X.......X..x", "....X.......X..x" },
        { "1999 THE RACK",         closedHat, "xxXxxxXxxxXxxxXx", "xxXxxxXxxxXxxxXx" },
        { "1999 THE RACK",         openHat,   "......X.......X.", "......X.......X." },
        { "1999 THE RACK",         clap,      "....x.......x...", "....x.......x..." },
        { "2003 SECOND RACK",      kick,      "X.....x...X.....", "X.....x...X....." },
        { "2003 SECOND RACK",      snare,     "....X..x....X...", "....X..x....X..." },
        { "2003 SECOND RACK",      closedHat, "x.xxx.xxx.xxx.xx", "x.xxx.xxx.xxx.xx" },
        { "2003 SECOND RACK",      openHat,   "..X...X...X...X.", "..X...X...X...X." },
        { "2003 SECOND RACK",      clap,      "....x.......x...", "....x.......x..." },
        { "2006 FILTER BOX",       kick,      "X...X...X...X...", "X...X...X...X..." },
        { "2006 FILTER BOX",       snare,     "....X.......X...", "....X.......X..." },
        { "2006 FILTER BOX",       closedHat, "..x...x...x...x.", "..x...x...x...x." },
        { "2006 FILTER BOX",       openHat,   "..X...X...X...X.", "..X...X...X...X." },
        { "2006 FILTER BOX",       metal,     "X...............", "X..............." },
        { "2007 PLAIN BOX",        kick,      "X...x..xX...x...", "X...x..xX...x..." },
        { "2007 PLAIN BOX",        snare,     "....X.......X.x.", "....X.......X.x." },
        { "2007 PLAIN BOX",        closedHat, "x.x.x.x.x.x.x.x.", "x.x.x.x.x.x.x.x." },
        { "2007 PLAIN BOX",        openHat,   "..............X.", "..............X." },
        { "2008 KICK MODULE",      kick,      "X...X...X...X...", "X...X...X...X..." },
        { "2008 KICK MODULE",      snare,     "................", "................" },
        { "2008 KICK MODULE",      closedHat, "..x...x...x...x.", "..x...x...x...x." },
        { "2008 KICK MODULE",      openHat,   "................", "................" },
        { "2012 KICK MODULE II",   kick,      "X..XX...X..XX.X.", "X..XX...X..XX.X." },
        { "2012 KICK MODULE II",   snare,     "....X.......X...", "....X.......X..." },
        { "2012 KICK MODULE II",   closedHat, "..x...x...x...x.", "..x...x...x...x." },
        { "2012 KICK MODULE II",   openHat,   "..............X.", "..............X." },
        { "2013 PERCUSSION SYNTH", kick,      "X.....X...X.....", "X.....X...X....." },
        { "2013 PERCUSSION SYNTH", snare,     "...x..X....x..X.", "...x..X....x..X." },
        { "2013 PERCUSSION SYNTH", closedHat, "x..x..x..x..x.x.", "x..x..x..x..x.x." },
        { "2013 PERCUSSION SYNTH", openHat,   "........X.......", "........X......." },
        { "2013 PERCUSSION SYNTH", tom,       "..x.....x..x....", "..x.....x..x.xx." },
        { "2013 PERCUSSION SYNTH", rim,       ".x...x.....x....", ".x...x.....x...." },
        { "2015 ELEVEN VOICES",    kick,      "X...x...X...x.x.", "X...x...X...x.x." },
        { "2015 ELEVEN VOICES",    snare,     "....X.......X...", "....X.......X..." },
        { "2015 ELEVEN VOICES",    closedHat, "xxXxxxXxxxXxxxXx", "xxXxxxXxxxXxxxXx" },
        { "2015 ELEVEN VOICES",    openHat,   "..X...X...X...X.", "..X...X...X...X." },
        { "2025 ELEVEN VOICES II", kick,      "X...x...X...x...", "X...x...X...x..." },
        { "2025 ELEVEN VOICES II", snare,     "....X.......X...", "....X.......X..." },
        { "2025 ELEVEN VOICES II", closedHat, "x.x.x.x.x.x.x.x.", "x.x.x.x.x.x.x.x." },
        { "2025 ELEVEN VOICES II", openHat,   "..............X.", "..............X." },
    };

    // Collects which voices have a row for each preset, so that afterwards the remaining voices
    // can be required to be silent. The string keys make the lookup compare the text of the name,
    // not the address of a literal.
    std::map<std::string, std::set<int>> played;

    for (const auto& c : cases)
    {
        const auto* p = findPreset (c.preset);
        ASSERT_NE (p, nullptr) << c.preset;
        // The voice is recorded even when its row consists of rests alone, as with the snare of
        // 2008 KICK MODULE. Such a row already demands empty patterns, so the later silence check
        // can pass over it.
        played[c.preset].insert (c.voice);

        // Fills a short pattern up to 16 characters with rests. The 12 characters of TWELVE's
        // kick, X.....X.x..., become X.....X.x......., which is the form in which the stored
        // pattern is read back.
        const auto padded = [] (std::string s) { s.resize ((size_t) numSteps, '.'); return s; };
        EXPECT_EQ (row (p->values, c.voice, 0), padded (c.a)) << c.preset << " voice " << c.voice;
        EXPECT_EQ (row (p->values, c.voice, 1), padded (c.b)) << c.preset << " voice " << c.voice;
    }

    // Every preset but INIT is covered, and a voice it does not list stays silent.
    const auto& list = getFactoryPresets();
    // With 50 presets in the list, 49 names must have been seen. This catches a preset that has no
    // rows at all, which the loop over the rows cannot notice by itself.
    ASSERT_EQ (played.size(), list.size() - 1);

    for (size_t i = 1; i < list.size(); ++i)
    {
        const auto name = list[i].name.toStdString();
        // Checked before the map is indexed, because indexing with an unknown name would quietly
        // create an empty set and make every voice of that preset look unlisted.
        ASSERT_EQ (played.count (name), 1u) << name;

        // Anything without a row must be empty in all patterns, so a stray hit in C or D of an
        // unused voice is found here as well.
        for (int voice = 0; voice < numVoices; ++voice)
            if (played[name].count (voice) == 0)
            {
                EXPECT_TRUE (voiceIsSilent (list[i].values, voice)) << name << " voice " << voice;
            }
    }
}

// Spells out all 16 characters instead of padding them, so the steps beyond the preset's length of
// 12 are visible as rests. A builder write rests the step at the end of the string and keeps the
// later ones. For a 12-character string that is step 12, so rests in steps 13 to 15 depend on the
// patterns having been emptied beforehand.
TEST (FactoryPresets, TwelveRunsTwelveTripletStepsFromShortStrings)
{
    const auto* p = findPreset ("TWELVE");
    ASSERT_NE (p, nullptr);
    const auto& v = p->values;

    EXPECT_EQ (row (v, kick, 0), "X.....X.x.......");
    EXPECT_EQ (row (v, kick, 1), "X.....X.x..x....");
    EXPECT_EQ (row (v, snare, 0), "...X.....X......");
    EXPECT_EQ (row (v, snare, 1), "...X.....X......");
    EXPECT_EQ (row (v, tom, 1), ".......x..x.....");
    EXPECT_EQ (row (v, closedHat, 0), "x.xx.xx.xx.x....");
    // These voices are not part of the preset, so any default steps left behind in them would be
    // heard alongside its own beat.
    EXPECT_TRUE (voiceIsSilent (v, clap));
    EXPECT_TRUE (voiceIsSilent (v, openHat));
}

// The same rule at a length of 14: the end of the string rests step 14, and step 15 is the only
// one left to the earlier clearing. The kick's B pattern has its last hit on step 12, so it reads
// back with three rests at the end.
TEST (FactoryPresets, LimpAndStringsOfFourteen)
{
    const auto* p = findPreset ("LIMP");
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (row (p->values, kick, 1), "X....x..x...x...");
    EXPECT_EQ (row (p->values, snare, 0), "...X......X.....");
    EXPECT_EQ (row (p->values, closedHat, 0), "x.xx.xx.xx.xx...");
}

// Repeats a few rows of the large pattern table in a separate place. Changing one of these
// patterns on purpose therefore means editing both tables, while an accidental edit of one of them
// is noticed.
TEST (FactoryPresets, SpotPatterns)
{
    struct Case { const char* preset; int voice, pattern; const char* steps; };

    const Case cases[] = {
        { "THE HAMMER",   kick,      1, "X...x...X...x.xx" },
        { "THE HAMMER",   openHat,   0, "..............X." },
        { "THE HAMMER",   openHat,   1, "..............X." },
        { "WIRE",         closedHat, 1, "xxxxxxxxxxxxXXXX" },
        { "WIRE",         rim,       1, "...x...x...x.x.x" },
        { "SPARK",        rim,       1, "..x.x..x..x.xxxx" },
        { "SPARK",        closedHat, 0, "xxxxxxxxxxxxxxxx" },
        { "COAL TRAIN",   closedHat, 1, "xXxXxXxXxXxXxXxX" },
        { "GLASS BEAD",   metal,     1, "...x.....x..xx.." },
        { "RAIL YARD",    metal,     1, "X.......x......." },
        { "THE LAST HIT", kick,      1, "X..............." },
    };

    for (const auto& c : cases)
    {
        const auto* p = findPreset (c.preset);
        ASSERT_NE (p, nullptr) << c.preset;
        // The result is compared as text with the literal, so every row must be written out to the
        // full 16 characters. Nothing pads a short one here.
        EXPECT_EQ (row (p->values, c.voice, c.pattern), c.steps) << c.preset << " voice " << c.voice;
    }
}

// Covers a voice that is empty in A and plays one step in B. It must still be treated as played,
// get its own sound and be carried into D with the rest of B.
TEST (FactoryPresets, TheLastHitEndsOnOneAccentedSnare)
{
    const auto* p = findPreset ("THE LAST HIT");
    ASSERT_NE (p, nullptr);
    const auto& v = p->values;

    EXPECT_EQ (row (v, snare, 0), "................");
    EXPECT_EQ (row (v, snare, 1), "........X.......");
    // Step 0 is the lowest bit, so step 8 is worth 2 to the power of 8, which is 256. An accented
    // step sets its bit in both masks; with the accent bit alone there would be no hit for it to
    // strengthen.
    EXPECT_EQ (v[(size_t) hitMaskIndex (snare, 1)], 256.0f);
    EXPECT_EQ (v[(size_t) accentMaskIndex (snare, 1)], 256.0f);
    // D is the copy of B, so the single hit has to arrive there too.
    EXPECT_EQ (row (v, snare, 3), "........X.......");

    // The snare is played (in B), so it is voiced even though A is silent.
    EXPECT_NE (v[(size_t) voiceIndex (snare, slotDecay)], def (voiceIndex (snare, slotDecay)));

    // Leaves the kick and the snare as the only voices that sound, so nothing else plays around
    // the final hit.
    for (int voice : { clap, rim, tom, closedHat, openHat, metal })
        EXPECT_TRUE (voiceIsSilent (v, voice)) << voice;
}

//==============================================================================
TEST (FactoryPresets, BoxPresetsPutEveryVoiceOnTheirBoxAsItCame)
{
    // The box number ties three things together: the position in the list, the stored model and
    // the voicing applied. Box 7 is read from index 47, must store model 7 for every voice and
    // must match the knobs that voicing 7 produces.
    const auto& list = getFactoryPresets();

    for (int box = 0; box < numBoxes; ++box)
    {
        const auto& p = list[(size_t) (40 + box)];
        const auto& v = p.values;

        // A private copy of the defaults, voiced for every voice in the same way a fresh kit would
        // be. The expected knobs come from applyBoxVoicing itself, so a deliberate change to a
        // box's voicing needs no edit here. The check is that the preset agrees with it, not what
        // the numbers are.
        auto voiced = getDefaultValues();

        for (int voice = 0; voice < numVoices; ++voice)
            applyBoxVoicing (voiced, box, voice);

        for (int voice = 0; voice < numVoices; ++voice)
        {
            EXPECT_EQ (v[(size_t) modelIndex (voice)], (float) box) << p.name;

            // Only tune to drive are taken from the voicing. Level, pan and mute are compared with
            // the table instead, which keeps the mix settings the same from box to box.
            for (int slot = slotTune; slot <= slotDrive; ++slot)
                EXPECT_EQ (v[(size_t) voiceIndex (voice, slot)], voiced[(size_t) voiceIndex (voice, slot)])
                    << p.name << " voice " << voice << " slot " << slot;

            for (int slot : { (int) slotLevel, (int) slotPan, (int) slotMute })
                EXPECT_EQ (v[(size_t) voiceIndex (voice, slot)], def (voiceIndex (voice, slot))) << p.name;

            EXPECT_EQ (v[(size_t) soloIndex (voice)], 0.0f) << p.name;
        }

        // The box presets share one set of sequence and bellows settings, so that switching
        // between them mainly changes the sound and the beat. The swing is the only one of these
        // that depends on the box.
        EXPECT_EQ (v[rateIndex], 2.0f) << p.name;
        // Boxes 4 and 7, which are 2007 PLAIN BOX and 2013 PERCUSSION SYNTH, use 0.3 and the
        // others 0.05. The numbers are positions among the boxes, so reordering the boxes means
        // changing them here as well.
        EXPECT_FLOAT_EQ (v[swingIndex], (box == 4 || box == 7) ? 0.3f : 0.05f) << p.name;
        EXPECT_EQ (v[lengthIndex], 16.0f) << p.name;
        EXPECT_EQ (v[playIndex], 2.0f) << p.name;
        EXPECT_FLOAT_EQ (v[accentIndex], 0.55f) << p.name;
        EXPECT_EQ (v[tempoIndex], def (tempoIndex)) << p.name;
        EXPECT_FLOAT_EQ (v[heatIndex], 0.25f) << p.name;
        EXPECT_FLOAT_EQ (v[pressIndex], 0.3f) << p.name;
        EXPECT_EQ (v[tiltIndex], 0.0f) << p.name;

        // The box beat: the same bar in A and B for the four core voices.
        for (int voice : { kick, snare, closedHat, openHat })
            EXPECT_EQ (row (v, voice, 0), row (v, voice, 1)) << p.name << " voice " << voice;
    }
}

// The main beats repeat from A to B, but extra voices need not. The tom of 2013 PERCUSSION SYNTH
// plays steps 2, 8 and 11 in A and adds 13 and 14 in B, so both patterns are given for it.
TEST (FactoryPresets, BoxBeatsAndExtraVoices)
{
    struct Case { const char* box; int voice, pattern; const char* steps; };

    // Rows made only of rests are deliberate. They state that 2008 KICK MODULE has no snare and no
    // open hat in either pattern, although most other boxes play both.
    const Case cases[] = {
        { "1996 FIRST BOX",        kick,      0, "X...x...X...x..." },
        { "1996 FIRST BOX",        openHat,   1, "..............X." },
        { "1999 THE RACK",         clap,      0, "....x.......x..." },
        { "1999 THE RACK",         closedHat, 0, "xxXxxxXxxxXxxxXx" },
        { "2003 SECOND RACK",      clap,      1, "....x.......x..." },
        { "2006 FILTER BOX",       metal,     0, "X..............." },
        { "2007 PLAIN BOX",        snare,     1, "....X.......X.x." },
        { "2008 KICK MODULE",      snare,     0, "................" },
        { "2008 KICK MODULE",      snare,     1, "................" },
        { "2008 KICK MODULE",      openHat,   0, "................" },
        { "2008 KICK MODULE",      openHat,   1, "................" },
        { "2008 KICK MODULE",      kick,      0, "X...X...X...X..." },
        { "2012 KICK MODULE II",   kick,      1, "X..XX...X..XX.X." },
        { "2013 PERCUSSION SYNTH", tom,       0, "..x.....x..x...." },
        { "2013 PERCUSSION SYNTH", tom,       1, "..x.....x..x.xx." },
        { "2013 PERCUSSION SYNTH", rim,       1, ".x...x.....x...." },
        { "2013 PERCUSSION SYNTH", snare,     0, "...x..X....x..X." },
        { "2015 ELEVEN VOICES",    kick,      1, "X...x...X...x.x." },
        { "2025 ELEVEN VOICES II", closedHat, 0, "x.x.x.x.x.x.x.x." },
    };

    for (const auto& c : cases)
    {
        const auto* p = findPreset (c.box);
        ASSERT_NE (p, nullptr) << c.box;
        EXPECT_EQ (row (p->values, c.voice, c.pattern), c.steps) << c.box << " voice " << c.voice;
    }

    // Voices outside a box's beat stay silent.
    struct Silent { const char* box; std::vector<int> voices; };

    // Not every box is listed, since the full pattern test already requires silence for the voices
    // it has no rows for. The lists differ in length, which is why each entry holds a vector.
    const Silent silent[] = {
        { "1996 FIRST BOX",        { clap, rim, tom, metal } },
        { "1999 THE RACK",         { rim, tom, metal } },
        { "2006 FILTER BOX",       { clap, rim, tom } },
        { "2008 KICK MODULE",      { snare, clap, rim, tom, openHat, metal } },
        { "2013 PERCUSSION SYNTH", { clap, metal } },
        { "2025 ELEVEN VOICES II", { clap, rim, tom, metal } },
    };

    for (const auto& s : silent)
    {
        const auto* p = findPreset (s.box);
        ASSERT_NE (p, nullptr) << s.box;

        // Looks at all four patterns, so the default steps of the table must be gone from these
        // voices in C and D as well.
        for (int voice : s.voices)
            EXPECT_TRUE (voiceIsSilent (p->values, voice)) << s.box << " voice " << voice;
    }
}

// This box is the reference point: playing through it must leave every knob as the table has it,
// including level, pan and mute. Together with the comparison against applyBoxVoicing, it means
// that the voicing of the last box has to equal the defaults from tune to drive. Changing a
// default knob in the table therefore affects that box too.
TEST (FactoryPresets, TheNeutralBoxPresetKeepsTheTableKit)
{
    const auto* p = findPreset ("2025 ELEVEN VOICES II");
    ASSERT_NE (p, nullptr);

    for (int voice = 0; voice < numVoices; ++voice)
        for (int slot = slotTune; slot <= slotMute; ++slot)
            EXPECT_EQ (p->values[(size_t) voiceIndex (voice, slot)], def (voiceIndex (voice, slot)));
}

//==============================================================================
TEST (FactoryPresetBuilder, StartsFromTheDefaultsAndClearsOnlyTheSteps)
{
    // The third argument decides whether the default steps are cleared. With false, the new preset
    // is the complete default array, steps included, which is the state INIT needs.
    const Builder kept ("NAME", "BANK", false);
    EXPECT_EQ (kept.preset.name, "NAME");
    EXPECT_EQ (kept.preset.bank, "BANK");
    EXPECT_EQ (kept.preset.values, getDefaultValues());

    const Builder cleared ("NAME", "BANK", true);

    // With true, the hit and accent masks alone become zero. Every knob and global setting still
    // starts at its default, so a preset has to write only what it wants to differ.
    for (int k = 0; k < numValues; ++k)
        EXPECT_EQ (cleared.preset.values[(size_t) k], isMaskIndex (k) ? 0.0f : def (k)) << getParamSpec (k).id;
}

// A write stops at the end of its string but stores a rest for that end first. It is not a full
// replacement: steps further on keep what they had. Starting from a cleared preset is what makes
// short strings come out as expected.
TEST (FactoryPresetBuilder, AShortStringRestsOnItsTerminatorAndKeepsTheSteps)
{
    Builder b ("T", "T", true);
    b.write (snare, 1, "xxxxxxxxxxxxxxxx");
    // Step 0 becomes an accent and step 1 a hit. Step 2 meets the end of the string and turns into
    // a rest, while steps 3 to 15 keep the hits of the first write.
    b.write (snare, 1, "Xx");
    EXPECT_EQ (row (b.preset.values, snare, 1), "Xx.xxxxxxxxxxxxx");

    // An empty string ends at step 0, so that one step is rested and the others stay. It does not
    // clear the pattern.
    b.write (snare, 1, "");
    EXPECT_EQ (row (b.preset.values, snare, 1), ".x.xxxxxxxxxxxxx");

    // A full string has no terminator to store: nothing past step 15 is touched.
    b.write (snare, 0, "XXXXXXXXXXXXXXXXXXXX");
    // All 16 step bits together make 65535, that is 2 to the power of 16 minus 1, which a float
    // holds exactly. The four surplus characters must not add higher bits, as those would take the
    // mask beyond the steps it describes.
    EXPECT_EQ (b.preset.values[(size_t) hitMaskIndex (snare, 0)], 65535.0f);
    EXPECT_EQ (b.preset.values[(size_t) accentMaskIndex (snare, 0)], 65535.0f);
    // The neighbouring pattern and the next voice are read back as well, to show that an overlong
    // string does not spill over into them.
    EXPECT_EQ (row (b.preset.values, snare, 1), ".x.xxxxxxxxxxxxx");
    EXPECT_EQ (row (b.preset.values, clap, 0), "................");
}

// Only the two letters x and X produce a step, and every other character, including o and a space,
// is written as a rest. The preset keeps its default steps here, so the expected row also shows
// that a full string overwrites all of them.
TEST (FactoryPresetBuilder, OtherCharactersAreRestsAndAccentsReplaceHits)
{
    Builder b ("T", "T", false);
    b.write (kick, 0, "XxoO-_ 1Xx.?*#xX");
    EXPECT_EQ (row (b.preset.values, kick, 0), "Xx......Xx....xX");

    // Swaps the first two steps in strength. Step 0 must lose its old accent bit while keeping its
    // hit, and step 1 must gain one. If a plain hit left the accent mask alone, step 0 would still
    // read as an accent. The later steps show again that a short write leaves them in place.
    b.write (kick, 0, "xX");
    EXPECT_EQ (row (b.preset.values, kick, 0), "xX......Xx....xX");
}

// Numbers outside the range are moved to the nearest valid one instead of being ignored or wrapped
// round. Voice 9 and pattern 7 land on metal and D, the last of each, and negative numbers land on
// the kick and A. The write therefore stays inside the array.
TEST (FactoryPresetBuilder, VoiceAndPatternAreClamped)
{
    Builder b ("T", "T", true);
    b.write (9, 7, "X...............");
    EXPECT_EQ (row (b.preset.values, metal, 3), "X...............");

    b.write (-1, -2, "...x............");
    EXPECT_EQ (row (b.preset.values, kick, 0), "...x............");

    // Numbers within the range pass through unchanged, and C can be written directly like any
    // other pattern.
    b.write (closedHat, 2, "xx");
    EXPECT_EQ (row (b.preset.values, closedHat, 2), "xx..............");
    // Steps 0 and 1 are the two lowest bits, 1 plus 2, which gives 3. This fixes the bit order
    // that the rest of the engine has to share when it reads the masks.
    EXPECT_EQ (b.preset.values[(size_t) hitMaskIndex (closedHat, 2)], 3.0f);
}
