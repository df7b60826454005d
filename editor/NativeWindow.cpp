// The X headers come with JUCE's own declarations of its X11 calls; this file alone needs them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "NativeWindow.h"

#include <optional>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace tesk::kaldro
{
#if JUCE_LINUX || JUCE_BSD
juce::BorderSize<int> frameAround (juce::ComponentPeer& peer)
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    const auto window = (::Window) peer.getNativeHandle();
    if (system == nullptr || system->getDisplay() == nullptr || window == 0)
        return {};
    auto* display = system->getDisplay();
    auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;

    // The window that holds ours just below the root (a frame, or a host's window), and the one
    // it holds (a framed host's own window, or ours); a bounded walk, as a tree is the server's.
    ::Window outer = window, held = window;
    for (int depth = 0; depth < 64; ++depth)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (x.xQueryTree (display, outer, &root, &parent, &children, &count) == 0)
            return {};
        if (children != nullptr)
            x.xFree (children);
        if (parent == 0 || parent == root)
            break;
        held = outer;
        outer = parent;
    }
    if (outer == window)
        return {};

    // A window's place on the screen, its own border included.
    const auto placeOf = [&] (::Window w) -> std::optional<juce::Rectangle<int>>
    {
        ::Window root = 0, child = 0;
        int wx = 0, wy = 0, rx = 0, ry = 0;
        unsigned int ww = 0, wh = 0, border = 0, bits = 0;
        if (x.xGetGeometry (display, w, &root, &wx, &wy, &ww, &wh, &border, &bits) == 0
            || x.xTranslateCoordinates (display, w, root, 0, 0, &rx, &ry, &child) == 0)
            return std::nullopt;
        const auto b = (int) border;
        return juce::Rectangle<int> (rx - b, ry - b, (int) ww + 2 * b, (int) wh + 2 * b);
    };
    const auto inner = placeOf (window), around = placeOf (outer), host = placeOf (held);
    if (! inner || ! around || ! host || ! around->contains (*inner) || ! around->contains (*host))
        return {};

    // Above and to the left, all there is (a title bar, a host's menus); below and to the right
    // only the frame: a host's window left larger than the editor is room the editor may take.
    const auto scale = peer.getPlatformScaleFactor() > 0.0 ? peer.getPlatformScaleFactor() : 1.0;
    const auto logical = [scale] (int pixels) { return (int) std::ceil ((double) pixels / scale); };
    return { logical (inner->getY() - around->getY()), logical (inner->getX() - around->getX()),
             logical (around->getBottom() - host->getBottom()), logical (around->getRight() - host->getRight()) };
}

void serveQueuedWindowEvents()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    auto& x = *juce::X11Symbols::getInstance();
    int waiting = 0, connection = -1;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // What is queued already; asking the server here would be the very round trip that
        // strands events.
        waiting = x.xEventsQueued (display, QueuedAlready);
        connection = x.xConnectionNumber (display);
    }
    // The event loop's own handler for the connection, as when it is readable.
    if (waiting > 0 && connection >= 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
}

bool isViewable (juce::ComponentPeer& peer)
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    const auto window = (::Window) peer.getNativeHandle();
    if (system == nullptr || system->getDisplay() == nullptr || window == 0)
        return true;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    XWindowAttributes attributes {};
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (system->getDisplay(), window, &attributes) == 0)
        return true;
    return attributes.map_state == IsViewable;
}
#else
juce::BorderSize<int> frameAround (juce::ComponentPeer& peer)
{
    return peer.getFrameSizeIfPresent().value_or (juce::BorderSize<int>());
}

void serveQueuedWindowEvents() {}

bool isViewable (juce::ComponentPeer& peer)
{
    return ! peer.isMinimised();
}
#endif
} // namespace tesk::kaldro
