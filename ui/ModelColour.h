#pragma once

#include "engine/Boxes.h"

#include <juce_graphics/juce_graphics.h>

namespace tesk::kaldro
{

/** Colour of a box (clamped to 0..9). */
inline juce::Colour getModelColour (int box) noexcept
{
    return juce::Colour (getModelColourARGB (box));
}

} // namespace tesk::kaldro
