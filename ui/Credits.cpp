/*
 * Shows a page of thanks over a host component: names set in centred rows under headings, on a
 * dark wall with a slowly wandering light. Showing the page sizes it, sizing lays the table out
 * into positioned items, and painting turns these into glyphs once per layout and then just moves
 * them. A timer advances the elapsed time, from which painting derives the fade of each line and
 * the place of the light. Item positions are kept unscrolled; painting and hit testing both
 * subtract the scroll offset.
 */
#include "ui/Credits.h"
#include "ui/Palette.h"
#include "base/Capitals.h"

#include <array>
#include <cmath>

namespace tesk::thanks
{

namespace
{
    // Every line names something this instrument is really built with or on, and what it gave.
    constexpr Entry table[] = {
        { 4, "JUCE", "The C++ framework this instrument is written in: its windows and drawing, its audio and MIDI, "
                     "its VST3, LV2 and standalone forms. Begun by Julian Storer." },

        { 0, "THE LETTERS", "" },
        { 1, "Saira Condensed: H\xc9" "ctor Gatti and the Omnibus-Type team", "" },
        { 1, "Syncopate: Brian J. Bonislawsky, Astigmatic", "" },
        { 1, "SIL: the Open Font License of Saira", "" },
        { 1, "The ASF: the Apache License of Syncopate", "" },
        { 1, "FreeType: the shapes of the letters", "" },

        { 0, "THE CODE IT STANDS ON", "" },
        { 1, "Steinberg: the VST3 SDK, as shipped in JUCE", "" },
        { 1, "LV2: the open plug-in standard", "" },
        { 1, "ALSA and JACK: sound and MIDI for the standalone", "" },
        { 1, "X.Org: the windows", "" },

        { 0, "STANDARDS IT SPEAKS", "" },
        { 1, "MIDI 1.0: the MMA and AMEI", "" },
        { 1, "The General MIDI drum map: which note plays which drum", "" },
        { 1, "WCAG 2, the W3C: the contrast formula behind its legible texts", "" },

        { 0, "PUBLISHED WORK IT RELIES ON", "" },
        { 1, "Andrew Simper, Cytomic: the trapezoidal state-variable filter in the drums", "" },
        { 1, "Vadim Zavalishin: The Art of VA Filter Design, the method behind that filter", "" },
        { 1, "George Marsaglia: xorshift, the drums' white noise", "" },

        { 0, "HOW IT IS BUILT AND TESTED", "" },
        { 1, "GCC: the compiler", "" },
        { 1, "CMake: the build", "" },
        { 1, "Ninja: runs the build", "" },
        { 1, "GoogleTest: the tests", "" },
        { 1, "Google Benchmark: the speed measurements", "" },
        { 1, "Xvfb: a screen for the tests", "" },
        { 1, "David Robillard's lilv, serd and sord: the LV2 bundle check", "" },
        { 1, "The FSF: the GNU GPL 3 it is shared under", "" },

        { 3, "Debian and its volunteers", "JUCE 7.0.5 and nearly every library and tool above, packaged and kept working." },
    };

    /** 8-bit text, bytes above 127 read as Latin-1. */
    juce::String latin1 (const char* text)
    {
        // Null gives an empty string. The cast through an unsigned byte keeps 0xc9 at 201, where a
        // signed char would turn negative. In the table the literal is split after that escape
        // because the c that follows would be read as one more hex digit.
        juce::String s;
        if (text != nullptr)
            for (auto* c = text; *c != 0; ++c)
                s += juce::String::charToString ((juce::juce_wchar) (juce::uint8) *c);
        return s;
    }

    // Clamps after rounding: 0.75 gives 191 and 0.05 gives 13.
    juce::uint8 alphaByte (float a)
    {
        return (juce::uint8) juce::jlimit (0, 255, (int) std::lround (a * 255.0f));
    }

    int nearest (float v) { return (int) std::lround (v); }

    // Height kept free at the bottom for the hint; the scroll range and the fitting in resized
    // both leave it out.
    constexpr float hintSpace = 30.0f;
    constexpr int driftMs = 1000;
    const juce::Colour headingInk (0xff56544e);

    // The lightest the wall gets: its top, under the passing spot. Ink read against it is read
    // everywhere on the wall.
    const juce::Colour wallAtItsLightest = juce::Colour (0xff161615).overlaidWith (juce::Colour (0x12fff4dc));

    // 4.5 is WCAG's minimum contrast ratio for normal text. The wall colours used for it are
    // repeated in Page::paint, so a change there has to be made here too.
    juce::Colour legibleInk (juce::Colour ink) { return tesk::legible::reach (ink, wallAtItsLightest, 4.5f); }
}

// The order of the table is the order on the wall, since layOut walks it from front to back.
const std::span<const Entry> entries { table };

//==============================================================================
NameSpot::~NameSpot() = default;

// Acts on release inside the bounds, so a press can be called off by dragging away. Popup and Ctrl
// clicks are ignored.
void NameSpot::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() || e.mods.isCtrlDown())
        return;
    if (getLocalBounds().contains (e.getPosition()) && onClick)
        onClick();
}

//==============================================================================
Page::Page (const juce::String& t) : title (t)
{
    setName (t);
    setWantsKeyboardFocus (true);
}

Page::~Page()
{
    stopTimer();
}

// The kerning is a share of the font height: 0.5 at height 12 puts 6 more pixels after each
// letter.
juce::Font Page::engraved (float height, float kerning)
{
    return juce::Font (height, juce::Font::plain).withExtraKerningFactor (kerning);
}

// Zero when everything fits. With 700 of content on a page 600 high, the visible part is 570 and
// the range is 130.
float Page::scrollRange() const
{
    return juce::jmax (0.0f, contentHeight - ((float) getHeight() - hintSpace));
}

void Page::scrollTo (float offset)
{
    scroll = juce::jlimit (0.0f, scrollRange(), offset);
    repaint();
}

// Stops the timer itself, so an owner's own onClose need not.
void Page::close()
{
    stopTimer();
    if (onClose)
        onClose();
}

// Can be called again on a page already shown or hidden: it returns to the top and the lines fade
// in afresh.
void Page::showOver (juce::Component& host)
{
    if (getParentComponent() != &host)
        host.addChildComponent (this);

    // An owner's handler is kept. The default one hides the page without removing it from the
    // host.
    if (! onClose)
        onClose = [this]
        {
            stopTimer();
            setVisible (false);
        };

    // Sized before it is made visible, so the layout exists by the first paint.
    setBounds (0, 0, host.getWidth(), host.getHeight());
    setVisible (true);
    scroll = 0;
    elapsed = 0;
    // Back to the quick tick, which an earlier showing may have slowed to driftMs.
    startTimer (33);
    toFront (true);
    grabKeyboardFocus();
}

void Page::timerCallback()
{
    // Time is counted in timer intervals, not measured, so late ticks slow the fade instead of
    // making it jump.
    elapsed += (float) getTimerInterval() / 1000.0f;
    // Once every line is in, the wall only drifts, by a level or two of its soft light a second:
    // a frame a second shows it as well as fifteen, at a fifteenth of the cost.
    if (elapsed > 3.0f && getTimerInterval() < driftMs)
        startTimer (driftMs);
    repaint();
}

//==============================================================================
void Page::layOut (float W, float H, float E)
{
    // Places everything for names of size E and leaves the height needed in contentHeight. The
    // gaps scale with E, while headings and notes keep their fixed sizes. At W = 1000 the column
    // is 920 wide and starts at 40.
    juce::ignoreUnused (H);
    const float cw = juce::jmin (1100.0f, W - 80.0f);
    const float left = (W - cw) / 2.0f;
    const float s = E / 17.0f;
    float y = 34.0f * s;
    float order = 0;
    items.clear();
    // Page::paint compares just the counts, so without this a new layout with as many items would
    // keep the old glyphs.
    glyphs.clear();

    // Adds one centred line and moves y below it. A maxWidth of zero, or one wider than the
    // column, means the column's width.
    const auto line = [&] (const juce::String& text, const juce::Font& font, Style style, float h, float maxWidth = 0.0f)
    {
        const float wd = maxWidth > 0.0f && maxWidth <= cw ? maxWidth : cw;
        items.push_back ({ text, font, (W - wd) / 2.0f, y, wd, h, style, order++ });
        y += h;
    };

    line ("THANK YOU", engraved (12.0f, 0.5f), heading, 18.0f);
    line (title + " exists because of these people.", engraved (11.5f, 0.05f), note, 18.0f);
    y += 22.0f * s;

    const auto rowFont = engraved (E, 0.1f);
    const float gap = 30.0f * s;
    std::vector<std::pair<juce::String, float>> row;
    float rowWidth = 0;

    // Places the collected names as one centred row. Widths of 200 and 300 with a gap of 30 take
    // 530, so in a column of 920 they start 195 from its left edge. An empty row adds no height,
    // which lets this be called before every heading.
    const auto flush = [&]
    {
        if (row.empty())
            return;
        float total = 0;
        for (const auto& name : row)
            total += name.second;
        float d = left + (cw - (gap * (float) (row.size() - 1) + total)) / 2.0f;
        for (const auto& [text, tw] : row)
        {
            // The box is 2 pixels wider than the text on either side, which leaves room for the
            // rounding in paint.
            items.push_back ({ text, rowFont, d - 2.0f, y, tw + 4.0f, 1.75f * E, inRow, order++ });
            d += tw + gap;
        }
        y += 1.75f * E;
        row.clear();
        rowWidth = 0;
    };

    for (const auto& entry : entries)
    {
        const auto text = latin1 (entry.text);
        if (entry.kind == 1)
        {
            const auto name = tesk::capitals (text);
            const float tw = rowFont.getStringWidthFloat (name);
            // In a column of 920, a row of 500 has no room for a gap of 30 and a name of 400, so
            // that name opens the next row. A name wider than the column gets a row to itself.
            if (! row.empty() && rowWidth + gap + tw > cw)
                flush();
            rowWidth += row.empty() ? tw : gap + tw;
            row.emplace_back (name, tw);
            continue;
        }

        flush();
        const auto noteText = latin1 (entry.note);
        if (entry.kind == 0)
        {
            y += 18.0f * s;
            line (text, engraved (10.5f, 0.6f), heading, 20.0f);
            y += 8.0f * s;
        }
        else if (entry.kind == 4)
        {
            line (tesk::capitals (text), engraved (2.1f * E, 0.22f), standalone, 2.6f * E);
            // The length stands in for measuring: a note of 91 characters or more gets the height
            // of two lines.
            line (noteText, engraved (13.0f, 0.0f), note, noteText.length() < 91 ? 20.0f : 38.0f, 600.0f);
        }
        else
        {
            // Takes every kind other than 0, 1 and 4. Its note has one line's height whatever its
            // length.
            y += 34.0f * s;
            line (tesk::capitals (text), engraved (1.15f * E, 0.16f), standalone, 1.9f * E);
            line (noteText, engraved (13.0f, 0.0f), note, 20.0f, 600.0f);
        }
    }
    // Without this, names at the end of the table would never be placed.
    flush();
    contentHeight = y + 24.0f * s;
}

void Page::resized()
{
    const float W = (float) getWidth(), H = (float) getHeight();
    // Without a size there is nothing to fit, and the earlier layout stays.
    if (W < 1.0f || H < 1.0f)
        return;

    // The largest size at which everything fits, down to 11; below that the page scrolls.
    const float avail = H - hintSpace;
    // Thirteen tries, from 17 down to 11 in steps of a half; the last one stands even if it does
    // not fit.
    for (int attempt = 0; attempt <= 12; ++attempt)
    {
        layOut (W, H, 17.0f - 0.5f * (float) attempt);
        if (contentHeight <= avail)
            break;
    }

    // Spare height is split above and below: 500 of content in 570 moves down by 35. contentHeight
    // stays as it was, so the page still does not scroll.
    if (contentHeight < avail)
        for (auto& item : items)
            item.y += (avail - contentHeight) / 2.0f;

    // The hovered index pointed into the old items, and the old offset may lie beyond the new
    // range.
    hover = -1;
    scroll = juce::jlimit (0.0f, scrollRange(), scroll);
}

//==============================================================================
void Page::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A positive delta moves towards the top; 0.5 is 80 pixels.
    scrollTo (scroll - 160.0f * wheel.deltaY);
}

bool Page::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Keys held with a modifier are passed on, so shortcuts still reach the parents.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;

    const int code = key.getKeyCode();
    const std::array<std::pair<int, float>, 4> steps { { { juce::KeyPress::upKey, -120.0f },
                                                          { juce::KeyPress::downKey, 120.0f },
                                                          { juce::KeyPress::pageUpKey, -500.0f },
                                                          { juce::KeyPress::pageDownKey, 500.0f } } };
    for (const auto& [stepKey, by] : steps)
        if (code == stepKey)
        {
            scrollTo (scroll + by);
            return true;
        }

    if (code == juce::KeyPress::returnKey || code == juce::KeyPress::escapeKey || code == juce::KeyPress::spaceKey)
    {
        close();
        return true;
    }
    return false;
}

// A release of any button closes the page, wherever it lands.
void Page::mouseUp (const juce::MouseEvent&)
{
    close();
}

void Page::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.position;
    int now = -1;
    // Just the names in rows react to the mouse. The repaint comes when the hovered one changes,
    // not on every move.
    for (int i = (int) items.size(); --i >= 0;)
    {
        const auto& item = items[(size_t) i];
        const float top = item.y - scroll;
        if (item.style == inRow && p.x >= item.x && p.y >= top && p.x < item.x + item.w && p.y < top + item.h)
        {
            now = i;
            break;
        }
    }
    if (now != hover)
    {
        hover = now;
        repaint();
    }
}

void Page::mouseExit (const juce::MouseEvent&)
{
    if (hover >= 0)
    {
        hover = -1;
        repaint();
    }
}

//==============================================================================
void Page::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight(), t = elapsed;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff161615), 0.0f, 0.0f, juce::Colour (0xff0c0c0b), 0.0f, H, false));
    g.fillAll();

    // Swings between 0.08 and 0.92 of the width, once in about 90 seconds. The light's outer
    // colour is the same tint at zero alpha, so it fades out without a change of hue.
    const float spotX = (0.5f + 0.42f * std::sin (0.07f * t)) * W;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x12fff4dc), spotX, 0.35f * H,
                                             juce::Colour (0x00fff4dc), spotX + 0.55f * W, 0.35f * H, true));
    g.fillAll();

    for (const float at : { W / 4.0f, W / 2.0f, 3.0f * W / 4.0f })
    {
        const int x = nearest (at);
        g.setColour (juce::Colour (0x59000000));
        g.fillRect (x, 0, 1, getHeight());
        g.setColour (juce::Colour (0x06ffffff));
        g.fillRect (x + 1, 0, 1, getHeight());
    }

    // Fitting text is the costly part, so it is done once per layout, at unscrolled positions
    // rounded to whole pixels.
    if (glyphs.size() != items.size())
    {
        glyphs.clear();
        for (const auto& item : items)
        {
            glyphs.emplace_back();
            glyphs.back().addFittedText (item.font, item.text, (float) nearest (item.x), (float) nearest (item.y),
                                         (float) nearest (item.w), (float) nearest (item.h), juce::Justification::centred, 3, 0.9f);
        }
    }

    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& item = items[i];
        const float top = item.y - scroll;
        if (top + item.h < 0.0f || top > H)
            continue;

        // Lines come in one after another: order 10 starts at 0.43 seconds and is full at 1.03.
        // About 120 lines can be in before the timer slows at 3 seconds; a longer table would fade
        // its last ones in by coarse steps.
        const float r = juce::jlimit (0.0f, 1.0f, (t - 0.25f - 0.018f * item.order) / 0.6f);
        if (r <= 0.0f)
            continue;

        const juce::Colour base (item.style == heading ? 0xff56544e : item.style == note ? 0xff8a877e : 0xffdcd8cc);
        const float centre = item.x + item.w / 2.0f;
        // Names brighten as the light passes, from 0.86 at half a page away to 1.06 right under
        // it; the hovered one stays at 1.25.
        const float factor = (int) i == hover ? 1.25f
                                              : 0.86f + 0.2f * (1.0f - juce::jmin (1.0f, std::abs (centre - spotX) / (0.5f * W)));
        const auto ink = legibleInk (base.withMultipliedBrightness (factor));

        g.setFont (item.font);
        const auto engrave = [&] (juce::Colour c, float offset)
        {
            g.setColour (c);
            // The shift is a difference of two rounded positions, so glyphs move by whole pixels
            // and keep their shape while scrolling.
            glyphs[i].draw (g, juce::AffineTransform::translation (0.0f, (float) (nearest (top + offset) - nearest (item.y))));
        };
        // A dark copy one pixel higher and a faint light one a pixel lower make the letters look
        // cut into the wall. The ink has to come last to lie over both.
        engrave (juce::Colours::black.withAlpha (alphaByte (0.75f * r)), -1.0f);
        engrave (juce::Colours::white.withAlpha (alphaByte (0.05f * r)), 1.0f);
        engrave (ink.withAlpha (alphaByte (r)), 0.0f);

        if (item.style == heading)
        {
            // A short rule on either side, 18 pixels from the text. For text 100 wide centred at
            // 500 they run from 376 to 432 and from 568 to 624.
            const float tw = item.font.getStringWidthFloat (item.text);
            g.setColour (legibleInk (headingInk).withAlpha (alphaByte (0.6f * r)));
            g.fillRect (juce::Rectangle<float> { centre - tw / 2.0f - 74.0f, top + item.h / 2.0f, 56.0f, 1.0f });
            g.fillRect (juce::Rectangle<float> { centre + tw / 2.0f + 18.0f, top + item.h / 2.0f, 56.0f, 1.0f });
        }
    }

    // Drawn last and without the scroll offset, so it stays in place. It fades in between 1.5 and
    // 2.5 seconds and mentions scrolling exactly when scrollRange is above zero.
    g.setFont (juce::Font (10.0f));
    g.setColour (legibleInk (headingInk).withAlpha (alphaByte (juce::jlimit (0.0f, 1.0f, t - 1.5f))));
    g.drawText (contentHeight > H - hintSpace ? "SCROLL = MOVE   CLICK OR ESC = CLOSE" : "CLICK OR ESC = CLOSE",
                juce::Rectangle<float> { 0.0f, H - 24.0f, W, 16.0f }, juce::Justification::centred, true);
}

} // namespace tesk::thanks
