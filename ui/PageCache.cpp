#include "ui/PageCache.h"

#include "ui/ClipTo.h"

#include <cmath>

namespace tesk::kaldro
{

void PageCache::draw (juce::Graphics& g, juce::Rectangle<int> where, juce::uint64 newKey,
                      const std::function<void (juce::Graphics&)>& paint)
{
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (! (s > 0.0f) || where.isEmpty())
        return paint (g);

    if (image.isNull() || newKey != key || where != area || s != scale)
    {
        // The page is opaque all over: a picture without alpha is copied, not blended.
        image = juce::Image (juce::Image::RGB, juce::jmax (1, (int) std::ceil ((float) where.getRight() * s)),
                             juce::jmax (1, (int) std::ceil ((float) where.getBottom() * s)), true);
        key = newKey;
        area = where;
        scale = s;
        juce::Graphics into (image);
        into.addTransform (juce::AffineTransform::scale (s));
        into.reduceClipRegion (where);
        paint (into);
    }
    blit (g, image, scale, area);
}

void PageCache::blit (juce::Graphics& g, const juce::Image& image, float scale, juce::Rectangle<int> area)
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
        const auto pixels = (g.getClipBounds().toFloat() * scale).getSmallestIntegerContainer().expanded (1)
                                .getIntersection (image.getBounds());
        if (! pixels.isEmpty())
            g.drawImageTransformed (image.getClippedImage (pixels),
                                    juce::AffineTransform::translation ((float) pixels.getX(), (float) pixels.getY()).scaled (1.0f / scale));
    }
}

} // namespace tesk::kaldro
