#pragma once

#include "engine/Values.h"
#include "processor/MidiMap.h"

namespace tesk::kaldro::learn
{

// What a control's "midiTarget" names beyond the values' own indices: the pad's four axes, then
// the actions (the MIDI map's numbering).
constexpr int padAxisBase = numValues;   // X, Y, Z, W
constexpr int padAxis (int axis) noexcept { return padAxisBase + axis; }

constexpr int randomAction = tesk::MidiMap::actionBase + 0;
constexpr int nextPresetAction = tesk::MidiMap::actionBase + 1;
constexpr int previousPresetAction = tesk::MidiMap::actionBase + 2;
constexpr int playStopAction = tesk::MidiMap::actionBase + 3;

} // namespace tesk::kaldro::learn
