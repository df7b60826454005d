#include "ui/HistoryPanel.h"

namespace tesk::kaldro::ui
{

namespace
{
    constexpr juce::juce_wchar separator = 0x1f;
}

juce::String HistoryPanel::name (const juce::String& label)
{
    // Wall-clock milliseconds (seconds * 1000 + microseconds / 1000 of the time of day).
    return label + juce::String::charToString (separator) + juce::String (juce::Time::currentTimeMillis());
}

juce::String HistoryPanel::labelOf (const juce::String& name)
{
    const int at = name.indexOfChar (separator);
    const auto label = at < 0 ? name : name.substring (0, at);
    return label.isEmpty() ? juce::String ("CHANGE") : label;
}

} // namespace tesk::kaldro::ui
