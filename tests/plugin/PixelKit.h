#pragma once

// Looking at what a view paints: its picture at scale 1 and a few questions about its pixels.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace tesk::test
{

inline juce::Image pictureOf (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

/** The largest channel value of any pixel in `area` of `image`. */
inline int brightestIn (const juce::Image& image, juce::Rectangle<int> area)
{
    int most = 0;
    const auto r = area.getIntersection (image.getBounds());
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            most = juce::jmax (most, (int) c.getRed(), (int) c.getGreen(), (int) c.getBlue());
        }
    return most;
}

/** Colours equal within `tolerance` per channel (anti-aliasing and premultiplying round). */
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

} // namespace tesk::test
