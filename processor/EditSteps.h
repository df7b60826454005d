#pragma once

#include "engine/ParamTable.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace tesk::kaldro
{

/** The set of a value index (clamped to 0..197), as its row in the table says. */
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
