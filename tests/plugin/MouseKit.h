#pragma once

// Real mouse events for a component in a test, on the desktop's main mouse source, and a look at
// what a component paints.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace tesk::test
{

/** A mouse event at `at` on `c`, as JUCE hands it to c's handlers. `downAt` is where the press
    was (for a drag); it defaults to `at`. */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> at,
                                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                 std::optional<juce::Point<int>> downAt = {})
{
    const auto now = juce::Time::getCurrentTime();
    const auto down = downAt.value_or (at).toFloat();

    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, down, now, 1, downAt.has_value());
}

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

} // namespace tesk::test
