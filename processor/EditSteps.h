#pragma once

#include "engine/Values.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace tesk::kaldro
{

/** What a load takes over from the current sound. Every value belongs to exactly one set:
    the performer set stays with the player on every load, a kit takes the kit set, a sequence
    the sequence set, and a preset both of them. */
enum class ValueSet
{
    performer,  // seqOn, patternLock, tempo, the eight solos
    sequence,   // rate, swing, length, play, accent, every pattern mask, the song
    kit         // each voice's Tune to Mute, the bellows, the eight models
};

/** The set of a value index (clamped to 0..197). */
ValueSet valueSetOf (int index) noexcept;

} // namespace tesk::kaldro

namespace tesk::multiout
{

/** The undo step of the per-drum output mask. The audio thread reads the mask every block, so
    it is stored as one whole atomic value; only the low 8 bits are ever stored. */
class RouteStep : public juce::UndoableAction
{
public:
    RouteStep (std::atomic<int32_t>* target, int before, int after, std::function<void()> onChange = {});

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override;

    std::atomic<int32_t>* target;
    int before;
    int after;
    std::function<void()> onChange;

private:
    bool store (int mask);
};

} // namespace tesk::multiout
