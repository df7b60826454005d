#pragma once

#include "engine/EngineTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TeskKaldroProcessor;

namespace tesk::kaldro::ui
{

/** The 8 x 16 step grid of the pattern in edit. */
class StepGrid : public juce::Component
{
public:
    explicit StepGrid (TeskKaldroProcessor& p) : processor (p) {}

    std::function<void (const juce::String&)> onMessage;
    int editPattern = 0;

private:
    TeskKaldroProcessor& processor;
};

} // namespace tesk::kaldro::ui
