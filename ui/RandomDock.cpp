/*
 * Builds a panel of toggling chips, then turns the chips' toggle states into the list handed to
 * the owner's callback. The toggle states are the only record of what is ticked: clicks, quick
 * picks and restored state change them and end in ticksChanged, and roll and getState read them
 * back. Layout and painting are coupled, since resized places the keys and stores `wide`, and
 * paint hangs its captions on those bounds. The foot text is fitted to whatever space the foot
 * keys leave.
 */
#include "ui/RandomDock.h"

#include "ui/LookAndFeel.h"

namespace tesk::kaldro::ui
{

namespace
{
    constexpr double startAmount = 60.0;

    void pill (juce::Component& c) { c.getProperties().set ("style", "pill"); }

    // Leading blanks, a sign, digits up to the first other character; saturates instead of
    // overflowing, since only 0..100 survives the clamp anyway.
    int leadingInteger (const juce::String& text)
    {
        // "-12x" gives -12, "12 34" gives 12, and a text without leading digits gives 0. The cap
        // of 1000000 holds after every digit, so the next multiplication and the final cast to int
        // both stay in range.
        auto p = text.getCharPointer();

        while (juce::CharacterFunctions::isWhitespace (*p))
            ++p;

        bool negative = false;

        if (*p == '-' || *p == '+')
            negative = (p.getAndAdvance() == '-');

        juce::int64 v = 0;

        while (*p >= '0' && *p <= '9')
            v = juce::jmin ((juce::int64) 1000000, v * 10 + (p.getAndAdvance() - '0'));

        return (int) (negative ? -v : v);
    }

    juce::String levelWord (int value)
    {
        // Each limit belongs to the upper word: 24 is SUBTLE, 25 is MILD, and the starting 60 is
        // BOLD.
        if (value < 25) return "SUBTLE";
        if (value < 50) return "MILD";
        if (value < 80) return "BOLD";
        return "WILD";
    }

    juce::Colour dimText (const Palette& p)
    {
        // Keeps the hue of c7 but moves it until it contrasts with c1, at 6:1 on a light palette
        // and 5:1 on a dark one.
        return legible::reach (p.c7, p.c1, p.light ? 6.0f : 5.0f);
    }
}

RandomDock::RandomDock (std::vector<Chip> chipList, std::vector<Quick> quickPicks, const juce::StringArray& ticked,
                        Words wordsToUse)
    : words (std::move (wordsToUse))
{
    setWantsKeyboardFocus (true);

    // Chips come before the quick picks, whose tooltips compare their length with the finished
    // chip list.
    for (auto& chip : chipList)
    {
        auto key = std::make_unique<ChipButton> (chip.name);
        key->setButtonText (chip.name);
        key->setTooltip (chip.tip);
        key->setClickingTogglesState (true);
        pill (*key);
        // The toggle state has already flipped when onClick runs, so ticksChanged counts the new
        // tick.
        key->onClick = [this] { ticksChanged(); };
        addAndMakeVisible (*key);
        chips.push_back (std::move (key));
    }

    for (auto& quick : quickPicks)
    {
        auto key = std::make_unique<juce::TextButton> (quick.label);
        key->setButtonText (quick.label);
        pill (*key);
        // The count alone decides: a pick as long as the chip list is everything.
        key->setTooltip ("Tick " + ((size_t) quick.names.size() == chips.size() ? juce::String ("everything")
                                                                                 : quick.names.joinIntoString (", ")));
        // The lambda takes its own copy of the names, which must happen before the next lines move
        // them into `quicks`.
        key->onClick = [this, names = quick.names] { pick (names); };
        addAndMakeVisible (*key);
        quicks.emplace_back (std::move (key), std::move (quick.names));
    }

    amount.setSliderStyle (juce::Slider::LinearHorizontal);
    amount.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    amount.setRange (0.0, 100.0, 1.0);
    amount.setValue (startAmount, juce::dontSendNotification);
    amount.setDoubleClickReturnValue (true, startAmount);
    amount.setTooltip ("AMOUNT: subtle (a nudge from where it is) .. wild (anything goes). Double-click = 60%");
    // The dock itself paints the level word and percentage beside the slider, so it has to repaint
    // when the value moves.
    amount.onValueChange = [this] { repaint(); };
    addChildComponent (amount);
    // A hidden slider keeps its value, so a dock without AMOUNT still passes 0.6 to onRoll unless
    // setState changes it.
    amount.setVisible (words.showAmount);

    pill (rollKey);
    rollKey.setToggleState (true, juce::dontSendNotification);
    rollKey.setButtonText (words.rollText);
    rollKey.setTooltip (words.rollTip);
    rollKey.onClick = [this] { roll(); };

    pill (closeKey);
    closeKey.setButtonText (words.closeText);
    closeKey.setTooltip (words.closeTip);
    // Only asks: the owner deletes the dock later, never inside this click.
    closeKey.onClick = [this] { if (onClose) onClose(); };

    addAndMakeVisible (rollKey);
    addAndMakeVisible (closeKey);

    pill (originalKey);
    // A click does not flip this key by itself; its text and toggle state change only through
    // setOriginal.
    originalKey.onClick = [this] { if (onOriginal) onOriginal(); };
    addChildComponent (originalKey);

    // originalState starts at -1, which matches no real state, so this first call always sets up
    // the key's text and tooltip.
    setOriginal (false, false);
    pick (ticked);
}

RandomDock::~RandomDock() = default;

//==============================================================================
juce::StringArray RandomDock::tickedIds() const
{
    juce::StringArray ids;

    for (const auto& chip : chips)
        if (chip->getToggleState())
            ids.add (chip->id);

    return ids;
}

void RandomDock::ticksChanged()
{
    // With no chip ticked there is nothing to roll, so the key is disabled until one is.
    rollKey.setEnabled (! tickedIds().isEmpty());
    repaint();
}

void RandomDock::roll()
{
    const auto ids = tickedIds();

    // Return calls roll without going through the key, so the disabled key alone would not stop an
    // empty roll.
    if (ids.isEmpty() || ! onRoll)
        return;

    onRoll (ids, (float) amount.getValue() / 100.0f);
}

void RandomDock::pick (const juce::StringArray& ids)
{
    // Ids that match no chip are ignored. Without notification the chips' onClick stays silent,
    // and one ticksChanged afterwards covers them all.
    for (auto& chip : chips)
        chip->setToggleState (ids.contains (chip->id), juce::dontSendNotification);

    ticksChanged();
}

void RandomDock::setOriginal (bool visible, bool showingOriginal)
{
    // Packs both flags into 0..3, for example 3 for visible and showing the original, so an
    // unchanged call skips the relayout.
    const int s = (showingOriginal ? 1 : 0) + (visible ? 2 : 0);

    if (s == originalState)
        return;

    originalState = s;
    originalKey.setVisible (visible);
    originalKey.setButtonText (showingOriginal ? "BACK TO RANDOM" : "ORIGINAL");
    // Must be set before resized below, which picks the key's width from this toggle state.
    originalKey.setToggleState (showingOriginal, juce::dontSendNotification);
    originalKey.setTooltip (showingOriginal
                                ? "BACK TO RANDOM: the last roll again (one undo step)"
                                : "ORIGINAL: the sound you had before you rolled (one undo step). Click again: back to the roll");
    // The key's width follows its text.
    resized();
    repaint();
}

juce::String RandomDock::getState() const
{
    // setState splits the ids at blanks, so the round trip relies on ids that contain none.
    return juce::String ((int) amount.getValue()) + "|" + tickedIds().joinIntoString (" ");
}

void RandomDock::setState (const juce::String& state)
{
    const int bar = state.indexOfChar ('|');

    if (bar < 0)
        return;

    // "150|KICK" gives 100 and "|KICK" gives 0. The slider stays silent here; the repaint comes
    // from pick at the end, and an empty list after the bar unticks everything.
    amount.setValue (juce::jlimit (0, 100, leadingInteger (state.substring (0, bar))), juce::dontSendNotification);

    auto ids = juce::StringArray::fromTokens (state.substring (bar + 1), " ", "");
    ids.removeEmptyStrings();   // two blanks in a row name no chip, not even one without a name
    pick (ids);
}

//==============================================================================
void RandomDock::resized()
{
    const int W = getWidth(), H = getHeight();
    // The jmax guards keep sizes from going negative, as this also runs from the constructor while
    // the dock has no size yet.
    auto area = juce::Rectangle<int> (16, 0, juce::jmax (0, W - 32), H).withTrimmedTop (38);

    const int n = (int) chips.size();
    const int aw = area.getWidth();
    // No chips, no rows; never a division by zero.
    const int columns = juce::jmin (juce::jmax (1, (aw + 6) / 78), juce::jmax (1, n));
    const int rows = (n + columns - 1) / columns;
    // A column needs 72 pixels plus a gap of 6. At W = 400 the area is 368 wide, so 374 / 78 gives
    // 4 columns, 8 chips take 2 rows, and each chip is (374 - 24) / 4 = 87 wide.
    const int cw = juce::jmax (0, (aw + 6 - 6 * columns) / columns);

    for (int r = 0; r < rows; ++r)
    {
        auto row = area.removeFromTop (24);

        for (int j = 0; j < columns; ++j)
        {
            const int i = r * columns + j;

            if (i < n)
                chips[(size_t) i]->setBounds (row.removeFromLeft (cw));

            row.removeFromLeft (6);
        }

        area.removeFromTop (6);
    }

    area.removeFromTop (4);
    auto quickRow = area.removeFromTop (24);

    // Kept for paint, which draws the AMOUNT caption only when the 70 pixels left of the slider
    // were reserved here.
    wide = W >= 540;
    const auto font = LookAndFeel::font (12.5f);

    for (auto& [key, names] : quicks)
    {
        const int textWidth = (int) font.getStringWidthFloat (key->getButtonText()) + 22;
        key->setBounds (quickRow.removeFromLeft (juce::jmax (textWidth, wide ? 66 : 56)));
        quickRow.removeFromLeft (6);
    }

    const int sx = quickRow.getX() + (wide ? 70 : 4);
    // Keeps 96 pixels on the right for the readout and caps the slider at 160: with W = 540 and sx
    // = 230, 214 are left and 160 are used.
    amount.setBounds (sx, quickRow.getY(), juce::jmax (0, juce::jmin (W - sx - 96, 160)), quickRow.getHeight());

    auto foot = juce::Rectangle<int> (16, H - 36, juce::jmax (0, W - 32), 24);
    rollKey.setBounds (foot.removeFromRight (88));
    foot.removeFromRight (6);
    closeKey.setBounds (foot.removeFromRight (76));
    foot.removeFromRight (6);
    // The place is set even while the key is hidden; footLayout then measures from the close key
    // instead.
    originalKey.setBounds (foot.removeFromRight (originalKey.getToggleState() ? 128 : 92));
}

void RandomDock::paint (juce::Graphics& g)
{
    const auto& p = paletteOf (*this);
    const int W = getWidth(), H = getHeight();

    g.setColour (p.c0.withAlpha ((juce::uint8) 0xf0));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
    LookAndFeel::drawPanel (g, { 0.0f, 0.0f, (float) W, (float) H }, words.title, true, p);

    if (words.showAmount)
    {
        const auto s = amount.getBounds();
        g.setFont (LookAndFeel::font (12.5f));

        if (wide)
        {
            g.setColour (dimText (p));
            g.drawText ("AMOUNT", s.getX() - 64, s.getY(), 58, s.getHeight(), juce::Justification::centredRight, true);
        }

        const int value = (int) amount.getValue();
        g.setColour (p.c8);
        g.drawText (levelWord (value) + "  " + juce::String (value) + "%", s.getRight() + 8, s.getY(), 90,
                    s.getHeight(), juce::Justification::centredLeft, true);
    }

    juce::Rectangle<float> area;
    const auto layout = footLayout (area);
    // Only the height shrinks to the text, which centres it vertically in its area.
    layout.draw (g, area.withSizeKeepingCentre (area.getWidth(), layout.getHeight()));
}

juce::TextLayout RandomDock::footLayout (juce::Rectangle<float>& area) const
{
    const auto& p = paletteOf (*this);
    const float H = (float) getHeight();
    const auto& leftmost = originalKey.isVisible() ? originalKey : closeKey;
    // The text starts at 16 and ends 12 pixels before the leftmost visible key: a key at 214
    // leaves a width of 186, ending at 202.
    const float width = (float) juce::jmax (0, leftmost.getX() - 28);
    // `note` is a plain field, so a new text appears only at the next repaint.
    const auto& text = note.isNotEmpty() ? note : words.hint;
    const auto colour = note.isNotEmpty() ? p.c8.withAlpha ((juce::uint8) 0xcc) : dimText (p);

    // One line sits on the foot row; more use the free row above it too, down to the dock's rim.
    const juce::Rectangle<float> footRow { 16.0f, H - 36.0f, width, 24.0f };
    const juce::Rectangle<float> twoRows { 16.0f, H - 48.0f, width, 42.0f };

    juce::TextLayout layout;
    // Shrinks by half a pixel until the wrapped text fits 42 pixels. The test at 8 ends the loop,
    // accepting the layout even if it is still too tall.
    for (float height = LookAndFeel::font (13.0f).getHeight(); ; height -= 0.5f)
    {
        juce::AttributedString s;
        s.append (text, LookAndFeel::font (13.0f).withHeight (height), colour);
        s.setWordWrap (juce::AttributedString::byWord);
        s.setJustification (juce::Justification::left);
        layout.createLayout (s, width);
        if (layout.getHeight() <= twoRows.getHeight() || height <= 8.0f)
            break;
    }
    area = layout.getNumLines() <= 1 ? footRow : twoRows;
    return layout;
}

bool RandomDock::keyPressed (const juce::KeyPress& key)
{
    // Returning false lets a key with a modifier travel on to the parent components.
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        roll();
        // Return counts as handled even when nothing is ticked and roll does nothing.
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        if (onClose)
            onClose();

        return true;
    }

    return false;
}

} // namespace tesk::kaldro::ui
