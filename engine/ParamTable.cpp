/*
 * Builds one table that describes each value of the instrument (id, name, kind, range, default and
 * the set a load takes it with) and serves it by index. The constant arrays hold the per-voice
 * starting settings, default patterns and default song; small helper functions turn them into
 * rows, and buildTable puts each row at its own index. getParamSpec builds the table on its first
 * call and then only reads it. getDefaultValues goes through getParamSpec, so the defaults have no
 * second source.
 */
#include "engine/ParamTable.h"

#include "engine/Boxes.h"

#include <iterator>
#include <utility>
#include <vector>

namespace tesk::kaldro
{

namespace
{
    // One line of starting settings per voice, read by position: line v must describe the same
    // voice as voiceNames[v], since buildTable takes the id from here and the shown name from
    // there.
    struct VoiceStart
    {
        // Prefix of the voice's parameter ids: "kick" becomes "kickTune", "kickStepsC",
        // "kickModel" and so on, so changing it renames all of them.
        const char* id;
        float tuneMin, tuneMax, tuneDef, tuneCentre;
        const char* tuneUnit;
        float decayMin, decayMax, decayDef, decayCentre;
        float tone, shapeA, shapeB, drive, level, pan;
    };

    // Tune is in Hz for the first five voices and a pitch factor for the hats and the metal.
    const VoiceStart starts[numVoices] = {
        { "kick",      25.0f,  160.0f,  50.0f,   60.0f,   "Hz", 40.0f, 3000.0f, 650.0f, 500.0f, 0.35f, 0.5f,  0.3f,  0.15f, 0.85f,  0.0f },
        { "snare",     100.0f, 450.0f,  185.0f,  200.0f,  "Hz", 30.0f, 1500.0f, 240.0f, 300.0f, 0.55f, 0.6f,  0.4f,  0.1f,  0.7f,   0.0f },
        { "clap",      500.0f, 3500.0f, 1150.0f, 1200.0f, "Hz", 40.0f, 2000.0f, 320.0f, 400.0f, 0.5f,  0.45f, 0.3f,  0.05f, 0.65f,  0.0f },
        { "rim",       200.0f, 2500.0f, 820.0f,  800.0f,  "Hz", 5.0f,  400.0f,  45.0f,  60.0f,  0.55f, 0.5f,  0.25f, 0.3f,  0.55f,  0.1f },
        { "tom",       40.0f,  500.0f,  115.0f,  140.0f,  "Hz", 40.0f, 2500.0f, 480.0f, 450.0f, 0.35f, 0.35f, 0.4f,  0.1f,  0.65f, -0.15f },
        { "closedHat", 0.5f,   2.0f,    1.0f,    1.0f,    "x",  5.0f,  600.0f,  55.0f,  80.0f,  0.55f, 0.65f, 0.3f,  0.0f,  0.5f,   0.12f },
        { "openHat",   0.5f,   2.0f,    1.0f,    1.0f,    "x",  50.0f, 3000.0f, 420.0f, 500.0f, 0.55f, 0.65f, 0.3f,  0.0f,  0.45f,  0.12f },
        { "metal",     0.5f,   2.0f,    1.0f,    1.0f,    "x",  30.0f, 4000.0f, 700.0f, 700.0f, 0.5f,  0.2f,  0.45f, 0.1f,  0.45f, -0.2f },
    };

    // Patterns A and B of voice v at 2v and 2v + 1.
    const char* const patterns[2 * numVoices] = {
        "X...x...X...x...", "X...x...X...x.x.",
        "....X.......X...", "....X.......X..x",
        "................", "...............X",
        "................", "..........x.....",
        "................", "..............x.",
        "x.x.x.x.x.x.x.x.", "x.x.x.x.x.x.x...",
        "................", "..............X.",
        "................", "................",
    };

    // Patterns C and D of voice v at 2v and 2v + 1.
    const char* const moreCD[2 * numVoices] = {
        "X...x...X..xx...", "................",
        "....X.......X...", "....X.......X.xx",
        "....x.......x...", "...............X",
        "..x.....x.....x.", "..x.....x...x.x.",
        "................", "..........x.x.x.",
        "xxXxxxXxxxXxxxXx", "x.x.x.x.x.x.x.x.",
        "..............X.", "..X...X...X...X.",
        "X...............", "X...............",
    };

    // The choices' names, in the order of their enums in Values.h.
    constexpr const char* rateNames[] { "1/8", "1/16T", "1/16", "1/32" };
    constexpr const char* playNames[] { "A", "B", "A B", "A A A B", "C", "D", "SONG" };
    constexpr const char* patternNames[] { "A", "B", "C", "D" };
    // Compares only the counts with the enums. Swapping two names still compiles, and would show
    // the wrong label for a stored index.
    static_assert (std::size (rateNames) == numRateChoices && std::size (playNames) == numPlayChoices
                   && std::size (patternNames) == numPatterns);

    // The array is taken by reference so that n is deduced from it; the list length then follows
    // the array and no count has to be passed.
    template <size_t n>
    juce::StringArray choiceList (const char* const (&names)[n])
    {
        return juce::StringArray (names, (int) n);
    }

    // The default song: A three times, B once, C three times, D once, and round again.
    const int startPattern[numSongSlots] = { 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3 };
    // Read together with startPattern, slot by slot. With the default song length of 4 the first
    // four slots give 3 + 1 + 3 + 1 = 8 pattern passes; the later slots repeat the same cycle, so
    // a longer song carries on in the same way.
    const int startRepeats[numSongSlots] = { 3, 1, 3, 1, 3, 1, 3, 1, 3, 1, 3, 1, 3, 1, 3, 1 };
}

// Row for a continuous value. Rows with the unit "%" still hold a fraction: accent runs from 0 to
// 1 and its default 0.5 means 50 %.
static ParamSpec real (const juce::String& id, const juce::String& name, float min, float max, float def,
                        const char* unit, float centre)
{
    ParamSpec p;
    p.id = id;
    p.name = name;
    p.unit = unit;
    p.kind = ParamSpec::kindFloat;
    p.min = min;
    p.max = max;
    p.def = def;
    p.centre = centre;
    return p;
}

namespace
{
    // Row for a whole number, carried as a float like the other values. Unit, centre and choices
    // keep what ParamSpec gives them.
    ParamSpec whole (const juce::String& id, const juce::String& name, float min, float max, float def)
    {
        ParamSpec p;
        p.id = id;
        p.name = name;
        p.kind = ParamSpec::kindInt;
        p.min = min;
        p.max = max;
        p.def = def;
        return p;
    }

    // Row for a switch, held as 0 for off and 1 for on.
    ParamSpec toggle (const juce::String& id, const juce::String& name, float def)
    {
        ParamSpec p;
        p.id = id;
        p.name = name;
        p.kind = ParamSpec::kindBool;
        p.min = 0.0f;
        p.max = 1.0f;
        p.def = def;
        return p;
    }

    // Row for a pick from a list, where the value is the item's index. Four rate names give the
    // range 0 to 3. The list must not be empty, or max would be -1, below min.
    ParamSpec choice (const juce::String& id, const juce::String& name, const juce::StringArray& items, float def)
    {
        ParamSpec p;
        p.id = id;
        p.name = name;
        p.kind = ParamSpec::kindChoice;
        p.min = 0.0f;
        p.max = (float) (items.size() - 1);
        p.def = def;
        p.choices = items;
        return p;
    }

    // A step mask is a plain whole-number row. A float holds whole numbers exactly up to 2^24, so
    // sixteen step bits pass through it without rounding.
    ParamSpec mask (const juce::String& id, const juce::String& name, float def)
    {
        return whole (id, name, 0.0f, (float) maxMask, def);
    }
}

// Rows are placed by index, so the order of the blocks below is free. An index that no put call
// reaches would keep a default-made ParamSpec with no id, so a new value needs its row here.
static std::vector<ParamSpec> buildTable()
{
    // Full size from the start, because put assigns into existing elements and never appends.
    std::vector<ParamSpec> rows ((size_t) numValues);

    // Every row says which set a load takes it with: a new row cannot fall into one unseen.
    auto put = [&rows] (int index, ValueSet set, ParamSpec&& row)
    {
        // The set goes in before the move, since row is empty of its strings afterwards.
        row.set = set;
        rows[(size_t) index] = std::move (row);
    };

    constexpr auto performer = ValueSet::performer;
    constexpr auto sequence = ValueSet::sequence;
    constexpr auto kit = ValueSet::kit;

    // Globals.
    put (seqOnIndex,       performer, toggle ("seqOn", "SEQUENCER", 1.0f));
    // The default is the enum's number as a float, so it stays right only while the names keep the
    // enum's order.
    put (rateIndex,        sequence, choice ("rate", "RATE", choiceList (rateNames), (float) rate16));
    put (swingIndex,       sequence, real ("swing", "SWING", 0.0f, 1.0f, 0.0f, "%", 0.0f));
    put (lengthIndex,      sequence, whole ("length", "LENGTH", 1.0f, 16.0f, 16.0f));
    put (playIndex,        sequence, choice ("play", "PLAY", choiceList (playNames), (float) playA));
    put (accentIndex,      sequence, real ("accent", "ACCENT", 0.0f, 1.0f, 0.5f, "%", 0.0f));
    put (patternLockIndex, performer, toggle ("patternLock", "PATTERN LOCK", 0.0f));
    put (tempoIndex,       performer, real ("tempo", "TEMPO", 40.0f, 240.0f, 122.0f, "BPM", 122.0f));

    // Voice blocks.
    for (int v = 0; v < numVoices; ++v)
    {
        const auto& s = starts[v];
        const juce::String id (s.id);
        const juce::String name (voiceNames[(size_t) v]);

        // Filled by masks, one string giving both the hit and the accent mask. Voice 1 reads
        // patterns[2] for A and patterns[3] for B.
        float hitsA, accentsA, hitsB, accentsB;
        masks (patterns[2 * v], hitsA, accentsA);
        masks (patterns[2 * v + 1], hitsB, accentsB);

        put (voiceIndex (v, slotTune),     kit, real (id + "Tune", name + " TUNE", s.tuneMin, s.tuneMax, s.tuneDef, s.tuneUnit, s.tuneCentre));
        put (voiceIndex (v, slotDecay),    kit, real (id + "Decay", name + " DECAY", s.decayMin, s.decayMax, s.decayDef, "ms", s.decayCentre));
        // The three tone and shape knobs take their shown names from the voice's own knob names,
        // while their ids stay uniform: "kickTone", "snareTone".
        put (voiceIndex (v, slotTone),     kit, real (id + "Tone", name + " " + getVoiceKnobName (v, 0), 0.0f, 1.0f, s.tone, "", 0.0f));
        put (voiceIndex (v, slotShapeA),   kit, real (id + "ShapeA", name + " " + getVoiceKnobName (v, 1), 0.0f, 1.0f, s.shapeA, "", 0.0f));
        put (voiceIndex (v, slotShapeB),   kit, real (id + "ShapeB", name + " " + getVoiceKnobName (v, 2), 0.0f, 1.0f, s.shapeB, "", 0.0f));
        put (voiceIndex (v, slotDrive),    kit, real (id + "Drive", name + " DRIVE", 0.0f, 1.0f, s.drive, "", 0.0f));
        put (voiceIndex (v, slotLevel),    kit, real (id + "Level", name + " LEVEL", 0.0f, 1.0f, s.level, "", 0.0f));
        put (voiceIndex (v, slotPan),      kit, real (id + "Pan", name + " PAN", -1.0f, 1.0f, s.pan, "pan", 0.0f));
        // Mute belongs to the kit set, whereas solo, further down, belongs to performer; a load
        // can therefore treat the two differently.
        put (voiceIndex (v, slotMute),     kit, toggle (id + "Mute", name + " MUTE", 0.0f));
        put (voiceIndex (v, slotStepsA),   sequence, mask (id + "StepsA", name + " STEPS A", hitsA));
        put (voiceIndex (v, slotAccentsA), sequence, mask (id + "AccentsA", name + " ACCENTS A", accentsA));
        put (voiceIndex (v, slotStepsB),   sequence, mask (id + "StepsB", name + " STEPS B", hitsB));
        put (voiceIndex (v, slotAccentsB), sequence, mask (id + "AccentsB", name + " ACCENTS B", accentsB));
    }

    // Master.
    put (heatIndex,   kit, real ("heat", "HEAT", 0.0f, 1.0f, 0.15f, "", 0.0f));
    put (pressIndex,  kit, real ("press", "PRESS", 0.0f, 1.0f, 0.2f, "", 0.0f));
    put (tiltIndex,   kit, real ("tilt", "TONE", -1.0f, 1.0f, 0.0f, "pan", 0.0f));
    put (outputIndex, kit, real ("output", "OUT", -24.0f, 12.0f, -2.0f, "dB", 0.0f));

    // Pattern C and D masks.
    for (int v = 0; v < numVoices; ++v)
    {
        // C and D have their own loop and are addressed through maskIndex, not through the slots
        // of the voice block used for A and B.
        const juce::String id (starts[v].id);
        const juce::String name (voiceNames[(size_t) v]);

        float hitsC, accentsC, hitsD, accentsD;
        masks (moreCD[2 * v], hitsC, accentsC);
        masks (moreCD[2 * v + 1], hitsD, accentsD);

        // The last argument of maskIndex picks the mask: false for hits, true for accents.
        put (maskIndex (v, patternC, false), sequence, mask (id + "StepsC", name + " STEPS C", hitsC));
        put (maskIndex (v, patternC, true),  sequence, mask (id + "AccentsC", name + " ACCENTS C", accentsC));
        put (maskIndex (v, patternD, false), sequence, mask (id + "StepsD", name + " STEPS D", hitsD));
        put (maskIndex (v, patternD, true),  sequence, mask (id + "AccentsD", name + " ACCENTS D", accentsD));
    }

    // Song.
    put (songLengthIndex, sequence, whole ("songLength", "SONG LENGTH", 1.0f, 16.0f, 4.0f));
    put (songLoopIndex,   sequence, toggle ("songLoop", "SONG LOOP", 1.0f));

    for (int i = 0; i < numSongSlots; ++i)
    {
        // Ids and names count from 1 while the index counts from 0: slot 0 becomes "song1Pattern"
        // and slot 15 "song16Pattern".
        const juce::String n (i + 1);
        put (songPatternIndex (i), sequence, choice ("song" + n + "Pattern", "SONG " + n + " PATTERN",
                                                     choiceList (patternNames), (float) startPattern[i]));
        put (songRepeatsIndex (i), sequence, whole ("song" + n + "Repeats", "SONG " + n + " REPEATS",
                                                    1.0f, 16.0f, (float) startRepeats[i]));
    }

    // Models and solos.
    juce::StringArray boxes;
    // The list is made once and given to each voice's model row, so the range of the choice grows
    // with boxNames.
    for (auto* box : boxNames)
        boxes.add (box);

    for (int v = 0; v < numVoices; ++v)
        put (modelIndex (v), kit, choice (juce::String (starts[v].id) + "Model",
                                          juce::String (voiceNames[(size_t) v]) + " MODEL", boxes, (float) neutralBox));

    for (int v = 0; v < numVoices; ++v)
        put (soloIndex (v), performer, toggle (juce::String (starts[v].id) + "Solo",
                                               juce::String (voiceNames[(size_t) v]) + " SOLO", 0.0f));

    return rows;
}

// An index outside the table is clamped to a valid one, so the caller gets some row and no error.
// The reference stays valid until the program shuts down.
const ParamSpec& getParamSpec (int index)
{
    // A local static is built once, even if several threads arrive together. That first call
    // allocates memory and builds strings; later calls only look up a row.
    static const std::vector<ParamSpec> table = buildTable();
    return table[(size_t) clampValueIndex (index)];
}

// Returns a fresh copy that the caller may change without touching the table.
Values getDefaultValues()
{
    Values values {};

    for (int i = 0; i < numValues; ++i)
        values[(size_t) i] = getParamSpec (i).def;

    return values;
}

} // namespace tesk::kaldro
