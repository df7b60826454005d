#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace tesk::kaldro
{

/** A picture of what stays put on a page, drawn at the pixels it lands on and kept until its
    key, its size or the pixel scale changes. A window paints all its marked areas in one pass:
    one picture copied where the clip reaches costs a fraction of drawing the panels and texts
    under every moving part again. */
class PageCache
{
public:
    /** Draws the picture of `area` (drawing it first with `paint` when `key`, the area or the
        scale changed) where `g`'s clip reaches. */
    void draw (juce::Graphics& g, juce::Rectangle<int> area, juce::uint64 key, const std::function<void (juce::Graphics&)>& paint);

    /** Copies `image`, drawn at `scale` pixels per unit from the origin, where `g`'s clip reaches
        within `area`, a band of rows at a time: a copy builds its edge table over the bounds of
        everything the window repaints in this pass, a scope at the top and a meter at the
        bottom spanning the whole page. */
    static void blit (juce::Graphics& g, const juce::Image& image, float scale, juce::Rectangle<int> area);

    /** Forgets the picture, so the next draw paints it again. */
    void reset() { image = {}; }

private:
    juce::Image image;
    juce::uint64 key = 0;
    juce::Rectangle<int> area;
    float scale = 0.0f;
};

} // namespace tesk::kaldro
