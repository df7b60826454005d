#include "ui/StepGrid.h"

#include "engine/Boxes.h"
#include "engine/Values.h"
#include "processor/EditorModel.h"
#include "ui/HistoryPanel.h"
#include "ui/ClipTo.h"
#include "ui/LookAndFeel.h"
#include "ui/Palette.h"
#include "base/UndoNames.h"

#include <cmath>

namespace tesk::kaldro::ui
{

namespace
{
    const char* const stateWords[] { "OFF", "ON", "ACCENT" };

    juce::String patternLetter (int pattern)
    {
        return juce::String::charToString ((juce::juce_wchar) ('A' + clampPattern (pattern)));
    }

    // Offset over size, truncated toward zero and kept to 0..n-1; a grid squeezed to nothing
    // puts everything in the first cell.
    int indexOf (float offset, float size, int n)
    {
        const float q = size > 0.0f ? offset / size : 0.0f;
        return std::isnan (q) ? 0 : (int) juce::jlimit (0.0f, (float) (n - 1), q);
    }

    // A parameter value as a whole number of steps; NaN reads as the longest pattern.
    int patternLength (float value)
    {
        return std::isnan (value) ? numSteps : (int) juce::jlimit (1.0f, (float) numSteps, value);
    }

    float unitOrZero (float x)
    {
        return std::isnan (x) ? 0.0f : juce::jlimit (0.0f, 1.0f, x);
    }
} // namespace

StepGrid::StepGrid (EditorModel& m) : model (m)
{
    setVisible (true);
}

StepGrid::~StepGrid() = default;

//==============================================================================
float StepGrid::columnWidth() const  { return ((float) getWidth() - nameWidth) / (float) numSteps; }
float StepGrid::rowHeight() const    { return ((float) getHeight() - headerHeight) / (float) numVoices; }
int StepGrid::pattern() const        { return clampPattern (editPattern); }

juce::Rectangle<float> StepGrid::columnArea (int step) const
{
    return { nameWidth + (float) step * columnWidth(), 0.0f, columnWidth(), (float) getHeight() };
}

juce::Rectangle<float> StepGrid::nameArea (int voice) const
{
    return { 0.0f, headerHeight + (float) voice * rowHeight(), nameWidth, rowHeight() };
}

void StepGrid::repaintCell (int step, int voice)
{
    if (voice < 0)
        return;
    repaint (cellArea (step, voice));
}

void StepGrid::show (const View& next)
{
    const auto held = view;
    view = next;
    if (held.running != next.running || held.length != next.length || held.pattern != next.pattern)
    {
        repaint();
        return;
    }

    // Playing the pattern in edit is the only way a step shows.
    if (held.step != next.step && next.running && clampPattern ((int) next.pattern) == pattern())
        for (const int step : { (int) held.step, (int) next.step })
            if (step >= 0 && step < numSteps)
                repaint (columnArea (step).reduced (1.0f, 0.0f).getSmallestIntegerContainer());

    // A flash changes what lies under its fill and nothing else; the area reaches past the fill's
    // edges, as a shape cut by the clip right at its edge is shaded a level apart there.
    for (int v = 0; v < numVoices; ++v)
        if (! (std::abs (held.flash[v] - next.flash[v]) <= flashSeen))
            repaint (fieldOf (-1, v).getSmallestIntegerContainer());
        else
            view.flash[v] = held.flash[v];      // a change too small to see is not taken
}

StepGrid::Cell StepGrid::cellAt (juce::Point<int> p) const
{
    if ((float) p.y < headerHeight)
        return {};

    const int voice = indexOf ((float) p.y - headerHeight, rowHeight(), numVoices);

    if ((float) p.x < nameWidth)
        return { -1, voice };

    return { indexOf ((float) p.x - nameWidth, columnWidth(), numSteps), voice };
}

bool StepGrid::sequencerRunning() const
{
    // The engine's latest; the audio thread never waits for it, it skips a snapshot instead.
    return model.snapshot().running;
}

//==============================================================================
void StepGrid::mouseMove (const juce::MouseEvent& e)
{
    const auto c = cellAt (e.getPosition());

    if (c.step == hoverStep && c.voice == hoverVoice)
        return;

    repaintCell (hoverStep, hoverVoice);
    hoverStep = c.step;
    hoverVoice = c.voice;
    repaintCell (hoverStep, hoverVoice);
}

void StepGrid::mouseExit (const juce::MouseEvent&)
{
    repaintCell (hoverStep, hoverVoice);
    hoverStep = hoverVoice = -1;
}

void StepGrid::mouseDown (const juce::MouseEvent& e)
{
    // A pop-up click belongs to the editor's module menu.
    if (e.mods.isRightButtonDown() || e.mods.isCtrlDown())
        return;

    const auto c = cellAt (e.getPosition());

    if (c.voice < 0)
        return;

    if (c.step < 0)
    {
        heldName = c.voice;
        model.audition (c.voice, e.mods.isShiftDown() ? 1.0f : 0.8f);
        repaint();
        return;
    }

    const int p = pattern();
    const int old = getStep (model.values(), c.voice, p, c.step);
    const int state = old == 2 ? 0 : old + 1;
    paintMode = state;

    const auto label = juce::String (voiceNames[(size_t) c.voice]) + "  " + patternLetter (p)
                     + juce::String (c.step + 1) + "  " + stateWords[state];
    model.beginEdit (tesk::undo::name (label));
    model.paintStep (c.voice, p, c.step, state);

    lastStep = c.step;
    lastVoice = c.voice;

    if (state > 0 && ! sequencerRunning())
        model.audition (c.voice, state == 2 ? 1.0f : 0.75f);

    repaint();
}

void StepGrid::mouseDrag (const juce::MouseEvent& e)
{
    if (paintMode < 0)
        return;

    const auto pos = e.getPosition();

    if ((float) pos.x < nameWidth || (float) pos.y < headerHeight)
        return;

    const auto c = cellAt (pos);

    if (c.step == lastStep && c.voice == lastVoice)
        return;

    lastStep = c.step;
    lastVoice = c.voice;

    const int p = pattern();

    if (getStep (model.values(), c.voice, p, c.step) == paintMode)
        return;

    model.paintStep (c.voice, p, c.step, paintMode);

    // The press's transaction takes every painted cell; it is renamed whether or not the
    // press's own change has been recorded yet.
    model.history().nameOpenStep (tesk::undo::name ("PAINT  " + patternLetter (p)));
    repaint();
}

void StepGrid::mouseUp (const juce::MouseEvent&)
{
    paintMode = heldName = lastStep = lastVoice = -1;
    repaint();
}

//==============================================================================
void StepGrid::paint (juce::Graphics& g)
{
    const auto& pal = paletteOf (*this);
    const int p = pattern();
    // A paint comes with every running step: it reads the 25 values it shows, not all 198.
    Values values {};
    const auto read = [&] (int index) { values[(size_t) index] = model.value (index); };
    read (lengthIndex);
    for (int v = 0; v < numVoices; ++v)
    {
        read (voiceIndex (v, slotMute));
        read (hitMaskIndex (v, p));
        read (accentMaskIndex (v, p));
    }

    // What moves (the running column, the flashing names, what the mouse is over or holds) is
    // drawn over a picture of the grid at rest, and only there.
    Look now;
    now.playhead = view.running && view.pattern == p ? view.step : -1;
    for (int v = 0; v < numVoices; ++v)
        now.flash[(size_t) v] = unitOrZero (view.flash[v]);
    now.hoverStep = hoverStep;
    now.hoverVoice = hoverVoice;
    now.heldName = heldName;

    // Their edges run down the middle of the gaps between cells, and past the grid's own edges:
    // where the screen's pixels straddle an edge, the picture and the live drawing both reach,
    // and only the page lies there.
    const auto live = [this] (juce::Rectangle<float> r)
    {
        const auto w = (float) getWidth(), h = (float) getHeight();
        if (r.getX() <= 0.0f) r.setLeft (-2.0f);
        if (r.getY() <= 0.0f) r.setTop (-2.0f);
        if (r.getRight() >= w) r.setRight (w + 2.0f);
        if (r.getBottom() >= h) r.setBottom (h + 2.0f);
        return r.toNearestIntEdges();
    };
    // Holding the page under them, the grid's pictures show the running column and the flashing
    // names as drawing them there shows: the running column is copied whole from a picture of
    // every column running, and a flashing name is its bare field copied, its flash filled over
    // it and its words copied over that. Only what the mouse is over or holds is drawn live.
    // A column too narrow for its number, or a row too low for its field, could reach into its
    // neighbours, which that picture shows running.
    const bool pictured = paintUnder != nullptr && columnWidth() >= 24.0f && rowHeight() >= 8.0f;
    juce::RectangleList<int> moving, column;
    std::array<juce::Rectangle<int>, numVoices> flashing {};
    if (now.playhead >= 0 && now.playhead < numSteps)
        (pictured ? column : moving).add (live (columnArea (now.playhead)));
    for (int v = 0; v < numVoices; ++v)
        if (v == heldName || (hoverStep < 0 && v == hoverVoice))
            moving.add (live (nameArea (v)));
        else if (now.flash[(size_t) v] > flashSeen && pictured)
            flashing[(size_t) v] = live (nameArea (v));
        else if (now.flash[(size_t) v] > flashSeen)
            moving.add (live (nameArea (v)));
    if (hoverStep >= 0 && hoverVoice >= 0)
        moving.add (live (nameArea (hoverVoice).withX (columnArea (hoverStep).getX()).withWidth (columnWidth())));
    column.subtract (moving);

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto origin = PageCache::originOf (*this, scale);
    const auto key = restKey (values, pal);
    const auto page = [this] (juce::Graphics& into)
    {
        if (paintUnder)
            paintUnder (into, getLocalBounds());
    };
    {
        const juce::Graphics::ScopedSaveState saved (g);
        for (const auto* list : { &moving, &column })
            for (const auto& r : *list)
                g.excludeClipRegion (r);
        for (const auto& r : flashing)
            if (! r.isEmpty())
                g.excludeClipRegion (r);
        atRest.setFormat (paintUnder != nullptr ? juce::Image::RGB : juce::Image::ARGB);
        if (! g.isClipEmpty())
            atRest.draw (g, getLocalBounds(), key, [&] (juce::Graphics& into)
            {
                page (into);
                paintCells (into, values, Look {});
            }, origin);
    }

    // Each copied under a clip of its own: a copy's edge table spans the clip's bounds.
    const std::function<void (juce::Graphics&)> paintLit = [&] (juce::Graphics& into)
    {
        Look running;
        running.everyStepRuns = true;
        running.words = false;
        page (into);
        paintCells (into, values, running);
    };
    if (const juce::Graphics::ScopedSaveState saved (g); ! column.isEmpty() && g.reduceClipRegion (column))
        lit.draw (g, getLocalBounds(), key, paintLit, origin);

    // Words drawn on clear and laid over the flash blend as drawing them there blends, but
    // where two glyphs overlap, a level apart. A clear pixel laid over changes nothing, so a
    // name's words are laid only where they have ink.
    const std::function<void (juce::Graphics&)> paintWords = [&] (juce::Graphics& into)
    {
        Look alone;
        alone.fields = alone.steps = false;
        paintCells (into, values, alone);
    };
    for (int v = 0; v < numVoices; ++v)
        if (! flashing[(size_t) v].isEmpty())
            if (const ClipTo clip { g, flashing[(size_t) v] })
            {
                lit.draw (g, getLocalBounds(), key, paintLit, origin);
                {
                    // A picture is laid at the opacity of the colour in force.
                    const juce::Graphics::ScopedSaveState flashed (g);
                    paintFlash (g, v, now.flash[(size_t) v]);
                }
                if (words.update (g, getLocalBounds().withWidth ((int) nameWidth), key, paintWords, origin))
                    findInk();
                if (const ClipTo inked { g, ink[(size_t) v] })
                    words.show (g);
            }

    if (const juce::Graphics::ScopedSaveState saved (g); g.reduceClipRegion (moving))
    {
        if (paintUnder)
            paintUnder (g, moving.getBounds());
        paintCells (g, values, now);
    }
}

void StepGrid::findInk()
{
    const auto& picture = words.picture();
    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
    const auto units = words.pixelsOf().inverted();
    for (int v = 0; v < numVoices; ++v)
    {
        const auto rows = nameArea (v).transformedBy (words.pixelsOf()).getSmallestIntegerContainer().getIntersection (picture.getBounds());
        int left = rows.getRight(), top = rows.getBottom(), right = rows.getX(), bottom = rows.getY();
        for (int y = rows.getY(); y < rows.getBottom(); ++y)
            for (int x = rows.getX(); x < rows.getRight(); ++x)
                if (pixels.getPixelColour (x, y).getAlpha() != 0)
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x + 1);
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y + 1);
                }
        ink[(size_t) v] = left < right ? juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom).toFloat().transformedBy (units).getSmallestIntegerContainer()
                                       : juce::Rectangle<int>();
    }
}

juce::Rectangle<float> StepGrid::fieldOf (int step, int voice) const
{
    const float t = headerHeight + (float) voice * rowHeight() + 2.0f;
    const float fh = juce::jmax (0.0f, rowHeight() - 4.0f);
    if (step < 0)
        return { 0.0f, t, 58.0f, fh };
    const bool beat = step % 4 == 0;
    return { nameWidth + (float) step * columnWidth() + (beat ? 4.0f : 2.0f), t, juce::jmax (0.0f, columnWidth() - (beat ? 6.0f : 4.0f)), fh };
}

juce::Rectangle<int> StepGrid::cellArea (int step, int voice) const
{
    const auto row = nameArea (juce::jlimit (0, numVoices - 1, voice));
    return (step < 0 ? row : row.withX (columnArea (step).getX()).withWidth (columnWidth())).expanded (1.0f).getSmallestIntegerContainer();
}

juce::uint64 StepGrid::restKey (const Values& values, const Palette& pal) const
{
    PictureKey key;
    key.add (values);
    for (const auto& c : { pal.c0, pal.c1, pal.c2, pal.c3, pal.c4, pal.c5, pal.c6, pal.c7, pal.c8, pal.c9, pal.c10, pal.c11, pal.text, pal.dim })
        key.add (c);
    return key.add (getWidth()).add (getHeight()).add (pattern()).add (underKey ? underKey() : 0);
}

void StepGrid::paintFlash (juce::Graphics& g, int voice, float flash) const
{
    if (! (flash > flashSeen))
        return;
    const auto& pal = paletteOf (*this);
    g.setColour (pal.c11.interpolatedWith (pal.c10, flash).withAlpha (juce::jlimit (0.0f, 1.0f, 0.25f + flash / 2.0f)));
    g.fillRoundedRectangle (fieldOf (-1, voice).reduced (1.0f), 3.0f);
}

void StepGrid::paintCells (juce::Graphics& g, const Values& values, const Look& look) const
{
    const auto& pal = paletteOf (*this);
    const int p = pattern();
    const int count = patternLength (values[(size_t) lengthIndex]);
    const float cw = columnWidth();
    const float rh = rowHeight();

    auto isBeat = [] (int i) { return i % 4 == 0; };

    g.setFont (LookAndFeel::data (9.0f));

    for (int i = 0; i < numSteps && look.steps; ++i)
    {
        const float x = nameWidth + (float) i * cw;
        const bool beat = isBeat (i);

        if (look.runs (i))
            g.setColour (pal.c10);
        else if (i >= count)
            g.setColour (pal.c6);
        else if (! beat)
            g.setColour (pal.c7);
        else
            g.setColour (pal.c8.withAlpha ((juce::uint8) 0xb2));

        const auto numberArea = beat ? juce::Rectangle<float> (x + 4.0f, 0.0f, cw - 6.0f, 12.0f)
                                     : juce::Rectangle<float> (x + 2.0f, 0.0f, cw - 4.0f, 12.0f);
        if (! g.clipRegionIntersects (numberArea.getSmallestIntegerContainer()))
            continue;
        g.drawText (juce::String (i + 1), numberArea, juce::Justification::centred, true);
    }

    const auto paintName = [&] (int v, float t, float fh, bool muted, float flash)
    {
        if (look.fields)
        {
            LookAndFeel::drawField (g, fieldOf (-1, v), v == look.heldName || (look.hoverStep < 0 && look.hoverVoice == v), pal);
            paintFlash (g, v, flash);
        }
        if (! look.words)
            return;

        g.setFont (LookAndFeel::font (11.0f));
        g.setColour (muted ? pal.dim.withAlpha ((juce::uint8) 0x99) : pal.text.withAlpha ((juce::uint8) 0xe6));
        g.drawFittedText (voiceNames[(size_t) v], juce::Rectangle<int> (5, juce::roundToInt (t), 48, juce::roundToInt (fh)),
                          juce::Justification::centredLeft, 1, 0.7f);

        if (muted)
        {
            g.setColour (pal.c11.withAlpha ((juce::uint8) 0xcc));
            g.setFont (LookAndFeel::data (8.0f));
            g.drawText ("M", juce::Rectangle<float> (4.0f, t, 50.0f, fh), juce::Justification::centredRight, true);
        }
    };

    for (int v = 0; v < numVoices; ++v)
    {
        const float t = headerHeight + (float) v * rh + 2.0f;
        const float fh = juce::jmax (0.0f, rh - 4.0f);
        const bool muted = toggledOn (values[(size_t) voiceIndex (v, slotMute)]);

        if ((look.fields || look.words) && g.clipRegionIntersects (nameArea (v).getSmallestIntegerContainer()))
            if (const ClipTo clip { g, nameArea (v) })
                paintName (v, t, fh, muted, look.flash[(size_t) v]);

        for (int i = 0; i < numSteps && look.steps; ++i)
        {
            const auto r = fieldOf (i, v);
            // Most cells lie outside what a tick repaints: a test costs less than a clip.
            if (! g.clipRegionIntersects (r.expanded (1.0f).getSmallestIntegerContainer()))
                continue;
            const ClipTo clip (g, r.expanded (1.0f));
            if (! clip)
                continue;
            const int state = getStep (values, v, p, i);
            const bool atPlayhead = look.runs (i);
            const bool inLength = i < count;

            g.setColour (atPlayhead ? brightened (pal.c4, 0.12f) : pal.c3);
            g.fillRoundedRectangle (r, 2.5f);
            g.setColour (i == look.hoverStep && v == look.hoverVoice ? pal.c8.withAlpha ((juce::uint8) 0x99)
                                                                     : (inLength ? pal.c2 : pal.c6));
            g.drawRoundedRectangle (r, 2.5f, 1.0f);

            if (state == 0)
                continue;

            const bool accent = state == 2;
            const auto base = accent ? pal.c10 : pal.text.withAlpha ((juce::uint8) 0xb8);
            auto colour = muted || ! inLength ? base.withAlpha ((juce::uint8) 0x40) : base;

            // Under the playhead the two marks trade colours, so the running step stands out.
            if (atPlayhead && inLength && ! muted)
                colour = accent ? pal.text : pal.c10;

            const float inset = accent ? 2.0f : 3.5f;
            g.setColour (colour);
            g.fillRoundedRectangle (r.getX() + inset, r.getY() + inset, juce::jmax (0.0f, r.getWidth() - 2.0f * inset),
                                    juce::jmax (0.0f, r.getHeight() - 2.0f * inset), 1.5f);

            if (accent)
            {
                g.setColour (pal.c3.withAlpha ((juce::uint8) 0xcc));
                g.fillRect (r.getX() + r.getWidth() / 2.0f - 1.0f, r.getY() + 3.0f, 2.0f, 4.0f);
            }
        }
    }
}

} // namespace tesk::kaldro::ui
