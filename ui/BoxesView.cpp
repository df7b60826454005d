/*
 * Draws a page of ten cards, one for each box a drum can come from, with three keys below them,
 * and reports clicks and key presses through callbacks. setView takes the kit's model per drum and
 * the drums' flashes, and folds them into one light level per box; paint turns those levels, the
 * hovered area and the keep-knobs switch into the picture. areaBounds is the one source of layout:
 * painting, hit testing and the partial repaints of setView read it, so they stay in step. Mouse
 * and digit keys meet in pick, which hands the box on to the owner. The kit itself is not changed
 * here: a choice shows once the owner passes new models to setView.
 */
#include "ui/BoxesView.h"

#include "engine/Boxes.h"
#include "ui/LookAndFeel.h"
#include "ui/ModelColour.h"

#include <cmath>
#include <cstring>
#include <optional>

namespace tesk::kaldro::ui
{

namespace
{
    using juce::Colour;
    using juce::uint8;
    using Rect = juce::Rectangle<float>;

    // paint places a card's parts at fixed offsets that assume this height, such as the rule at
    // 140, the status line from 280 to 300 and the 299 high outline, and areaBounds steps its rows
    // by 312. Change them together.
    constexpr float cardHeight = 300.0f;

    // Moves the edges in by dx and dy but stops the size at zero, so a very small view gives an
    // empty rectangle and not a negative one: 20 wide with dx 14 gives width 0.
    Rect inset (Rect r, float dx, float dy)
    {
        return { r.getX() + dx, r.getY() + dy, juce::jmax (r.getWidth() - 2.0f * dx, 0.0f),
                 juce::jmax (r.getHeight() - 2.0f * dy, 0.0f) };
    }

    // Half a pixel in from each side, so that a one pixel stroke centred on the path fills whole
    // pixels inside `r`. A width of 100 gives a path from 0.5 to 99.5, and ink from 0 to 100.
    Rect outlineOf (Rect r)
    {
        return { r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f), juce::jmax (r.getHeight() - 1.0f, 0.0f) };
    }

    // Opacity 0 to 1 as a byte, limited before the cast so that a value out of range cannot wrap
    // round: 1.2 gives 255, where a bare cast of 306 would give 50.
    uint8 alphaOf (float a)
    {
        return (uint8) juce::jlimit (0, 255, juce::roundToInt (a * 255.0f));
    }

    // The order counts: drum by drum, the models must equal the table. The same eight boxes dealt
    // to other drums do not light the ONE OF EACH key.
    bool isOneOfEachKit (const std::array<int, numVoices>& models)
    {
        return models == oneOfEachBoxes;
    }

    /** The text after the first `separator`, or the whole text when it has none. */
    juce::String after (const char* text, const char* separator)
    {
        // indexOf counts characters and strlen counts bytes, so the separator must be plain ASCII,
        // as the " " and ": " passed by paint are.
        const juce::String s (text);
        const int at = s.indexOf (separator);
        return at < 0 ? s : s.substring (at + (int) std::strlen (separator));
    }

    //==============================================================================
    // The faces' common pieces.

    Colour ledColour (float glow, int place, bool box8)
    {
        // Every place further along a row is 6 percent dimmer: at full glow, place 0 is fully lit
        // and place 7 gets 1 - 0.42 = 0.58 of the way from unlit to lit. The limit keeps the mix
        // between the two colours.
        const Colour lit (box8 ? 0xffff5040 : 0xffff3a2c);
        const Colour unlit (box8 ? 0xff4f1914 : 0xff4f120d);
        return unlit.interpolatedWith (lit, juce::jlimit (0.0f, 1.0f, glow * (1.0f - 0.06f * (float) place)));
    }

    void drawLed (juce::Graphics& g, juce::Point<float> centre, float d, float glow, int place, bool box8 = false)
    {
        g.setColour (ledColour (glow, place, box8));
        g.fillEllipse (Rect (d, d).withCentre (centre));
    }

    // Ink for marks on top of `c`: near black on a bright colour, off-white on a dark one. Knob
    // pointers and the rack's label bar use it, so they stay visible on whichever body colour the
    // model has.
    Colour contrastingTo (Colour c)
    {
        return perceivedBrightness (c) > 0.5f ? Colour (0xff151516) : Colour (0xffe8e4da);
    }

    // The angle is in radians from straight up, positive clockwise: 0 points to the top, 0.9 up
    // and to the right, -0.9 up and to the left. Without a `rim` the edge is a brightened shade of
    // the knob itself.
    void drawKnob (juce::Graphics& g, juce::Point<float> centre, float d, Colour knob, float angle,
                   std::optional<Colour> rim = {})
    {
        if (d <= 0.0f)
            return;
        const auto disc = Rect (d, d).withCentre (centre);
        g.setColour (knob);
        g.fillEllipse (disc);
        g.setColour (rim.value_or (brightened (knob, 0.3f)));
        g.drawEllipse (disc, 0.6f);
        // The pointer ends at 0.4 of the diameter, inside the radius of 0.5, and is at least 0.8
        // thick so that it survives on the smallest knobs.
        const float reach = 0.4f * d;
        g.setColour (contrastingTo (knob));
        g.drawLine (centre.x, centre.y, centre.x + reach * std::sin (angle), centre.y - reach * std::cos (angle),
                    juce::jmax (0.8f, 0.09f * d));
    }

    // The text never goes dark: its opacity runs from 0.55 at rest to 1.0 at full glow. The font
    // follows the height, and a text too long for the width is squeezed to as little as half its
    // width before it is shortened.
    void drawDisplay (juce::Graphics& g, Rect r, const juce::String& text, Colour ink, float glow)
    {
        g.setColour (Colour (0xff0b0c0c));
        g.fillRoundedRectangle (r, 1.0f);
        g.setColour (ink.withAlpha (alphaOf (0.55f + 0.45f * glow)));
        g.setFont (LookAndFeel::data (0.7f * r.getHeight()));
        g.drawFittedText (text, r.toNearestInt(), juce::Justification::centred, 1, 0.5f);
    }

    /** The body of a face: the ratio kept inside the area, centred across it; standing on the
        area's bottom edge, or hanging from its middle line. */
    Rect bodyIn (Rect area, float ratio, bool hangs)
    {
        // The tighter of width and height decides. In an area of 200 by 124, ratio 1.75 is held by
        // the width (200 by 114.3), ratio 1.05 by the height (130.2 by 124).
        const float w = juce::jmin (area.getWidth(), ratio * area.getHeight());
        const float h = w / ratio;
        const float x = area.getX() + (area.getWidth() - w) / 2.0f;
        // A hanging body has only the lower half of the area, so it fits while the area's width is
        // at most half the ratio times its height. At ratio 5.5, 200 by 124 gives a body 36.4
        // high, from 62 to 98.4.
        const float y = hangs ? area.getY() + area.getHeight() / 2.0f : area.getBottom() - h;
        return { x, y, w, h };
    }

    /** Two wooden side pieces; returns what lies between them. */
    Rect drawCheeks (juce::Graphics& g, Rect body)
    {
        // The gradient is set anew for each cheek from its own left edge, so both run light to
        // dark in the same direction. Together they take 9 percent of the width from the face.
        const float cw = 0.045f * body.getWidth();
        for (const float x0 : { body.getX(), body.getRight() - cw })
        {
            g.setGradientFill (juce::ColourGradient (Colour (0xffa8683a), x0, 0.0f, Colour (0xff6e4220), x0 + cw, 0.0f, false));
            g.fillRoundedRectangle ({ x0, body.getY(), cw, body.getHeight() }, 2.0f);
        }
        return body.reduced (cw, 0.0f);
    }

    /** Sixteen step keys along the bottom of `r`, each with its LED above it. */
    void drawStepRow (juce::Graphics& g, Rect r, float keyHeight, Colour key, bool accentFirsts, float glow, bool box8)
    {
        // Every slot holds a key and its gap, half of the gap on either side. The key and LED
        // sizes derive from the slot, so the row scales with the face, and the LED is also held to
        // 0.6 of the key height to stay small on flat keys.
        const float slot = r.getWidth() / 16.0f;
        const float gap = juce::jmax (0.5f, 0.18f * slot);
        const float kw = juce::jmax (slot - gap, 0.0f);
        const float ky = r.getBottom() - keyHeight;
        const float led = juce::jmin (0.45f * slot, 0.6f * keyHeight);
        for (int i = 0; i < 16; ++i)
        {
            // With `accentFirsts`, keys 0, 4, 8 and 12 are a little brighter, marking the beats of
            // a sixteen step bar.
            const float x = r.getX() + (float) i * slot + gap / 2.0f;
            g.setColour (accentFirsts && i % 4 == 0 ? key.withMultipliedBrightness (1.1f) : key);
            g.fillRoundedRectangle ({ x, ky, kw, keyHeight }, 1.0f);
            // The LED's lower edge sits one gap above the key. The place restarts after eight, so
            // the dimming runs twice across the row and the last LED is no darker than the eighth.
            drawLed (g, { x + kw / 2.0f, ky - gap - led / 2.0f }, led, glow, i % 8, box8);
        }
    }

    //==============================================================================
    struct DeskColours { Colour body, labels, keys, display, knobs; bool redControls; };

    // The parts share the height H as fractions: small knobs from 0 to 0.5, display to 0.17, large
    // knobs centred on 0.34, red keys from 0.5 to 0.57, the dividing line at 0.62 and step keys
    // from 0.85 down. Moving one means checking its neighbours.
    void drawDeskFace (juce::Graphics& g, Rect area, const DeskColours& c, float glow)
    {
        const auto body = bodyIn (area, 1.75f, false);
        const auto inner = drawCheeks (g, body);
        g.setColour (c.body);
        g.fillRoundedRectangle (inner, 2.5f);
        g.setColour (brightened (c.body, 0.15f));
        g.fillRect (Rect { inner.getX(), inner.getY(), inner.getWidth(), juce::jmin (1.5f, inner.getHeight()) });

        const auto in = inset (inner, 0.05f * inner.getWidth(), 0.08f * inner.getHeight());
        const float W = in.getWidth(), H = in.getHeight();

        // Three rows of six small knobs over the left six tenths.
        const float col = 0.6f * W / 6.0f, row = 0.5f * H / 3.0f;
        // The smaller of the two limits wins, so the knobs clear each other both across and down
        // whatever shape the face takes.
        const float small = juce::jmin (0.68f * col, 0.72f * row);
        // The remainder by 7 scatters the pointers between -2.3 and 2.2 without a random source,
        // so every paint shows the same settings. Row 0, knob 1 gives 5, hence an angle of 1.45.
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 6; ++k)
                drawKnob (g, { in.getX() + ((float) k + 0.5f) * col, in.getY() + ((float) r + 0.5f) * row }, small, c.knobs,
                          -2.3f + 0.75f * (float) ((k * 5 + r * 3) % 7));

        // The display at the top right, four larger knobs under it.
        const Rect right { in.getX() + 0.66f * W, in.getY(), 0.34f * W, H };
        drawDisplay (g, { right.getX(), right.getY(), right.getWidth(), 0.17f * H }, "122.0", c.display, glow);
        const float big = juce::jmin (0.8f * right.getWidth() / 4.0f, 0.22f * H);
        for (int k = 0; k < 4; ++k)
            drawKnob (g, { right.getX() + ((float) k + 0.5f) * right.getWidth() / 4.0f, in.getY() + 0.34f * H }, big, c.knobs,
                      -1.8f + 1.2f * (float) k);

        if (c.redControls)
            for (int k = 0; k < 3; ++k)
            {
                g.setColour (Colour (0xffd23a2c));
                g.fillRoundedRectangle ({ right.getX() + (float) k * right.getWidth() / 3.0f + 1.0f, in.getY() + 0.5f * H,
                                          juce::jmax (right.getWidth() / 3.0f - 2.0f, 0.0f), 0.07f * H }, 1.0f);
            }

        g.setColour (c.labels.withAlpha ((uint8) 0x99));
        g.fillRect (Rect { in.getX(), in.getY() + 0.62f * H, W, juce::jmax (0.6f, 0.012f * H) });

        drawStepRow (g, in, 0.15f * H, c.keys, true, glow, false);
    }

    // A wide, flat face hanging from the area's middle line. The parts run left to right as
    // fractions of the plate width: knobs centred from 0.06 to 0.27, display from 0.35 to 0.49,
    // LEDs centred from 0.58 to 0.895, with a short bar under the last of them.
    void drawRackFace (juce::Graphics& g, Rect area, Colour plateColour, Colour knobs, Colour display, float glow)
    {
        const auto body = bodyIn (area, 5.5f, true);
        const float ear = 0.035f * body.getWidth();
        for (const float x0 : { body.getX(), body.getRight() - ear })
        {
            g.setColour (darkened (plateColour, 0.15f));
            g.fillRect (Rect { x0, body.getY(), ear, body.getHeight() });
            g.setColour (darkened (plateColour, 0.7f));
            // Held by both the ear's width and the body's height, so the two holes of an ear, at a
            // quarter and three quarters of the height, cannot meet.
            const float hole = juce::jmin (0.5f * ear, 0.16f * body.getHeight());
            for (const float fy : { 0.25f, 0.75f })
                g.fillEllipse (Rect (hole, hole).withCentre ({ x0 + ear / 2.0f, body.getY() + fy * body.getHeight() }));
        }

        const auto plate = body.reduced (ear, 0.0f);
        const float pw = plate.getWidth();
        g.setColour (plateColour);
        g.fillRect (plate);
        g.setColour (brightened (plateColour, 0.2f));
        g.fillRect (Rect { plate.getX(), plate.getY(), pw, juce::jmin (1.5f, plate.getHeight()) });

        const auto in = inset (plate, 0.02f * pw, 0.18f * plate.getHeight());
        const float cy = in.getCentreY();
        const float knob = juce::jmin (0.034f * pw, 0.8f * in.getHeight());
        for (int k = 0; k < 6; ++k)
            drawKnob (g, { plate.getX() + (0.06f + 0.042f * (float) k) * pw, cy }, knob, knobs, -2.0f + 0.8f * (float) k);

        drawDisplay (g, { plate.getX() + 0.35f * pw, in.getY() + 0.12f * in.getHeight(), 0.14f * pw, 0.76f * in.getHeight() },
                     "Pr1", display, glow);

        const float led = juce::jmin (0.018f * pw, 0.35f * in.getHeight());
        for (int i = 0; i < 8; ++i)
            drawLed (g, { plate.getX() + (0.58f + 0.045f * (float) i) * pw, in.getY() + 0.3f * in.getHeight() }, led, glow, i);

        g.setColour (contrastingTo (plateColour));
        g.fillRect (Rect { plate.getX() + 0.88f * pw, in.getY() + 0.72f * in.getHeight(), 0.05f * pw, juce::jmax (0.8f, 0.08f * in.getHeight()) });
    }

    // Three boxes share this face and differ in body colour, markings and readout. Sizes follow
    // the body and not the area, because the nearly square shape usually leaves room at the sides.
    void drawModuleFace (juce::Graphics& g, Rect area, Colour bodyColour, Colour markings, const juce::String& readout, float glow)
    {
        const auto body = bodyIn (area, 1.05f, false);
        const float bw = body.getWidth(), bh = body.getHeight();
        // The shadow goes first and is covered by the body except for its lowest two pixels. The
        // body stands on the area's bottom edge, so the shadow reaches two pixels below the area.
        g.setColour (darkened (bodyColour, 0.3f));
        g.fillRoundedRectangle (body.translated (0.0f, 2.0f), 4.0f);
        g.setColour (bodyColour);
        g.fillRoundedRectangle (body, 4.0f);

        const auto in = inset (body, 0.08f * bw, 0.08f * bh);
        const Colour red (0xffff3a2c);
        drawDisplay (g, { in.getX(), in.getY(), 0.34f * bw, 0.16f * bh }, readout, red, glow);

        const float slot = in.getWidth() / 7.0f;
        const float led = juce::jmin (0.045f * bw, 0.6f * slot);
        for (int i = 0; i < 7; ++i)
        {
            // Each tick is centred on its LED by starting half its width to the left; the minimums
            // of 0.5 and 1.0 keep that half and whole in proportion on a small face.
            const float x = in.getX() + ((float) i + 0.5f) * slot;
            g.setColour (markings.withAlpha ((uint8) 0xcc));
            g.fillRect (Rect { x - juce::jmax (0.5f, 0.006f * bw), in.getY() + 0.36f * bh, juce::jmax (1.0f, 0.012f * bw), 0.07f * bh });
            drawLed (g, { x, in.getY() + 0.3f * bh }, led, glow, i);
        }

        const Colour knob (0xff151516), rim (0xff4b4b4b);
        drawKnob (g, { body.getX() + 0.52f * bw, in.getY() + 0.62f * bh }, 0.3f * bw, knob, 0.9f, rim);
        drawKnob (g, { body.getX() + 0.2f * bw, in.getY() + 0.66f * bh }, 0.14f * bw, knob, -0.9f, rim);

        g.setColour (red);
        g.fillRect (Rect { in.getX(), in.getBottom() - 1.5f, in.getWidth(), 1.5f });
    }

    // `screen` picks between the two boxes that share this face: a blue screen with a kit name, or
    // a plain display with a tempo. It also goes to the step row, where it selects the LED colour
    // pair.
    void drawElevenVoiceFace (juce::Graphics& g, Rect area, bool screen, float glow)
    {
        const auto body = bodyIn (area, 1.9f, false);
        const auto inner = drawCheeks (g, body);
        g.setColour (Colour (0xffeeece6));
        g.fillRoundedRectangle (inner, 2.0f);

        const auto in = inset (inner, 0.04f * inner.getWidth(), 0.08f * inner.getHeight());
        const float W = in.getWidth(), H = in.getHeight();
        const float slot = W / 14.0f;
        const float knob = juce::jmin (0.72f * slot, 0.17f * H);
        const Colour black (0xff151516);
        for (int k = 0; k < 14; ++k)
        {
            const float x = in.getX() + ((float) k + 0.5f) * slot;
            drawKnob (g, { x, in.getY() + 0.1f * H }, knob, black, -2.0f + 0.6f * (float) (k % 7));
            // The second row leaves out columns 5 to 9. That gap is five slots wide, and `middle`
            // below fills it less one pixel at either side, so the two must change together.
            if (k < 5 || k >= 10)
                drawKnob (g, { x, in.getY() + 0.34f * H }, knob, black, 1.6f - 0.5f * (float) (k % 5));
        }

        const Rect middle { in.getX() + 5.0f * slot + 1.0f, in.getY() + 0.23f * H, juce::jmax (5.0f * slot - 2.0f, 0.0f), 0.22f * H };
        if (screen)
        {
            g.setColour (Colour (0xff2a5fd0));
            g.fillRoundedRectangle (middle, 1.0f);
            g.setColour (Colour (0xffd8e6ff).withAlpha (alphaOf (0.6f + 0.4f * glow)));
            g.setFont (LookAndFeel::data (0.7f * middle.getHeight()));
            g.drawFittedText ("KIT 01", middle.toNearestInt(), juce::Justification::centred, 1, 0.5f);
        }
        else
        {
            drawDisplay (g, middle, "122.0", Colour (0xffcfe4ff), glow);
        }

        g.setColour (Colour (0xffc8302a));
        for (int k = 0; k < 2; ++k)
            g.fillRoundedRectangle ({ in.getX() + (float) k * 1.4f * slot + 0.15f * slot, in.getY() + 0.52f * H, 1.1f * slot, 0.08f * H }, 1.0f);

        drawStepRow (g, in, 0.14f * H, black, false, glow, screen);
    }

    //==============================================================================
    const char* const cardTip = ".  CLICK: the kit becomes this box AS IT CAME (your levels, pans, mutes and beat stay) and you are "
                                "back at the instrument. SHIFT-CLICK or KEEP MY KNOBS: only its circuits. One undo step";
}

//==============================================================================
BoxesView::BoxesView()
{
    // An opaque component promises to cover its whole area, since JUCE then skips what lies behind
    // it. The fillAll at the start of paint keeps that promise.
    setOpaque (true);
    // Without focus, keyPressed would not receive Escape and the digits.
    setWantsKeyboardFocus (true);
}

BoxesView::~BoxesView() = default;

void BoxesView::setView (const View& s, const std::array<int, numVoices>& m)
{
    // The pair holds copies of both arrays, taken before they are overwritten, so the comparison
    // further down sees the old state against the new.
    const auto before = std::pair { models, glow };
    snapshot = s;
    models = m;
    // The levels are rebuilt from zero on each call, so a box that lost its drum goes dark at
    // once.
    glow.fill (0.0f);
    for (int v = 0; v < numVoices; ++v)
    {
        // A flash above about 0.71 already gives full light, as 1.4 times it passes 1; 0.5 gives
        // 0.7. A flash that is not finite counts as dark, which also matters for the comparison,
        // because NaN never equals itself and would force a repaint every time.
        const float flash = snapshot.flash[v];
        const float light = std::isfinite (flash) ? juce::jmin (1.0f, 1.4f * flash) : 0.0f;
        // Several drums may come from one box: it takes the brightest of them, not the sum.
        // Starting from zero also keeps a negative flash from getting through.
        auto& g = glow[(size_t) clampBox (models[(size_t) v])];
        g = juce::jmax (g, light);
    }
    // A full paint costs several milliseconds and the editor calls this every tick: a kit that
    // neither changed nor plays is not painted again, and while it plays only the boxes whose
    // lights moved are.
    if (! isShowing() || before == std::pair { models, glow })
        return;
    // A change of model can move counts, outlines, fading and status lines on several cards and
    // the ONE OF EACH key, so the whole page is painted.
    if (before.first != models)
        return repaint();
    // The lights are on the box's face, in the card's top part.
    for (int b = 0; b < numBoxes; ++b)
        if (before.second[(size_t) b] != glow[(size_t) b])
            repaint (areaBounds (b).withHeight (140.0f).getSmallestIntegerContainer().expanded (2));
}

//==============================================================================
juce::Rectangle<float> BoxesView::areaBounds (int area) const
{
    // Five cards across leave margins of 20 at both sides and four gaps of 12, hence 40 + 48. The
    // keys share the width as four units with two gaps, hence 40 + 24: the first takes two units,
    // the others one each, and the last ends at w - 20.
    const float w = (float) getWidth(), h = (float) getHeight();
    const float cw = (w - 40.0f - 48.0f) / 5.0f;
    const float k = (w - 40.0f - 24.0f) / 4.0f;

    // Boxes 0 to 4 fill the upper row and 5 to 9 the lower. Box 7 is column 2, row 1, so its top
    // is 74 + 312 = 386. The rows keep their place whatever the height, while the keys hang from
    // the bottom edge.
    if (area >= 0 && area < numBoxes)
        return { 20.0f + (float) (area % 5) * (cw + 12.0f), 74.0f + 312.0f * (float) (area / 5), cw, cardHeight };

    switch (area)
    {
        case oneOfEachKey: return { 20.0f, h - 60.0f, 2.0f * k, 44.0f };
        case keepKnobsKey: return { 2.0f * k + 32.0f, h - 60.0f, k, 44.0f };
        case backKey:      return { 3.0f * k + 44.0f, h - 60.0f, k, 44.0f };
        default:           return {};
    }
}

// The loop relies on the key numbers following the boxes directly with backKey as the last. The
// first hit wins, so a card goes before a key should they overlap in a low window.
int BoxesView::areaAt (juce::Point<float> p) const
{
    // Only the thirteen rectangles answer, so no position can name a box that does not exist.
    for (int area = 0; area <= backKey; ++area)
        if (areaBounds (area).contains (p))
            return area;
    return nowhere;
}

// Takes the same area numbers as areaBounds. Outside the cards and keys the text is empty, so no
// tooltip appears.
juce::String BoxesView::tooltipFor (int area) const
{
    if (area >= 0 && area < numBoxes)
        return juce::String (boxDescriptions[(size_t) area]) + cardTip;

    switch (area)
    {
        case oneOfEachKey:
            return "ONE OF EACH: the kick from the 2012 kick box, the snare from 2006's filter box, the clap from 1996, "
                   "the rim from the 1999 rack, the tom from the 2013 membrane, the closed hat from the 2003 rack, "
                   "the open hat from 2015, the metal from 2025";
        case keepKnobsKey: return "KEEP MY KNOBS: picking a box changes only the circuits; every knob stays where you put it";
        case backKey:      return "Back to the instrument, nothing changed. The BOXES key in the header opens this again";
        default:           return {};
    }
}

// The common way in for clicks and digit keys. The flag given to onPick is true when only the
// circuits should change; Shift and the switch are joined by "or", so Shift does not reverse a
// switch that is already on.
void BoxesView::pick (int box, bool shift)
{
    if (box < 0 || box >= numBoxes)
        return;
    if (onPick)
        onPick (box, shift || keepKnobs);
}

void BoxesView::mouseMove (const juce::MouseEvent& e)
{
    const int area = areaAt (e.position);
    // Moves within one area end here, which spares a full repaint for every pixel the mouse
    // travels. Crossing into another area changes outlines, fading and hints, on the area left as
    // well as on the one entered.
    if (area == hover)
        return;
    hover = area;
    setTooltip (tooltipFor (area));
    repaint();
}

void BoxesView::mouseExit (const juce::MouseEvent&)
{
    // Clears the highlight, which would otherwise stay on the last card, since no mouseMove
    // follows once the pointer is outside.
    hover = nowhere;
    repaint();
}

void BoxesView::mouseDown (const juce::MouseEvent& e)
{
    // The area comes from the press position and not from `hover`, so a press works even when no
    // move came before it. A key whose callback is not set does nothing.
    const int area = areaAt (e.position);
    if (area >= 0 && area < numBoxes)
        pick (area, e.mods.isShiftDown());
    else if (area == oneOfEachKey && onOneOfEach)
        onOneOfEach();
    else if (area == keepKnobsKey)
    {
        // The switch changes the hint on a hovered card as well as its own key, so the whole page
        // is repainted.
        keepKnobs = ! keepKnobs;
        repaint();
    }
    else if (area == backKey && onClose)
        onClose();
}

bool BoxesView::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Only a bare Escape closes; with a modifier it falls through and is left for others. A bare
    // one counts as handled even when onClose is not set.
    if (key.getKeyCode() == juce::KeyPress::escapeKey
        && ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown()))
    {
        if (onClose)
            onClose();
        return true;
    }

    const auto c = key.getTextCharacter();
    // Keys follow the keyboard's order: 1 to 9 name boxes 0 to 8, and 0 names the tenth, box 9.
    if (c >= '0' && c <= '9')
    {
        pick (c == '0' ? 9 : (int) (c - '1'), mods.isShiftDown());
        return true;
    }
    return false;
}

//==============================================================================
void BoxesView::drawBox (juce::Graphics& g, int box, juce::Rectangle<float> area, float glowLevel)
{
    const int b = clampBox (box);
    const float gl = std::isfinite (glowLevel) ? juce::jlimit (0.0f, 1.0f, glowLevel) : 0.0f;
    const Colour body = getModelColour (b);
    const Colour display (0xff8fe36a), black (0xff151516), dark (0xff1a1817), light (0xffd8d2c4);

    // Ten boxes share four faces: 0, 3 and 4 the desk, 1 and 2 the rack, 5 to 7 the module, 8 and
    // 9 the last one. An added box would land in the default until it gets a case of its own.
    switch (b)
    {
        case 0: drawDeskFace (g, area, { body, black, Colour (0xff2a2826), display, black, true }, gl); break;
        case 1:
        case 2: drawRackFace (g, area, body, black, display, gl); break;
        case 3: drawDeskFace (g, area, { body, light, Colour (0xffd9883a), display, dark, false }, gl); break;
        case 4: drawDeskFace (g, area, { body, light, Colour (0xffc8402e), display, dark, false }, gl); break;
        case 5: drawModuleFace (g, area, body, Colour (0xffd8402e), "123", gl); break;
        case 6: drawModuleFace (g, area, body, Colour (0xffe8e8e8), "Pr1", gl); break;
        case 7: drawModuleFace (g, area, body, Colour (0xffc8402e), "Pr1", gl); break;
        default: drawElevenVoiceFace (g, area, b == 8, gl); break;
    }
}

void BoxesView::paint (juce::Graphics& g)
{
    const auto& p = paletteOf (*this);
    const int w = getWidth(), h = getHeight();
    const float fw = (float) w;

    g.fillAll (p.c0);
    LookAndFeel::drawBackground (g, getLocalBounds(), p);
    LookAndFeel::drawPanel (g, { 0.5f, 0.5f, (float) juce::jmax (w - 1, 0), (float) juce::jmax (h - 1, 0) }, "THE BOXES", true, p);

    // Counts the drums per box with the same clamping as setView, so the light and the count of a
    // drum go to the same card, and the counts add up to numVoices.
    std::array<int, numBoxes> count {};
    for (const int m : models)
        ++count[(size_t) clampBox (m)];
    const bool oneOfEach = isOneOfEachKit (models);

    const float textWidth = juce::jmax (fw - 40.0f, 0.0f);
    g.setColour (p.c8);
    g.setFont (LookAndFeel::font (12.0f));
    g.drawText ("TEN BOXES OF ONE LINE, 1996 TO 2025. PICK ONE TO PLAY IT; EACH DRUM CAN COME FROM ANY OF THEM (MODEL ON ITS STRIP).",
                Rect { 20.0f, 32.0f, textWidth, 16.0f }, juce::Justification::centredLeft, true);
    g.setColour (legible::reach (p.c7, p.c1, p.light ? 6.0f : 5.0f));
    g.setFont (LookAndFeel::data (10.0f));
    g.drawText ("MODELLED CIRCUITS, NO SAMPLES OF THEIRS. EACH BOX HONOURED BY ITS YEAR.",
                Rect { 20.0f, 50.0f, textWidth, 14.0f }, juce::Justification::centredLeft, true);

    for (int b = 0; b < numBoxes; ++b)
    {
        const auto card = areaBounds (b);
        // A pass for one box's lights need not build the other nine.
        if (! g.clipRegionIntersects (card.getSmallestIntegerContainer().expanded (2)))
            continue;
        const float x = card.getX(), y = card.getY(), cw = card.getWidth();
        const int n = count[(size_t) b];
        const bool under = hover == b;

        g.setColour (p.c3);
        g.fillRoundedRectangle (card, 4.0f);

        const Colour top = p.c3;
        const Colour bottom = brightened (p.c3, 0.9f).withMultipliedSaturation (0.4f);
        g.setGradientFill (juce::ColourGradient (top, 0.0f, y + 2.0f, bottom, 0.0f, y + 138.0f, false));
        g.fillRoundedRectangle ({ x + 2.0f, y + 2.0f, juce::jmax (cw - 4.0f, 0.0f), 136.0f }, 3.0f);

        const Rect outline { x + 0.5f, y + 0.5f, juce::jmax (cw - 1.0f, 0.0f), 299.0f };
        // A box that holds all the drums keeps its thick outline under the mouse too; the thin
        // hover outline is only for the others.
        if (n == numVoices)
        {
            g.setColour (p.c10);
            g.drawRoundedRectangle (outline, 4.0f, 2.0f);
        }
        else if (under)
        {
            g.setColour (p.text.withAlpha ((uint8) 0x80));
            g.drawRoundedRectangle (outline, 4.0f, 1.0f);
        }

        const Rect face { x + 12.0f, y + 14.0f, juce::jmax (cw - 24.0f, 0.0f), 124.0f };
        // A box with no drum in the kit is drawn slightly faded until the mouse is on it. The
        // layer fades the finished face as one picture; fading each shape by itself would let the
        // lower ones show through where they overlap.
        if (n > 0 || under)
            drawBox (g, b, face, glow[(size_t) b]);
        else
        {
            // The layer is as large as the clip: keep it to the card.
            juce::Graphics::ScopedSaveState keep (g);
            // The clip must be narrowed before the layer begins, and the layer must end before
            // `keep` goes out of scope and restores the old clip.
            g.reduceClipRegion (card.getSmallestIntegerContainer());
            g.beginTransparencyLayer (0.85f);
            drawBox (g, b, face, glow[(size_t) b]);
            g.endTransparencyLayer();
        }

        g.setColour (p.text.withAlpha ((uint8) 0x2e));
        g.fillRect (Rect { x + 8.0f, y + 140.0f, juce::jmax (cw - 16.0f, 0.0f), 1.0f });

        // The texts stack down the card, each cut to what is left of it.
        const float colX = x + 12.0f, colW = juce::jmax (cw - 24.0f, 0.0f), end = y + cardHeight;
        float ty = y + 148.0f;
        // Gives the top and the usable height of the next text, then moves on by the full height
        // asked for. With 10 left, a request for 26 returns 10; past the end it returns 0. At
        // present the texts take 148 to 174, 174 to 189 and 192 to 270, clear of the status line
        // at 280.
        const auto take = [&ty, end] (float height)
        {
            const float got = juce::jlimit (0.0f, height, end - ty);
            const float at = ty;
            ty += height;
            return std::pair { at, got };
        };

        const auto [yearY, yearH] = take (26.0f);
        g.setColour (p.text);
        g.setFont (LookAndFeel::heading (22.0f, p));
        g.drawText (boxYears[(size_t) b], Rect { colX, yearY, colW, yearH }, juce::Justification::centredLeft, true);

        const auto [nameY, nameH] = take (15.0f);
        g.setColour (p.text.withAlpha ((uint8) 0xe6));
        g.setFont (LookAndFeel::font (11.0f));
        g.drawText (after (boxNames[(size_t) b], " "), Rect { colX, nameY, colW, nameH }, juce::Justification::centredLeft, true);

        // The result is dropped on purpose: this only leaves a gap of 3.
        take (3.0f);
        const auto [textY, textH] = take (78.0f);
        g.setColour (p.text.withAlpha ((uint8) 0x9e));
        g.setFont (LookAndFeel::font (10.0f));
        // At most six lines, with letters squeezed to no less than 90 percent of their width. The
        // part of the description up to its first ": " is left for the tooltip, which shows it
        // whole.
        g.drawFittedText (after (boxDescriptions[(size_t) b], ": "), Rect { colX, textY, colW, textH }.toNearestInt(),
                          juce::Justification::topLeft, 6, 0.9f);

        // Four cases: all drums, some drums (1 gives the singular), none but hovered, where the
        // line tells what a click would do under the present switch, and none at all, where it
        // stays empty and nothing is drawn.
        juce::String status;
        Colour statusColour = p.text.withAlpha ((uint8) 0xd9);
        if (n == numVoices)
        {
            status = "PLAYING: THE WHOLE KIT";
            statusColour = p.c10;
        }
        else if (n > 0)
            status = juce::String (n) + (n == 1 ? " DRUM IN THE KIT" : " DRUMS IN THE KIT");
        else if (under)
        {
            status = keepKnobs ? "CLICK: ITS CIRCUITS, YOUR KNOBS" : "CLICK: PLAY THIS BOX";
            statusColour = p.text.withAlpha ((uint8) 0x73);
        }
        if (status.isNotEmpty())
        {
            g.setColour (statusColour);
            g.setFont (LookAndFeel::data (9.0f));
            g.drawText (status, Rect { colX, y + 280.0f, colW, 20.0f }, juce::Justification::centredLeft, true);
        }
    }

    struct Key { int area; const char* title; const char* subtitle; };
    // The area numbers tie each caption to the rectangle that areaAt tests, so what is drawn is
    // what can be clicked.
    const Key keys[] = { { oneOfEachKey, "ONE OF EACH", "EIGHT DRUMS FROM EIGHT BOXES, EACH AS IT CAME" },
                         { keepKnobsKey, "KEEP MY KNOBS", "ONLY THE CIRCUITS CHANGE" },
                         { backKey, "BACK TO THE INSTRUMENT", "NOTHING CHANGES  (ESC)" } };

    for (const auto& key : keys)
    {
        const auto r = areaBounds (key.area);
        g.setColour (p.c3);
        g.fillRoundedRectangle (r, 4.0f);

        // The first key lights from the kit itself, so it goes out as soon as one drum takes
        // another model; the second shows the switch. BACK has no lit state.
        const bool on = (key.area == oneOfEachKey && oneOfEach) || (key.area == keepKnobsKey && keepKnobs);
        if (on)
        {
            g.setColour (p.c10);
            g.drawRoundedRectangle (outlineOf (r), 4.0f, 2.0f);
        }
        else
        {
            g.setColour (p.text.withAlpha (hover == key.area ? (uint8) 0x99 : (uint8) 0x38));
            g.drawRoundedRectangle (outlineOf (r), 4.0f, 1.0f);
        }

        const auto inner = inset (r, 14.0f, 0.0f);
        auto caption = inner;

        if (key.area == oneOfEachKey)
        {
            // Ten slots of 14 make the 140 wide strip, each holding a swatch 12 wide with a pixel
            // free at either side. `left` counts the width still to give out, so slots beyond it
            // shrink to nothing.
            const float s = juce::jmin (inner.getWidth(), 140.0f);
            const float sy = r.getCentreY() - 8.0f;
            float sx = inner.getX() + (s - 140.0f) / 2.0f, left = s;
            for (int j = 0; j < numBoxes; ++j)
            {
                const float ww = juce::jmin (left, 14.0f);
                left -= ww;
                const Rect swatch { sx + 1.0f, sy + 1.0f, juce::jmax (ww - 2.0f, 0.0f), 14.0f };
                sx += ww;
                g.setColour (getModelColour (j));
                g.fillRect (swatch);
                g.setColour (p.text.withAlpha ((uint8) 0x4c));
                g.drawRect (swatch, 0.6f);
                g.setColour (Colour (0xffff3a2c).withAlpha (alphaOf (glow[(size_t) j])));
                g.fillRect (Rect { swatch.getCentreX() - 2.0f, swatch.getY() + 10.0f, 4.0f, 4.0f });
            }
            // The caption starts 14 after the strip, at 154 for a full one. The trim is limited to
            // the inner width so that it cannot turn negative.
            caption = inner.withTrimmedLeft (juce::jmin (s + 14.0f, inner.getWidth()));
        }
        else if (key.area == keepKnobsKey)
        {
            // The 12 wide box starts 1 in, so the caption's trim of 24 leaves 11 between them. The
            // mark inside is 7 wide at an offset of 2.5, which centres it: 2.5 + 7 + 2.5 = 12.
            const Rect box { inner.getX() + 1.0f, r.getCentreY() - 6.0f, 12.0f, 12.0f };
            g.setColour (p.text.withAlpha ((uint8) 0xcc));
            g.drawRoundedRectangle (box, 2.0f, 1.2f);
            if (keepKnobs)
            {
                g.setColour (p.c10);
                g.fillRoundedRectangle ({ box.getX() + 2.5f, box.getY() + 2.5f, 7.0f, 7.0f }, 1.0f);
            }
            caption = inner.withTrimmedLeft (juce::jmin (24.0f, inner.getWidth()));
        }

        // The two lines meet at 55 percent of the height, the title resting on that line and the
        // subtitle hanging from it. In a key 44 high that is 24.2, so they stay close together
        // whatever the font heights.
        const float kh = r.getHeight();
        g.setColour (p.text);
        g.setFont (LookAndFeel::font (12.0f));
        g.drawText (key.title, Rect { caption.getX(), r.getY() + 4.0f, caption.getWidth(), 0.55f * kh - 4.0f },
                    juce::Justification::bottomLeft, true);
        g.setColour (p.text.withAlpha ((uint8) 0x99));
        g.setFont (LookAndFeel::data (9.5f));
        g.drawText (key.subtitle, Rect { caption.getX(), r.getY() + 0.55f * kh, caption.getWidth(), kh - 0.55f * kh },
                    juce::Justification::topLeft, true);
    }
}

} // namespace tesk::kaldro::ui
