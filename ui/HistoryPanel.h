#pragma once

#include <juce_core/juce_core.h>

namespace tesk::kaldro::ui
{

/** The undo history and the names of its steps.

    A step's name is its label, the unit separator U+001F and the moment it was named in
    milliseconds since 1970 (UTC), so the history can show when each step was made while the
    label stays readable. A transaction without a name shows as "CHANGE". */
class HistoryPanel
{
public:
    /** label + U+001F + the current time in milliseconds since 1970-01-01 00:00 UTC. Two calls
        within one millisecond with the same label give the same name. */
    static juce::String name (const juce::String& label);

    /** The label of a name: the text before the first U+001F (the whole name when it has none);
        "CHANGE" when that text is empty. */
    static juce::String labelOf (const juce::String& name);
};

} // namespace tesk::kaldro::ui
