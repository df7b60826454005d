#pragma once

// Looking at what a view paints: its picture at scale 1 and a few questions about its pixels.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tesk::test
{

/** The component painted alone into an image of its size. */
inline juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

/** Channels within `tolerance` of each other: anti-aliasing and blending round differently. */
inline ::testing::AssertionResult sameColour (juce::Colour expected, juce::Colour actual, int tolerance = 2)
{
    auto off = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b); };

    if (off (expected.getRed(), actual.getRed()) <= tolerance && off (expected.getGreen(), actual.getGreen()) <= tolerance
        && off (expected.getBlue(), actual.getBlue()) <= tolerance && off (expected.getAlpha(), actual.getAlpha()) <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "expected " << expected.toString() << ", got " << actual.toString();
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
