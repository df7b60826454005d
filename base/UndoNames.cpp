#include "base/UndoNames.h"

#include <limits>

namespace tesk::undo
{

namespace
{
    constexpr juce::juce_wchar separator = 0x1f;
}

juce::String name (const juce::String& label)
{
    // Wall-clock milliseconds (seconds * 1000 + microseconds / 1000 of the time of day).
    return label + juce::String::charToString (separator) + juce::String (juce::Time::currentTimeMillis());
}

juce::String labelOf (const juce::String& name)
{
    const int at = name.indexOfChar (separator);
    const auto label = at < 0 ? name : name.substring (0, at);
    return label.isEmpty() ? juce::String ("CHANGE") : label;
}

juce::int64 momentOf (const juce::String& name)
{
    const int at = name.indexOfChar (separator);

    if (at < 0)
        return 0;

    // Leading digits only; a number past 64 bits is no moment rather than a wrapped one.
    constexpr auto most = std::numeric_limits<juce::int64>::max();
    juce::int64 ms = 0;

    for (auto c = name.getCharPointer() + (at + 1); juce::CharacterFunctions::isDigit (*c); ++c)
    {
        const int digit = (int) (*c - '0');

        if (ms > (most - digit) / 10)
            return 0;

        ms = ms * 10 + digit;
    }

    return ms;
}

} // namespace tesk::undo
