/*
 * Lists the undo history as rows and jumps to the state a clicked row stands for. Two name arrays
 * copied from the history, undone and done, drive everything: rowAt turns a row number into a
 * label, painting shows it, and a click counts its undo or redo calls by the same numbering. The
 * copies change in reload alone, which runs at construction, on each timer tick and after a click,
 * so rows and history agree again once a jump is finished.
 */
#include "ui/HistoryPanel.h"

#include "base/Capitals.h"
#include "base/UndoNames.h"

#include "ui/LookAndFeel.h"

namespace tesk::kaldro::ui
{

namespace
{
    juce::String steps (int n)
    {
        return juce::String (n) + (n == 1 ? " STEP" : " STEPS");
    }

    // Hints and times sit on the panel fill; a light panel needs the stronger contrast.
    juce::Colour hintColour (const Palette& p)
    {
        return tesk::legible::reach (p.c7, p.c1, p.light ? 6.0f : 5.0f);
    }
}

//==============================================================================
HistoryPanel::HistoryPanel (EditHistory& h) : history (h)
{
    setWantsKeyboardFocus (true);

    list.setModel (this);
    list.setRowHeight (rowHeight);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (list);

    closeKey.getProperties().set ("style", "pill");
    closeKey.setTooltip ("Close HISTORY (ESC)");
    closeKey.onClick = [this]
    {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (closeKey);

    reload();
    startTimer (200);
}

HistoryPanel::~HistoryPanel()
{
    // The list must never call back into a panel that is half gone.
    list.setModel (nullptr);
    stopTimer();
}

void HistoryPanel::timerCallback()
{
    reload();
}

void HistoryPanel::reload()
{
    auto newPast = history.undoNames();
    auto newFuture = history.redoNames();

    if (newPast == past && newFuture == future)
        return;

    past = std::move (newPast);
    future = std::move (newFuture);

    // The row count has to be updated first, or the scroll would work on the old list. The repaint
    // is needed because an undo or redo can leave the count as it was while labels and the current
    // row move.
    list.updateContent();
    showCurrentRow();
    list.repaint();
}

void HistoryPanel::showCurrentRow()
{
    // A list of no height has no rows in view: scrolling it now would leave the current row out
    // of sight once it has its size.
    if (list.getViewport()->getMaximumVisibleHeight() > 0)
        list.scrollToEnsureRowIsOnscreen (future.size());
}

// The extra row is the state before the first listed step, so the list is never empty: 2 undone
// and 3 done steps make 6 rows.
int HistoryPanel::getNumRows()
{
    return future.size() + past.size() + 1;
}

HistoryPanel::Row HistoryPanel::rowAt (int row) const
{
    // Row F is the present state. With F = 2 and P = 3, row 0 is future[1], row 1 future[0], rows
    // 2 to 4 past[0] to past[2], and row 5 "OPENED". With nothing done, row F is both current and
    // "OPENED".
    const int F = future.size();
    const int P = past.size();
    Row r;

    if (row < 0 || row > F + P)
        return r;

    r.current = row == F;
    r.ahead = row < F;
    juce::String label ("OPENED");

    if (row < F + P)
    {
        const auto& name = r.ahead ? future[F - 1 - row] : past[row - F];
        label = tesk::undo::labelOf (name);

        if (const auto ms = tesk::undo::momentOf (name); ms > 0)
            r.time = juce::Time (ms).formatted ("%H:%M:%S");
    }

    r.text = (r.current ? "NOW   " : "") + tesk::capitals (label);
    return r;
}

void HistoryPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    if (row < 0 || row >= getNumRows())
        return;

    const auto& p = paletteOf (*this);
    const auto r = rowAt (row);
    const float W = (float) juce::jmax (0, width - 4);
    const float H = (float) juce::jmax (0, height - 2);

    if (r.current)
    {
        g.setColour (p.c9.withAlpha ((juce::uint8) (p.syncopateHeadings ? 0x29 : 0x38)));
        g.fillRoundedRectangle (2.0f, 1.0f, W, H, 3.0f);
        g.setColour (p.c9);
        g.fillRect (2.0f, 5.0f, 2.0f, juce::jmax (0.0f, H - 8.0f));
    }

    // Steps ahead are dimmed toward the panel fill but stay readable on it.
    auto ahead = p.c7.withAlpha ((juce::uint8) 0xff).interpolatedWith (p.c1, 0.35f);

    if (tesk::legible::contrast (ahead, p.c1) < 3.0)
        ahead = tesk::legible::reach (ahead, p.c1, 3.0f);

    g.setColour (r.current ? p.c8 : (r.ahead ? ahead : p.c8.withAlpha ((juce::uint8) 0xcc)));
    g.setFont (LookAndFeel::font (13.5f));
    // The text stops 66 pixels before the time's right edge, so a long label is cut before it runs
    // into the time: a row 300 wide has text from 12 to 224 and a time ending at 290.
    g.drawText (r.text,
                juce::Rectangle<float> (12.0f, 1.0f, juce::jmax (0.0f, juce::jmax (W - 20.0f, 0.0f) - 64.0f), H),
                juce::Justification::centredLeft, true);

    g.setColour (r.ahead ? ahead : hintColour (p));
    g.setFont (LookAndFeel::font (12.0f));
    g.drawText (r.time, juce::Rectangle<float> (10.0f, 1.0f, juce::jmax (0.0f, W - 16.0f), H),
                juce::Justification::centredRight, true);
}

void HistoryPanel::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    // The distance from row F is the number of steps. With F = 2, row 0 redoes twice and row 4
    // undoes twice; the current row does nothing and sends no message. The counts are taken before
    // the loops and stay fixed until reload.
    const int F = future.size();
    const int P = past.size();
    const int r = juce::jlimit (0, F + P, row);
    juce::String message;

    if (r < F)
    {
        const int n = F - r;

        for (int i = 0; i < n; ++i)
            history.redo();

        message = "REDO  |  FORWARD " + steps (n);
    }
    else
    {
        const int n = r - F;

        for (int i = 0; i < n; ++i)
            history.undo();

        if (n > 0)
            message = "UNDO  |  BACK " + steps (n);
    }

    reload();

    if (message.isNotEmpty() && onMessage)
        onMessage (message);
}

bool HistoryPanel::keyPressed (const juce::KeyPress& key)
{
    // Escape with a modifier, and other keys, are left for the parent components to handle.
    if (key.getKeyCode() != juce::KeyPress::escapeKey || key.getModifiers().isAnyModifierKeyDown())
        return false;

    if (onClose)
        onClose();

    return true;
}

void HistoryPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    list.setBounds (12, 40, juce::jmax (0, w - 24), juce::jmax (0, h - 84));
    closeKey.setBounds (w - 92, h - 36, 76, 24);
    showCurrentRow();
}

void HistoryPanel::paint (juce::Graphics& g)
{
    const auto& p = paletteOf (*this);
    const auto area = getLocalBounds().toFloat();

    // drawPanel's own fill is translucent; this nearly opaque layer keeps the page beneath from
    // showing through the rows.
    g.setColour (p.c0.withAlpha ((juce::uint8) 0xf5));
    g.fillRoundedRectangle (area, 3.0f);

    LookAndFeel::drawPanel (g, area, "HISTORY", true, p);

    g.setColour (hintColour (p));
    g.setFont (LookAndFeel::font (12.0f));
    g.drawText ("CLICK A STEP TO GO THERE",
                juce::Rectangle<float> (16.0f, (float) getHeight() - 36.0f, (float) getWidth() - 120.0f, 24.0f),
                juce::Justification::centredLeft, true);
}

} // namespace tesk::kaldro::ui
