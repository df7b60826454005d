/*
 * Remembers which pixels a drawn shape covers, and how strongly, so that its colour can change
 * without drawing it again. The shape is drawn once in white on a one-channel mask, and the pixels
 * it touched become a list that is later blended into a picture. The tinted picture keeps a copy
 * of its page without the shape, records the list again when the shape's key or the page's pixels
 * change, and lays it over that copy. It has to be told of each repaint, because that is when the
 * copy is renewed.
 */
#include "ui/Coverage.h"

#include <cstring>
#include <optional>
#include <type_traits>

namespace tesk::kaldro
{

void Coverage::record (juce::Rectangle<int> area, const juce::AffineTransform& transform,
                       const std::function<void (juce::Graphics&)>& draw)
{
    // Emptied before the area is checked, so recording an empty area leaves nothing to lay.
    covered.clear();
    size = area;
    if (area.isEmpty())
        return;
    juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics into (mask);
        into.addTransform (transform);
        into.setColour (juce::Colours::white);
        draw (into);
    }
    // Read once the drawing context has ended. Untouched pixels are left out, so laying a thin
    // outline costs its own pixels and not the whole area.
    const juce::Image::BitmapData levels (mask, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < levels.height; ++y)
    {
        const auto* line = levels.getLinePointer (y);
        for (int x = 0; x < levels.width; ++x)
            if (const auto level = line[x * levels.pixelStride]; level != 0)
                covered.push_back ({ x, y, level });
    }
}

void Coverage::lay (juce::Image& picture, juce::Colour colour, const juce::Image* under) const
{
    if (covered.empty() || picture.getBounds() != size)
        return;
    if (under != nullptr && (under->getFormat() != picture.getFormat() || under->getBounds() != size))
    {
        // Where assertions are off, a mismatch falls back to blending over what the picture
        // already holds.
        jassertfalse;
        under = nullptr;
    }
    juce::Image::BitmapData out (picture, juce::Image::BitmapData::readWrite);
    const auto argb = colour.getPixelARGB();
    const auto layAll = [&] (auto* pixels, const juce::Image::BitmapData* from)
    {
        using Pixel = std::remove_pointer_t<decltype (pixels)>;
        // Covered whole by an opaque colour, a pixel is that colour whatever lay under it.
        const bool opaque = argb.getAlpha() == 255;
        for (const auto& c : covered)
        {
            auto& pixel = *reinterpret_cast<Pixel*> (out.getPixelPointer (c.x, c.y));
            if (c.level == 255 && opaque)
            {
                pixel.set (argb);
                continue;
            }
            if (from != nullptr)
                pixel = *reinterpret_cast<const Pixel*> (from->getPixelPointer (c.x, c.y));
            // What the renderer does to a pixel a fill covers by this much.
            if (c.level == 255)
                pixel.blend (argb);
            else
                pixel.blend (argb, c.level);
        }
    };
    std::optional<juce::Image::BitmapData> from;
    if (under != nullptr)
        from.emplace (*under, juce::Image::BitmapData::readOnly);
    const auto* source = from ? &*from : nullptr;
    if (picture.getFormat() == juce::Image::RGB)
        layAll ((juce::PixelRGB*) nullptr, source);
    else if (picture.getFormat() == juce::Image::ARGB)
        layAll ((juce::PixelARGB*) nullptr, source);
}

void TintedPicture::tint (bool painted, juce::uint64 shapeKey, const std::function<void (juce::Graphics&)>& draw, juce::Colour colour)
{
    auto& pixels = picture();
    if (! pixels.isValid())
        return;
    if (painted || ! bare.isValid())
    {
        // Copied before the shape is laid. Forgetting the shown colour forces a new lay and skips
        // the restoring below, which a fresh picture does not need.
        bare = pixels.createCopy();
        shown.reset();
    }
    const auto laid = pixelsOf();
    if (const auto wanted = PictureKey().add (shapeKey).add (laid).add (pixels.getBounds()); wanted != recorded)
    {
        // Where the shape was, the picture as painted.
        if (shown)
        {
            const juce::Image::BitmapData from (bare, juce::Image::BitmapData::readOnly);
            juce::Image::BitmapData to (pixels, juce::Image::BitmapData::readWrite);
            for (int y = 0; y < to.height; ++y)
                std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) (to.width * to.pixelStride));
        }
        shape.record (pixels.getBounds(), laid, draw);
        recorded = wanted;
        shown.reset();
    }
    if (shown != colour)
    {
        // Starting from the bare pixels, a translucent colour replaces the last one instead of
        // building up on it.
        shape.lay (pixels, colour, &bare);
        shown = colour;
    }
}

} // namespace tesk::kaldro
