#pragma once

#include "engine/Values.h"

#include <juce_core/juce_core.h>

#include <array>

namespace tesk::kaldro
{

/** Voice display names in voice order (also the names of the per-drum outputs). */
inline constexpr std::array<const char*, numVoices> voiceNames {
    "KICK", "SNARE", "CLAP", "RIM", "TOM", "CLOSED HAT", "OPEN HAT", "METAL"
};

/** The box names by box index; also the choices of every Model parameter. */
inline constexpr std::array<const char*, numBoxes> boxNames {
    "1996 FIRST BOX", "1999 THE RACK", "2003 SECOND RACK", "2006 FILTER BOX", "2007 PLAIN BOX",
    "2008 KICK MODULE", "2012 KICK MODULE II", "2013 PERCUSSION SYNTH", "2015 ELEVEN VOICES",
    "2025 ELEVEN VOICES II"
};

inline constexpr std::array<const char*, numBoxes> boxYears {
    "1996", "1999", "2003", "2006", "2007", "2008", "2012", "2013", "2015", "2025"
};

/** One text per box, each starting with its year and ": ". */
inline constexpr std::array<const char*, numBoxes> boxDescriptions {
    "1996: the first box, built from a passion to rework a classic rhythm machine. Analogue kick, snare and toms; the hats, metal, clap and rim are short 8-bit samples: gritty, grainy, a little dull",
    "1999: the same voices in a one-unit rack, and more of them. The samples go 12-bit, the analogue a little hotter",
    "2003: the second rack, fresh sounds instead of the old ones. Brighter, snappier, shorter: 12-bit metal",
    "2006: the analogue box with the filter. Analogue kick, snare and toms, and every drum through a resonant filter that closes as it falls",
    "2007: the same box without the filter, a bigger snare instead. Warm and plain: the snares ring on",
    "2008: the box that is only a kick. Every drum leans on its circuit: a deep dive on the strike, a hard beater, a body under everything",
    "2012: the kick box again, phatter and more flexible. A longer dive, more drive, more body",
    "2013: the percussion synthesizer: a struck membrane. The skins sing with partials that are not in tune with each other: congas, chimes, glasses; the hats ring like metal struck",
    "2015: the eleven-voice white box: the analogue kick, the membrane, samples, analogue filters. A cleaner, wider kit with a little of the membrane in the skins",
    "2025: the eleven-voice box, second edition: KALDRO's own circuits as they are"
};

/** The neutral box: its voicing leaves the table defaults as they are. */
constexpr int neutralBox = 9;

/** Box per voice for "ONE OF EACH". */
inline constexpr std::array<int, numVoices> oneOfEachBoxes { 6, 3, 0, 1, 7, 2, 8, 9 };

/** Puts a voice on a box as the box came: Model := box, and Tune, Decay, Tone, ShapeA, ShapeB and
    Drive := the box's voicing of their table defaults, limited to each row's range. Nothing else
    changes. Box and voice are clamped. */
void applyBoxVoicing (Values& values, int box, int voice);

/** Opaque ARGB colour of a box (clamped to 0..9). The editor's juce::Colour form is in
    ui/ModelColour.h. */
juce::uint32 getModelColourARGB (int box) noexcept;

/** Word of a voice's Tone (0), ShapeA (1) or ShapeB (2) control. Voice clamped to 0..7; a knob
    outside 0..2 gives an empty text. */
juce::String getVoiceKnobName (int voice, int knob);

/** Tooltip of a voice control: 0 TUNE, 1 DECAY, 2 Tone, 3 ShapeA, 4 ShapeB, 5 DRIVE, 6 LEVEL,
    7 PAN, 8 MUTE. Voice clamped to 0..7; a knob outside 0..8 gives an empty text. */
juce::String getVoiceKnobTip (int voice, int knob);

/** General MIDI note of a voice (clamped to 0..7). */
int noteForVoice (int voice) noexcept;

/** Randomiser part name of a voice ("HATS" for both hats). Voice clamped to 0..7. */
juce::String voicePart (int voice);

} // namespace tesk::kaldro
