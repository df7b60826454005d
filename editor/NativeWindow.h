#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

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

/** Whether other windows cover a window whole: the window itself, or the outermost window that
    holds it (a frame, a host's window). The X server says so (its visibility events) only to a
    client that asks for them, and JUCE's connection does not; the asking is per client, so this
    keeps a connection of its own to the display JUCE uses, opened at the first question and read
    on the message thread as its events come (the event loop watches it) and at every question,
    never waiting for an event. It asks the server only which window holds the peer's, when that
    window is new or moves into another. A window is taken as seen until the server says
    otherwise, so one covered before its first question counts only from the next change. Under a
    compositing window manager no window is ever reported covered (each is drawn whole, off the
    screen), and where the connection cannot be opened, or the server ends it, none is: then
    only minimised or hidden windows rest. The message thread only. */
class CoverWatch
{
public:
    CoverWatch();
    ~CoverWatch();

    /** True while the server says the peer's window lies wholly under others. A new window of
        the peer (made again, or another peer) is watched from this question on. */
    bool covered (juce::ComponentPeer& peer);

    /** Lets the connection go, as when the editor has no window left to watch. */
    void stop();

private:
    struct Connection;
    std::shared_ptr<Connection> connection;
    bool unavailable = false;       // the display could not be opened: asked no more

    JUCE_DECLARE_NON_COPYABLE (CoverWatch)
};
} // namespace tesk::kaldro
