#pragma once

#include <juce_core/juce_core.h>

namespace tesk
{

/** A text in capitals by Unicode's rules, whatever its script: "ñandú" is "ÑANDÚ" and "straße"
    "STRASSE"; letters without capitals (鼓, ☺) stay as they are. The C library's upper-casing
    follows the C locale and leaves everything beyond ASCII alone. */
juce::String capitals (const juce::String& text);

} // namespace tesk
