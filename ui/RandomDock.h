#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk::kaldro::ui
{

/** The RANDOM dock and the RESET panel. */
class RandomDock : public juce::Component
{
};

} // namespace tesk::kaldro::ui
