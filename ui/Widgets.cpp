/*
 * Paints the small keys of the editor with vector shapes and shortens a status line that is too
 * wide. The buttons take their colours from paletteOf at each paint and keep little state of their
 * own: an icon number, a box number or a playing flag. IconKey and SkinButton centre a 14 x 14
 * drawing with iconOrigin, and IconKey sets the colour before drawIcon draws in it. SoloKey
 * intercepts the release of an Alt-click before the Learnable base can turn it into a click.
 * fitParts stands apart from the keys and works on text and font widths alone.
 */
#include "ui/Widgets.h"

#include "engine/Boxes.h"
#include "ui/LookAndFeel.h"
#include "ui/ModelColour.h"

#include <cmath>

namespace tesk::kaldro::ui
{

namespace
{
    using juce::uint8;

    // Top left corner that centres a 14 x 14 icon: a key 30 wide and 24 high gives (8, 5). A key
    // smaller than the icon gives a negative origin, so the icon overhangs both sides equally.
    juce::Point<float> iconOrigin (const juce::Component& c)
    {
        return { ((float) c.getWidth() - 14.0f) / 2.0f, ((float) c.getHeight() - 14.0f) / 2.0f };
    }

    // The angle is in radians clockwise from the top, as in JUCE's own arcs: 0 is straight up and
    // pi / 2 is to the right. Cosine is subtracted because y grows downwards.
    juce::Point<float> onEllipse (juce::Point<float> c, float rx, float ry, float angle)
    {
        return { c.x + rx * std::sin (angle), c.y - ry * std::cos (angle) };
    }

    // Draws in the colour already set on g, within a 14 x 14 square whose top left is o. The
    // lambdas shift icon coordinates by o. A number outside 0 to 9 draws nothing.
    void drawIcon (juce::Graphics& g, int icon, juce::Point<float> o)
    {
        const auto at = [o] (float x, float y) { return juce::Point<float> { o.x + x, o.y + y }; };
        const auto box = [o] (float x, float y, float w, float h) { return juce::Rectangle<float> { o.x + x, o.y + y, w, h }; };
        const auto dot = [&g, &at] (float cx, float cy, float d)
        {
            const auto c = at (cx, cy);
            g.fillEllipse (c.x - d / 2.0f, c.y - d / 2.0f, d, d);
        };
        const auto line = [&g, &at] (float x0, float y0, float x1, float y1, float t)
        {
            g.drawLine ({ at (x0, y0), at (x1, y1) }, t);
        };
        const auto undoArrow = [&] (bool mirrored)
        {
            // The sign flips the angles and the x offsets of the head, so one set of numbers gives
            // both arrows, mirrored about x = 7.
            const float s = mirrored ? -1.0f : 1.0f;
            const auto centre = at (7.0f, 8.5f);
            juce::Path arc;
            arc.addCentredArc (centre.x, centre.y, 5.5f, 5.0f, 0.0f, 1.2f * s, -1.9f * s, true);
            g.strokePath (arc, juce::PathStrokeType (1.4f));
            // The same end angle as the arc, so the head sits on its tip; change both together.
            const auto E = onEllipse (centre, 5.5f, 5.0f, -1.9f * s);
            juce::Path head;
            head.addTriangle (E.x - 3.2f * s, E.y - 2.6f, E.x + 1.2f * s, E.y + 1.4f, E.x - 3.4f * s, E.y + 2.4f);
            g.fillPath (head);
        };

        switch (icon)
        {
            case 0:
                g.drawRoundedRectangle (box (0, 0, 14, 14), 2.5f, 1.3f);
                for (auto [x, y] : { std::pair { 3.92f, 3.92f }, { 10.08f, 3.92f }, { 7.0f, 7.0f }, { 3.92f, 10.08f }, { 10.08f, 10.08f } })
                    dot (x, y, 2.4f);
                break;
            case 1: undoArrow (false); break;
            case 2: undoArrow (true); break;
            case 3:
                g.drawEllipse (box (0, 0, 14, 14), 1.3f);
                line (7, 7, 7, 3, 1.3f);
                line (7, 7, 10.5f, 8.5f, 1.3f);
                break;
            case 4:
            {
                g.drawEllipse (box (2, 2, 10, 10), 1.3f);
                const auto c = at (7, 7);
                g.drawLine ({ c, onEllipse (c, 4.0f, 4.0f, -2.4f) }, 1.4f);
                // The pointer and this dot share the angle -2.4, which is down and to the left. At
                // radius 7.4 the dot lies outside the ring of radius 5.
                const auto d = onEllipse (c, 7.4f, 7.4f, -2.4f);
                g.fillEllipse (d.x - 1.1f, d.y - 1.1f, 2.2f, 2.2f);
                break;
            }
            case 5:
            {
                g.drawEllipse (box (0, 0, 14, 14), 1.3f);
                const auto c = at (7, 7);
                // Five pins 1.1 radians apart, centred on the bottom (pi). They span 4.4 radians,
                // which leaves the gap at the top for the notch drawn below.
                for (int k = -2; k <= 2; ++k)
                {
                    const auto pin = onEllipse (c, 4.0f, 4.0f, juce::MathConstants<float>::pi + 1.1f * (float) k);
                    g.fillEllipse (pin.x - 1.1f, pin.y - 1.1f, 2.2f, 2.2f);
                }
                g.fillRect (box (5.7f, 0.6f, 2.6f, 2.0f));
                break;
            }
            case 6:
            {
                juce::Path wave;
                wave.startNewSubPath (at (0, 7));
                // Two and a half sine cycles under a falling envelope, in 28 segments half a unit
                // wide. The height starts at 5 and is down to 1.25 at t = 0.5; the curve ends on
                // the centre line.
                for (int i = 1; i <= 28; ++i)
                {
                    const float t = (float) i / 28.0f;
                    wave.lineTo (at (14.0f * t, 7.0f - 5.0f * (1.0f - t) * (1.0f - t) * std::sin (5.0f * juce::MathConstants<float>::pi * t)));
                }
                g.strokePath (wave, juce::PathStrokeType (1.3f));
                break;
            }
            case 7:
                g.drawRoundedRectangle (box (0.5f, 0.5f, 13, 13), 2.0f, 1.3f);
                line (2, 5.04f, 12, 5.04f, 0.7f);
                line (9.24f, 2, 9.24f, 12, 0.7f);
                dot (9.24f, 5.04f, 4.0f);
                break;
            case 8:
                g.drawRoundedRectangle (box (0, 0.5f, 14, 5), 1.0f, 1.2f);
                g.drawRoundedRectangle (box (0, 7.5f, 6, 5.5f), 1.0f, 1.2f);
                g.drawRoundedRectangle (box (8, 7.5f, 6, 5.5f), 1.0f, 1.2f);
                for (auto [x, y] : { std::pair { 3.5f, 3.0f }, { 7.0f, 3.0f }, { 10.5f, 3.0f }, { 3.0f, 10.3f }, { 11.0f, 10.3f } })
                    dot (x, y, 1.8f);
                break;
            case 9:
            {
                g.drawRoundedRectangle (box (0, 1, 14, 7), 1.0f, 1.1f);
                for (const float x : { 2.2f, 5.4f, 8.6f, 11.8f })
                {
                    const auto c = at (x, 4.5f);
                    g.drawEllipse (c.x - 1.3f, c.y - 1.3f, 2.6f, 2.6f, 1.0f);
                }
                juce::Path cable;
                cable.startNewSubPath (at (11.8f, 6));
                cable.cubicTo (at (11.8f, 11), at (6, 9), at (4, 13.5f));
                g.strokePath (cable, juce::PathStrokeType (1.3f));
                break;
            }
            default: break;
        }
    }
}

//==============================================================================
IconKey::IconKey (const juce::String& name, int iconNumber) : juce::Button (name), icon (iconNumber)
{
    setTooltip (name);
}

void IconKey::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& p = paletteOf (*this);
    const float w = (float) getWidth(), h = (float) getHeight();
    if (getToggleState() || down)
    {
        // The cast picks the overload that takes alpha as 0 to 255: 0x24 is about 14 per cent,
        // 0x33 is 20.
        g.setColour (p.c9.withAlpha (p.syncopateHeadings ? (uint8) 0x24 : (uint8) 0x33));
        // The size is held at zero or more for a key under 2 pixels. A radius of half the height
        // rounds the ends fully.
        g.fillRoundedRectangle ({ 1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f) },
                                p.syncopateHeadings ? 3.0f : h / 2.0f);
    }

    // The order sets the priority: disabled beats toggled, and toggled beats hover. A press alone
    // lights the plate behind but leaves the icon's colour to these tests.
    g.setColour (! isEnabled()       ? p.c7.withAlpha ((uint8) 0x59)
                 : getToggleState() ? p.c9
                 : highlighted      ? p.c8
                                    : p.c7);
    drawIcon (g, icon, iconOrigin (*this));
}

//==============================================================================
void SoloKey::mouseUp (const juce::MouseEvent& e)
{
    // Only these three flags are kept, so Shift or the left button does not matter, while Ctrl or
    // the right button held with Alt fails the equality below.
    const auto held = e.mods.getRawFlags() & (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier
                                              | juce::ModifierKeys::rightButtonModifier);
    // With no handler set, or with the release outside the key, the event goes on to the ordinary
    // path at the end.
    if (held == juce::ModifierKeys::altModifier && onAltClick != nullptr
        && getLocalBounds().toFloat().contains (e.position))
    {
        // The press went to the button; let it go without a click.
        passedOn = false;
        // The base mouseUp is skipped on this path, so the key must be put back to its normal
        // state here or it would stay drawn as pressed. This comes before the callback, which then
        // finds the key released.
        setState (juce::Button::buttonNormal);
        onAltClick();
        return;
    }
    Learnable<juce::TextButton>::mouseUp (e);
}

//==============================================================================
ModelChip::ModelChip() : Learnable<juce::Button> ("MODEL") {}

void ModelChip::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto& p = paletteOf (*this);
    const int w = getWidth(), h = getHeight();
    const juce::Rectangle<float> R { 0.5f, 0.5f, (float) juce::jmax (w - 1, 0), (float) juce::jmax (h - 1, 0) };
    // Clamped for the colour only: a box of 12 is painted in the colour of 9, and the range test
    // further down then leaves out its year, as boxYears is indexed with the raw number.
    const auto B = getModelColour (juce::jlimit (0, 9, box));
    g.setColour (B);
    g.fillRoundedRectangle (R, 3.0f);
    if (highlighted)
    {
        g.setColour (p.c9);
        g.drawRoundedRectangle (R, 3.0f, 1.4f);
    }
    else
    {
        g.setColour (B.contrasting (0.25f));
        g.drawRoundedRectangle (R, 3.0f, 0.8f);
    }

    if (box < 0 || box > 9)
        return;
    // Dark ink on a bright chip, light ink on a dark one, so the year reads on each box colour.
    g.setColour (perceivedBrightness (B) > 0.55f ? juce::Colour (0xff141516) : juce::Colour (0xfff0efea));
    g.setFont (LookAndFeel::data (10.5f));
    g.drawText (boxYears[(size_t) box], 0, 0, w, h, juce::Justification::centred, true);
}

//==============================================================================
void SkinButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto& p = paletteOf (*this);
    const auto o = iconOrigin (*this);
    g.setColour (highlighted ? p.c8 : p.c7);
    g.drawEllipse (o.x, o.y, 14.0f, 14.0f, 1.3f);
    juce::Path half;
    // From 0 to pi clockwise from the top is the right half; the inner size of 0 makes it a solid
    // wedge.
    half.addPieSegment (o.x, o.y, 14.0f, 14.0f, 0.0f, juce::MathConstants<float>::pi, 0.0f);
    g.fillPath (half);
}

//==============================================================================
void PatternKey::setPlaying (bool shouldShowDot)
{
    // Repeated calls with the same value cost no repaint.
    if (playing == shouldShowDot)
        return;
    playing = shouldShowDot;
    repaint();
}

void PatternKey::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    juce::TextButton::paintButton (g, highlighted, down);
    if (! playing)
        return;

    // Over the key, not under it: the key's face is opaque. A lit key shares the dot's red, so
    // there the dot takes the ink of the key's letter. A lit face lets a little of the page's
    // gradient through: aim past the mark so it holds all the way down.
    const auto& p = paletteOf (*this);
    const auto face = LookAndFeel::keyFace (*this, highlighted, p);
    const bool lit = getToggleState();
    const auto ink = lit ? (face.getPerceivedBrightness() > 0.45f ? p.c3 : p.text) : p.c10;
    g.setColour (legible::reach (ink, face, lit ? 5.0f : 3.3f));
    // A dot 5 across, 2.5 in from the top and right edges: on a key 40 wide it spans 32.5 to 37.5.
    g.fillEllipse ((float) getWidth() - 7.5f, 2.5f, 5.0f, 5.0f);
}

//==============================================================================
juce::String fitParts (const juce::String& text, const juce::Font& font, float width, float minimumScale)
{
    if (font.getStringWidthFloat (text) * minimumScale <= width)
        return text;

    auto parts = juce::StringArray::fromTokens (text, "|", {});
    int longest = 0;

    // Length is counted in characters, not pixels, and a tie keeps the earlier part.
    for (int i = 1; i < parts.size(); ++i)
        if (parts[i].length() > parts[longest].length())
            longest = i;

    // The spaces around the part are set aside in lead and trail, so the cut falls within the
    // words and the spacing beside the marks survives.
    const auto whole = parts[longest].trim();
    const auto lead = parts[longest].upToFirstOccurrenceOf (whole, false, false);
    const auto trail = parts[longest].fromLastOccurrenceOf (whole, false, false);
    // Width of everything that stays fixed, the marks included. If it is 60 of 100, the shortened
    // part has 40 left.
    const auto others = font.getStringWidthFloat (text) - font.getStringWidthFloat (parts[longest]);

    // Characters taken out of the middle one by one: the line's width falls with each.
    for (int keep = whole.length() - 1; keep > 0; --keep)
    {
        // An odd count gives the front the extra character: "Midnight" with keep 7 becomes
        // "Midn...ght". Spaces next to the cut are trimmed so the dots touch letters.
        const auto cut = whole.substring (0, (keep + 1) / 2).trimEnd() + "..." + whole.substring (whole.length() - keep / 2).trimStart();

        if (others + font.getStringWidthFloat (lead + cut + trail) <= width)
        {
            parts.set (longest, lead + cut + trail);
            return parts.joinIntoString ("|");
        }
    }

    // Not even one character fitted, so the part becomes dots alone. This line is returned
    // unmeasured and may still be wider than asked.
    parts.set (longest, lead + "..." + trail);
    return parts.joinIntoString ("|");
}

} // namespace tesk::kaldro::ui
