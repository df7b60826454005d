#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tesk::kaldro
{
/** A typeface that draws what it can in `own` (one of the instrument's embedded fonts, whose file
    is `data`) and each character `own` lacks in a font of the system's that has it, as
    fontconfig finds one: a preset or kit named in any script shows its letters, not boxes. A
    character no font has is left to `own`. Text `own` covers alone lays out and draws exactly as
    in `own`. */
juce::Typeface::Ptr withFallback (juce::Typeface::Ptr own, const void* data, size_t size);

/** Whether `typeface` (made by withFallback) draws `c` in a font that has it. */
bool drawsCharacter (juce::Typeface& typeface, juce::juce_wchar c);
} // namespace tesk::kaldro
