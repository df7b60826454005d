#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk::kaldro
{
/** What lies around a window on the screen, out to the outermost window that holds it: the frame
    and title bar a window manager draws, and a host's own window and widgets around an embedded
    editor. Measured from the windows themselves, as many window managers never say their frame's
    size; in the peer's logical pixels, none where nothing holds the window. */
juce::BorderSize<int> frameAround (juce::ComponentPeer& peer);

/** Hands the windowing system's events that wait in its client library's queue to their windows.
    A call that asks the X server something reads every event that came meanwhile into that
    queue, where nothing wakes the event loop for them: a closed dialog's or menu's area stayed
    unpainted until the pointer next moved. Cheap when none wait; the message thread only. */
void serveQueuedWindowEvents();

/** Whether the window is on the screen: it and every window that holds it mapped (a minimised
    or hidden window, or an editor in a host's hidden window, is not). One round trip to the
    window system; the message thread only. */
bool isViewable (juce::ComponentPeer& peer);
} // namespace tesk::kaldro
