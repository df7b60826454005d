#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk::kaldro
{

/** Every colour the editor paints with. */
struct Palette
{
    juce::Colour c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11;
    bool syncopateHeadings = false;
    juce::Colour text, dim;
    bool light = false;
};

enum Skin : int { TESK = 0, NOCHE = 1, BLANCO = 2 };

/** BLANCO for 2, NOCHE for 1, TESK for anything else. */
const Palette& getPalette (Skin skin);

/** The look of a box whose eight drums play the box alone (0..8); null for any other box. */
const Palette* boxLook (int box);

/** The skin every editor of this process starts from; the user's one preference. */
Skin& currentSkin();

/** The palette in force for a component: the followed box look of the editor it lies in, else
    the current skin's. Two editors in one process each follow their own kit. */
const Palette& paletteOf (const juce::Component& component);

/** Channel-wise brighten / darken by x, as the painters use them (alpha kept). */
juce::Colour brightened (juce::Colour c, float x);
juce::Colour darkened (juce::Colour c, float x);

/** Palette colour c with its alpha byte replaced. */
inline juce::Colour withAlpha (juce::Colour c, juce::uint8 alpha) { return c.withAlpha (alpha); }

/** sqrt (0.241 r^2 + 0.691 g^2 + 0.068 b^2) over channels in 0..1. */
float perceivedBrightness (juce::Colour c);

} // namespace tesk::kaldro

namespace tesk::legible
{

/** WCAG 2 relative luminance, alpha ignored. */
double luminance (juce::Colour c);

/** WCAG 2 contrast ratio of two colours, 1..21. */
double contrast (juce::Colour a, juce::Colour b);

/** `c` made opaque, or the nearest lighter (dark background) or darker colour of its hue that
    reaches `ratio` against `bg`; white or black when none of the hue does. */
juce::Colour reach (juce::Colour c, juce::Colour bg, float ratio);

} // namespace tesk::legible
