#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk::scope
{

/** The strip of per-drum scopes. */
class Bank : public juce::Component
{
public:
    Bank() = default;
};

} // namespace tesk::scope
