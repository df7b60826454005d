#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk::thanks
{

/** The product title: a click opens the credits page. */
class NameSpot : public juce::Component
{
public:
    std::function<void()> onClick;
};

/** The credits page. */
class Page : public juce::Component
{
public:
    explicit Page (const juce::String& title) { setName (title); }
};

} // namespace tesk::thanks
