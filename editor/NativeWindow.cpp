// The X headers come with JUCE's own declarations of its X11 calls; this file alone needs them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "NativeWindow.h"

#include <optional>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>

 #include <xcb/xcb.h>

 #include <cstdlib>
 #include <utility>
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

struct CoverWatch::Connection : std::enable_shared_from_this<CoverWatch::Connection>
{
    /** A connection to the display JUCE uses, or none. Made with libxcb, not Xlib: its X errors
        (a window gone before the question reached the server) come back as its own events, which
        are let go. An Xlib connection hands an error of a question without an answer to the
        process's error handler, which inside a host is the host toolkit's and may end the host. */
    static std::shared_ptr<Connection> open (const char* displayName)
    {
        auto* c = xcb_connect (displayName, nullptr);
        if (xcb_connection_has_error (c) != 0)
        {
            xcb_disconnect (c);
            return {};
        }
        return std::make_shared<Connection> (c);
    }

    explicit Connection (xcb_connection_t* c) : connection (c), fd (xcb_get_file_descriptor (c)) {}

    ~Connection()
    {
        stopListening();
        xcb_disconnect (connection);
    }

    /** Has the event loop read the connection as its events come. */
    void listen()
    {
        // A callback the loop already took up for this round may still run after the watch is
        // gone: it finds nothing then.
        juce::LinuxEventLoop::registerFdCallback (fd, [weak = std::weak_ptr<Connection> (shared_from_this())] (int)
        {
            if (const auto alive = weak.lock())
                alive->read();
        });
        listening = true;
    }

    /** Whether the connection broke (the server closed it); nothing is heard on it then. */
    bool broken() const { return xcb_connection_has_error (connection) != 0; }

    /** Watches the peer's window and the outermost window that holds it. */
    void watch (xcb_window_t window)
    {
        own = window;
        ownCovered = false;
        select (own);
        findTop();
    }

    /** The window below the root that holds ours (a window manager's frame, a host's window, or
        ours): other programs' windows lie over that one. Asked of the server, so only when the
        window is new or moved into another. A window of another depth than the one that holds it
        (an editor with see-through parts) is drawn off the screen by the server and never said
        to be covered; the outermost one, as a rule, is not. */
    void findTop()
    {
        xcb_window_t at = own;
        for (int depth = 0; depth < 64 && at != 0; ++depth)
        {
            xcb_generic_error_t* error = nullptr;
            auto* tree = xcb_query_tree_reply (connection, xcb_query_tree (connection, at), &error);
            std::free (error);
            const auto root = tree != nullptr ? tree->root : 0, parent = tree != nullptr ? tree->parent : 0;
            std::free (tree);
            if (parent == 0 || parent == root)
                break;
            at = parent;
        }
        if (at != top)
        {
            top = at;
            topCovered = false;
            if (top != own)
                select (top);
        }
        lookAgain = false;
    }

    void select (xcb_window_t window)
    {
        // A window watched before and left (gone, or a host's) keeps sending a little; it is let be.
        const uint32_t events = XCB_EVENT_MASK_VISIBILITY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes (connection, window, XCB_CW_EVENT_MASK, &events);
        xcb_flush (connection);
    }

    /** Reads what the server sent; only what already arrived, so it never waits. */
    void read()
    {
        while (auto* event = xcb_poll_for_event (connection))
        {
            switch (event->response_type & 0x7f)       // the high bit: sent by a client
            {
                case XCB_VISIBILITY_NOTIFY:
                {
                    const auto& v = *reinterpret_cast<xcb_visibility_notify_event_t*> (event);
                    const bool whole = v.state == XCB_VISIBILITY_FULLY_OBSCURED;
                    if (v.window == own)
                        ownCovered = whole;
                    if (v.window == top)
                        topCovered = whole;
                    break;
                }
                case XCB_REPARENT_NOTIFY:
                {
                    const auto& r = *reinterpret_cast<xcb_reparent_notify_event_t*> (event);
                    lookAgain = lookAgain || r.window == own || r.window == top;
                    break;
                }
                case XCB_DESTROY_NOTIFY:
                    if (reinterpret_cast<xcb_destroy_notify_event_t*> (event)->window == own)
                    {
                        own = top = 0;      // a window made again may come back under the same id
                        ownCovered = topCovered = false;
                    }
                    break;
                default:                    // an error (0), or what no one asked for
                    break;
            }
            std::free (event);
        }
        // A broken connection stays readable: the loop would call again and again.
        if (broken())
            stopListening();
    }

    void stopListening()
    {
        if (std::exchange (listening, false))
            juce::LinuxEventLoop::unregisterFdCallback (fd);
    }

    xcb_connection_t* const connection;
    const int fd;
    bool listening = false;
    xcb_window_t own = 0, top = 0;
    bool ownCovered = false, topCovered = false;
    bool lookAgain = false;     // a watched window went into another: the outermost one is found again
};

CoverWatch::CoverWatch() = default;
CoverWatch::~CoverWatch() = default;

void CoverWatch::stop()
{
    connection = nullptr;
}

bool CoverWatch::covered (juce::ComponentPeer& peer)
{
    const auto window = (::Window) peer.getNativeHandle();
    if (window == 0 || unavailable)
        return false;

    if (connection == nullptr)
    {
        auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* shared = system != nullptr ? system->getDisplay() : nullptr;
        if (shared == nullptr)
            return false;
        connection = Connection::open (DisplayString (shared));
        if (connection == nullptr)
        {
            unavailable = true;
            return false;
        }
        connection->listen();
    }

    auto& c = *connection;
    c.read();
    if (c.broken())
    {
        // The server closed it: as when none could be opened.
        connection = nullptr;
        unavailable = true;
        return false;
    }
    if (c.own != (xcb_window_t) window)
        c.watch ((xcb_window_t) window);
    else if (c.lookAgain)
        c.findTop();
    return c.ownCovered || c.topCovered;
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

struct CoverWatch::Connection {};
CoverWatch::CoverWatch() = default;
CoverWatch::~CoverWatch() = default;
void CoverWatch::stop() {}
bool CoverWatch::covered (juce::ComponentPeer&) { return false; }
#endif
} // namespace tesk::kaldro
