/*
 * Draws a song as a row of slots and turns clicks and wheel turns on it into parameter changes.
 * Both gestures take the same path: slotAt and partAt translate the pointer into a slot and a
 * band, and change writes the result through the model. Values are read from the model anew for
 * each gesture and paint, while the view snapshot supplies the playback state behind the
 * highlight, the bar dots and the position text. Between gestures, clickStep and wheelSum carry
 * over, one for double-clicks and one for fine wheel movement.
 */
#include "ui/SongView.h"

#include "processor/EditorModel.h"
#include "ui/HistoryPanel.h"
#include "ui/LookAndFeel.h"
#include "base/UndoNames.h"

#include <cmath>
#include <utility>

namespace tesk::kaldro::ui
{

namespace
{
    constexpr float numberRowHeight = 16.0f;
    // Together with numberRowHeight this makes the 38 pixels that paint takes off the height to
    // size the cards; change them together.
    constexpr float summaryHeight = 22.0f;

    juce::String letterOf (int pattern)
    {
        return juce::String::charToString ((juce::juce_wchar) ('A' + juce::jlimit (0, numPatterns - 1, pattern)));
    }

    juce::String slots (int n)
    {
        return juce::String (n) + (n == 1 ? " SLOT" : " SLOTS");
    }

    // The lower limit of 1 means a song has at least one slot, so paint and summary have no empty
    // case.
    int songLengthOf (const Values& v)
    {
        return juce::jlimit (1, numSongSlots, juce::roundToInt (v[songLengthIndex]));
    }
}

//==============================================================================
SongView::SongView (EditorModel& m) : model (m)
{
}

SongView::~SongView() = default;

// In a width of 800 with sixteen slots, x = 120 gives 120 / 50 = 2.4, so slot 2. Positions beyond
// either edge go to the nearest slot, and a view without width gives slot 0.
int SongView::slotAt (float x) const
{
    const float sw = (float) getWidth() / (float) numSongSlots;
    const int slot = sw > 0.0f ? (int) (x / sw) : 0;
    return juce::jlimit (0, numSongSlots - 1, slot);
}

int SongView::partAt (float y) const
{
    const float h = (float) getHeight();

    if (y < numberRowHeight)
        return songLength;

    // This border is worked out apart from the divider paint draws under the letter: at height 138
    // it lies at 78.88 and the divider at 78. A change to one needs the other checked.
    if (y < 0.68f * (h - summaryHeight))
        return slotPattern;

    if (y < h - summaryHeight)
        return slotRepeats;

    return 0;
}

//==============================================================================
void SongView::change (int slot, Part part, int delta)
{
    auto values = model.values();

    if (part == songLength)
    {
        const int n = juce::jlimit (1, numSongSlots, slot + 1);
        model.setSongLength (n);

        if (onMessage)
            onMessage ("SONG  |  " + slots (n) + "  |  UNDO TAKES IT BACK");

        return;
    }

    // A slot past the end of the song joins it first, as a step of its own.
    if (slot >= songLengthOf (values))
        model.setSongLength (juce::jmin (slot + 1, numSongSlots));

    // The part must be a real Part from here on, as whatever is not slotPattern is handled as
    // repeats; both mouse handlers filter out 0 first.
    const int s = clampSongSlot (slot);
    int pattern = juce::roundToInt (values[(size_t) songPatternIndex (s)]);
    int repeats = juce::roundToInt (values[(size_t) songRepeatsIndex (s)]);

    // Letters wrap round and repeats stop at their limits. The remainder of a negative number is
    // negative in C++, so numPatterns is added before the second one: stepping back from pattern 0
    // gives -1, then numPatterns - 1.
    if (part == slotPattern)
        pattern = ((pattern + delta) % numPatterns + numPatterns) % numPatterns;
    else
        repeats = juce::jlimit (1, 16, repeats + delta);

    pattern = juce::jlimit (0, numPatterns - 1, pattern);
    repeats = juce::jlimit (1, 16, repeats);

    // setValues is given the whole set, so writing the copy taken at the top would put the old
    // length back.
    values = model.values();     // keeps a length just set
    values[(size_t) songPatternIndex (s)] = (float) pattern;
    values[(size_t) songRepeatsIndex (s)] = (float) repeats;

    const auto slotText = "SONG " + juce::String (s + 1);
    const auto what = letterOf (pattern) + " x " + juce::String (repeats);

    model.setValues (values, tesk::undo::name (slotText + "  " + what));

    if (onMessage)
        onMessage (slotText + "  |  " + what);
}

//==============================================================================
void SongView::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || e.mods.isCtrlDown())
        return;

    const int delta = e.mods.isShiftDown() ? -1 : 1;
    const int slot = slotAt (e.position.x);
    const int part = partAt (e.position.y);

    if (part == 0)
        return;

    // Only the letter band treats a second click specially; on the repeats or the number row, fast
    // clicks each make their own change.
    if (part == slotPattern && e.getNumberOfClicks() > 1)
    {
        // The first click of a double-click changed the letter; the second takes that back
        // and opens the slot's pattern as it then stands.
        model.history().takeBack (std::exchange (clickStep, nullptr));

        // Read after the step is taken back, so this is the letter from before the first click.
        if (onPickPattern)
            onPickPattern (juce::jlimit (0, numPatterns - 1,
                                         model.choice (songPatternIndex (slot))));
        return;
    }

    change (slot, (Part) part, delta);
    // The mark has to follow the change directly, while the step that change made is still the
    // open one.
    clickStep = model.history().markOpenStep();
}

void SongView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int part = partAt (e.position.y);

    if (part != slotPattern && part != slotRepeats)
        return;

    // Small movements add up until they reach a whole step: a deltaY of 0.1 adds 0.6, so the
    // second such event reaches 1.2 and makes one change. The rest is dropped, and one large event
    // still changes by just 1.
    wheelSum += wheel.deltaY * 6.0f;

    if (std::abs (wheelSum) < 1.0f)
        return;

    const int delta = wheelSum > 0.0f ? 1 : -1;
    wheelSum = 0.0f;
    change (slotAt (e.position.x), (Part) part, delta);
}

//==============================================================================
void SongView::paint (juce::Graphics& g)
{
    const auto& p = paletteOf (*this);
    const auto values = model.values();

    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float sw = w / (float) numSongSlots;
    const float cw = sw - 4.0f;
    const float bh = juce::jmax (0.0f, h - 38.0f);
    const float lh = 0.62f * bh;
    const float rb = bh - lh;

    const int len = songLengthOf (values);
    // Without this no slot counts as current, whatever slot number the snapshot holds.
    const bool lit = view.running && view.songMode && ! view.songEnded;
    const auto dimDot = p.dim.withAlpha ((juce::uint8) 0x99);
    const auto faded = brightened (p.c6, 0.3f);

    for (int i = 0; i < numSongSlots; ++i)
    {
        const float x = (float) i * sw + 2.0f;
        const bool active = i < len;
        const bool current = lit && i == view.songSlot;
        const int pattern = juce::jlimit (0, numPatterns - 1, juce::roundToInt (values[(size_t) songPatternIndex (i)]));
        const int repeats = juce::jlimit (1, 16, juce::roundToInt (values[(size_t) songRepeatsIndex (i)]));

        g.setFont (LookAndFeel::data (9.0f));
        g.setColour (current ? p.c10 : (active ? p.c7 : p.c6));
        g.drawText (juce::String (i + 1), juce::Rectangle<float> (x, 0.0f, cw, 14.0f), juce::Justification::centred, true);

        const juce::Rectangle<float> card (x, numberRowHeight, cw, bh);
        g.setColour (current ? brightened (p.c4, 0.12f) : p.c3);
        g.fillRoundedRectangle (card, 3.0f);
        g.setColour (current ? p.c10 : (active ? p.c2 : p.c6));
        g.drawRoundedRectangle (card, 3.0f, current ? 1.4f : 1.0f);

        g.setFont (LookAndFeel::heading (24.0f, p));
        g.setColour (active ? (current ? p.c10 : p.text.withAlpha ((juce::uint8) 0xe6)) : faded);
        g.drawText (letterOf (pattern), juce::Rectangle<float> (x, numberRowHeight, cw, lh), juce::Justification::centred, true);

        g.setColour (active ? p.c6 : p.c6.withAlpha ((juce::uint8) 0x66));
        if (cw > 8.0f)
            g.fillRect (x + 4.0f, (float) juce::roundToInt (numberRowHeight + lh), cw - 8.0f, 1.0f);

        g.setFont (LookAndFeel::font (12.0f));
        g.setColour (active ? p.text.withAlpha ((juce::uint8) 0xbf) : faded);
        g.drawText ("x " + juce::String (repeats),
                    juce::Rectangle<float> (x, numberRowHeight + lh, cw, juce::jmax (0.0f, rb - 8.0f)),
                    juce::Justification::centred, true);

        if (! active)
            continue;

        // One dot per bar (at most 8): the bars played so far light up in the playing slot.
        const int n = juce::jmin (repeats, 8);
        // Dots stand 5 pixels apart, or closer when the card is narrow: with cw = 46 and eight
        // dots, 38 / 8 = 4.75.
        const float sp = juce::jmin ((cw - 8.0f) / (float) n, 5.0f);
        // The bar counts from 0, so the first bar lights one dot. From the eighth bar on all eight
        // stay lit, and -1 lights none in the other slots.
        const int played = current ? juce::jmin (view.songBar, 7) : -1;

        for (int k = 0; k < n; ++k)
        {
            g.setColour (k <= played ? p.c10 : dimDot);
            g.fillEllipse (x + cw / 2.0f - (float) (n - 1) * sp / 2.0f + (float) k * sp - 1.3f,
                           numberRowHeight + bh - 7.3f, 2.6f, 2.6f);
        }
    }

    // The end marker is centred on the border after the last slot of the song, in the 4-pixel gap
    // between two cards: with len = 4 and sw = 50 it covers 199 to 201.
    g.setColour (p.c10.withAlpha ((juce::uint8) 0xcc));
    g.fillRect ((float) len * sw - 1.0f, numberRowHeight, 2.0f, juce::jmax (0.0f, h - 38.0f));

    const juce::Rectangle<float> strip (0.0f, h - 16.0f, w, 16.0f);

    g.setFont (LookAndFeel::data (9.5f));
    g.setColour (p.c7);
    g.drawText (summary(), strip, juce::Justification::centredLeft, true);
    g.drawText (position(), strip, juce::Justification::centredRight, true);
}

// Uses the same limits as paint, so the numbers agree with the cards. Repeats of 4, 2 and 1 at 8
// steps read "3 SLOTS, 7 TIMES ROUND (56 STEPS)"; one pattern length counts for every slot.
juce::String SongView::summary() const
{
    const auto values = model.values();
    const int len = songLengthOf (values);
    const int steps = juce::jlimit (1, numSteps, juce::roundToInt (values[lengthIndex]));
    int total = 0;

    for (int i = 0; i < len; ++i)
        total += juce::jlimit (1, 16, juce::roundToInt (values[(size_t) songRepeatsIndex (i)]));

    return juce::String (len) + (len == 1 ? " SLOT, " : " SLOTS, ") + juce::String (total)
         + " TIMES ROUND (" + juce::String (total * steps) + " STEPS), "
         + (toggledOn (values[songLoopIndex]) ? "THEN FROM THE TOP" : "THEN SILENCE");
}

// The slot, letter and bar come from the snapshot, but the number after "OF" comes from the model,
// so it follows an edit without waiting for a new snapshot.
juce::String SongView::position() const
{
    if (view.running && view.songMode)
    {
        if (view.songEnded)
            return "THE SONG HAS ENDED";

        const int slot = clampSongSlot (view.songSlot);
        return "SLOT " + juce::String (slot + 1) + "  " + letterOf (view.pattern) + "  "
             + juce::String (juce::jlimit (0, 15, view.songBar) + 1) + " OF "
             + juce::String (model.choice (songRepeatsIndex (slot)));
    }

    if (model.choice (playIndex) != playSong)
        return "PLAY IS NOT ON SONG: SET PLAY TO SONG TO HEAR IT";

    return {};
}

} // namespace tesk::kaldro::ui
