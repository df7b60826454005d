#include "ui/PageCache.h"

#include "ui/ClipTo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace tesk::kaldro
{

void PageCache::draw (juce::Graphics& g, juce::Rectangle<int> where, juce::uint64 newKey,
                      const std::function<void (juce::Graphics&)>& paint, juce::Point<float> at)
{
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (! (s > 0.0f) || where.isEmpty())
        return paint (g);

    if (image.isNull() || newKey != key || where != area || s != scale || at != origin)
    {
        // The whole pixels the area covers on the screen, from the one its corner falls in.
        const auto onScreen = where.toFloat() * s + at;
        const juce::Point<float> first { std::floor (onScreen.getX()), std::floor (onScreen.getY()) };
        image = juce::Image (format, juce::jmax (1, (int) std::ceil (onScreen.getRight() - first.x)),
                             juce::jmax (1, (int) std::ceil (onScreen.getBottom() - first.y)), true);
        key = newKey;
        area = where;
        scale = s;
        origin = at;
        corner = first - at;
        juce::Graphics into (image);
        into.addTransform (juce::AffineTransform::scale (s).translated (-corner));
        into.reduceClipRegion (where);
        paint (into);
    }
    blit (g, image, scale, area, corner);
}

void PageCache::blit (juce::Graphics& g, const juce::Image& image, float scale, juce::Rectangle<int> area,
                      juce::Point<float> corner)
{
    const auto reach = g.getClipBounds().getIntersection (area);
    constexpr int band = 32;
    // Whole pixels onto whole pixels: never resample, even where the scale's rounding leaves a
    // translation a hair off.
    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    for (int y = reach.getY(); y < reach.getBottom(); y += band)
    {
        const ClipTo clip (g, reach.withY (y).withHeight (juce::jmin (band, reach.getBottom() - y)));
        if (! clip)
            continue;
        const auto pixels = (g.getClipBounds().toFloat() * scale - corner).getSmallestIntegerContainer().expanded (1)
                                .getIntersection (image.getBounds());
        if (! pixels.isEmpty())
            g.drawImageTransformed (image.getClippedImage (pixels),
                                    juce::AffineTransform::translation (pixels.getPosition().toFloat() + corner).scaled (1.0f / scale));
    }
}

juce::Point<float> PageCache::originOf (const juce::Component& c, float scale)
{
    juce::Point<int> place;
    for (auto* at = &c; at->getParentComponent() != nullptr && ! at->isTransformed(); at = at->getParentComponent())
        place += at->getPosition();
    const auto onScreen = place.toFloat() * scale;
    return onScreen - juce::Point<float> { std::floor (onScreen.x), std::floor (onScreen.y) };
}

} // namespace tesk::kaldro
