#include "ui/ScopeBank.h"

#include "ui/Palette.h"
#include "ui/ClipTo.h"

#include <cfloat>
#include <cmath>

namespace tesk::scope
{

namespace
{
    constexpr float gap = 6.0f;
    constexpr int traceColumns = 128;

    // The snapshot comes from the audio thread and may hold anything a broken voice produced:
    // every number it brings is made safe before it becomes a coordinate or a colour.
    float unitOrZero (float x)                  { return std::isnan (x) ? 0.0f : juce::jlimit (0.0f, 1.0f, x); }
    float finitePeak (float x)                  { return std::isnan (x) ? 0.0f : juce::jlimit (0.0f, FLT_MAX, x); }
    int filledColumns (const Trace& t)          { return juce::jlimit (0, traceColumns, (int) t.columns); }

    juce::uint8 alphaByte (float alpha)
    {
        if (! (alpha > 0.0f))
            return 0;

        return alpha >= 1.0f ? (juce::uint8) 255 : (juce::uint8) juce::roundToInt (255.0f * alpha);
    }

    // The colour's own alpha scaled, rounded and kept to a byte.
    juce::Colour scaledAlpha (juce::Colour c, float factor)
    {
        return c.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (c.getAlpha() * factor)));
    }

    struct Column
    {
        float x, w;
    };

    float columnWidth (float width, int n)
    {
        return (width - gap * (float) (n - 1)) / (float) n;
    }

    Column column (int i, float colW)
    {
        return { (float) i * (colW + gap), colW };
    }
} // namespace

Bank::Bank() = default;
Bank::~Bank() = default;

juce::Rectangle<int> Bank::columnArea (int i) const
{
    const int n = juce::jlimit (0, maxChannels, count);

    if (i < 0 || i >= n)
        return {};

    const auto c = column (i, columnWidth ((float) getWidth(), n));
    return juce::Rectangle<float> (c.x, 0.0f, juce::jmax (c.w, 0.0f), (float) getHeight())
        .getSmallestIntegerContainer().expanded (2).getIntersection (getLocalBounds());
}

//==============================================================================
void Bank::mouseDown (const juce::MouseEvent& e)
{
    const int n = juce::jlimit (0, maxChannels, count);

    if (n < 1 || ! onClick)
        return;

    const auto pos = e.position;

    if (pos.y < 0.0f || pos.y >= (float) getHeight())
        return;

    const float colW = columnWidth ((float) getWidth(), n);

    for (int i = 0; i < n; ++i)
    {
        const auto c = column (i, colW);

        if (c.x <= pos.x && pos.x < c.x + c.w)
        {
            onClick (i);
            return;
        }
    }
}

//==============================================================================
void Bank::paint (juce::Graphics& g)
{
    const int n = juce::jlimit (0, maxChannels, count);

    if (! style || n == 0)
        return;

    const Style s = style();
    const float W = (float) getWidth();
    const float H = (float) getHeight();
    const float colW = columnWidth (W, n);

    const float ih = juce::jmax (H - 6.0f, 0.0f);
    const float hh = juce::jmin (ih, 12.0f);
    const float rest = ih - hh;
    const float fh = juce::jmin (rest, 11.0f);
    const float tt = 3.0f + hh + 2.0f;
    const float th = juce::jmax (rest - fh - 4.0f, 0.0f);
    const auto faintGuides = scaledAlpha (s.guides, 0.55f);

    for (int i = 0; i < n; ++i)
    {
        const tesk::kaldro::ClipTo clip (g, columnArea (i));
        if (! clip)
            continue;

        const auto& ch = channels[(size_t) i];
        const auto c = column (i, colW);
        const float shownW = juce::jmax (c.w, 0.0f);
        const float ix = c.x + 6.0f;
        const float iw = juce::jmax (c.w - 12.0f, 0.0f);

        // Face and outline; a fresh hit lights the outline toward the trace colour.
        g.setColour (s.fill);
        g.fillRoundedRectangle (c.x, 0.0f, shownW, H, 2.5f);
        g.setColour (s.outline.interpolatedWith (s.traceColour, unitOrZero (flash[(size_t) i]) * 0.8f));
        g.drawRoundedRectangle (c.x + 0.5f, 0.5f, juce::jmax (c.w - 1.0f, 0.0f), juce::jmax (H - 1.0f, 0.0f), 2.5f, 1.0f);

        // Header: name left, routing label right.
        const juce::Rectangle<float> header (ix, 3.0f, iw, hh);
        g.setFont (s.labelFont);
        g.setColour (ch.muted ? s.dimColour : s.textColour);
        g.drawText (ch.name, header, juce::Justification::centredLeft, true);
        g.setFont (s.dataFont);
        g.setColour (s.dimColour);
        g.drawText (ch.muted ? juce::String ("MUTE") : ch.label, header, juce::Justification::centredRight, true);

        // Guides: quarter marks across and half-scale marks along the trace area.
        g.setColour (s.guides);

        if (th > 0.0f)
            for (const float q : { 0.25f, 0.5f, 0.75f })
                for (float y = tt; y < tt + th; y += 3.0f)
                    g.fillRect (ix + iw * q, y, 0.7f, 1.0f);

        g.fillRect (ix, tt + th / 2.0f, iw, 0.7f);
        g.setColour (faintGuides);

        if (iw > 0.0f)
            for (const float q : { 0.25f, 0.75f })
                for (float x = ix; x < ix + iw; x += 3.0f)
                    g.fillRect (x, tt + th * q, 1.0f, 0.7f);

        // Traces: every shown hit on one scale, so the loudest fills 90 % of the half height.
        const int nOlder = juce::jlimit (0, maxOlder, olderCount[(size_t) i]);
        float loudest = finitePeak (ch.trace.peak);

        for (int k = 0; k < nOlder; ++k)
            loudest = juce::jmax (loudest, finitePeak (older[(size_t) i][(size_t) k].peak));

        const float scale = 0.9f / juce::jmax (loudest, 0.002f);
        const float a = ch.muted ? 0.35f : 1.0f;
        const juce::Rectangle<float> area (ix, tt, iw, th);

        for (int k = nOlder - 1; k >= 0; --k)
            drawTrace (g, older[(size_t) i][(size_t) k], area, scale,
                       s.traceColour.withAlpha (alphaByte ((0.22f - 0.06f * (float) k) * a)), false);

        const bool capturing = ch.trace.hits > 0 && filledColumns (ch.trace) < traceColumns;
        drawTrace (g, ch.trace, area, scale, s.traceColour.withAlpha (alphaByte (a)), capturing);

        // Footer: peak left, window right.
        const juce::Rectangle<float> footer (ix, 3.0f + hh + rest - fh, iw, fh);
        g.setFont (s.dataFont);
        g.setColour (s.dimColour);
        g.drawText (footerLeft (ch.trace), footer, juce::Justification::centredLeft, true);
        g.drawText (footerRight (ch.trace), footer, juce::Justification::centredRight, true);
    }
}

//==============================================================================
void Bank::drawTrace (juce::Graphics& g, const Trace& t, juce::Rectangle<float> area, float scale,
                      juce::Colour c, bool cursor)
{
    const int columns = filledColumns (t);

    if (columns <= 0)
        return;

    const float x = area.getX();
    const float cw = area.getWidth() / (float) (traceColumns - 1);
    const float mid = area.getY() + area.getHeight() / 2.0f;
    const float half = area.getHeight() / 2.0f;
    const float safeScale = std::isfinite (scale) ? scale : 0.0f;

    // A value beyond full scale (infinities too) sits at the edge; a NaN has no height at all.
    auto heightOf = [=] (float v, float& out)
    {
        const float scaled = v * safeScale;

        if (std::isnan (scaled))
            return false;

        out = mid - juce::jlimit (-1.0f, 1.0f, scaled) * half;
        return true;
    };

    g.setColour (scaledAlpha (c, 0.45f));

    for (int i = 0; i < columns; ++i)
    {
        float top = 0.0f, bottom = 0.0f;

        if (heightOf (t.max[i], top) && heightOf (t.min[i], bottom))
            g.fillRect (x + (float) i * cw - cw / 2.0f, top, cw + 0.4f, juce::jmax (bottom - top, 0.8f));
    }

    g.setColour (c);

    for (const float* values : { t.max, t.min })
    {
        juce::Path line;
        bool drawing = false;

        for (int i = 0; i < columns; ++i)
        {
            float y = 0.0f;

            if (! heightOf (values[i], y))
            {
                drawing = false;
                continue;
            }

            const float px = x + (float) i * cw;

            if (drawing)
                line.lineTo (px, y);
            else
                line.startNewSubPath (px, y);

            drawing = true;
        }

        g.strokePath (line, juce::PathStrokeType (1.0f));
    }

    if (cursor)
    {
        g.setColour (tesk::kaldro::brightened (c, 0.6f));
        g.fillEllipse (x + (float) (columns - 1) * cw - 2.0f, mid - 2.0f, 4.0f, 4.0f);
    }
}

//==============================================================================
juce::String Bank::footerLeft (const Trace& t)
{
    if (t.hits <= 0)
        return "NO HIT YET";

    const float p = finitePeak (t.peak);

    if (p < 0.00001f)
        return "PK -INF";

    const double db = juce::jmax (-100.0, 20.0 * std::log10 ((double) p));
    return "PK " + juce::String (db, 1) + " dB";
}

juce::String Bank::footerRight (const Trace& t)
{
    if (t.hits <= 0 || std::isnan (t.lengthMs))
        return {};

    // Halves go to the even neighbour, as the default rounding mode does.
    const double ms = std::nearbyint (juce::jlimit (0.0, 1.0e9, (double) t.lengthMs));
    return juce::String ((juce::int64) ms) + " ms";
}

} // namespace tesk::scope
