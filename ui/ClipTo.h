#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tesk::kaldro
{

/** Narrows the clip to `area` until it goes out of scope; false when nothing of it is to be
    painted. A window paints all its marked areas in one pass, and every shape then builds its
    edge table over the bounds of them all: narrowed, a shape pays for its own area. */
class ClipTo
{
public:
    ClipTo (juce::Graphics& g, juce::Rectangle<int> area) : saved (g), any (g.reduceClipRegion (area)) {}
    ClipTo (juce::Graphics& g, juce::Rectangle<float> area) : ClipTo (g, area.getSmallestIntegerContainer()) {}
    explicit operator bool() const noexcept { return any; }

private:
    juce::Graphics::ScopedSaveState saved;
    const bool any;
};

} // namespace tesk::kaldro
