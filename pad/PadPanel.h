#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk::pad
{

/** The pad's own panel. */
class Panel : public juce::Component
{
};

} // namespace tesk::pad
