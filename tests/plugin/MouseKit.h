#pragma once

// Real mouse events for a component in a test, on the desktop's main mouse source, delivered to
// the component's own handlers (no window needed), and a look at what a component paints.

#include <juce_gui_basics/juce_gui_basics.h>

#include "PixelKit.h"

#include <optional>

namespace tesk::test
{

/** A mouse event on `target` at `at`, pressed at `downAt`, with the given modifiers; it counts as
    dragged when it moved from the press (or when `dragged` says so). */
inline juce::MouseEvent eventAt (juce::Component& target, juce::Point<float> at, juce::ModifierKeys mods,
                                 juce::Point<float> downAt, int clicks = 1, std::optional<bool> dragged = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, downAt, now, clicks,
                             dragged.value_or (at != downAt));
}


inline juce::MouseEvent mouseEventOn (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = {},
                                      int clicks = 1)
{
    return eventAt (c, at, mods, at, clicks, false);
}

/** A press and its release at `at`; `clicks` > 1 is the second (third ...) click of a multiple click. */
inline void click (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = {}, int clicks = 1)
{
    const auto down = mods.isAnyMouseButtonDown() ? mods : mods.withFlags (juce::ModifierKeys::leftButtonModifier);
    c.mouseDown (mouseEventOn (c, at, down, clicks));
    c.mouseUp (mouseEventOn (c, at, mods.withoutMouseButtons(), clicks));
}

/** One wheel movement at `at`; deltaY > 0 is upward. */
inline void wheel (juce::Component& c, juce::Point<float> at, float deltaY)
{
    juce::MouseWheelDetails w;
    w.deltaX = 0.0f;
    w.deltaY = deltaY;
    w.isReversed = false;
    w.isSmooth = false;
    w.isInertial = false;
    c.mouseWheelMove (mouseEventOn (c, at), w);
}


/** A mouse event at `at` on `c`, as JUCE hands it to c's handlers. `downAt` is where the press
    was (for a drag); it defaults to `at`. */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> at,
                                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                 std::optional<juce::Point<int>> downAt = {})
{
    return eventAt (c, at.toFloat(), mods, downAt.value_or (at).toFloat(), 1, downAt.has_value());
}

/** Press, optional drag to `to`, release: each event with its own modifiers, as a user makes them. */
inline void press (juce::Component& target, juce::Point<float> from, juce::ModifierKeys down,
                   juce::ModifierKeys up, std::optional<juce::Point<float>> to = std::nullopt)
{
    target.mouseDown (eventAt (target, from, down, from));
    const auto end = to.value_or (from);
    if (to)
        target.mouseDrag (eventAt (target, end, down, from));
    target.mouseUp (eventAt (target, end, up, from));
}

} // namespace tesk::test
