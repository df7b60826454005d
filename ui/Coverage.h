#pragma once

#include "ui/PageCache.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <optional>
#include <vector>

namespace tesk::kaldro
{

/** Where a shape covers the pixels of a picture, and by how much. Kept, the shape is laid again
    in any colour for a fraction of what filling it costs: every fill builds an edge table of the
    shape and cuts it by the clip. */
class Coverage
{
public:
    /** Records what `draw` covers, drawing in white through `transform` on a clear picture of
        `area` pixels. */
    void record (juce::Rectangle<int> area, const juce::AffineTransform& transform,
                 const std::function<void (juce::Graphics&)>& draw);

    /** Blends `colour` into `picture` where the shape covers it, as a fill of that colour there
        does; a picture of another size than the one recorded is left alone. With `under` (a
        picture of the same size and format), each covered pixel starts again from `under`'s. */
    void lay (juce::Image& picture, juce::Colour colour, const juce::Image* under = nullptr) const;

private:
    struct Covered
    {
        int x, y;
        juce::uint8 level;
    };
    std::vector<Covered> covered;
    juce::Rectangle<int> size;
};

/** A picture with a shape in it whose colour changes often (an outline that flashes). The
    picture is kept without the shape too, and a new colour lays the shape again over those
    pixels instead of painting anything. */
class TintedPicture : public PageCache
{
public:
    using PageCache::PageCache;

    /** After `update` (`painted` is what it said): lays the shape `draw` draws, in white and in
        the drawing's units, in `colour`. The shape is recorded again when `shapeKey` (everything
        `draw` reads) or the picture's pixels changed. */
    void tint (bool painted, juce::uint64 shapeKey, const std::function<void (juce::Graphics&)>& draw, juce::Colour colour);

private:
    juce::Image bare;
    Coverage shape;
    juce::uint64 recorded = 0;
    std::optional<juce::Colour> shown;
};

} // namespace tesk::kaldro
