#pragma once

#include <juce_core/juce_core.h>

namespace tesk::undo
{

/** The names of undo steps.

    A step's name is its label, the unit separator U+001F and the moment it was named in
    milliseconds since 1970 (UTC), so the history can show when each step was made while the
    label stays readable. A transaction without a name shows as "CHANGE". */

/** label + U+001F + the current time in milliseconds since 1970-01-01 00:00 UTC. Two calls
    within one millisecond with the same label give the same name. */
juce::String name (const juce::String& label);

/** The label of a name: the text before the first U+001F (the whole name when it has none);
    "CHANGE" when that text is empty. */
juce::String labelOf (const juce::String& name);

/** The moment a name carries (ms since 1970), or 0 when it has none: no separator, no
    digits after it, a negative number or one too large to be a moment. */
juce::int64 momentOf (const juce::String& name);

} // namespace tesk::undo
