#include "ui/PageCache.h"

#include "ui/ClipTo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace tesk::kaldro
{

bool PageCache::update (juce::Graphics& g, juce::Rectangle<int> where, juce::uint64 newKey,
                        const std::function<void (juce::Graphics&)>& paint, juce::Point<float> at)
{
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (! (s > 0.0f) || where.isEmpty())
    {
        image = {};
        paint (g);
        return false;
    }

    if (! image.isNull() && newKey == key && where == area && s == scale && at == origin)
        return false;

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
    into.addTransform (pixelsOf());
    into.reduceClipRegion (where);
    paint (into);
    return true;
}

void PageCache::show (juce::Graphics& g) const
{
    if (! image.isNull())
        blit (g, image, scale, area, corner);
}

void PageCache::blit (juce::Graphics& g, const juce::Image& image, float scale, juce::Rectangle<int> area,
                      juce::Point<float> corner)
{
    const auto reach = g.getClipBounds().getIntersection (area);
    // Units on whole pixels map the clip onto the picture exactly; between pixels, a pixel more
    // each side, which the clip cuts away again.
    const int margin = scale == 1.0f && corner.x == std::floor (corner.x) && corner.y == std::floor (corner.y) ? 0 : 1;
    const auto rows = (reach.toFloat() * scale - corner).getSmallestIntegerContainer().expanded (margin).getIntersection (image.getBounds());
    constexpr int band = 32;
    // Whole pixels onto whole pixels: never resample, even where the scale's rounding leaves a
    // translation a hair off.
    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // A band of the picture's own rows at a time, so no row is laid twice where a band's edge
    // falls between the screen's pixels (a blend twice over at a clear edge); each under a clip
    // of the units around it, so its edge table meets only the areas repainted there.
    for (int y = rows.getY(); y < rows.getBottom(); y += band)
    {
        const int bottom = juce::jmin (y + band, rows.getBottom());
        const int top = (int) std::floor (((float) y + corner.y) / scale) - 1;
        const auto units = reach.withTop (juce::jmax (reach.getY(), top))
                                .withBottom (juce::jmin (reach.getBottom(), (int) std::ceil (((float) bottom + corner.y) / scale) + 1));
        const ClipTo clip (g, units);
        if (! clip)
            continue;
        const auto pixels = (g.getClipBounds().toFloat() * scale - corner).getSmallestIntegerContainer().expanded (margin)
                                .getIntersection (rows.withY (y).withBottom (bottom));
        if (! pixels.isEmpty())
            g.drawImageTransformed (image.getClippedImage (pixels),
                                    juce::AffineTransform::translation (pixels.getPosition().toFloat() + corner).scaled (1.0f / scale));
    }
}

void PageCache::drawUnder (juce::Graphics& g, juce::Rectangle<int> where, juce::Point<int> at) const
{
    if (! image.isNull() && scale == g.getInternalContext().getPhysicalPixelScaleFactor())
        blit (g, image, scale, (area - at).getIntersection (where), corner - at.toFloat() * scale);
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
