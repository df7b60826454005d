#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "ScreenMouse.h"

// The processor and its timers need a message manager on the test thread.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Windows (value bubbles, editors on the desktop) on a bare Xvfb draw X errors a window
    // manager would have prevented; like JUCE's own applications, the tests ignore them.
    tesk::test::ignoreXErrors();
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
