#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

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

/** Where two pictures of one size differ by more than `rounding` levels in any channel: how many
    pixels, and the box around them. */
struct Differences
{
    int count = 0;
    juce::Rectangle<int> where;
};

inline Differences differences (const juce::Image& a, const juce::Image& b, int rounding)
{
    const auto apart = [rounding] (juce::Colour p, juce::Colour q)
    {
        return std::abs (p.getRed() - q.getRed()) > rounding || std::abs (p.getGreen() - q.getGreen()) > rounding
            || std::abs (p.getBlue() - q.getBlue()) > rounding || std::abs (p.getAlpha() - q.getAlpha()) > rounding;
    };
    Differences d;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (apart (a.getPixelAt (x, y), b.getPixelAt (x, y)))
            {
                ++d.count;
                d.where = d.where.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : d.where.getUnion ({ x, y, 1, 1 });
            }
    return d;
}

inline juce::String describe (const juce::RectangleList<int>& areas)
{
    juce::String s;
    for (const auto& r : areas)
        s << r.toString() << " | ";
    return s;
}

} // namespace tesk::test
