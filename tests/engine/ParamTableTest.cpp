/*
 * Pins down the parameter table behind getParamSpec() from two sides: a hand-written copy of every
 * row that the live table must equal, and general rules that each row must obey whatever its
 * values. The remaining tests cover what is built on the table: index clamping, where a control
 * has its mid-travel value, the default value set, the step masks read through getStep(), and
 * lookups from several threads. The tests share only the read-only expectedRows and the helpers
 * beside it, so they need no particular order. A deliberate change to a row has to be made both in
 * the table and here, and sometimes also in the literal numbers inside the later tests.
 */
#include "engine/ParamTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <thread>
#include <vector>

using namespace tesk::kaldro;

namespace
{
    // Short names for the kind column of the rows below. They take their values from ParamSpec, so
    // renumbering the kinds there changes both sides of the comparison together and does not fail
    // these tests.
    constexpr int F = ParamSpec::kindFloat;
    constexpr int I = ParamSpec::kindInt;
    constexpr int B = ParamSpec::kindBool;
    constexpr int C = ParamSpec::kindChoice;

    // One expected table row. Rows are filled by position, so the order of the members is the
    // order of the columns; swapping two of the float members would still compile and would
    // silently shift the meaning of every row.
    struct Row
    {
        // The number passed to getParamSpec(). It is written out rather than taken from the
        // position in the vector, so an expected row is tied to its index even if the lines are
        // reordered.
        int index;
        // Compared by content, including upper and lower case. It is also the trace label that
        // tells which row failed.
        const char* id;
        // Display text, which need not follow the id: "kickTone" is shown as "KICK CLICK" and
        // "tilt" as "TONE". Do not derive one from the other.
        const char* name;
        // A label only, and no hint about scale: swing is marked "%" but its range is 0 to 1, not
        // 0 to 100. Rows that are not float must leave it empty.
        const char* unit;
        int kind;
        // The centre is the value at mid-travel, and it counts only when it lies strictly between
        // min and max. Tempo uses 122 in 40 to 240; kickTone has 0 in 0 to 1, which sits on the
        // edge and so means a plain linear row.
        float min, max, def, centre;
        // Filled only for choice rows, in the order of the stored value: for rate, value 2 selects
        // "1/16". Inserting an entry in the middle would change what already stored values mean.
        std::vector<const char*> choices;
    };

    // Every row as it is stored and exchanged: ids are host automation ids and file keys, so a
    // typo here or in the table is a compatibility break.
    const std::vector<Row> expectedRows = {
    {   0, "seqOn", "SEQUENCER", "", B, 0.0f, 1.0f, 1.0f, 0.0f, {  } },
    {   1, "rate", "RATE", "", C, 0.0f, 3.0f, 2.0f, 0.0f, { "1/8", "1/16T", "1/16", "1/32" } },
    {   2, "swing", "SWING", "%", F, 0.0f, 1.0f, 0.0f, 0.0f, {  } },
    {   3, "length", "LENGTH", "", I, 1.0f, 16.0f, 16.0f, 0.0f, {  } },
    {   4, "play", "PLAY", "", C, 0.0f, 6.0f, 0.0f, 0.0f, { "A", "B", "A B", "A A A B", "C", "D", "SONG" } },
    {   5, "accent", "ACCENT", "%", F, 0.0f, 1.0f, 0.5f, 0.0f, {  } },
    {   6, "patternLock", "PATTERN LOCK", "", B, 0.0f, 1.0f, 0.0f, 0.0f, {  } },
    {   7, "tempo", "TEMPO", "BPM", F, 40.0f, 240.0f, 122.0f, 122.0f, {  } },
    {   8, "kickTune", "KICK TUNE", "Hz", F, 25.0f, 160.0f, 50.0f, 60.0f, {  } },
    {   9, "kickDecay", "KICK DECAY", "ms", F, 40.0f, 3000.0f, 650.0f, 500.0f, {  } },
    {  10, "kickTone", "KICK CLICK", "", F, 0.0f, 1.0f, 0.35f, 0.0f, {  } },
    {  11, "kickShapeA", "KICK BEND", "", F, 0.0f, 1.0f, 0.5f, 0.0f, {  } },
    {  12, "kickShapeB", "KICK BEND TIME", "", F, 0.0f, 1.0f, 0.3f, 0.0f, {  } },
    {  13, "kickDrive", "KICK DRIVE", "", F, 0.0f, 1.0f, 0.15f, 0.0f, {  } },
    {  14, "kickLevel", "KICK LEVEL", "", F, 0.0f, 1.0f, 0.85f, 0.0f, {  } },
    {  15, "kickPan", "KICK PAN", "pan", F, -1.0f, 1.0f, 0.0f, 0.0f, {  } },
    {  16, "kickMute", "KICK MUTE", "", B, 0.0f, 1.0f, 0.0f, 0.0f, {  } },
    {  17, "kickStepsA", "KICK STEPS A", "", I, 0.0f, 65535.0f, 4369.0f, 0.0f, {  } },
    {  18, "kickAccentsA", "KICK ACCENTS A", "", I, 0.0f, 65535.0f, 257.0f, 0.0f, {  } },
    {  19, "kickStepsB", "KICK STEPS B", "", I, 0.0f, 65535.0f, 20753.0f, 0.0f, {  } },
    {  20, "kickAccentsB", "KICK ACCENTS B", "", I, 0.0f, 65535.0f, 257.0f, 0.0f, {  } },
    {  21, "snareTune", "SNARE TUNE", "Hz", F, 100.0f, 450.0f, 185.0f, 200.0f, {  } },
    {  22, "snareDecay", "SNARE DECAY", "ms", F, 30.0f, 1500.0f, 240.0f, 300.0f, {  } },
    {  23, "snareTone", "SNARE TONE", "", F, 0.0f, 1.0f, 0.55f, 0.0f, {  } },
    {  24, "snareShapeA", "SNARE SNAPPY", "", F, 0.0f, 1.0f, 0.6f, 0.0f, {  } },
    {  25, "snareShapeB", "SNARE SNAP", "", F, 0.0f, 1.0f, 0.4f, 0.0f, {  } },
    {  26, "snareDrive", "SNARE DRIVE", "", F, 0.0f, 1.0f, 0.1f, 0.0f, {  } },
    {  27, "snareLevel", "SNARE LEVEL", "", F, 0.0f, 1.0f, 0.7f, 0.0f, {  } },
    {  28, "snarePan", "SNARE PAN", "pan", F, -1.0f, 1.0f, 0.0f, 0.0f, {  } },
    {  29, "snareMute", "SNARE MUTE", "", B, 0.0f, 1.0f, 0.0f, 0.0f, {  } },
    {  30, "snareStepsA", "SNARE STEPS A", "", I, 0.0f, 65535.0f, 4112.0f, 0.0f, {  } },
    {  31, "snareAccentsA", "SNARE ACCENTS A", "", I, 0.0f, 65535.0f, 4112.0f, 0.0f, {  } },
    {  32, "snareStepsB", "SNARE STEPS B", "", I, 0.0f, 65535.0f, 36880.0f, 0.0f, {  } },
    {  33, "snareAccentsB", "SNARE ACCENTS B", "", I, 0.0f, 65535.0f, 4112.0f, 0.0f, {  } },
    {  34, "clapTune", "CLAP TUNE", "Hz", F, 500.0f, 3500.0f, 1150.0f, 1200.0f, {  } },
    {  35, "clapDecay", "CLAP DECAY", "ms", F, 40.0f, 2000.0f, 320.0f, 400.0f, {  } },
    {  36, "clapTone", "CLAP TONE", "", F, 0.0f, 1.0f, 0.5f, 0.0f, {  } },
    {  37, "clapShapeA", "CLAP SPREAD", "", F, 0.0f, 1.0f, 0.45f, 0.0f, {  } },
    {  38, "clapShapeB", "CLAP ROOM", "", F, 0.0f, 1.0f, 0.3f, 0.0f, {  } },
    {  39, "clapDrive", "CLAP DRIVE", "", F, 0.0f, 1.0f, 0.05f, 0.0f, {  } },
    {  40, "clapLevel", "CLAP LEVEL", "", F, 0.0f, 1.0f, 0.65f, 0.0f, {  } },
    {  41, "clapPan", "CLAP PAN", "pan", F, -1.0f, 1.0f, 0.0f, 0.0f, {  } },
    {  42, "clapMute", "CLAP MUTE", "", B, 0.0f, 1.0f, 0.0f, 0.0f, {  } },
    {  43, "clapStepsA", "CLAP STEPS A", "", I, 0.0f, 65535.0f, 0.0f, 0.0f, {  } },
    {  44, "clapAccentsA", "CLAP ACCENTS A", "", I, 0.0f, 65535.0f, 0.0f, 0.0f, {  } },
    {  45, "clapStepsB", "CLAP STEPS B", "", I, 0.0f, 65535.0f, 32768.0f, 0.0f, {  } },
    {  46, "clapAccentsB", "CLAP ACCENTS B", "", I, 0.0f, 65535.0f, 32768.0f, 0.0f, {  } },
    {  47, "rimTune", "RIM TUNE", "Hz", F, 200.0f, 2500.0f, 820.0f, 800.0f, {  } },
    {  48, "rimDecay", "RIM DECAY", "ms", F, 5.0f, 400.0f, 45.0f, 60.0f, {  } },
    {  49, "rimTone", "RIM TONE", "", F, 0.0f, 1.0f, 0.55f, 0.0f, {  } },
    {  50, "rimShapeA", "RIM CLICK", "", F, 0.0f, 1.0f, 0.5f, 0.0f, {  } },
    {  51, "rimShapeB", "RIM WOOD", "", F, 0.0f, 1.0f, 0.25f, 0.0f, {  } },
    {  52, "rimDrive", "RIM DRIVE", "", F, 0.0f, 1.0f, 0.3f, 0.0f, {  } },
    {  53, "rimLevel", "RIM LEVEL", "", F, 0.0f, 1.0f, 0.55f, 0.0f, {  } },
    {  54, "rimPan", "RIM PAN", "pan", F, -1.0f, 1.0f, 0.1f, 0.0f, {  } },
    {  55, "rimMute", "RIM MUTE", "", B, 0.0f, 1.0f, 0.0f, 0.0f, {  } },
    {  56, "rimStepsA", "RIM STEPS A", "", I, 0.0f, 65535.0f, 0.0f, 0.0f, {  } },
    {  57, "rimAccentsA", "RIM ACCENTS A", "", I, 0.0f, 65535.0f, 0.0f, 0.0f, {  } },
    {  58, "rimStepsB", "RIM STEPS B", "", I, 0.0f, 65535.0f, 1024.0f, 0.0f, {  } },
    {  59, "rimAccentsB", "RIM ACCENTS B", "", I, 0.0f, 65535.0f, 0.0f, 0.0f, {  } },
    {  60, "tomTune", "TOM TUNE", "Hz", F, 40.0f, 500.0f, 115.0f, 140.0f, {  } },
    {  61, "tomDecay", "TOM DECAY", "ms", F, 40.0f, 2500.0f, 480.0f, 450.0f, {  } },
    {  62, "tomTone", "TOM SKIN", "", F, 0.0f, 1.0f, 0.35f, 0.0f, {  } },
    {  63, "tomShapeA", "TOM BEND", "", F, 0.0f, 1.0f, 0.35f, 0.0f, {  } },
    {  64, "tomShapeB", "TOM BEND TIME", "", F, 0.0f, 1.0f, 0.4f, 0.0f, {  } },
    {  65, "tomDrive", "TOM DRIVE", "", F, 0.0f, 1.0f, 0.1f, 0.0f, {  } },
    {  66, "tomLevel", "TOM LEVEL", "", F, 0.0f, 1.0f, 0.65f, 0.0f, {  } },
    {  67, "tomPan", "TOM PAN", "pan", F, -1.0f, 1.0f, -0.15f, 0.0f, {  } },
    {  68, "tomMute", "TOM MUTE", "", B, 0.0f, 1.0f, 0.0f, 0.0f, {  } },
    {  69, "tomStepsA", "TOM STEPS A", "", I, 0.0f, 65535.0f, 0.0f, 0.0f, {  } },
    {  70, "tomAccentsA", "TOM ACCENTS A", "", I, 0.0f, 65535.0f, 0.0f, 0.0f, {  } },
    {  71, "tomStepsB", "TOM STEPS B", "", I, 0.0f, 65535.0f, 16384.0f, 0.0f, {  } },
    {  72, "tomAccentsB", "TOM ACCENTS B", "", I, 0.0f, 65535.0f, 0.0f, 0.0f, {  } },
    {  73, "closedHatTune", "CLOSED HAT TUNE", "x", F, 0.5f, 2.0f, 1.0f, 1.0f, {  } },
    {  74, "closedHatDecay", "CLOSED HAT DECAY", "ms", F, 5.0f, 600.0f, 55.0f, 80.0f, {  } },
    {  75, "closedHatTone", "CLOSED HAT TONE", "", F, 0.0f, 1.0f, 0.55f, 0.0f, {  } },
    {  76, "closedHatShapeA", "CLOSED HAT METAL", "", F, 0.0f, 1.0f, 0.65f, 0.0f, {  } },
    {  77, "closedHatShapeB", "CLOSED HAT RING", "", F, 0.0f, 1.0f, 0.3f, 0.0f, {  } },
    {  78, "closedHatDrive", "CLOSED HAT DRIVE", "", F, 0.0f, 1.0f, 0.0f, 0.0f, {  } },
    {  79, "closedHatLevel", "CLOSED HAT LEVEL", "", F, 0.0f, 1.0f, 0.5f, 0.0f, {  } },
    {  80, "closedHatPan", "CLOSED HAT PAN", "pan", F, -1.0f, 1.0f, 0.12f, 0.0f, {  } },
    {  81, "closedHatMute", "CLOSED HAT MUTE", "", B, 0.0f, 1.0f, 0.0f, 0.0f, {  } },
    {  82, "closedHatStepsA", "CLOSED HAT STEPS A", "", I, 0.0f, 65535.0f, 21845.0f, 0.0f, {  } },
    {  83, "closedHatAccentsA", "CLOSED HAT ACCENTS A", "", I, 0.0f, 65535.0f, 0.0f, 0.0f, {  } },
    {  84, "closedHatStepsB", "CLOSED HAT STEPS B", "", I, 0.0f, 65535.0f, 5461.0f, 0.0f, {  } },
    {  85, "closedHatAccentsB", "CLOSED HAT ACCENTS B", "", I, 0.0f, 65535.0f, 0.0f, 0.0f, {  } },
    {  86, "openHatTune", "OPEN HAT TUNE", "x", F, 0.5f, 2.0f, 1.0f, 1.0f, {  } },
    {  87, "openHatDecay", "OPEN HAT DECAY", "ms", F, 50.0f, 3000.0f, 420.0f, 500.0f, {  } },
    {  88, "openHatTone", "OPEN HAT TONE", "", F, 0.0f, 1.0f, 0.55f, 0.0f, {  } },
    {  89, "openHatShapeA", "OPEN HAT METAL", "", F, 0.0f, 1.0f, 0.65f, 0.0f, {  } },
    {  90, "openHatShapeB", "OPEN HAT RING", "", F, 0.0f, 1.0f, 0.3f, 0.0f, {  } },
    {  91, "openHatDrive", "OPEN HAT DRIVE", "", F, 0.0f, 1.0f, 0.0f, 0.0f, {  } },
    {  92, "openHatLevel", "OPEN HAT LEVEL", "", F, 0.0f, 1.0f, 0.45f, 0.0f, {  } },
    {  93, "openHatPan", "OPEN HAT PAN", "pan", F, -1.0f, 1.0f, 0.12f, 0.0f, {  } },
    {  94, "openHatMute", "OPEN HAT MUTE", "", B, 0.0f, 1.0f, 0.0f, 0.0f, {  } },
    {  95, "openHatStepsA", "OPEN HAT STEPS A", "", I, 0.0f, 65535.0f, 0.0f, 0.0f, {  } },
    {  96, "openHatAccentsA", "OPEN HAT ACCENTS A", "", I, 0.0f, 65535.0f, 0.0f, 0.0f, {  } },
    {  97, "openHatStepsB", "OPEN HAT STEPS B", "", I, 0.0f, 65535.0f, 16384.0f, 0.0f, {  } },
    {  98, "openHatAccentsB", "OPEN HAT ACCENTS B", "", I, 0.0f, 65535.0f, 16384.0f, 0.0f, {  } },
    {  99, "metalTune", "METAL TUNE", "x", F, 0.5f, 2.0f, 1.0f, 1.0f, {  } },
    { 100, "metalDecay", "METAL DECAY", "ms", F, 30.0f, 4000.0f, 700.0f, 700.0f, {  } },
    { 101, "metalTone", "METAL TONE", "", F, 0.0f, 1.0f, 0.5f, 0.0f, {  } },
    { 102, "metalShapeA", "METAL BELL", "", F, 0.0f, 1.0f, 0.2f, 0.0f, {  } },
    { 103, "metalShapeB", "METAL RING", "", F, 0.0f, 1.0f, 0.45f, 0.0f, {  } },
    { 104, "metalDrive", "METAL DRIVE", "", F, 0.0f, 1.0f, 0.1f, 0.0f, {  } },
    { 105, "metalLevel", "METAL LEVEL", "", F, 0.0f, 1.0f, 0.45f, 0.0f, {  } },
    { 106, "metalPan", "METAL PAN", "pan", F, -1.0f, 1.0f, -0.2f, 0.0f, {  } },
    { 107, "metalMute", "METAL MUTE", "", B, 0.0f, 1.0f, 0.0f, 0.0f, {  } },
    { 108, "metalStepsA", "METAL STEPS A", "", I, 0.0f, 65535.0f, 0.0f, 0.0f, {  } },
    { 109, "metalAccentsA", "METAL ACCENTS A", "", I, 0.0f, 65535.0f, 0.0f, 0.0f, {  } },
    { 110, "metalStepsB", "METAL STEPS B", "", I, 0.0f, 65535.0f, 0.0f, 0.0f, {  } },
    { 111, "metalAccentsB", "METAL ACCENTS B", "", I, 0.0f, 65535.0f, 0.0f, 0.0f, {  } },
    { 112, "heat", "HEAT", "", F, 0.0f, 1.0f, 0.15f, 0.0f, {  } },
    { 113, "press", "PRESS", "", F, 0.0f, 1.0f, 0.2f, 0.0f, {  } },
    { 114, "tilt", "TONE", "pan", F, -1.0f, 1.0f, 0.0f, 0.0f, {  } },
    { 115, "output", "OUT", "dB", F, -24.0f, 12.0f, -2.0f, 0.0f, {  } },
    { 116, "kickStepsC", "KICK STEPS C", "", I, 0.0f, 65535.0f, 6417.0f, 0.0f, {  } },
    { 117, "kickAccentsC", "KICK ACCENTS C", "", I, 0.0f, 65535.0f, 257.0f, 0.0f, {  } },
    { 118, "kickStepsD", "KICK STEPS D", "", I, 0.0f, 65535.0f, 0.0f, 0.0f, {  } },
    { 119, "kickAccentsD", "KICK ACCENTS D", "", I, 0.0f, 65535.0f, 0.0f, 0.0f, {  } },
    { 120, "snareStepsC", "SNARE STEPS C", "", I, 0.0f, 65535.0f, 4112.0f, 0.0f, {  } },
    { 121, "snareAccentsC", "SNARE ACCENTS C", "", I, 0.0f, 65535.0f, 4112.0f, 0.0f, {  } },
    { 122, "snareStepsD", "SNARE STEPS D", "", I, 0.0f, 65535.0f, 53264.0f, 0.0f, {  } },
    { 123, "snareAccentsD", "SNARE ACCENTS D", "", I, 0.0f, 65535.0f, 4112.0f, 0.0f, {  } },
    { 124, "clapStepsC", "CLAP STEPS C", "", I, 0.0f, 65535.0f, 4112.0f, 0.0f, {  } },
    { 125, "clapAccentsC", "CLAP ACCENTS C", "", I, 0.0f, 65535.0f, 0.0f, 0.0f, {  } },
    { 126, "clapStepsD", "CLAP STEPS D", "", I, 0.0f, 65535.0f, 32768.0f, 0.0f, {  } },
    { 127, "clapAccentsD", "CLAP ACCENTS D", "", I, 0.0f, 65535.0f, 32768.0f, 0.0f, {  } },
    { 128, "rimStepsC", "RIM STEPS C", "", I, 0.0f, 65535.0f, 16644.0f, 0.0f, {  } },
    { 129, "rimAccentsC", "RIM ACCENTS C", "", I, 0.0f, 65535.0f, 0.0f, 0.0f, {  } },
    { 130, "rimStepsD", "RIM STEPS D", "", I, 0.0f, 65535.0f, 20740.0f, 0.0f, {  } },
    { 131, "rimAccentsD", "RIM ACCENTS D", "", I, 0.0f, 65535.0f, 0.0f, 0.0f, {  } },
    { 132, "tomStepsC", "TOM STEPS C", "", I, 0.0f, 65535.0f, 0.0f, 0.0f, {  } },
    { 133, "tomAccentsC", "TOM ACCENTS C", "", I, 0.0f, 65535.0f, 0.0f, 0.0f, {  } },
    { 134, "tomStepsD", "TOM STEPS D", "", I, 0.0f, 65535.0f, 21504.0f, 0.0f, {  } },
    { 135, "tomAccentsD", "TOM ACCENTS D", "", I, 0.0f, 65535.0f, 0.0f, 0.0f, {  } },
    { 136, "closedHatStepsC", "CLOSED HAT STEPS C", "", I, 0.0f, 65535.0f, 65535.0f, 0.0f, {  } },
    { 137, "closedHatAccentsC", "CLOSED HAT ACCENTS C", "", I, 0.0f, 65535.0f, 17476.0f, 0.0f, {  } },
    { 138, "closedHatStepsD", "CLOSED HAT STEPS D", "", I, 0.0f, 65535.0f, 21845.0f, 0.0f, {  } },
    { 139, "closedHatAccentsD", "CLOSED HAT ACCENTS D", "", I, 0.0f, 65535.0f, 0.0f, 0.0f, {  } },
    { 140, "openHatStepsC", "OPEN HAT STEPS C", "", I, 0.0f, 65535.0f, 16384.0f, 0.0f, {  } },
    { 141, "openHatAccentsC", "OPEN HAT ACCENTS C", "", I, 0.0f, 65535.0f, 16384.0f, 0.0f, {  } },
    { 142, "openHatStepsD", "OPEN HAT STEPS D", "", I, 0.0f, 65535.0f, 17476.0f, 0.0f, {  } },
    { 143, "openHatAccentsD", "OPEN HAT ACCENTS D", "", I, 0.0f, 65535.0f, 17476.0f, 0.0f, {  } },
    { 144, "metalStepsC", "METAL STEPS C", "", I, 0.0f, 65535.0f, 1.0f, 0.0f, {  } },
    { 145, "metalAccentsC", "METAL ACCENTS C", "", I, 0.0f, 65535.0f, 1.0f, 0.0f, {  } },
    { 146, "metalStepsD", "METAL STEPS D", "", I, 0.0f, 65535.0f, 1.0f, 0.0f, {  } },
    { 147, "metalAccentsD", "METAL ACCENTS D", "", I, 0.0f, 65535.0f, 1.0f, 0.0f, {  } },
    { 148, "songLength", "SONG LENGTH", "", I, 1.0f, 16.0f, 4.0f, 0.0f, {  } },
    { 149, "songLoop", "SONG LOOP", "", B, 0.0f, 1.0f, 1.0f, 0.0f, {  } },
    { 150, "song1Pattern", "SONG 1 PATTERN", "", C, 0.0f, 3.0f, 0.0f, 0.0f, { "A", "B", "C", "D" } },
    { 151, "song1Repeats", "SONG 1 REPEATS", "", I, 1.0f, 16.0f, 3.0f, 0.0f, {  } },
    { 152, "song2Pattern", "SONG 2 PATTERN", "", C, 0.0f, 3.0f, 1.0f, 0.0f, { "A", "B", "C", "D" } },
    { 153, "song2Repeats", "SONG 2 REPEATS", "", I, 1.0f, 16.0f, 1.0f, 0.0f, {  } },
    { 154, "song3Pattern", "SONG 3 PATTERN", "", C, 0.0f, 3.0f, 2.0f, 0.0f, { "A", "B", "C", "D" } },
    { 155, "song3Repeats", "SONG 3 REPEATS", "", I, 1.0f, 16.0f, 3.0f, 0.0f, {  } },
    { 156, "song4Pattern", "SONG 4 PATTERN", "", C, 0.0f, 3.0f, 3.0f, 0.0f, { "A", "B", "C", "D" } },
    { 157, "song4Repeats", "SONG 4 REPEATS", "", I, 1.0f, 16.0f, 1.0f, 0.0f, {  } },
    { 158, "song5Pattern", "SONG 5 PATTERN", "", C, 0.0f, 3.0f, 0.0f, 0.0f, { "A", "B", "C", "D" } },
    { 159, "song5Repeats", "SONG 5 REPEATS", "", I, 1.0f, 16.0f, 3.0f, 0.0f, {  } },
    { 160, "song6Pattern", "SONG 6 PATTERN", "", C, 0.0f, 3.0f, 1.0f, 0.0f, { "A", "B", "C", "D" } },
    { 161, "song6Repeats", "SONG 6 REPEATS", "", I, 1.0f, 16.0f, 1.0f, 0.0f, {  } },
    { 162, "song7Pattern", "SONG 7 PATTERN", "", C, 0.0f, 3.0f, 2.0f, 0.0f, { "A", "B", "C", "D" } },
    { 163, "song7Repeats", "SONG 7 REPEATS", "", I, 1.0f, 16.0f, 3.0f, 0.0f, {  } },
    { 164, "song8Pattern", "SONG 8 PATTERN", "", C, 0.0f, 3.0f, 3.0f, 0.0f, { "A", "B", "C", "D" } },
    { 165, "song8Repeats", "SONG 8 REPEATS", "", I, 1.0f, 16.0f, 1.0f, 0.0f, {  } },
    { 166, "song9Pattern", "SONG 9 PATTERN", "", C, 0.0f, 3.0f, 0.0f, 0.0f, { "A", "B", "C", "D" } },
    { 167, "song9Repeats", "SONG 9 REPEATS", "", I, 1.0f, 16.0f, 3.0f, 0.0f, {  } },
    { 168, "song10Pattern", "SONG 10 PATTERN", "", C, 0.0f, 3.0f, 1.0f, 0.0f, { "A", "B", "C", "D" } },
    { 169, "song10Repeats", "SONG 10 REPEATS", "", I, 1.0f, 16.0f, 1.0f, 0.0f, {  } },
    { 170, "song11Pattern", "SONG 11 PATTERN", "", C, 0.0f, 3.0f, 2.0f, 0.0f, { "A", "B", "C", "D" } },
    { 171, "song11Repeats", "SONG 11 REPEATS", "", I, 1.0f, 16.0f, 3.0f, 0.0f, {  } },
    { 172, "song12Pattern", "SONG 12 PATTERN", "", C, 0.0f, 3.0f, 3.0f, 0.0f, { "A", "B", "C", "D" } },
    { 173, "song12Repeats", "SONG 12 REPEATS", "", I, 1.0f, 16.0f, 1.0f, 0.0f, {  } },
    { 174, "song13Pattern", "SONG 13 PATTERN", "", C, 0.0f, 3.0f, 0.0f, 0.0f, { "A", "B", "C", "D" } },
    { 175, "song13Repeats", "SONG 13 REPEATS", "", I, 1.0f, 16.0f, 3.0f, 0.0f, {  } },
    { 176, "song14Pattern", "SONG 14 PATTERN", "", C, 0.0f, 3.0f, 1.0f, 0.0f, { "A", "B", "C", "D" } },
    { 177, "song14Repeats", "SONG 14 REPEATS", "", I, 1.0f, 16.0f, 1.0f, 0.0f, {  } },
    { 178, "song15Pattern", "SONG 15 PATTERN", "", C, 0.0f, 3.0f, 2.0f, 0.0f, { "A", "B", "C", "D" } },
    { 179, "song15Repeats", "SONG 15 REPEATS", "", I, 1.0f, 16.0f, 3.0f, 0.0f, {  } },
    { 180, "song16Pattern", "SONG 16 PATTERN", "", C, 0.0f, 3.0f, 3.0f, 0.0f, { "A", "B", "C", "D" } },
    { 181, "song16Repeats", "SONG 16 REPEATS", "", I, 1.0f, 16.0f, 1.0f, 0.0f, {  } },
    { 182, "kickModel", "KICK MODEL", "", C, 0.0f, 9.0f, 9.0f, 0.0f, { "1996 FIRST BOX", "1999 THE RACK", "2003 SECOND RACK", "2006 FILTER BOX", "2007 PLAIN BOX", "2008 KICK MODULE", "2012 KICK MODULE II", "2013 PERCUSSION SYNTH", "2015 ELEVEN VOICES", "2025 ELEVEN VOICES II" } },
    { 183, "snareModel", "SNARE MODEL", "", C, 0.0f, 9.0f, 9.0f, 0.0f, { "1996 FIRST BOX", "1999 THE RACK", "2003 SECOND RACK", "2006 FILTER BOX", "2007 PLAIN BOX", "2008 KICK MODULE", "2012 KICK MODULE II", "2013 PERCUSSION SYNTH", "2015 ELEVEN VOICES", "2025 ELEVEN VOICES II" } },
    { 184, "clapModel", "CLAP MODEL", "", C, 0.0f, 9.0f, 9.0f, 0.0f, { "1996 FIRST BOX", "1999 THE RACK", "2003 SECOND RACK", "2006 FILTER BOX", "2007 PLAIN BOX", "2008 KICK MODULE", "2012 KICK MODULE II", "2013 PERCUSSION SYNTH", "2015 ELEVEN VOICES", "2025 ELEVEN VOICES II" } },
    { 185, "rimModel", "RIM MODEL", "", C, 0.0f, 9.0f, 9.0f, 0.0f, { "1996 FIRST BOX", "1999 THE RACK", "2003 SECOND RACK", "2006 FILTER BOX", "2007 PLAIN BOX", "2008 KICK MODULE", "2012 KICK MODULE II", "2013 PERCUSSION SYNTH", "2015 ELEVEN VOICES", "2025 ELEVEN VOICES II" } },
    { 186, "tomModel", "TOM MODEL", "", C, 0.0f, 9.0f, 9.0f, 0.0f, { "1996 FIRST BOX", "1999 THE RACK", "2003 SECOND RACK", "2006 FILTER BOX", "2007 PLAIN BOX", "2008 KICK MODULE", "2012 KICK MODULE II", "2013 PERCUSSION SYNTH", "2015 ELEVEN VOICES", "2025 ELEVEN VOICES II" } },
    { 187, "closedHatModel", "CLOSED HAT MODEL", "", C, 0.0f, 9.0f, 9.0f, 0.0f, { "1996 FIRST BOX", "1999 THE RACK", "2003 SECOND RACK", "2006 FILTER BOX", "2007 PLAIN BOX", "2008 KICK MODULE", "2012 KICK MODULE II", "2013 PERCUSSION SYNTH", "2015 ELEVEN VOICES", "2025 ELEVEN VOICES II" } },
    { 188, "openHatModel", "OPEN HAT MODEL", "", C, 0.0f, 9.0f, 9.0f, 0.0f, { "1996 FIRST BOX", "1999 THE RACK", "2003 SECOND RACK", "2006 FILTER BOX", "2007 PLAIN BOX", "2008 KICK MODULE", "2012 KICK MODULE II", "2013 PERCUSSION SYNTH", "2015 ELEVEN VOICES", "2025 ELEVEN VOICES II" } },
    { 189, "metalModel", "METAL MODEL", "", C, 0.0f, 9.0f, 9.0f, 0.0f, { "1996 FIRST BOX", "1999 THE RACK", "2003 SECOND RACK", "2006 FILTER BOX", "2007 PLAIN BOX", "2008 KICK MODULE", "2012 KICK MODULE II", "2013 PERCUSSION SYNTH", "2015 ELEVEN VOICES", "2025 ELEVEN VOICES II" } },
    { 190, "kickSolo", "KICK SOLO", "", B, 0.0f, 1.0f, 0.0f, 0.0f, {  } },
    { 191, "snareSolo", "SNARE SOLO", "", B, 0.0f, 1.0f, 0.0f, 0.0f, {  } },
    { 192, "clapSolo", "CLAP SOLO", "", B, 0.0f, 1.0f, 0.0f, 0.0f, {  } },
    { 193, "rimSolo", "RIM SOLO", "", B, 0.0f, 1.0f, 0.0f, 0.0f, {  } },
    { 194, "tomSolo", "TOM SOLO", "", B, 0.0f, 1.0f, 0.0f, 0.0f, {  } },
    { 195, "closedHatSolo", "CLOSED HAT SOLO", "", B, 0.0f, 1.0f, 0.0f, 0.0f, {  } },
    { 196, "openHatSolo", "OPEN HAT SOLO", "", B, 0.0f, 1.0f, 0.0f, 0.0f, {  } },
    { 197, "metalSolo", "METAL SOLO", "", B, 0.0f, 1.0f, 0.0f, 0.0f, {  } },
    };
}

// Looks up each expected row by its index and compares it field by field. Most checks are
// non-fatal, so one run reports every wrong field of a row; the two size checks are fatal because
// the code after them relies on the sizes.
TEST (ParamTable, EveryRowMatchesTheContract)
{
    // Stops the test when the counts differ. Without it a row added to the table but not here
    // would go unnoticed, and since getParamSpec() clamps its index, a surplus row here would be
    // compared with the last real one and give misleading failures.
    ASSERT_EQ ((int) expectedRows.size(), numValues);

    for (const auto& e : expectedRows)
    {
        // Adds the expected id to every failure below, as the compared values alone do not say
        // which of the 198 rows is wrong.
        SCOPED_TRACE (e.id);
        const auto& p = getParamSpec (e.index);

        EXPECT_EQ (p.id, juce::String (e.id));
        EXPECT_EQ (p.name, juce::String (e.name));
        EXPECT_EQ (p.unit, juce::String (e.unit));
        EXPECT_EQ (p.kind, e.kind);
        // The float comparisons allow a few units in the last place, so a table value that is
        // computed rather than written as the same literal can still match.
        EXPECT_FLOAT_EQ (p.min, e.min);
        EXPECT_FLOAT_EQ (p.max, e.max);
        EXPECT_FLOAT_EQ (p.def, e.def);
        EXPECT_FLOAT_EQ (p.centre, e.centre);

        // Must stay fatal and ahead of the loop: the loop runs over the table's choices but also
        // indexes the expected vector, which has no bounds check. A mismatch ends the whole test,
        // so later rows are not compared in that run.
        ASSERT_EQ (p.choices.size(), (int) e.choices.size());
        // The order matters as well as the content, because the position of a choice is its stored
        // value.
        for (int i = 0; i < p.choices.size(); ++i)
            EXPECT_EQ (p.choices[i], juce::String (e.choices[(size_t) i]));
    }
}

// Checks rules within the live table without using expectedRows, so a mistake copied into both the
// table and the expected rows can still be caught here.
TEST (ParamTable, IdsAreUniqueAndDefaultsLieInRange)
{
    // Collects the ids seen so far; insert() reports false in its second member when the id is
    // already present, which is how a duplicate shows up.
    std::set<juce::String> ids;

    for (int i = 0; i < numValues; ++i)
    {
        const auto& p = getParamSpec (i);
        SCOPED_TRACE (p.id);
        EXPECT_TRUE (ids.insert (p.id).second);
        EXPECT_FALSE (p.name.isEmpty());
        // Strict, so a row whose range has no width fails.
        EXPECT_LT (p.min, p.max);
        // The bounds are inclusive, since defaults may sit on either end: swing starts at its
        // minimum 0, length at its maximum 16, and closedHatStepsC at 65535 with every bit set.
        EXPECT_GE (p.def, p.min);
        EXPECT_LE (p.def, p.max);

        // Switches, whole numbers and choices are stored as floats too, but carry no unit and no
        // mid-travel value.
        if (p.kind != F)
        {
            EXPECT_TRUE (p.unit.isEmpty());
            EXPECT_EQ (p.centre, 0.0f);
            // The default must be a whole number: 2.5 would round to 3 and fail. The exact
            // comparison is sound even for step masks, because a float holds every integer up to
            // 65535 without loss.
            EXPECT_EQ (p.def, std::round (p.def));
        }

        // For a choice row the value is an index into the list, so the range has to follow from
        // the list.
        if (p.kind == C)
        {
            EXPECT_EQ (p.min, 0.0f);
            // The last valid index is one less than the count: rate has 4 choices and a max of 3,
            // play has 7 and a max of 6. Adding a choice without raising max would leave it out of
            // reach.
            EXPECT_EQ (p.max, (float) (p.choices.size() - 1));
        }
        else
        {
            // A list on any other kind is rejected, so a filled list implies a choice row.
            EXPECT_TRUE (p.choices.isEmpty());
        }
    }
}

// An index outside the table yields the nearest end row. Addresses are compared, so the clamped
// call must return a reference to the very same row and not to an equal copy or a fallback object.
TEST (ParamTable, IndexIsClamped)
{
    EXPECT_EQ (&getParamSpec (-1), &getParamSpec (0));
    // The extremes of int are tried as well as the direct neighbours, so that a clamp which does
    // arithmetic on the index before limiting it is exercised too.
    EXPECT_EQ (&getParamSpec (std::numeric_limits<int>::min()), &getParamSpec (0));
    // Equal addresses alone would hold for any first row; the id fixes which row that is. The same
    // goes for the last row below.
    EXPECT_EQ (getParamSpec (-1).id, "seqOn");
    // 197 and 198 are literals for the last row and the first index past it. Appending rows to the
    // table means updating them here along with the id expected at the end.
    EXPECT_EQ (&getParamSpec (198), &getParamSpec (197));
    EXPECT_EQ (&getParamSpec (std::numeric_limits<int>::max()), &getParamSpec (197));
    EXPECT_EQ (getParamSpec (198).id, "metalSolo");
}

// A row whose centre sits at mid-travel but is not the midpoint of its range.
static bool isSkewed (const ParamSpec& p)
{
    // Both conditions are needed. kickTone has centre 0 and midpoint 0.5, so only hasCentre()
    // keeps it out; kickPan has a valid centre 0 in -1 to 1, but that equals the midpoint, so it
    // is linear. The output row, 0 in -24 to 12, has its midpoint at -6 and is skewed.
    return p.hasCentre() && p.centre != 0.5f * (p.min + p.max);
}

// Separates two properties that are easily confused: having a centre at all, and having one that
// bends the travel. The pan and tilt rows have the first without the second.
TEST (ParamTable, SkewedAndLinearRows)
{
    // A centre strictly inside the range puts it at mid-travel; anything else is linear.
    const std::vector<std::pair<const char*, bool>> cases = {
        { "tempo", true },  { "output", true },   { "kickTune", true },  { "rimTune", true },
        { "closedHatTune", true }, { "metalDecay", true }, { "kickPan", false }, { "tilt", false },
        { "kickTone", false }, { "snareShapeA", false }, { "tomShapeB", false }, { "clapDrive", false },
        { "openHatLevel", false }, { "heat", false }, { "press", false }, { "swing", false },
    };

    // Zero is a real centre here, because it lies inside -24 to 12. Code that took 0 to mean "no
    // centre" would break this row.
    EXPECT_TRUE (getParamSpec (outputIndex).hasCentre());   // 0 dB at mid-travel
    EXPECT_FLOAT_EQ (getParamSpec (outputIndex).centre, 0.0f);
    // Tilt has a centre by the same rule, yet appears as not skewed in the list above, since 0 is
    // also the midpoint of -1 to 1.
    EXPECT_TRUE (getParamSpec (tiltIndex).hasCentre());
    EXPECT_FLOAT_EQ (getParamSpec (tempoIndex).centre, 122.0f);

    for (const auto& [id, skewed] : cases)
    {
        SCOPED_TRACE (id);
        // Records that the id matched some row. Without it a misspelt or renamed id would compare
        // nothing and the case would pass unnoticed.
        bool found = false;

        // The cases are given by id while rows are fetched by index, so each case scans the whole
        // table.
        for (int i = 0; i < numValues; ++i)
        {
            const auto& p = getParamSpec (i);
            if (p.id == id)
            {
                found = true;
                EXPECT_EQ (isSkewed (p), skewed);
            }
        }

        EXPECT_TRUE (found);
    }

    // Every tune and decay row is skewed.
    for (int v = 0; v < numVoices; ++v)
    {
        // Covers the tune and decay rows of all voices through voiceIndex(), so they need not be
        // listed one by one. Closed hat tune, for example, runs from 0.5 to 2 with centre 1, while
        // its midpoint is 1.25.
        EXPECT_TRUE (isSkewed (getParamSpec (voiceIndex (v, slotTune))));
        EXPECT_TRUE (isSkewed (getParamSpec (voiceIndex (v, slotDecay))));
    }
}

// Compares the default set with the def column entry by entry, then repeats a few values as
// literals. The loop alone would still pass if a default in the table were changed by accident.
TEST (ParamTable, DefaultValuesFollowTheTable)
{
    const auto values = getDefaultValues();

    // The comparison is exact, so a default must arrive unchanged, with no rounding or scaling on
    // the way. The index is added to the failure message because no trace names the row.
    for (int i = 0; i < numValues; ++i)
        EXPECT_EQ (values[(size_t) i], getParamSpec (i).def) << i;

    // Also checks the named constants: tempoIndex and outputIndex must point at the rows that hold
    // these defaults.
    EXPECT_EQ (values[tempoIndex], 122.0f);
    EXPECT_EQ (values[outputIndex], -2.0f);
    // Rows 136 and 137 are a step mask and its accent mask side by side. 65535 sets all 16 bits,
    // and 17476 is hexadecimal 4444, which sets bits 2, 6, 10 and 14.
    EXPECT_EQ (values[136], 65535.0f);   // closedHatStepsC
    EXPECT_EQ (values[137], 17476.0f);

    // Every voice starts on the last of its ten models, index 9. Adding a model to the end of the
    // list does not move this default by itself.
    for (int v = 0; v < numVoices; ++v)
        EXPECT_EQ (values[(size_t) modelIndex (v)], 9.0f);
}

// Turns the default masks back into text and compares it with patterns a person can read. The
// lowest bit is the first step: kickStepsA is 4369, bits 0, 4, 8 and 12, and kickAccentsA is 257,
// bits 0 and 8, which gives "X...x...X...x...". The outer order of the rows is the voice order of
// the table, kick first and metal last; the inner order is pattern A to D.
TEST (ParamTable, DefaultMasksSpellTheirStepStrings)
{
    // Pattern rows as text, read through the step functions: catches masks built on the wrong
    // voice, the wrong pattern or with hits and accents swapped.
    const char* const rows[numVoices][numPatterns] = {
        { "X...x...X...x...", "X...x...X...x.x.", "X...x...X..xx...", "................" },
        { "....X.......X...", "....X.......X..x", "....X.......X...", "....X.......X.xx" },
        { "................", "...............X", "....x.......x...", "...............X" },
        { "................", "..........x.....", "..x.....x.....x.", "..x.....x...x.x." },
        { "................", "..............x.", "................", "..........x.x.x." },
        { "x.x.x.x.x.x.x.x.", "x.x.x.x.x.x.x...", "xxXxxxXxxxXxxxXx", "x.x.x.x.x.x.x.x." },
        { "................", "..............X.", "..............X.", "..X...X...X...X." },
        { "................", "................", "X...............", "X..............." },
    };

    const auto values = getDefaultValues();

    // Visits every voice and pattern pair. In the table the masks for A and B sit inside each
    // voice's block, while those for C and D come later from row 116, so both areas are read.
    for (int v = 0; v < numVoices; ++v)
        for (int p = 0; p < numPatterns; ++p)
        {
            // Starts empty for each pattern, so the text holds the steps of one pattern only.
            juce::String text;
            // The step value plus one picks a character: -1 and 0 give a dot, 1 gives "x" and 2
            // gives "X" for an accented hit. A result outside -1 to 2 would not fit this lookup,
            // so new step states need new characters here.
            for (int s = 0; s < numSteps; ++s)
                text << juce::String::charToString ("..xX"[getStep (values, v, p, s) + 1]);

            // Comparing whole strings also checks the number of steps, as the expected texts are
            // 16 characters long. Voice and pattern are printed as zero-based numbers, so pattern
            // 2 is C.
            EXPECT_EQ (text, juce::String (rows[v][p])) << "voice " << v << " pattern " << p;
        }
}

// Eight threads ask for the same row and the addresses they get are compared. Comparing contents
// would not do, because two separately built tables would hold equal rows at different addresses.
TEST (ParamTable, ConcurrentFirstUseSeesOneTable)
{
    // The table may first be asked for from any thread; every caller must get the same rows.
    std::vector<const ParamSpec*> seen (8, nullptr);
    // Kept so that each thread can be joined; destroying a std::thread that is still joinable ends
    // the program.
    std::vector<std::thread> threads;

    // Each thread writes only its own element of seen, so no lock is needed, and the vector keeps
    // its size while they run. The counter t is captured by value because the loop goes on
    // changing it; capturing it by reference would make threads write to the wrong element.
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back ([&seen, t] { seen[t] = &getParamSpec (100); });

    // Has to finish before seen is read: join() makes each thread's write visible here, and
    // reading earlier would be a data race.
    for (auto& t : threads)
        t.join();

    // The checks run on the main thread against its own lookup of the row. An element still null
    // would fail too, since the address of a row is never null.
    for (auto* p : seen)
        EXPECT_EQ (p, &getParamSpec (100));
}
