#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk::test
{

/** Stands in for a component's image cache: every repaint of the component or of anything on it
    passes here first, so the areas asked for can be read back without a window. Nothing is
    painted while it is in place. */
struct RepaintRecorder : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { asked.add ({ 0, 0, 1 << 20, 1 << 20 }); return false; }
    bool invalidate (const juce::Rectangle<int>& area) override { asked.add (area); return false; }
    void releaseResources() override {}

    juce::RectangleList<int> asked;
};

} // namespace tesk::test
