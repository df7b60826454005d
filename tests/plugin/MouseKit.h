#pragma once

// Mouse gestures on a component, made as JUCE makes them: events on the main mouse source,
// delivered to the component's own handlers (no window or screen needed).

#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk::test
{

inline juce::MouseEvent mouseEventOn (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = {},
                                      int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, at, now, clicks, false);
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

} // namespace tesk::test
