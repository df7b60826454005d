// A picture kept at the screen's pixels and copied where a repaint reaches must show what
// drawing in its place shows, at every scale and wherever the drawing's origin falls between
// the screen's pixels.

#include "ui/Coverage.h"
#include "ui/PageCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
using tesk::kaldro::PageCache;

// A half-clear face with a rounded, anti-aliased edge: a pixel laid twice shows darker.
void paintFace (juce::Graphics& g)
{
    g.setColour (juce::Colour (0x80d08040));
    g.fillRoundedRectangle (3.3f, 2.6f, 180.0f, 150.0f, 6.0f);
}

int largestDifference (const juce::Image& a, const juce::Image& b)
{
    int most = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            for (const auto d : { p.getRed() - q.getRed(), p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue(), p.getAlpha() - q.getAlpha() })
                most = std::max (most, std::abs (d));
        }
    return most;
}

TEST (PageCache, ACopiedPictureShowsWhatDrawingInItsPlaceShows)
{
    for (const float scale : { 1.0f, 0.7f, 1.15f, 1.3f, 1.75f })
        for (const juce::Point<float> at : { juce::Point<float> {}, juce::Point<float> { 0.4f, 0.7f } })
        {
            SCOPED_TRACE (juce::String (scale) + " at " + at.toString());
            const int size = (int) std::ceil (200.0f * scale) + 2;
            juce::Image drawn (juce::Image::ARGB, size, size, true), copied (juce::Image::ARGB, size, size, true);
            const auto place = [&] (juce::Graphics& g)
            {
                g.addTransform (juce::AffineTransform::scale (scale).translated (at));
            };
            {
                juce::Graphics g (drawn);
                place (g);
                paintFace (g);
            }
            PageCache picture (juce::Image::ARGB);
            for (const char* pass : { "drawn", "kept" })
            {
                SCOPED_TRACE (pass);
                copied.clear (copied.getBounds());
                juce::Graphics g (copied);
                place (g);
                picture.draw (g, { 0, 0, 190, 160 }, 1, paintFace, at);
                EXPECT_LE (largestDifference (drawn, copied), 2);
            }
        }
}
// A shape whose colour changes at every tick is laid again over the picture kept without it: it
// must show what filling the shape over the picture shows, whatever colour came before.
TEST (PageCache, ATintedShapeShowsWhatFillingItShows)
{
    const auto ring = [] (float left) { return [left] (juce::Graphics& g) { g.drawRoundedRectangle (left, 4.2f, 120.0f, 90.0f, 2.5f, 1.0f); }; };
    const struct { juce::Colour colour; float left; } ticks[] {
        { juce::Colour (0xff404850), 3.5f }, { juce::Colour (0xffd08040), 3.5f }, { juce::Colour (0x80e0e0e0), 3.5f },
        { juce::Colour (0xff404850), 3.5f }, { juce::Colour (0xffd08040), 9.25f },     // the shape moved
    };
    for (const float scale : { 1.0f, 0.7f, 1.3f })
        for (const juce::Point<float> at : { juce::Point<float> {}, juce::Point<float> { 0.4f, 0.7f } })
        {
            const int size = (int) std::ceil (200.0f * scale) + 2;
            tesk::kaldro::TintedPicture picture (juce::Image::ARGB);
            for (const auto& tick : ticks)
            {
                SCOPED_TRACE (juce::String (scale) + " at " + at.toString() + ", " + tick.colour.toString());
                juce::Image drawn (juce::Image::ARGB, size, size, true), tinted (juce::Image::ARGB, size, size, true);
                const auto place = [&] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (scale).translated (at)); };
                {
                    juce::Graphics g (drawn);
                    place (g);
                    paintFace (g);
                    g.setColour (tick.colour);
                    ring (tick.left) (g);
                }
                juce::Graphics g (tinted);
                place (g);
                const bool painted = picture.update (g, { 0, 0, 190, 160 }, 1, paintFace, at);
                picture.tint (painted, juce::uint64 (tick.left * 4.0f), ring (tick.left), tick.colour);
                picture.show (g);
                // A level more than a copy: the shape is blended into the picture, not onto the page.
                EXPECT_LE (largestDifference (drawn, tinted), 3);
            }
        }
}
} // namespace
