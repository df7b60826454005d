// A host destroys its window with the instrument's editor still inside (a window manager's close
// while the transport rolls): the editor's X calls about the windows that are gone raise errors,
// which must never reach the host's own X error handler (a toolkit's default one ends the host).

#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_audio_processors/juce_audio_processors.h>

#include "BuiltVst3.h"
#include "FakeX.h"

#include <vector>

namespace
{

std::vector<::Display*> errorsOn;  // the connection of every X error that reached the host's handler

int hostHandler (::Display* display, XErrorEvent*)
{
    errorsOn.push_back (display);
    return 0;
}

// Every window below `w`, deepest last.
void windowsBelow (juce::X11Symbols& x, ::Display* display, ::Window w, std::vector<::Window>& out)
{
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (x.xQueryTree (display, w, &root, &parent, &children, &count) == 0)
        return;
    for (unsigned int i = 0; i < count; ++i)
    {
        out.push_back (children[i]);
        windowsBelow (x, display, children[i], out);
    }
    if (children != nullptr)
        x.xFree (children);
}

TEST (PluginHost, AHostWindowGoneUnderTheEditorRaisesNoXErrorOfTheEditors)
{
    auto& x = *juce::X11Symbols::getInstance();
    auto* hostDisplay = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (hostDisplay, nullptr);
    const auto previous = x.xSetErrorHandler (hostHandler);
    const juce::ScopeGuard restore { [&x, previous] { x.xSetErrorHandler (previous); } };

    tesk::test::BuiltVst3 vst3;
    ASSERT_NE (vst3.instance, nullptr);
    auto& instance = vst3.instance;

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    tesk::test::runFor (300);
    const auto hostWindow = (::Window) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle();

    // From a connection of the test's own, as a host's toolkit would: events for every window
    // inside the host's (the plug-in's among them) wait in their queues, then the host's window
    // goes, and everything inside it with it.
    auto* own = x.xOpenDisplay (nullptr);
    ASSERT_NE (own, nullptr);
    std::vector<::Window> inside;
    windowsBelow (x, own, hostWindow, inside);
    ASSERT_FALSE (inside.empty()) << "the plug-in's view sits inside the host's window";

    for (const auto w : inside)
    {
        XEvent event {};
        event.xconfigure.type = ConfigureNotify;
        event.xconfigure.event = w;
        event.xconfigure.window = hostWindow;
        event.xconfigure.width = 100;
        event.xconfigure.height = 100;
        x.xSendEvent (own, w, False, StructureNotifyMask, &event);
    }

    x.xSync (own, False);
    x.xDestroyWindow (own, hostWindow);
    x.xSync (own, False);
    tesk::test::runFor (500);      // the plug-in reads its events

    // No message loop after this: JUCE's own host code (its X embedding) then calls into the
    // part of it the editor's end deleted, which is the test host's fault, not the plug-in's.
    editor.reset();
    instance.reset();
    x.xCloseDisplay (own);

    int fromThePlugIn = 0;
    for (auto* d : errorsOn)
        fromThePlugIn += d != hostDisplay && d != own ? 1 : 0;
    EXPECT_EQ (fromThePlugIn, 0) << errorsOn.size() << " X errors reached the host's handler";
}

} // namespace
