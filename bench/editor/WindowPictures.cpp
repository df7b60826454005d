// JUCE's X layer, apart: its headers bring X's macros, which the editor's headers do not survive.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

/** Waits until the server has taken the window's last picture: until then JUCE paints nothing. */
void waitForPictures (juce::ComponentPeer& peer)
{
    auto* x = juce::XWindowSystem::getInstance();
    const auto window = (::Window) peer.getNativeHandle();
    for (int wait = 0; wait < 1000 && x->getNumPaintsPendingForWindow (window) > 0; ++wait)
    {
        x->processPendingPaintsForWindow (window);
        juce::Thread::sleep (0);
    }
}
