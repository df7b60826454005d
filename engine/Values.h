#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace tesk::kaldro
{

// The whole sound and sequence is one fixed vector of plain (not normalised) values. Element k is
// row k of the parameter table; the layout below is the contract every part of the instrument
// addresses directly, and files and host automation depend on it.
constexpr int numValues = 198;
constexpr int numVoices = 8;     // 0 kick, 1 snare, 2 clap, 3 rim, 4 tom, 5 closed hat, 6 open hat, 7 metal
constexpr int numPatterns = 4;   // 0 A, 1 B, 2 C, 3 D
constexpr int numSteps = 16;
constexpr int numSongSlots = 16;
constexpr int numBoxes = 10;
constexpr int maxMask = 65535;

/** The drums, by their voice index. */
enum Voice : int { kick = 0, snare, clap, rim, tom, closedHat, openHat, metal };

/** The patterns, by their index. */
enum Pattern : int { patternA = 0, patternB, patternC, patternD };
static_assert (patternD == numPatterns - 1 && metal == numVoices - 1);

using Values = std::array<float, numValues>;

//==============================================================================
// Globals
constexpr int seqOnIndex = 0;
constexpr int rateIndex = 1;
constexpr int swingIndex = 2;
constexpr int lengthIndex = 3;
constexpr int playIndex = 4;
constexpr int accentIndex = 5;
constexpr int patternLockIndex = 6;
constexpr int tempoIndex = 7;

/** RATE's choices, in the order of its row: how long a step lasts. */
enum RateChoice : int { rate8 = 0, rate16T, rate16, rate32, numRateChoices };

/** PLAY's choices, in the order of its row: which pattern each bar plays. */
enum PlayChoice : int { playA = 0, playB, playAB, playAAAB, playC, playD, playSong, numPlayChoices };

// Voice blocks: 13 values per voice from index 8.
constexpr int voiceBase = 8;
constexpr int voiceStride = 13;

enum VoiceSlot
{
    slotTune = 0,
    slotDecay,
    slotTone,
    slotShapeA,
    slotShapeB,
    slotDrive,
    slotLevel,
    slotPan,
    slotMute,
    slotStepsA,
    slotAccentsA,
    slotStepsB,
    slotAccentsB,
    numVoiceSlots
};

// Master section ("THE BELLOWS").
constexpr int heatIndex = 112;
constexpr int pressIndex = 113;
constexpr int tiltIndex = 114;      // shown as TONE
constexpr int outputIndex = 115;    // OUT, dB

// Pattern C and D masks: 4 values per voice from index 116.
constexpr int cdMaskBase = 116;
constexpr int cdMaskStride = 4;

// Song.
constexpr int songLengthIndex = 148;
constexpr int songLoopIndex = 149;
constexpr int songSlotBase = 150;

constexpr int modelBase = 182;
constexpr int soloBase = 190;

// The blocks above are counted by hand; each must start where the one before it ends and the
// last must end at numValues, or a row lands on another's index.
static_assert (voiceBase == tempoIndex + 1);
static_assert (voiceStride == numVoiceSlots);
static_assert (heatIndex == voiceBase + numVoices * voiceStride);
static_assert (pressIndex == heatIndex + 1 && tiltIndex == pressIndex + 1 && outputIndex == tiltIndex + 1);
static_assert (cdMaskBase == outputIndex + 1);
static_assert (cdMaskStride == 2 * (numPatterns - patternC));
static_assert (songLengthIndex == cdMaskBase + numVoices * cdMaskStride);
static_assert (songLoopIndex == songLengthIndex + 1 && songSlotBase == songLoopIndex + 1);
static_assert (modelBase == songSlotBase + 2 * numSongSlots);
static_assert (soloBase == modelBase + numVoices);
static_assert (numValues == soloBase + numVoices);
static_assert (numSteps <= 16 && maxMask == (1 << numSteps) - 1);

//==============================================================================
/** A toggle's value (mute, solo, SEQ ON, LOOP, LOCK) as on or off: the one rule everything reads
    them by, the engine, the processor and the editor alike. */
constexpr bool toggledOn (float value) noexcept     { return value >= 0.5f; }

constexpr int clampVoice (int voice) noexcept      { return voice < 0 ? 0 : (voice > numVoices - 1 ? numVoices - 1 : voice); }
constexpr int clampPattern (int pattern) noexcept  { return pattern < 0 ? 0 : (pattern > numPatterns - 1 ? numPatterns - 1 : pattern); }
constexpr int clampStep (int step) noexcept        { return step < 0 ? 0 : (step > numSteps - 1 ? numSteps - 1 : step); }
constexpr int clampSongSlot (int slot) noexcept    { return slot < 0 ? 0 : (slot > numSongSlots - 1 ? numSongSlots - 1 : slot); }
constexpr int clampBox (int box) noexcept          { return box < 0 ? 0 : (box > numBoxes - 1 ? numBoxes - 1 : box); }
constexpr int clampValueIndex (int index) noexcept { return index < 0 ? 0 : (index > numValues - 1 ? numValues - 1 : index); }

/** Index of one of a voice's 13 block values (slot is a VoiceSlot); voice and slot are clamped. */
constexpr int voiceIndex (int voice, int slot) noexcept
{
    const int s = slot < 0 ? 0 : (slot > numVoiceSlots - 1 ? numVoiceSlots - 1 : slot);
    return voiceBase + voiceStride * clampVoice (voice) + s;
}

/** Index of a voice's hit mask (accents == false) or accent mask (accents == true) of a pattern.
    A and B live in the voice block, C and D in the block from 116; the accent mask always
    follows its hit mask. Voice and pattern are clamped. */
constexpr int maskIndex (int voice, int pattern, bool accents = false) noexcept
{
    const int v = clampVoice (voice);
    const int p = clampPattern (pattern);
    const int hits = p < patternC ? voiceBase + voiceStride * v + slotStepsA + 2 * p
                                  : cdMaskBase + cdMaskStride * v + 2 * (p - patternC);
    return hits + (accents ? 1 : 0);
}

constexpr int hitMaskIndex (int voice, int pattern) noexcept    { return maskIndex (voice, pattern, false); }
constexpr int accentMaskIndex (int voice, int pattern) noexcept { return maskIndex (voice, pattern, true); }

constexpr int modelIndex (int voice) noexcept        { return modelBase + clampVoice (voice); }
constexpr int soloIndex (int voice) noexcept         { return soloBase + clampVoice (voice); }
constexpr int songPatternIndex (int slot) noexcept   { return songSlotBase + 2 * clampSongSlot (slot); }
constexpr int songRepeatsIndex (int slot) noexcept   { return songSlotBase + 2 * clampSongSlot (slot) + 1; }

/** True for the 64 indices that hold a hit or accent mask. */
constexpr bool isMaskIndex (int index) noexcept
{
    if (index >= voiceBase && index < heatIndex)
        return (index - voiceBase) % voiceStride >= slotStepsA;

    return index >= cdMaskBase && index < songLengthIndex;
}

//==============================================================================
/** Reads a stored mask value: nearest integer (ties to even), limited to 0..65535. */
int readMask (float value) noexcept;

/** State of one step: 0 off, 1 hit, 2 accented hit. An accent bit without its hit reads as off.
    Voice, pattern and step are clamped. */
int getStep (const Values& values, int voice, int pattern, int step) noexcept;

/** Sets one step: state <= 0 clears hit and accent, 1 a plain hit, >= 2 an accented hit. Both
    masks of the row are always written back as whole numbers in 0..65535. */
void setStep (Values& values, int voice, int pattern, int step, int state) noexcept;

/** Copies one voice's pattern onto another of its patterns as step states, so an accent bit
    without its hit does not travel. */
void copyPattern (Values& values, int voice, int from, int to) noexcept;

/** Empties one voice's pattern: its hit and accent masks become 0. */
void clearPattern (Values& values, int voice, int pattern) noexcept;

//==============================================================================
/** A pattern row as a pair of 16-bit masks. */
struct StepMasks
{
    int hits = 0;
    int accents = 0;
};

/** Step-string rule: character s "X" is an accented hit, "x" a hit, anything else a rest; reading
    stops at the end of the text and after 16 characters. A null pointer is an empty row. */
StepMasks parseStepString (const char* steps) noexcept;

/** The same rule, storing the two masks as floats (the parameter table's default patterns). */
void masks (const char* steps, float& hits, float& accents) noexcept;

} // namespace tesk::kaldro
