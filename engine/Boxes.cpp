/*
 * Turns a box number into settings for one voice, and a voice number into its colours, words,
 * notes and part names. The answers come from constant tables indexed by box or voice, and an
 * index is clamped before it reaches a table. Applying a box is the one operation that changes
 * anything: it writes into the caller's values, working from the parameter table's defaults and
 * limits. The other functions only look things up and keep no state between calls.
 */
#include "engine/Boxes.h"

#include "engine/ParamTable.h"

namespace tesk::kaldro
{

// Overwrites the voice's own settings for the six voiced slots rather than adjusting them, so
// applying the same box twice gives the same values as applying it once.
void applyBoxVoicing (Values& values, int box, int voice)
{
    struct Voicing
    {
        // The first two multiply a default, the other four are added to it, so 1 and 0 are the
        // values that change nothing.
        float tuneFactor, decayFactor, toneOffset, shapeAOffset, shapeBOffset, driveOffset;
    };

    // Rows are in box order, and the row at neutralBox must stay all ones and zeros. A row left
    // out would still compile, filled with zeros, and its zero factors would wipe out tune and
    // decay.
    static const Voicing boxes[numBoxes] = {
        { 1.0f,  0.8f,  -0.1f,  0.0f,  -0.05f, 0.1f  },
        { 1.0f,  0.85f, -0.05f, 0.05f,  0.0f,  0.12f },
        { 1.05f, 0.7f,   0.12f, 0.05f, -0.1f,  0.05f },
        { 1.0f,  1.1f,   0.0f,  0.05f,  0.05f, 0.15f },
        { 0.98f, 1.15f,  0.0f,  0.1f,   0.15f, 0.08f },
        { 0.92f, 1.3f,   0.1f,  0.2f,   0.15f, 0.25f },
        { 0.9f,  1.45f,  0.12f, 0.25f,  0.2f,  0.35f },
        { 1.1f,  1.0f,   0.08f, 0.0f,   0.1f,  0.0f  },
        { 1.0f,  1.0f,   0.05f, 0.0f,   0.0f,  0.05f },
        { 1.0f,  1.0f,   0.0f,  0.0f,   0.0f,  0.0f  },
    };

    const int v = clampVoice (voice);
    const int b = clampBox (box);
    const auto& voicing = boxes[b];

    const auto& model = getParamSpec (modelIndex (v));
    // The Model value is the box index itself held as a float, taken from the clamped box so that
    // it names the same row the voicing came from.
    values[(size_t) modelIndex (v)] = juce::jlimit (model.min, model.max, (float) b);

    // Always from the table defaults, so a box sounds the same however the knobs were left.
    auto set = [&values, v] (int slot, auto&& voiced)
    {
        const int index = voiceIndex (v, slot);
        const auto& spec = getParamSpec (index);
        // Limiting comes after the voicing, since an offset can leave the range: a default of 0.05
        // with -0.1 gives -0.05, which a minimum of 0 would bring back to 0.
        values[(size_t) index] = juce::jlimit (spec.min, spec.max, (float) voiced (spec.def));
    };

    set (slotTune,   [&] (float d) { return d * voicing.tuneFactor; });
    set (slotDecay,  [&] (float d) { return d * voicing.decayFactor; });
    // On box 6, for example, a Tone default of 0.5 would become 0.5 + 0.12 = 0.62.
    set (slotTone,   [&] (float d) { return d + voicing.toneOffset; });
    set (slotShapeA, [&] (float d) { return d + voicing.shapeAOffset; });
    set (slotShapeB, [&] (float d) { return d + voicing.shapeBOffset; });
    set (slotDrive,  [&] (float d) { return d + voicing.driveOffset; });
}

juce::uint32 getModelColourARGB (int box) noexcept
{
    static constexpr juce::uint32 colours[numBoxes] = {
        0xffc8c0ae, 0xffb9bcbf, 0xffd5675e, 0xff2b2622, 0xff433c36,
        0xff141414, 0xff36414a, 0xffe6dcc4, 0xfff0eee9, 0xffe7e5df
    };

    return colours[clampBox (box)];
}

juce::String getVoiceKnobName (int voice, int knob)
{
    // Each row's words also open the matching texts in getVoiceKnobTip, so a word changed here has
    // to change there too.
    static const char* const names[numVoices][3] = {
        { "CLICK", "BEND",   "BEND TIME" },
        { "TONE",  "SNAPPY", "SNAP" },
        { "TONE",  "SPREAD", "ROOM" },
        { "TONE",  "CLICK",  "WOOD" },
        { "SKIN",  "BEND",   "BEND TIME" },
        { "TONE",  "METAL",  "RING" },
        { "TONE",  "METAL",  "RING" },
        { "TONE",  "BELL",   "RING" },
    };

    // A knob out of range is refused, not clamped like the voice, and this must come before the
    // lookup, which has just three columns.
    if (knob < 0 || knob > 2)
        return {};

    return names[clampVoice (voice)][knob];
}

juce::String getVoiceKnobTip (int voice, int knob)
{
    static const char* const tips[numVoices][3] = {
        { "CLICK: the beater on the skin, from a soft thump to a hard click; it also opens the kick's top end",
          "BEND: how far the pitch falls into the note (0 .. 5 octaves). Up: the long dive of a big kick",
          "BEND TIME: how fast it falls. Short: punch. Long: a boom that drops" },
        { "TONE: the snares, dark to bright",
          "SNAPPY: the drum against the snares under it",
          "SNAP: how long the snares rattle on after the drum" },
        { "TONE: dull hands to a sharp crack",
          "SPREAD: how far apart the hands are, a tight clap to a loose crowd",
          "ROOM: the room after the clap" },
        { "TONE: how bright the rim rings",
          "CLICK: the stick's click on the rim",
          "WOOD: a rim shot (0) to a clave of wood (100 %)" },
        { "SKIN: the stick on the skin, and how bright the drum is",
          "BEND: how far the pitch falls (0 .. 2 octaves)",
          "BEND TIME: how fast it falls" },
        { "TONE: the hat from dark to thin and bright",
          "METAL: noise (0) to six square waves beating against each other (100 %): the metal",
          "RING: how much the hat rings at its own pitch" },
        { "TONE: the hat from dark to thin and bright",
          "METAL: noise (0) to six square waves beating against each other (100 %): the metal",
          "RING: how much the hat rings at its own pitch" },
        { "TONE: how bright the metal is",
          "BELL: a cowbell (0) to a cymbal (100 %)",
          "RING: how long and loud the metal sings at its pitch" },
    };

    // One clamped index serves both the name and the tip row, so the two cannot speak of different
    // voices.
    const int v = clampVoice (voice);
    const juce::String name (voiceNames[(size_t) v]);

    switch (knob)
    {
        case 0:  return "TUNE: the " + name + "'s pitch";
        case 1:  return "DECAY: how long the " + name + " rings";
        case 2:
        case 3:
        // Knobs 2 to 4 here are knobs 0 to 2 of getVoiceKnobName: for voice 0, knob 3 reads column
        // 1, the BEND text.
        case 4:  return tips[v][knob - 2];
        case 5:  return "DRIVE: the " + name + " pushed into the fire: rounder, then louder, then broken";
        case 6:  return "LEVEL: the " + name + "'s level (double-click: back to the start)";
        case 7:  return "PAN: the " + name + " left to right";
        case 8:  return "MUTE: the sequence stops playing the " + name + ". Its steps stay; MIDI notes still play it";
        default: return {};
    }
}

int noteForVoice (int voice) noexcept
{
    // General MIDI: bass drum 1, acoustic snare, hand clap, side stick, low tom, closed and open
    // hi-hat, cowbell.
    static constexpr int notes[numVoices] = { 36, 38, 39, 37, 45, 42, 46, 56 };
    return notes[clampVoice (voice)];
}

juce::String voicePart (int voice)
{
    // Both hats share one part, so a part name does not lead back to a single voice.
    static const char* const parts[numVoices] = { "KICK", "SNARE", "CLAP", "RIM", "TOM", "HATS", "HATS", "METAL" };
    return parts[clampVoice (voice)];
}

} // namespace tesk::kaldro
