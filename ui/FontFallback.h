#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tesk::kaldro
{
/** A typeface that draws what it can in `own` (one of the instrument's embedded fonts, whose file
    is `data`, kept for as long as the typeface) and each character `own` lacks in a font of the
    system's that has it, as fontconfig finds one: a preset or kit named in any script shows its
    letters, not boxes. A character no font has is drawn as `own`'s replacement mark. Text `own`
    covers alone lays out and draws exactly as in `own`. */
juce::Typeface::Ptr withFallback (juce::Typeface::Ptr own, const void* data, size_t size);
} // namespace tesk::kaldro
