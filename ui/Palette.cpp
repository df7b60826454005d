/*
 * Supplies the colours of the interface and adjusts them for legibility. Fixed tables of ARGB
 * values become palettes on first use and stay in static storage, so `getPalette` and `boxLook`
 * hand out references and pointers that last for the rest of the run. `paletteOf` asks a
 * component's look for its palette and falls back to the process-wide skin. The second namespace
 * is independent of the palettes: `reach` returns a colour with at least the wanted contrast
 * against a background where one can be found, keeping recent answers per thread and leaving the
 * work to `search`.
 */
#include "ui/Palette.h"
#include "ui/LookAndFeel.h"

#include <array>
#include <cmath>

namespace tesk::kaldro
{

namespace
{
    Palette make (std::array<juce::uint32, 12> c, bool syncopate, juce::uint32 text, juce::uint32 dim, bool light)
    {
        Palette p;
        // The order here ties position i of the literals to field c i, so a table row and this
        // list must change together.
        juce::Colour* fields[] = { &p.c0, &p.c1, &p.c2, &p.c3, &p.c4, &p.c5, &p.c6, &p.c7, &p.c8, &p.c9, &p.c10, &p.c11 };
        for (size_t i = 0; i < c.size(); ++i)
            *fields[i] = juce::Colour (c[i]);
        p.syncopateHeadings = syncopate;
        p.text = juce::Colour (text);
        p.dim = juce::Colour (dim);
        p.light = light;
        return p;
    }
}

const Palette& getPalette (Skin skin)
{
    static const Palette teskPalette = make ({ 0xff1a1917, 0xff1f1e1b, 0xff35342f, 0xff131211, 0xff242320, 0xff504f49,
                                               0xff2e2d29, 0xff77756b, 0xffe4e2da, 0xff9fb8bf, 0xffd2b77a, 0xffc9a35a },
                                             false, 0xffe4e2da, 0xff77756b, false);
    static const Palette spacePalette = make ({ 0xff151a21, 0xff1b2129, 0xff2f3946, 0xff10141a, 0xff222a34, 0xff4b5868,
                                                0xff2a3340, 0xff7d8b99, 0xffdfe4e8, 0xff9cc4d0, 0xffdcc58e, 0xffc7a25e },
                                              true, 0xffdfe4e8, 0xff7d8b99, false);
    static const Palette blancoPalette = make ({ 0xffe7e5df, 0xffefede8, 0xffbfbcb4, 0xff171719, 0xff2a2a2c, 0xff5a5a5c,
                                                 0xffa6a39b, 0xff66635c, 0xff1b1a18, 0xffc62f2a, 0xffff4436, 0xffc8822a },
                                               false, 0xffe6eef4, 0xff7d97ab, true);
    switch (skin)
    {
        case BLANCO: return blancoPalette;
        case NOCHE:  return spacePalette;
        case TESK:   return teskPalette;
    }
    // A skin number from outside the three (an old settings file) reads as TESK.
    return teskPalette;
}

// Null for a box outside 0 to 8, so callers must test the result before reading it.
const Palette* boxLook (int box)
{
    // `box` is the index the finished palette is stored at. Each of 0 to 8 appears once, so no
    // element is left default-made.
    struct Look { int box; std::array<juce::uint32, 12> colours; bool light; };
    static const Look looks[] = {
        { 0, { 0xffbdb4a0, 0xffcdc5b3, 0xff8f8470, 0xff1b1813, 0xff463f33, 0xffc4561f, 0xffe86a2c, 0xff171513, 0xff2b2620, 0xff554c40, 0xffe9e2d4, 0xffa69c88 }, true },
        { 1, { 0xffb0b3b6, 0xffc0c3c6, 0xff82868a, 0xff15171a, 0xff3b3f44, 0xff2a6fd6, 0xff3c86f0, 0xff16181b, 0xff2a2c30, 0xff52565c, 0xffe6eef4, 0xff8ea4b8 }, true },
        { 2, { 0xffd36a61, 0xffdb746b, 0xff9a3f38, 0xff160b09, 0xff331512, 0xffffe14a, 0xfffff07a, 0xff1a1211, 0xff2a201e, 0xff554240, 0xfff3e6e2, 0xffb89a94 }, true },
        { 3, { 0xff231f1c, 0xff2d2824, 0xff4a423b, 0xfff1e9dc, 0xffb7ab98, 0xffff6a2a, 0xffff8a4a, 0xff141210, 0xff3a332d, 0xff5e554c, 0xfff1e9dc, 0xffb7ab98 }, false },
        { 4, { 0xff3a342f, 0xff453e38, 0xff5e554d, 0xfff3eee6, 0xffc7bfb2, 0xffe8c35a, 0xfff2d47a, 0xff1a1714, 0xff2a2521, 0xff504840, 0xfff3eee6, 0xffc7bfb2 }, false },
        { 5, { 0xff0f0f0f, 0xff181818, 0xff333333, 0xfff2f2f2, 0xffa6a6a6, 0xffff2a1f, 0xffff4a3a, 0xff0a0a0a, 0xff2a2a2a, 0xff555555, 0xfff2f2f2, 0xffa6a6a6 }, false },
        { 6, { 0xff2f3940, 0xff38434c, 0xff55626d, 0xffeef3f6, 0xffb4c0ca, 0xffff3b30, 0xffff5a4a, 0xff151a1e, 0xff4a5763, 0xff6a7885, 0xffeef3f6, 0xffb4c0ca }, false },
        { 7, { 0xffddd2b8, 0xffe9dfc6, 0xffa8916a, 0xff1d170e, 0xff4f412d, 0xff2f8f5b, 0xff3fae6f, 0xff1a1610, 0xff2b241a, 0xff57493a, 0xffefe6d2, 0xffb0a184 }, true },
        { 8, { 0xffe8e6e1, 0xfff0eee9, 0xffc0bdb5, 0xff151515, 0xff4d4b46, 0xff1f6fe0, 0xff3a8cff, 0xff0f1a2a, 0xff22262c, 0xff4a5260, 0xffd8e8ff, 0xff7f9cc4 }, true },
    };

    static const std::array<Palette, 9> palettes = []
    {
        std::array<Palette, 9> made;
        for (const auto& look : looks)
        {
            const auto& c = look.colours;
            auto& p = made[(size_t) look.box];
            // Columns count from 1 here: col (1) reads c[0]. The columns don't run in palette
            // order; c3, for one, comes from the eighth, and the third serves both c2 and c6.
            const auto col = [&c] (int n) { return juce::Colour (c[(size_t) n - 1]); };
            p.c0 = col (1);  p.c1 = col (2);  p.c2 = col (3);
            p.c3 = col (8);  p.c4 = col (9);  p.c5 = col (10);
            p.c6 = col (3);
            p.c7 = col (5);
            p.c8 = col (4);
            p.c9 = col (6);  p.c10 = col (7);
            // The rows hold no value for c11, so it is borrowed from a skin of the same lightness:
            // 0xffc8822a for light boxes, 0xffc9a35a for the others.
            p.c11 = getPalette (look.light ? BLANCO : TESK).c11;
            p.syncopateHeadings = false;
            p.text = col (11); p.dim = col (12);
            p.light = look.light;
        }
        return made;
    }();

    if (box < 0 || box > 8)
        return nullptr;
    return &palettes[(size_t) box];
}

// Returns the variable itself, so assigning to the result switches the skin. Nothing is repainted
// or notified here.
Skin& currentSkin()
{
    static Skin skin = BLANCO;
    return skin;
}

const Palette& paletteOf (const juce::Component& component)
{
    // The cast gives null when the component's look is of another class, which leads to the shared
    // skin below.
    if (auto* look = dynamic_cast<LookAndFeel*> (&component.getLookAndFeel()))
        return look->palette();
    return getPalette (currentSkin());
}

juce::Colour brightened (juce::Colour c, float x)
{
    // Divides the distance to 255 by 1 + x: at x = 1 a channel of 55 becomes 255 - 200 / 2 = 155.
    // With x at zero or above, the result can't pass 255.
    const auto up = [x] (juce::uint8 v) { return (juce::uint8) (255.0f - (255.0f - v) / (1.0f + x)); };
    return juce::Colour (up (c.getRed()), up (c.getGreen()), up (c.getBlue()), c.getAlpha());
}

juce::Colour darkened (juce::Colour c, float x)
{
    // Divides the channel itself and drops the fraction: at x = 1, 200 becomes 100 and 55 becomes
    // 27.
    const auto down = [x] (juce::uint8 v) { return (juce::uint8) (v / (1.0f + x)); };
    return juce::Colour (down (c.getRed()), down (c.getGreen()), down (c.getBlue()), c.getAlpha());
}

float perceivedBrightness (juce::Colour c)
{
    const float r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
    // The weights add up to 1, so black gives 0 and white gives 1. Alpha plays no part.
    return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
}

} // namespace tesk::kaldro

namespace tesk::legible
{

double luminance (juce::Colour c)
{
    const auto lin = [] (juce::uint8 v)
    {
        const double x = v / 255.0;
        // Undoes the sRGB curve: bytes up to 10 (10 / 255 = 0.0392) take the straight piece,
        // higher ones the power.
        return x <= 0.03928 ? x / 12.92 : std::pow ((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin (c.getRed()) + 0.7152 * lin (c.getGreen()) + 0.0722 * lin (c.getBlue());
}

double contrast (juce::Colour a, juce::Colour b)
{
    const double la = luminance (a), lb = luminance (b);
    // Runs from 1 for equal luminances to 1.05 / 0.05 = 21 for black on white, whichever colour
    // comes first. The 0.05 also keeps the divisor above zero.
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

namespace
{
    juce::Colour search (juce::Colour c, juce::Colour bg, float ratio);

    // A pure function that every key paint calls with the same few colours: remember recent answers.
    struct Remembered { juce::uint32 c = 0, bg = 0; float ratio = -1.0f; juce::Colour result; };
    // One table per thread, so no lock is needed. The starting ratio of -1 keeps an unused slot
    // from matching a request with a ratio of zero or more.
    thread_local std::array<Remembered, 64> remembered;
}

juce::Colour reach (juce::Colour c, juce::Colour bg, float ratio)
{
    const auto key = c.getARGB() * 2654435761u ^ bg.getARGB() * 40503u ^ (juce::uint32) (ratio * 16.0f);
    auto& slot = remembered[(key >> 7) % remembered.size()];
    // Different requests can share a slot, so all three inputs are compared in full. A clash costs
    // a new search and overwrites the older answer, but can't return another request's colour.
    if (slot.c != c.getARGB() || slot.bg != bg.getARGB() || slot.ratio != ratio)
        slot = { c.getARGB(), bg.getARGB(), ratio, search (c, bg, ratio) };
    return slot.result;
}

namespace
{
juce::Colour search (juce::Colour c, juce::Colour bg, float ratio)
{
    // Contrast ignores alpha, so the colour comes back opaque, as it does from the other exits.
    if (contrast (c, bg) >= ratio)
        return c.withAlpha ((juce::uint8) 0xff);

    const int R = c.getRed(), G = c.getGreen(), B = c.getBlue();
    const int mx = juce::jmax (R, G, B), mn = juce::jmin (R, G, B);
    const float s = mx == 0 ? 0.0f : (float) (mx - mn) / (float) mx;
    const float l0 = (float) (mx + mn) / 2.0f / 255.0f;
    float h = 0.0f;
    // Greys have no spread between channels; skipping them avoids dividing by zero and leaves the
    // hue at 0.
    if (mx != 0 && mx != mn)
    {
        const float d = (float) (mx - mn);
        const float r = (float) (mx - R) / d, g = (float) (mx - G) / d, b = (float) (mx - B) / d;
        if (R == mx)      h = (b - g) / 6.0f;
        else if (G == mx) h = (2.0f + r - b) / 6.0f;
        else              h = (4.0f + g - r) / 6.0f;
        // Happens when red leads and blue exceeds green: (255, 0, 128) gives about -0.084, wrapped
        // to 0.916.
        if (h < 0.0f)
            h += 1.0f;
    }

    // Near 0.18 white and black contrast about equally with the background, roughly 4.6 to 1, so
    // this picks the direction with more room.
    const bool darkBackground = luminance (bg) < 0.18;
    for (int i = 1; i <= 100; ++i)
    {
        // Moves a hundredth of the way to white or black per step: from 0.4, step 50 gives 0.7 on
        // a dark background and 0.2 on a light one. The first step that meets the ratio wins,
        // keeping the shift small.
        const float l = darkBackground ? l0 + (1.0f - l0) * (float) i / 100.0f
                                       : l0 * (1.0f - (float) i / 100.0f);
        const auto candidate = juce::Colour::fromHSL (h, s, l, 1.0f);
        if (contrast (candidate, bg) >= ratio)
            return candidate;
    }
    // Reached when even the end of the range misses the ratio, as with any request above 21; the
    // extreme is the closest answer in that direction.
    return darkBackground ? juce::Colour (0xffffffff) : juce::Colour (0xff000000);
}
} // namespace

} // namespace tesk::legible
