#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TeskKaldroProcessor;

namespace tesk::kaldro::ui
{

/** The song: patterns in a row, each played so many times. */
class SongView : public juce::Component
{
public:
    explicit SongView (TeskKaldroProcessor& p) : processor (p) {}

    std::function<void (const juce::String&)> onMessage;
    std::function<void (int)> onPickPattern;

private:
    TeskKaldroProcessor& processor;
};

} // namespace tesk::kaldro::ui
