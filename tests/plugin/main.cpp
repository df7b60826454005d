#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The processor and its timers need a message manager on the test thread.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
