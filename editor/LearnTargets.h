#pragma once

#include "engine/Values.h"
#include "processor/EditorModel.h"

namespace tesk::kaldro::learn
{

// What a control's "midiTarget" names beyond the values' own indices: the pad's four axes, then
// the actions (the MIDI map's numbering).
constexpr int padAxisBase = numValues;   // X, Y, Z, W
constexpr int padAxis (int axis) noexcept { return padAxisBase + axis; }

constexpr int randomAction = tesk::midi::actionTarget (tesk::midi::actionRandom);
constexpr int nextPresetAction = tesk::midi::actionTarget (tesk::midi::actionNextPreset);
constexpr int previousPresetAction = tesk::midi::actionTarget (tesk::midi::actionPreviousPreset);
constexpr int playStopAction = tesk::midi::actionTarget (tesk::midi::actionPlayStop);

} // namespace tesk::kaldro::learn
