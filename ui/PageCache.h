#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <string_view>
#include <type_traits>

namespace juce { class Component; }

namespace tesk::kaldro
{

/** The key of a picture, mixed from everything its drawing reads. */
class PictureKey
{
public:
    PictureKey& add (const void* data, size_t size)
    {
        const auto h = std::hash<std::string_view> {} (std::string_view (static_cast<const char*> (data), size));
        value = (value ^ h) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull;
        return *this;
    }
    template <typename T>
        requires std::is_trivially_copyable_v<T>
    PictureKey& add (const T& x) { return add (&x, sizeof (x)); }
    PictureKey& add (const juce::String& text) { return add (text.toRawUTF8(), text.getNumBytesAsUTF8()); }
    PictureKey& add (juce::Colour c) { return add (c.getARGB()); }
    PictureKey& add (const juce::Font& f) { return add (f.getTypefaceName()).add (f.getTypefaceStyle()).add (f.getHeight()).add (f.getHorizontalScale()); }

    operator juce::uint64() const noexcept { return value; }

private:
    juce::uint64 value = 0xcbf29ce484222325ull;
};

/** A picture of what stays put on a page, drawn at the pixels it lands on and kept until its
    key, its size or the pixel scale changes. A window paints all its marked areas in one pass:
    one picture copied where the clip reaches costs a fraction of drawing the panels and texts
    under every moving part again. */
class PageCache
{
public:
    /** An opaque picture is copied; one with clear parts (a face with rounded corners) is laid
        over what lies under it. */
    explicit PageCache (juce::Image::PixelFormat pixels = juce::Image::RGB) : format (pixels) {}

    /** Draws the picture of `area` (drawing it first with `paint` when `key`, the area, the
        scale or `origin` changed) where `g`'s clip reaches. `origin` is where the drawing's own
        origin falls between the screen's pixels (see `originOf`), so the picture's pixels are
        the screen's and the copy never resamples. */
    void draw (juce::Graphics& g, juce::Rectangle<int> where, juce::uint64 newKey, const std::function<void (juce::Graphics&)>& paint,
               juce::Point<float> at = {})
    {
        update (g, where, newKey, paint, at);
        show (g);
    }

    /** `draw` in two halves, for an owner that changes the picture's pixels between them:
        `update` paints the picture anew when it must and says whether it did; `show` copies it. */
    bool update (juce::Graphics& g, juce::Rectangle<int> where, juce::uint64 newKey, const std::function<void (juce::Graphics&)>& paint,
                 juce::Point<float> at = {});
    void show (juce::Graphics& g) const;

    /** The picture as last painted, and where a drawing's units fall on its pixels. */
    juce::Image& picture() { return image; }
    juce::AffineTransform pixelsOf() const { return juce::AffineTransform::scale (scale).translated (-corner); }

    /** Copies `image`, drawn at `scale` pixels per unit with its first pixel at `corner` pixels
        from the origin, where `g`'s clip reaches within `area`, at the alpha of the colour `g`
        holds (a translucent one fades the copy), a band of rows at a time: a copy
        builds its edge table over the bounds of everything the window repaints in this pass, a
        scope at the top and a meter at the bottom spanning the whole page. */
    static void blit (juce::Graphics& g, const juce::Image& image, float scale, juce::Rectangle<int> area,
                      juce::Point<float> corner = {});

    /** Where `c`'s origin falls between the screen's pixels at `scale`: its place on the page
        (the first transformed component above it, else its window), in pixels, less the whole
        ones. The page's own origin lies on a pixel. */
    static juce::Point<float> originOf (const juce::Component& c, float scale);

    /** Copies the picture of the page, as last drawn, where `g`'s clip reaches within `area` of a
        component lying at `at` on the page: what lies under it, at the screen's pixels. */
    void drawUnder (juce::Graphics& g, juce::Rectangle<int> area, juce::Point<int> at) const;

    /** An opaque picture (one that holds the page under it) copies into the window cheaper
        than one with clear parts; a new format forgets the picture. */
    void setFormat (juce::Image::PixelFormat pixels)
    {
        if (pixels != format)
            image = {};
        format = pixels;
    }

    /** Forgets the picture, so the next draw paints it again. */
    void reset() { image = {}; }

private:
    juce::Image::PixelFormat format;
    juce::Image image;
    juce::uint64 key = 0;
    juce::Rectangle<int> area;
    float scale = 0.0f;
    juce::Point<float> origin, corner;
};

} // namespace tesk::kaldro
