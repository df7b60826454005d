#pragma once

#include "engine/Values.h"
#include "processor/MidiMap.h"

namespace tesk::kaldro::learn
{

// What a control's "midiTarget" names beyond the values' own indices: the pad's four axes, then
// the actions (the MIDI map's numbering).
constexpr int padAxisBase = numValues;   // X, Y, Z, W
constexpr int padAxis (int axis) noexcept { return padAxisBase + axis; }

constexpr int randomAction = tesk::MidiMap::actionTarget (tesk::MidiMap::actionRandom);
constexpr int nextPresetAction = tesk::MidiMap::actionTarget (tesk::MidiMap::actionNextPreset);
constexpr int previousPresetAction = tesk::MidiMap::actionTarget (tesk::MidiMap::actionPreviousPreset);
constexpr int playStopAction = tesk::MidiMap::actionTarget (tesk::MidiMap::actionPlayStop);

} // namespace tesk::kaldro::learn
