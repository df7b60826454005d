// The X headers come with JUCE's own declarations of its X11 calls; this file alone needs them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "NativeWindow.h"

#include <optional>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>

 #include <dlfcn.h>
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

struct CoverWatch::Connection
{
    /** A connection to the display of `shared`, or none. Its X errors (a window gone before the
        question reached the server) are its own: inside a host, the process's error handler is
        the host toolkit's, which may end the host. So none is opened where libX11 cannot keep
        them (its per-connection error hook, which JUCE's table of X calls lacks). */
    static std::shared_ptr<Connection> open (::Display* shared)
    {
        using AddExtension = XExtCodes* (*) (::Display*);
        using ErrorHook = int (*) (::Display*, void*, XExtCodes*, int*);
        using SetErrorHook = ErrorHook (*) (::Display*, int, ErrorHook);

        // The library JUCE loaded already; kept loaded while the connection lives.
        auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        if (library == nullptr)
            return {};
        const auto addExtension = reinterpret_cast<AddExtension> (dlsym (library, "XAddExtension"));
        const auto setErrorHook = reinterpret_cast<SetErrorHook> (dlsym (library, "XESetError"));
        auto* display = addExtension != nullptr && setErrorHook != nullptr
                            ? juce::X11Symbols::getInstance()->xOpenDisplay (DisplayString (shared)) : nullptr;
        XExtCodes* codes = display != nullptr ? addExtension (display) : nullptr;
        if (codes == nullptr)
        {
            if (display != nullptr)
                juce::X11Symbols::getInstance()->xCloseDisplay (display);
            dlclose (library);
            return {};
        }
        setErrorHook (display, codes->extension, [] (::Display*, void*, XExtCodes*, int* result)
        {
            *result = 0;
            return 1;       // handled: no handler of the process hears of it
        });
        return std::make_shared<Connection> (display, library);
    }

    Connection (::Display* d, void* l)
        : display (d), library (l), fd (juce::X11Symbols::getInstance()->xConnectionNumber (d)) {}

    ~Connection()
    {
        juce::LinuxEventLoop::unregisterFdCallback (fd);
        juce::X11Symbols::getInstance()->xCloseDisplay (display);
        dlclose (library);
    }

    /** Watches the peer's window and the outermost window that holds it. */
    void watch (::Window window)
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
        auto& x = *juce::X11Symbols::getInstance();
        ::Window at = own;
        for (int depth = 0; depth < 64 && at != 0; ++depth)
        {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (x.xQueryTree (display, at, &root, &parent, &children, &count) == 0)
                break;
            if (children != nullptr)
                x.xFree (children);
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

    void select (::Window window)
    {
        // A window watched before and left (gone, or a host's) keeps sending a little; it is let be.
        auto& x = *juce::X11Symbols::getInstance();
        x.xSelectInput (display, window, VisibilityChangeMask | StructureNotifyMask);
        x.xFlush (display);
    }

    /** Reads what the server sent; only what already arrived, so it never waits. */
    void read()
    {
        auto& x = *juce::X11Symbols::getInstance();
        while (x.xPending (display) > 0)
        {
            XEvent event {};
            x.xNextEvent (display, &event);
            if (event.type == VisibilityNotify)
            {
                const bool whole = event.xvisibility.state == VisibilityFullyObscured;
                if (event.xvisibility.window == own)
                    ownCovered = whole;
                if (event.xvisibility.window == top)
                    topCovered = whole;
            }
            else if (event.type == ReparentNotify && (event.xreparent.window == own || event.xreparent.window == top))
            {
                lookAgain = true;
            }
            else if (event.type == DestroyNotify && event.xdestroywindow.window == own)
            {
                own = top = 0;      // a window made again may come back under the same id
                ownCovered = topCovered = false;
            }
        }
    }

    ::Display* const display;
    void* const library;
    const int fd;
    ::Window own = 0, top = 0;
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
        connection = Connection::open (shared);
        if (connection == nullptr)
        {
            unavailable = true;
            return false;
        }
        // A callback the loop already took up for this round may still run after the watch is
        // gone: it finds nothing then.
        juce::LinuxEventLoop::registerFdCallback (connection->fd, [weak = std::weak_ptr<Connection> (connection)] (int)
        {
            if (const auto alive = weak.lock())
                alive->read();
        });
    }

    auto& c = *connection;
    c.read();
    if (c.own != window)
        c.watch (window);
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
