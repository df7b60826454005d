#include "ui/ScopeBank.h"

#include "ui/Palette.h"
#include "ui/ClipTo.h"
#include "ui/PageCache.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace tesk::scope
{

namespace
{
    constexpr float gap = 6.0f;
    constexpr int traceColumns = 128;
    // How far past a column its bar, its outline's joins and the cursor's dot can reach.
    constexpr float traceMargin = 3.0f;

    // Where a trace can draw: its area and what its lines' ends and mitred peaks reach, into
    // the gaps to the header and the footer.
    juce::Rectangle<float> traceReach (juce::Rectangle<float> trace) { return trace.expanded (3.0f, 4.0f); }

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

juce::String headerLabel (const juce::String& name, const juce::String& label, const juce::Font& nameFont,
                          const juce::Font& labelFont, float width)
{
    const float room = width - nameFont.getStringWidthFloat (name) - labelFont.getHeight();
    if (labelFont.getStringWidthFloat (label) <= room)
        return label;

    // "SOLO  2013  > OUT 7": the year goes first, what the drum does stays.
    auto shorter = label;
    const auto words = juce::StringArray::fromTokens (label, " ", {});
    for (int i = 0, at = 0; i < words.size(); at += words[i].length() + 1, ++i)
        if (words[i].length() == 4 && words[i].containsOnly ("0123456789"))
        {
            shorter = (label.substring (0, at) + label.substring (at + 4).trimStart()).trim();
            break;
        }
    // Then the parts before the routing, then the routing's own start: its end names the out.
    const auto tooWide = [&] { return shorter.isNotEmpty() && labelFont.getStringWidthFloat (shorter) > room; };
    while (tooWide() && shorter.contains ("  "))
        shorter = shorter.fromFirstOccurrenceOf ("  ", false, false).trimStart();
    while (tooWide())
        shorter = shorter.substring (1);
    return shorter.trim();
}

juce::String Bank::shownLabel (int i, const Style& s) const
{
    if (i < 0 || i >= juce::jlimit (0, maxChannels, count))
        return {};
    const auto& ch = channels[(size_t) i];
    return headerLabel (ch.name, ch.muted ? juce::String ("MUTE") : ch.label, s.labelFont, s.dataFont, parts (i).header.getWidth());
}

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

Bank::Parts Bank::parts (int i) const
{
    const int n = juce::jmax (1, juce::jlimit (0, maxChannels, count));
    const float H = (float) getHeight();
    const auto c = column (i, columnWidth ((float) getWidth(), n));
    const float ix = c.x + 6.0f;
    const float iw = juce::jmax (c.w - 12.0f, 0.0f);
    const float ih = juce::jmax (H - 6.0f, 0.0f);
    const float hh = juce::jmin (ih, 12.0f);
    const float rest = ih - hh;
    const float fh = juce::jmin (rest, 11.0f);
    const float tt = 3.0f + hh + 2.0f;
    const float th = juce::jmax (rest - fh - 4.0f, 0.0f);
    return { { c.x, 0.0f, juce::jmax (c.w, 0.0f), H }, { ix, 3.0f, iw, hh }, { ix, tt, iw, th }, { ix, 3.0f + hh + rest - fh, iw, fh } };
}

float Bank::loudest (int i, const Trace& current) const
{
    float peak = finitePeak (current.peak);
    const int nOlder = juce::jlimit (0, maxOlder, olderCount[(size_t) i]);
    for (int k = 0; k < nOlder; ++k)
        peak = juce::jmax (peak, finitePeak (older[(size_t) i][(size_t) k].peak));
    return peak;
}

void Bank::repaintChanges (int i, const Channel& before, float flashBefore)
{
    const auto whole = columnArea (i);
    if (whole.isEmpty())
        return;
    const auto& now = channels[(size_t) i];
    if (now.muted != before.muted || now.label != before.label || now.name != before.name)
    {
        repaint (whole);    // new words: everything moves
        return;
    }

    const auto p = parts (i);
    const auto ring = [&]
    {
        // The outline's ring: its four edges, as wide as its stroke and its rounding need.
        // Cut to the bank after the bands are laid out, so the top one stays clear of the header.
        const auto r = p.face.getSmallestIntegerContainer().expanded (2);
        for (const auto& band : { r.withHeight (5), r.withTop (r.getBottom() - 5), r.withWidth (4), r.withLeft (r.getRight() - 4) })
            repaint (band.getIntersection (whole));
    };
    if (now.trace.hits != before.trace.hits || loudest (i, now.trace) != loudest (i, before.trace))
    {
        // A new hit or a new scale moves every trace, the footer and the outline; the header's
        // words stay as they were.
        ring();
        repaint (whole.withTop ((int) std::floor (traceReach (p.trace).getY())));
        return;
    }

    // A flash too small to change the outline's colour repaints nothing.
    if (std::bit_cast<juce::uint32> (flash[(size_t) i]) != std::bit_cast<juce::uint32> (flashBefore) && style)
        if (const auto s = style(); outlineColour (s, flash[(size_t) i]) != outlineColour (s, flashBefore))
            ring();

    const int from = filledColumns (before.trace), to = filledColumns (now.trace);
    const int hi = juce::jmax (from, to);
    int first = juce::jmin (from, to);      // the first column that differs
    for (int k = 0; k < first; ++k)
        if (std::memcmp (&now.trace.min[k], &before.trace.min[k], sizeof (float)) != 0
            || std::memcmp (&now.trace.max[k], &before.trace.max[k], sizeof (float)) != 0)
            first = k;
    if (first < hi)
    {
        // From the first column that moved to the newest, with room for the outline's joins
        // and the cursor's dot.
        const int lo = juce::jmax (0, first - 2);
        const float cw = p.trace.getWidth() / (float) (traceColumns - 1);
        const auto reach = traceReach (p.trace);
        const auto stretch = juce::Rectangle<float>::leftTopRightBottom (p.trace.getX() + (float) lo * cw - traceMargin, reach.getY(),
                                                                           p.trace.getX() + (float) hi * cw + traceMargin, reach.getBottom());
        repaint (stretch.getSmallestIntegerContainer().getIntersection (reach.getSmallestIntegerContainer()));
    }

    // The footer's words follow the hits (the column is repainted above), the peak and the
    // window: repainted when they read differently.
    if ((std::bit_cast<juce::uint32> (now.trace.lengthMs) != std::bit_cast<juce::uint32> (before.trace.lengthMs)
         || std::bit_cast<juce::uint32> (now.trace.peak) != std::bit_cast<juce::uint32> (before.trace.peak))
        && footerOf (i, now.trace).words != footerOf (i, before.trace).words)
        repaint (p.footer.getSmallestIntegerContainer().expanded (1).getIntersection (whole));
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
    const bool columns = style && n > 0;

    // The page between the columns (all of it before the first tick); under each column, its
    // picture holds it.
    if (paintUnder)
    {
        const juce::Graphics::ScopedSaveState saved (g);
        for (int i = 0; columns && i < n; ++i)
            g.excludeClipRegion (columnArea (i));
        if (! g.isClipEmpty())
            paintUnder (g, getLocalBounds());
    }

    if (! columns)
        return;

    const Style s = style();
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto origin = tesk::kaldro::PageCache::originOf (*this, pixelScale);

    // A tick repaints a column's outline, a stretch of its trace or its footer: each part is
    // drawn only where the clip reaches it.
    for (int i = 0; i < n; ++i)
    {
        const tesk::kaldro::ClipTo clip (g, columnArea (i));
        if (! clip)
            continue;

        const auto& ch = channels[(size_t) i];
        const auto p = parts (i);
        const auto c = p.face;
        const float scale = 0.9f / juce::jmax (loudest (i, ch.trace), 0.002f);
        const float a = ch.muted ? 0.35f : 1.0f;

        // What stays put until the next hit, a new scale or new words (the face, the header, the
        // guides and the older hits) is one picture; the outline's flash, the growing trace and
        // the footer are drawn over it. A column too small to keep its header and trace clear of
        // its outline is drawn whole, in order.
        const auto outline = outlineColour (s, flash[(size_t) i]);
        const auto clearOfOutline = [&c] (juce::Rectangle<float> r)
        {
            const bool besideCorners = (r.getY() >= c.getY() + 3.5f && r.getBottom() <= c.getBottom() - 3.5f)
                                    || (r.getX() >= c.getX() + 3.5f && r.getRight() <= c.getRight() - 3.5f);
            return c.reduced (1.0f).contains (r) && besideCorners;
        };
        if (clearOfOutline (p.header) && clearOfOutline (traceReach (p.trace)))
        {
            auto& face = faces[(size_t) i];
            // With the page under them the pictures are opaque. Under the older hits, what stays
            // put until new words or a new look is a picture of its own, so a new hit draws only
            // the hits again.
            const auto format = paintUnder ? juce::Image::RGB : juce::Image::ARGB;
            face.setFormat (format);
            face.plate.setFormat (format);
            const bool painted = face.update (g, columnArea (i), faceKey (i, s, scale), [&] (juce::Graphics& into)
            {
                face.plate.draw (into, columnArea (i), plateKey (i, s), [&] (juce::Graphics& plateInto)
                {
                    if (paintUnder)
                        paintUnder (plateInto, columnArea (i));
                    paintPlate (plateInto, i, s, std::nullopt);
                }, origin);
                paintOlder (into, i, s, scale);
            }, origin);
            if (face.picture().isValid())
            {
                face.tint (painted, tesk::kaldro::PictureKey().add (c), [&] (juce::Graphics& into) { drawOutline (into, i, c); }, outline);
                face.show (g);
            }
            else
            {
                g.setColour (outline);
                drawOutline (g, i, c);
            }
        }
        else
        {
            if (paintUnder)
                paintUnder (g, columnArea (i));
            paintPlate (g, i, s, outline);
            paintOlder (g, i, s, scale);
        }

        if (const tesk::kaldro::ClipTo inTrace { g, traceReach (p.trace) })
        {
            const bool capturing = ch.trace.hits > 0 && filledColumns (ch.trace) < traceColumns;
            drawTrace (g, ch.trace, p.trace, scale, s.traceColour.withAlpha (alphaByte (a)), capturing);
        }

        // Footer: peak left, window right; a picture of its words, which change with a hit.
        const auto footerArea = p.footer.getSmallestIntegerContainer().expanded (1).getIntersection (columnArea (i));
        if (g.clipRegionIntersects (footerArea))
        {
            const auto& [left, right] = footerOf (i, ch.trace).words;
            const auto paintFooter = [&] (juce::Graphics& into)
            {
                into.setFont (s.dataFont);
                into.setColour (s.dimColour);
                into.drawText (left, p.footer, juce::Justification::centredLeft, true);
                into.drawText (right, p.footer, juce::Justification::centredRight, true);
            };
            if (clearOfOutline (footerArea.toFloat()))
                footers[(size_t) i].draw (g, footerArea, tesk::kaldro::PictureKey().add (left).add (right).add (s.dataFont).add (s.dimColour), paintFooter, origin);
            else
                paintFooter (g);
        }
    }
}

juce::Colour Bank::outlineColour (const Style& s, float flashLevel)
{
    // A fresh hit lights the outline toward the trace colour.
    return s.outline.interpolatedWith (s.traceColour, unitOrZero (flashLevel) * 0.8f);
}

juce::uint64 Bank::plateKey (int i, const Style& s) const
{
    // Everything paintPlate reads.
    tesk::kaldro::PictureKey key;
    for (const auto& c : { s.fill, s.guides, s.textColour, s.dimColour })
        key.add (c);
    key.add (s.labelFont).add (s.dataFont);
    const auto& ch = channels[(size_t) i];
    key.add (ch.name).add (ch.label).add (ch.muted);
    return key.add (getWidth()).add (getHeight()).add (count).add (underKey ? underKey() : 0);
}

juce::uint64 Bank::faceKey (int i, const Style& s, float scale) const
{
    // The plate's, and everything paintOlder reads.
    tesk::kaldro::PictureKey key;
    key.add (plateKey (i, s)).add (s.traceColour).add (scale);     // the plate's holds the mute
    const int nOlder = juce::jlimit (0, maxOlder, olderCount[(size_t) i]);
    return key.add (older[(size_t) i].data(), sizeof (Trace) * (size_t) nOlder);
}

const juce::Path& Bank::outlineStroke (int i, juce::Rectangle<float> face, float scale) const
{
    // The stroke the window would make of it (what drawRoundedRectangle does), made once for
    // each face and pixel scale.
    auto& kept = outlines[(size_t) i];
    if (kept.face != face || kept.scale != scale)
    {
        juce::Path edge;
        edge.addRoundedRectangle (face.getX() + 0.5f, 0.5f, juce::jmax (face.getWidth() - 1.0f, 0.0f), juce::jmax (face.getHeight() - 1.0f, 0.0f), 2.5f);
        kept.stroke.clear();
        juce::PathStrokeType (1.0f).createStrokedPath (kept.stroke, edge, {}, scale);
        kept.face = face;
        kept.scale = scale;
    }
    return kept.stroke;
}

void Bank::drawOutline (juce::Graphics& g, int i, juce::Rectangle<float> face) const
{
    g.fillPath (outlineStroke (i, face, g.getInternalContext().getPhysicalPixelScaleFactor()));
}

void Bank::paintPlate (juce::Graphics& g, int i, const Style& s, std::optional<juce::Colour> outline) const
{
    const auto& ch = channels[(size_t) i];
    const auto p = parts (i);
    const float ix = p.trace.getX(), iw = p.trace.getWidth();
    const float tt = p.trace.getY(), th = p.trace.getHeight();

    g.setColour (s.fill);
    g.fillRoundedRectangle (p.face, 2.5f);
    if (outline)
    {
        g.setColour (*outline);
        drawOutline (g, i, p.face);
    }

    // Header: name left, routing label right.
    g.setFont (s.labelFont);
    g.setColour (ch.muted ? s.dimColour : s.textColour);
    g.drawText (ch.name, p.header, juce::Justification::centredLeft, true);
    g.setFont (s.dataFont);
    g.setColour (s.dimColour);
    g.drawText (shownLabel (i, s), p.header, juce::Justification::centredRight, false);

    const tesk::kaldro::ClipTo inTrace { g, traceReach (p.trace) };
    if (! inTrace)
        return;

    // Guides: quarter marks across and half-scale marks along the trace area.
    g.setColour (s.guides);
    if (th > 0.0f)
        for (const float q : { 0.25f, 0.5f, 0.75f })
            for (float y = tt; y < tt + th; y += 3.0f)
                g.fillRect (ix + iw * q, y, 0.7f, 1.0f);

    g.fillRect (ix, tt + th / 2.0f, iw, 0.7f);
    g.setColour (scaledAlpha (s.guides, 0.55f));

    if (iw > 0.0f)
        for (const float q : { 0.25f, 0.75f })
            for (float x = ix; x < ix + iw; x += 3.0f)
                g.fillRect (x, tt + th * q, 1.0f, 0.7f);
}

void Bank::paintOlder (juce::Graphics& g, int i, const Style& s, float scale) const
{
    const auto p = parts (i);
    const tesk::kaldro::ClipTo inTrace { g, traceReach (p.trace) };
    if (! inTrace)
        return;

    // The older hits on the newest's scale, so the loudest shown fills 90 % of the half height.
    const int nOlder = juce::jlimit (0, maxOlder, olderCount[(size_t) i]);
    const float a = channels[(size_t) i].muted ? 0.35f : 1.0f;
    for (int k = nOlder - 1; k >= 0; --k)
        drawTrace (g, older[(size_t) i][(size_t) k], p.trace, scale,
                   s.traceColour.withAlpha (alphaByte ((0.22f - 0.06f * (float) k) * a)), false);
}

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

    // Only the columns the clip can see, and a margin for the joins of the lines through them.
    int firstSeen = 0, lastSeen = columns;
    if (cw > 0.0f)
    {
        const auto seen = g.getClipBounds().toFloat();
        const auto index = [&] (float at) { return (int) juce::jlimit (0.0f, (float) columns, at); };
        firstSeen = index (std::floor ((seen.getX() - traceMargin - x) / cw));
        lastSeen = index (std::ceil ((seen.getRight() + traceMargin - x) / cw) + 1.0f);
    }

    g.setColour (scaledAlpha (c, 0.45f));

    for (int i = firstSeen; i < lastSeen; ++i)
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

        for (int i = firstSeen; i < lastSeen; ++i)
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
const Bank::Footer& Bank::footerOf (int i, const Trace& t) const
{
    // The words follow the peak while a hit is captured: each tick asks for this tick's and the
    // last one's, so the last two asked for are kept, and a second ask never overwrites what the
    // first returned.
    const auto peak = std::bit_cast<juce::uint32> (t.peak), length = std::bit_cast<juce::uint32> (t.lengthMs);
    auto& column = footers[(size_t) i];
    for (size_t k = 0; k < column.kept.size(); ++k)
        if (const auto& f = column.kept[k]; f.valid && f.hits == t.hits && f.peak == peak && f.length == length)
        {
            column.older = k ^ 1;
            return f;
        }
    auto& f = column.kept[column.older];
    column.older ^= 1;
    f = { true, t.hits, peak, length, { footerLeft (t), footerRight (t) } };
    return f;
}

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
