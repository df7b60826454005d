#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk::kaldro::ui
{

/** The ten boxes side by side. */
class BoxesView : public juce::Component
{
public:
    BoxesView() = default;

    std::function<void (int, bool)> onPick;
    std::function<void()> onOneOfEach, onClose;
};

} // namespace tesk::kaldro::ui
