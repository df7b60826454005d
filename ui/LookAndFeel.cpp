/*
 * Draws the instrument's controls, panels, menus, tooltips and background from a palette, and
 * dresses JUCE's own windows in the same colours. The constructor installs the typeface and copies
 * the palette into JUCE's colour ids; the drawing overrides read the palette anew at each paint,
 * so after a palette change only the ids need applyColours again. Static helpers take the palette
 * as an argument and can serve components that paint themselves. Text and marks pass through
 * legible::reach with a contrast ratio against the surface they land on, so changing a fill means
 * changing the colour measured against it too.
 */
#include "ui/LookAndFeel.h"
#include "ui/FontFallback.h"
#include "ui/ClipTo.h"
#include "ui/PageCache.h"

#include "KaldroFonts.h"

#include <array>
#include <cmath>
#include <vector>

namespace tesk::kaldro
{

namespace
{
    using juce::Colour;
    using juce::uint8;

    // The live looks in order of creation, not owned. The constructor adds to the list and the
    // destructor removes from it without a lock, so looks have to be created and destroyed on one
    // thread.
    std::vector<LookAndFeel*>& liveLooks()
    {
        static std::vector<LookAndFeel*> looks;
        return looks;
    }

    // A component without a "style" property counts as a "pill", the ordinary key.
    juce::String styleOf (const juce::Component& c)
    {
        return c.getProperties().getWithDefault ("style", "pill").toString();
    }

    // The half pixel inset puts a one pixel outline on whole pixels: a key of 76 by 24 gets a face
    // from 0.5 to 75.5 across, whose stroke covers exactly 0 to 76. A size of zero gives an empty
    // face, never a negative one.
    juce::Rectangle<float> faceOf (int w, int h)
    {
        return { 0.5f, 0.5f, (float) juce::jmax (w - 1, 0), (float) juce::jmax (h - 1, 0) };
    }

    bool hasLamp (const juce::String& style) { return style == "roll" || style == "player" || style == "light"; }

    // The colour of a lit key, before it is made translucent. A style not named here, "pill" among
    // them, takes the accent on a light skin and c8 on a dark one.
    Colour faceColour (const juce::String& style, const Palette& p)
    {
        if (style == "solo")                         return Colour (0xffffc23a);
        if (style == "light")                        return p.c10;
        if (style == "roll" || style == "player")   return p.c9;
        return p.light ? p.c9 : p.c8;
    }

    Colour dimHeading (const Palette& p) { return legible::reach (p.c7, p.c1, p.light ? 6.0f : 5.0f); }

    // "icon" keys are the preset selector's arrows: they sit on its field, not on a panel.
    Colour iconFace (bool highlighted, const Palette& p)
    {
        return highlighted ? p.c3.overlaidWith (p.c8.withAlpha ((uint8) 0x14)) : p.c3;
    }

    // Angles follow JUCE's rotary sliders: 0 points up and they grow clockwise, hence sine for x
    // and a subtracted cosine for y. A quarter turn at distance 10 lands 10 to the right of the
    // centre.
    juce::Point<float> onCircle (juce::Point<float> c, float angle, float d)
    {
        return { c.x + d * std::sin (angle), c.y - d * std::cos (angle) };
    }
}

// The font data is given twice because it is read twice: JUCE makes the typeface from it, and the
// fallback asks FreeType which characters it holds. FreeType reads it in place, which the embedded
// array allows by living as long as the program.
LookAndFeel::LookAndFeel()
{
    // The names users give are drawn in this face too: what it lacks comes from the system's fonts.
    defaultFace = withFallback (juce::Typeface::createSystemTypefaceFor (KaldroFonts::SairaCondensed_600SemiBold_ttf,
                                                                         (size_t) KaldroFonts::SairaCondensed_600SemiBold_ttfSize),
                                KaldroFonts::SairaCondensed_600SemiBold_ttf, (size_t) KaldroFonts::SairaCondensed_600SemiBold_ttfSize);
    setDefaultSansSerifTypeface (defaultFace);
    applyColours();
    liveLooks().push_back (this);
}

LookAndFeel::~LookAndFeel()
{
    auto& looks = liveLooks();
    // Without this another() could hand out a destroyed look.
    looks.erase (std::remove (looks.begin(), looks.end(), this), looks.end());
}

// The newest live look that is not `other`, or null when there is none. With A, B and C alive in
// that order, another (C) gives B and another (nullptr) gives C.
LookAndFeel* LookAndFeel::another (const LookAndFeel* other)
{
    const auto& looks = liveLooks();
    for (auto it = looks.rbegin(); it != looks.rend(); ++it)
        if (*it != other)
            return *it;
    return nullptr;
}

namespace
{
    /** `c` made to reach `ratio` against two surfaces it may sit on (a dialog's window and its
        box are near in shade). */
    Colour onBoth (Colour c, Colour a, Colour b, float ratio)
    {
        // A colour that already reads on both surfaces after the first lift is kept. Otherwise the
        // second lift starts from that result and is not measured against `a` again, so this
        // relies on the two surfaces being near in shade.
        const auto first = legible::reach (c, a, ratio);
        return legible::contrast (first, b) >= ratio ? first : legible::reach (first, b, ratio);
    }
}

LookAndFeel::Surfaces LookAndFeel::surfaces (const Palette& p)
{
    // Text is brought to a ratio of 4.5 and marks such as ticks and lines to 3. Ink, mark and
    // faint may stand on the page or on a panel, so they are measured against both; the field
    // colours are measured against the field alone.
    Surfaces s;
    s.page = p.c0;
    s.panel = p.c1;
    s.field = p.c3;
    s.ink = onBoth (p.c8, s.page, s.panel, 4.5f);
    s.mark = onBoth (p.c8, s.page, s.panel, 3.0f);
    s.faint = onBoth (p.dim, s.page, s.panel, 3.0f);
    s.fieldText = legible::reach (p.text, s.field, 4.5f);
    s.fieldDim = legible::reach (p.dim, s.field, 4.5f);
    s.fieldMark = legible::reach (p.dim, s.field, 3.0f);
    s.selection = p.text.withAlpha ((uint8) 0xd9);
    // The selection is translucent, about 85 percent, so its text is measured against the mix of
    // selection and field that reaches the eye, not against the selection colour by itself.
    s.onSelection = legible::reach (p.c3, s.field.overlaidWith (s.selection), 4.5f);
    return s;
}

// The ids hold copies of the palette's colours, so this has to run again whenever the palette
// changes.
void LookAndFeel::applyColours()
{
    const auto& p = palette();
    const auto s = surfaces (p);

    // JUCE's own windows (file chooser, alert windows, audio and MIDI settings) draw with these:
    // every id of theirs from the palette, so no JUCE default (white on a light skin) is left.
    setColourScheme ({ s.page, s.field, s.field, p.c2, s.fieldText, p.c9, s.onSelection,
                       s.field.overlaidWith (s.selection), s.fieldText });

    // setColourScheme resets the ids of JUCE's V4 look from the scheme, so the single colours have
    // to follow it; set earlier, they would be overwritten.
    setColour (juce::ResizableWindow::backgroundColourId, p.c0);
    setColour (juce::DocumentWindow::textColourId, s.fieldText);
    setColour (juce::PopupMenu::backgroundColourId, p.c3);
    setColour (juce::PopupMenu::textColourId, p.text);
    setColour (juce::PopupMenu::headerTextColourId, s.fieldDim);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, p.text.withAlpha ((uint8) 0xd9));
    setColour (juce::PopupMenu::highlightedTextColourId, p.c3);
    setColour (juce::TooltipWindow::backgroundColourId, p.c3);
    setColour (juce::TooltipWindow::textColourId, p.text);
    setColour (juce::TooltipWindow::outlineColourId, p.text.withAlpha ((uint8) 0x66));
    setColour (juce::AlertWindow::backgroundColourId, p.c1);
    setColour (juce::AlertWindow::textColourId, legible::reach (p.c8, p.c1, 4.5f));
    setColour (juce::AlertWindow::outlineColourId, p.c2);
    setColour (juce::TextEditor::backgroundColourId, p.c3);
    setColour (juce::TextEditor::textColourId, p.text);
    setColour (juce::TextEditor::highlightColourId, s.selection);
    setColour (juce::TextEditor::highlightedTextColourId, s.onSelection);
    setColour (juce::TextEditor::outlineColourId, p.c6);
    setColour (juce::TextEditor::focusedOutlineColourId, p.text);
    setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    setColour (juce::CaretComponent::caretColourId, s.fieldText);
    // Keys draw their own text; JUCE's image keys (the file chooser's up arrow) take this one,
    // on a key's field.
    setColour (juce::TextButton::buttonColourId, p.c4);
    setColour (juce::TextButton::buttonOnColourId, p.c9);
    // Measured against c3, the face of a resting key here, and c4, the colour given to
    // buttonColourId, so the text reads on either.
    setColour (juce::TextButton::textColourOffId, onBoth (p.text, p.c3, p.c4, 4.5f));
    setColour (juce::TextButton::textColourOnId, p.c3);
    setColour (juce::ComboBox::backgroundColourId, p.c3);
    setColour (juce::ComboBox::textColourId, p.text);
    setColour (juce::ComboBox::outlineColourId, p.c2);
    setColour (juce::ComboBox::buttonColourId, p.c4);
    setColour (juce::ComboBox::arrowColourId, s.fieldText);
    setColour (juce::ComboBox::focusedOutlineColourId, p.text);
    setColour (juce::ListBox::backgroundColourId, s.field);
    setColour (juce::ListBox::outlineColourId, p.c2);
    setColour (juce::ListBox::textColourId, s.fieldText);
    setColour (juce::TreeView::backgroundColourId, s.field);
    setColour (juce::TreeView::linesColourId, s.fieldMark);
    setColour (juce::TreeView::dragAndDropIndicatorColourId, s.fieldText);
    setColour (juce::TreeView::selectedItemBackgroundColourId, s.selection);
    setColour (juce::TreeView::oddItemsColourId, juce::Colours::transparentBlack);
    setColour (juce::TreeView::evenItemsColourId, juce::Colours::transparentBlack);
    setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, s.selection);
    setColour (juce::DirectoryContentsDisplayComponent::textColourId, s.fieldText);
    setColour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId, s.onSelection);
    setColour (juce::FileBrowserComponent::currentPathBoxBackgroundColourId, s.field);
    setColour (juce::FileBrowserComponent::currentPathBoxTextColourId, s.fieldText);
    setColour (juce::FileBrowserComponent::currentPathBoxArrowColourId, s.fieldText);
    setColour (juce::FileBrowserComponent::filenameBoxBackgroundColourId, s.field);
    setColour (juce::FileBrowserComponent::filenameBoxTextColourId, s.fieldText);
    // The chooser's box is filled with the alert windows' colour.
    setColour (juce::FileChooserDialogBox::titleTextColourId, legible::reach (p.c8, p.c1, 4.5f));
    // Labels and toggles stand straight on a dialog: the page, or an alert window's panel.
    setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, s.ink);
    setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::backgroundWhenEditingColourId, s.field);
    setColour (juce::Label::textWhenEditingColourId, s.fieldText);
    setColour (juce::Label::outlineWhenEditingColourId, p.text);
    setColour (juce::ToggleButton::textColourId, s.ink);
    setColour (juce::ToggleButton::tickColourId, s.mark);
    setColour (juce::ToggleButton::tickDisabledColourId, s.faint);
    setColour (juce::GroupComponent::outlineColourId, s.faint);
    setColour (juce::GroupComponent::textColourId, s.ink);
    setColour (juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
    setColour (juce::ScrollBar::thumbColourId, s.fieldMark);
    // The device panel's level meter.
    setColour (juce::Slider::thumbColourId, onBoth (p.c9, s.page, s.panel, 3.0f));
    setColour (juce::BubbleComponent::backgroundColourId, p.c3);
    setColour (juce::BubbleComponent::outlineColourId, p.c2);
}

void LookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& c, float x, float y, float w, float h,
                               bool ticked, bool enabled, bool highlighted, bool down)
{
    // Ticks also stand in JUCE's lists (device channels, MIDI inputs), on a field, not on the page.
    if (dynamic_cast<juce::ListBox*> (&c) == nullptr && c.findParentComponentOfClass<juce::ListBox>() == nullptr)
        return LookAndFeel_V4::drawTickBox (g, c, x, y, w, h, ticked, enabled, highlighted, down);

    // The toggle colours JUCE's version takes were measured against the page and the panel; here
    // the surface is a field, so the field's own colours replace them while the shape stays like
    // JUCE's.
    const auto s = surfaces (palette());
    const juce::Rectangle<float> box { x, y, w, h };
    g.setColour (s.fieldMark);
    g.drawRoundedRectangle (box, 4.0f, 1.0f);
    if (ticked)
    {
        // A tick that cannot be changed falls back to the colour of its box, so it still shows but
        // stands out less.
        g.setColour (enabled ? s.fieldText : s.fieldMark);
        const auto tick = getTickShape (0.75f);
        g.fillPath (tick, tick.getTransformToScaleToFit (box.reduced (4, 5), false));
    }
}

void LookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File&, const juce::String& filename,
                                      juce::Image* icon, const juce::String& size, const juce::String& time, bool isDirectory,
                                      bool selected, int, juce::DirectoryContentsDisplayComponent& list)
{
    // JUCE's own row, but the size and the date in a dim colour that still reads on the list.
    auto* listComponent = dynamic_cast<juce::Component*> (&list);
    // The list arrives as an interface that is not itself a component, hence the cast. A colour
    // set on the list component wins; when the cast fails, the look's own colour is used.
    const auto colourOf = [&] (int id) { return listComponent != nullptr ? listComponent->findColour (id) : findColour (id); };
    if (selected)
        g.fillAll (colourOf (juce::DirectoryContentsDisplayComponent::highlightColourId));

    const int x = 32;
    const juce::Rectangle<float> iconArea { 2.0f, 2.0f, (float) x - 4.0f, (float) height - 4.0f };
    const auto placement = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;
    // A file's own icon is drawn when it is valid; otherwise the look's folder or document image
    // takes its place, and if there is none the icon column stays blank.
    if (icon != nullptr && icon->isValid())
        g.drawImageWithin (*icon, 2, 2, x - 4, height - 4, placement, false);
    else if (auto* d = isDirectory ? getDefaultFolderImage() : getDefaultDocumentFileImage())
        d->drawWithin (g, iconArea, placement, 1.0f);

    g.setColour (colourOf (selected ? juce::DirectoryContentsDisplayComponent::highlightedTextColourId
                                    : juce::DirectoryContentsDisplayComponent::textColourId));
    g.setFont ((float) height * 0.7f);
    // Folders, and rows up to 450 wide, show the name alone over the full width.
    if (width <= 450 || isDirectory)
    {
        g.drawFittedText (filename, x, 0, width - x, height, juce::Justification::centredLeft, 1);
        return;
    }

    // The columns are shares of the width. At 600 the name runs from 32 to 420, the size is right
    // aligned in 420 to 472, and the time in 480 to 592.
    const int sizeX = juce::roundToInt ((float) width * 0.7f), dateX = juce::roundToInt ((float) width * 0.8f);
    g.drawFittedText (filename, x, 0, sizeX - x, height, juce::Justification::centredLeft, 1);
    g.setFont ((float) height * 0.5f);
    // The dim colour is measured against the plain field. On a selected row it could vanish in the
    // selection, so size and time keep the highlighted text colour there.
    if (! selected)
        g.setColour (surfaces (palette()).fieldDim);
    g.drawFittedText (size, sizeX, 0, dateX - sizeX - 8, height, juce::Justification::centredRight, 1);
    g.drawFittedText (time, dateX, 0, width - 8 - dateX, height, juce::Justification::centredRight, 1);
}

//==============================================================================
void LookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                juce::TextLayout& textLayout)
{
    // JUCE's own draws its icon up to 130 pixels wide behind text that starts at 80.
    constexpr int iconSpace = 80, iconSize = 56, buttonRoom = 60;
    const auto bounds = alert.getLocalBounds();
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    // The outline comes first. Its two pixel stroke is centred on the window's edge, so one pixel
    // falls inside; the clip and the fill, both drawn in by one pixel, then leave just that pixel
    // visible.
    g.drawRoundedRectangle (bounds.toFloat(), 4.0f, 2.0f);
    g.reduceClipRegion (bounds.reduced (1));
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.reduced (1).toFloat(), 4.0f);

    // Without an icon the text starts at the left edge; with one it starts at 80. The icon is 56
    // wide and centred in those 80, so it spans 12 to 68.
    int textLeft = 1;
    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        const auto box = juce::Rectangle<int> ((iconSpace - iconSize) / 2, 30, iconSize, iconSize).toFloat();
        const bool warning = alert.getAlertType() == juce::MessageBoxIconType::WarningIcon;
        juce::Path icon;
        if (warning)
            icon.addTriangle (box.getCentreX(), box.getY(), box.getRight(), box.getBottom(), box.getX(), box.getBottom());
        else
            icon.addEllipse (box);
        icon = icon.createPathWithRoundedCorners (5.0f);

        juce::GlyphArrangement glyph;
        glyph.addFittedText ({ box.getHeight() * 0.7f, juce::Font::bold },
                             warning ? "!" : alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? "i" : "?",
                             box.getX(), box.getY() + box.getHeight() * 0.15f, box.getWidth(), box.getHeight() * 0.85f,
                             juce::Justification::centred, false);
        juce::Path mark;
        glyph.createPath (mark);
        // Both signs are 40 percent opaque: alpha 0x66 is 102 of 255, the same as 0.4.
        const auto sign = warning ? juce::Colour (0x66ff2a00) : juce::Colour (0xff00b0b9).withAlpha (0.4f);
        g.setColour (sign);
        g.fillPath (icon);
        // The mark in the text's colour, as far from the sign as reading needs: a hole showing
        // a dark skin's background through a dark red sign could hardly be seen.
        const auto under = alert.findColour (juce::AlertWindow::backgroundColourId).overlaidWith (sign);
        g.setColour (tesk::legible::reach (alert.findColour (juce::AlertWindow::textColourId), under, 4.5f));
        g.fillPath (mark);
        textLeft = iconSpace;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, juce::Rectangle<int> (textLeft, 30, bounds.getWidth() - textLeft - 10,
                                              bounds.getHeight() - buttonRoom).toFloat());
}

// Heights below 14 are raised to 14, so asking for 12 or 13.5 gives the same font; only larger
// requests differ. No typeface is named, so JUCE takes the face from its default look and feel.
juce::Font LookAndFeel::font (float h)
{
    return juce::Font (juce::jmax (14.0f, h), juce::Font::plain).withExtraKerningFactor (0.06f);
}

// Without the wide heading face, heights under 16 grow by 1.3: 14 becomes 18.2, while 10.5 becomes
// 13.65 and then 14 by the floor in font(). With it, heights shrink to 72 percent, but not below
// about 8.66: 14 gives 10.08, and 10.5 would give 7.56 and takes the floor.
juce::Font LookAndFeel::heading (float h, const Palette& p)
{
    if (! p.syncopateHeadings)
        return font (h < 16.0f ? 1.3f * h : h);

    // Made once, at the first heading that needs it, and shared by all later ones.
    static const juce::Typeface::Ptr syncopate = juce::Typeface::createSystemTypefaceFor (
        KaldroFonts::Syncopate_700Bold_ttf, (size_t) KaldroFonts::Syncopate_700Bold_ttfSize);
    return juce::Font (syncopate).withHeight (juce::jmax (0.72f * h, 8.658009f)).withExtraKerningFactor (0.2f);
}

juce::Font LookAndFeel::data (float h)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), "Regular", juce::jmax (10.0f, h))
        .withExtraKerningFactor (0.04f);
}

// Measuring and drawing a tooltip both come through here, so font and wrapping rule are the same
// in each. Changing either elsewhere would make the text miss the box sized for it.
juce::TextLayout LookAndFeel::tooltipLayout (const juce::String& text, float width, const Palette& p)
{
    juce::AttributedString s;
    s.append (text, font (13.5f), p.text);
    s.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, width);
    return layout;
}

void LookAndFeel::drawField (juce::Graphics& g, juce::Rectangle<float> r, bool hover, const Palette& p)
{
    g.setColour (hover ? brightened (p.c4, 0.06f) : p.c3);
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (hover ? p.c8.withAlpha ((uint8) 0x73) : p.c2);
    g.drawRoundedRectangle (r, 3.0f, 1.0f);
}

// A "heard" property, when present, decides whether a key looks lit, even when it is false and the
// key is toggled on. Without it the toggle state decides.
bool LookAndFeel::shownOn (const juce::Button& b)
{
    const auto* heard = b.getProperties().getVarPointer ("heard");
    return heard != nullptr ? (bool) *heard : b.getToggleState();
}

// The opaque colour a panel shows over the page, for measuring contrast. The alpha has to stay
// equal to the one drawPanel fills with, or the measured colour is not the drawn one.
juce::Colour LookAndFeel::panelUnder (const Palette& p)
{
    return p.c0.overlaidWith (p.c1.withAlpha ((uint8) 0xdb));
}

// Predicts the colour behind a key's text without painting it. It mirrors drawButtonBackground:
// tabs and presets have no face and show the panel, icons sit on a field, and a lit face is
// translucent, so the panel is mixed in. A change to the faces there has to be repeated here.
juce::Colour LookAndFeel::keyFace (const juce::Button& b, bool highlighted, const Palette& p)
{
    const auto style = styleOf (b);
    const auto panel = panelUnder (p);
    if (style == "tab" || style == "preset")
        return panel;
    if (style == "icon")
        return iconFace (highlighted, p);
    if (shownOn (b))
        return panel.overlaidWith (faceColour (style, p).withAlpha ((uint8) 0xd9));
    return highlighted ? brightened (p.c4, 0.06f) : p.c3;
}

void LookAndFeel::drawPanel (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& title, bool active, const Palette& p)
{
    const ClipTo clip (g, r.expanded (1.0f));
    if (! clip)
        return;
    g.setColour (p.c1.withAlpha ((uint8) 0xdb));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (active ? p.c2 : p.c2.withAlpha ((uint8) 0x80));
    g.drawRoundedRectangle ({ r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f),
                              juce::jmax (r.getHeight() - 1.0f, 0.0f) }, 4.0f, 1.0f);
    if (title.isEmpty())
        return;

    // A title that starts with a number and a space is split: "2 FILTER" gives a badge "2" and the
    // heading "FILTER". When the first word is not all digits, as in "HISTORY", the whole title is
    // the heading.
    const int blank = title.indexOfChar (' ');
    auto head = blank < 0 ? title : title.substring (0, blank);
    auto rest = blank < 0 ? juce::String() : title.substring (blank + 1).trim();
    if (! head.containsOnly ("0123456789"))
    {
        head = {};
        rest = title;
    }

    // The badge is 20 wide and the heading starts 26 from the origin, which leaves a gap of 6;
    // without a badge the heading starts at the origin itself.
    const juce::Point<float> origin { r.getX() + 12.0f, r.getY() + 10.0f };
    float start = origin.x;
    if (head.isNotEmpty())
    {
        const juce::Rectangle<float> badge { origin.x, origin.y, 20.0f, 13.0f };
        g.setColour (active ? p.c8.withAlpha ((uint8) 0xd1) : p.c7.withAlpha ((uint8) 0x99));
        g.fillRoundedRectangle (badge, 2.0f);
        g.setColour (p.light ? p.c1 : p.c3);
        g.setFont (data (10.0f));
        g.drawText (head, badge, juce::Justification::centred, true);
        start = origin.x + 26.0f;
    }

    const auto headingFont = heading (10.5f, p);
    g.setFont (headingFont);
    g.setColour (active ? p.c8.withAlpha ((uint8) 0xd9) : dimHeading (p));
    g.drawText (rest, juce::Rectangle<float> { start, origin.y - 1.0f, 300.0f, 15.0f }, juce::Justification::centredLeft, true);

    if (p.light && r.getHeight() > 90.0f)
    {
        // The rule starts 10 after the heading, measured in the font it was drawn in, and runs for
        // half the panel's width unless the right margin comes first. In a panel from 0 to 200
        // with x0 at 150, the end is the smaller of 250 and 188. A heading that leaves no room
        // gets no rule.
        const float x0 = start + headingFont.getStringWidthFloat (rest) + 10.0f;
        const float xe = juce::jmin (x0 + r.getWidth() / 2.0f, r.getRight() - 12.0f);
        if (xe > x0)
        {
            g.setColour (p.c9.withAlpha (active ? (uint8) 0xe6 : (uint8) 0x66));
            g.fillRect (juce::Rectangle<float> { x0, origin.y + 6.0f, xe - x0, 1.5f });
        }
    }
}

namespace
{
    void paintBackground (juce::Graphics& g, float w, float h, const Palette& p);
}

void LookAndFeel::drawBackground (juce::Graphics& g, juce::Rectangle<int> area, const Palette& p)
{
    // The surface depends only on its size, the palette and the pixels it lands on, and a full
    // gradient with its specks or grain is half the cost of a whole page: keep the last one drawn.
    struct Drawn
    {
        juce::Image image;
        int w = 0, h = 0;
        float scale = 0.0f;
        juce::uint32 c0 = 0, c8 = 0;
        bool light = false;
    };
    // Two: the page and the boxes page over it paint in turn.
    thread_local std::array<Drawn, 2> kept;
    // The slot filled longer ago, which the next miss overwrites. A hit leaves it alone, so two
    // sizes painted in turn keep both images. Being per thread, the images need no lock.
    thread_local size_t older = 0;

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // An empty area or a scale that is not above zero, NaN included, cannot size an image, so the
    // surface is painted directly.
    if (! (scale > 0.0f) || area.isEmpty())
        return paintBackground (g, (float) area.getWidth(), (float) area.getHeight(), p);

    const auto matches = [&] (const Drawn& d)
    {
        // The colours compared are the ones paintBackground reads from the palette. If it starts
        // to use another, that one has to be stored and compared here as well, or a skin change
        // would show the old surface.
        return ! d.image.isNull() && d.w == area.getWidth() && d.h == area.getHeight() && d.scale == scale
            && d.c0 == p.c0.getARGB() && d.c8 == p.c8.getARGB() && d.light == p.light;
    };
    auto* found = matches (kept[0]) ? &kept[0] : matches (kept[1]) ? &kept[1] : nullptr;
    if (found == nullptr)
    {
        // The index flips as soon as the slot is taken, so misses alternate between the two: the
        // first fills slot 0, the second slot 1, the third slot 0 again.
        found = &kept[older];
        older = 1 - older;
        // Opaque, so it is copied without blending.
        *found = { juce::Image (juce::Image::RGB, juce::jmax (1, (int) std::ceil ((float) area.getWidth() * scale)),
                                juce::jmax (1, (int) std::ceil ((float) area.getHeight() * scale)), true),
                   area.getWidth(), area.getHeight(), scale, p.c0.getARGB(), p.c8.getARGB(), p.light };
        juce::Graphics into (found->image);
        // The image is sized in physical pixels, rounded up: 801 units at a scale of 1.5 need
        // 1202. With this transform paintBackground can go on working in the component's units.
        into.addTransform (juce::AffineTransform::scale (scale));
        paintBackground (into, (float) area.getWidth(), (float) area.getHeight(), p);
    }
    PageCache::blit (g, found->image, scale, area);
}

namespace
{
void paintBackground (juce::Graphics& g, float w, float h, const Palette& p)
{
    g.setGradientFill (juce::ColourGradient (brightened (p.c0, 0.06f), 0.0f, 0.0f, darkened (p.c0, 0.25f), 0.0f, h, false));
    g.fillRect (juce::Rectangle<float> { 0.0f, 0.0f, w, h });

    // Expects 0 to 1; 0.05 becomes 13 of 255.
    const auto alphaByte = [] (float a) { return (uint8) juce::roundToInt (a * 255.0f); };

    if (! p.light)
    {
        // The fixed seed gives the same specks at every repaint. Places are fractions of the size,
        // so the pattern stretches with the page. The four draws per speck have to keep their
        // order, since swapping them would change the whole pattern. Sizes lie between 0.6 and
        // 1.9, opacity between 3 and 8 percent.
        juce::Random specks (2026);
        for (int i = 0; i < 140; ++i)
        {
            const float x = specks.nextFloat() * w;
            const float y = specks.nextFloat() * h;
            const float size = 0.6f + 1.3f * specks.nextFloat();
            const float alpha = 0.03f + 0.05f * specks.nextFloat();
            g.setColour (p.c8.withAlpha (alphaByte (alpha)));
            g.fillEllipse (x, y, size, size);
        }
        return;
    }

    int i = 0;
    for (int y = 0; (float) y < h; y += 3, ++i)
    {
        g.setColour (p.c8.withAlpha ((23757 * i) % 13 < 4 ? (uint8) 0x06 : (uint8) 0x03));
        g.fillRect (juce::Rectangle<float> { 0.0f, (float) y, w, 1.0f });
    }

    // The two edge strips, each 12 wide, are drawn after the lines and cover them at the sides.
    for (const float x0 : { 0.0f, w - 12.0f })
    {
        g.setGradientFill (juce::ColourGradient (Colour (0xffb5763f), x0, 0.0f, Colour (0xff8a5228), x0 + 12.0f, 0.0f, false));
        g.fillRect (juce::Rectangle<float> { x0, 0.0f, 12.0f, h });
        // A seed of its own for each side, so the right strip is not a copy of the left and
        // neither changes between repaints.
        juce::Random grain (x0 < 1.0f ? 11 : 29);
        for (int s = 0; s < 26; ++s)
        {
            // Each streak starts 1 to 11 units into the strip and leans up to 1.5 either way by
            // the time it reaches the bottom.
            const float sx = x0 + 1.0f + 10.0f * grain.nextFloat();
            const float alpha = 0.18f + 0.22f * grain.nextFloat();
            const float lean = 3.0f * (grain.nextFloat() - 0.5f);
            g.setColour (Colour (0xff5e3519).withAlpha (alphaByte (alpha)));
            g.drawLine (sx, 0.0f, sx + lean, h, 0.6f);
        }
    }
}
} // namespace

//==============================================================================
void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    const auto& p = palette();
    const auto style = styleOf (button);
    const int w = button.getWidth(), h = button.getHeight();
    const auto R = faceOf (w, h);

    if (style == "tab")
    {
        if (button.getToggleState())
        {
            // A chosen tab gets only an underline, 20 wide and centred: on a tab 100 wide it spans
            // 40 to 60.
            g.setColour (p.c8);
            g.fillRect (juce::Rectangle<float> { 0.5f + R.getWidth() / 2.0f - 10.0f, 0.5f + R.getHeight() - 2.0f, 20.0f, 2.0f });
        }
        return;
    }
    if (style == "preset")
        return;
    if (style == "icon")
    {
        if (highlighted || down)
        {
            g.setColour (p.c8.withAlpha ((uint8) 0x14));
            g.fillRect (R);
        }
        return;
    }

    // The remaining styles share one shape: the style's colour at 85 percent when lit, a plain
    // field with its hover state when not.
    const auto face = faceColour (style, p);
    const bool on = shownOn (button);
    if (on)
    {
        g.setColour (face.withAlpha ((uint8) 0xd9));
        g.fillRoundedRectangle (R, 3.0f);
    }
    else
    {
        drawField (g, R, highlighted, p);
    }

    if (hasLamp (style))
    {
        // On a lit key the lamp is dark so that it shows against the face. On an unlit one it
        // carries the style's colour at 45 percent, which still tells the kinds of key apart.
        g.setColour (on ? p.c3 : face.withAlpha ((uint8) 0x73));
        g.fillEllipse (4.5f, 0.5f + R.getHeight() / 2.0f - 2.0f, 4.0f, 4.0f);
    }
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    const auto& p = palette();
    const auto style = styleOf (button);
    const bool on = shownOn (button);

    // The order of the cases matters. Tabs, icons and presets have rules of their own whether lit
    // or not, and a lit "solo" key needs its fixed dark text before the general lit case, which
    // picks c3 on a bright face and the text colour on a dim one. Resting text is measured against
    // c4, the base of the hover face.
    Colour colour;
    if (style == "tab")
        colour = on ? p.c8 : highlighted ? p.c8.withAlpha ((uint8) 0xcc) : dimHeading (p);
    else if (style == "icon")
        colour = highlighted ? legible::reach (p.text, iconFace (true, p), 7.0f) : legible::reach (p.c7, iconFace (false, p), 6.0f);
    else if (style == "preset")
        colour = highlighted ? p.text : p.text.withAlpha ((uint8) 0xe6);
    else if (style == "solo" && on)
        colour = Colour (0xff1c1708);
    else if (on)
        colour = perceivedBrightness (faceColour (style, p)) > 0.45f ? p.c3 : p.text;
    else
        colour = highlighted ? p.text : legible::reach (p.dim, p.c4, 5.0f);

    // Replaces whatever the style chose: the dim colour moved 35 percent toward the key's shade,
    // then lifted back if it falls below a ratio of 3, so a disabled key stays readable.
    if (! button.isEnabled())
    {
        colour = p.dim.withAlpha (1.0f).interpolatedWith (p.c4, 0.35f);
        if (legible::contrast (colour, p.c4) < 3.0)
            colour = legible::reach (colour, p.c4, 3.0f);
    }

    // The requested 12 comes out as 14 through the floor in font(). Tabs ask for a smaller height
    // with the wide heading face, because heading() would enlarge it without that face: 14 becomes
    // 18.2.
    if (style == "tab")         g.setFont (heading (p.syncopateHeadings ? 11.0f : 14.0f, p));
    else if (style == "preset") g.setFont (font (15.5f));
    else if (style == "icon")   g.setFont (font (16.0f));
    else                        g.setFont (font (12.0f));

    const int w = button.getWidth(), h = button.getHeight();
    // Text on a key with a lamp is centred in what lies right of the first 6 pixels, so it moves 3
    // to the right: on a key 60 wide its centre is 33, not 30.
    const int x0 = hasLamp (style) ? juce::jmin (w, 6) : 0;
    g.setColour (colour);
    if (style == "icon" && (button.getButtonText() == "<" || button.getButtonText() == ">"))
    {
        // The font's own arrows are a few pixels across at this size: a chevron the height of a
        // capital reads at a glance.
        const float cx = (float) w / 2.0f, cy = (float) h / 2.0f, dir = button.getButtonText() == "<" ? -1.0f : 1.0f;
        juce::Path chevron;
        // `dir` mirrors one shape for both arrows. For "<" it is -1, so the stroke starts 2.5
        // right of the centre, has its tip 2.5 left of it and returns: 5 wide and 11 high.
        chevron.startNewSubPath (cx - dir * 2.5f, cy - 5.5f);
        chevron.lineTo (cx + dir * 2.5f, cy);
        chevron.lineTo (cx - dir * 2.5f, cy + 5.5f);
        g.strokePath (chevron, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
        return;
    }
    // One line, squeezed to no less than three quarters of its width before JUCE shortens it with
    // an ellipsis.
    g.drawFittedText (button.getButtonText(), x0, 0, w - x0, h, juce::Justification::centred, 1, 0.75f);
}

juce::Font LookAndFeel::getPopupMenuFont() { return font (menuFontHeight); }
int LookAndFeel::getPopupMenuBorderSize() { return 4; }

void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int w, int h)
{
    const auto& p = palette();
    g.fillAll (p.c3);
    g.setColour (p.text.withAlpha ((uint8) 0x4c));
    g.drawRect (0, 0, w, h, 1);
}

namespace
{
    // Counts lines by the height of the laid-out text, rounded to whole font heights. Empty text
    // counts as one line.
    int lineCount (const juce::GlyphArrangement& lines, const juce::Font& f)
    {
        const auto b = lines.getBoundingBox (0, -1, true);
        return juce::jmax (1, juce::roundToInt (b.getHeight() / f.getHeight()));
    }

    // A menu heading laid out from the left in lines no wider than the wrap width; one too long
    // for a line, in lines of like length: the narrowest wrap that takes no more lines than the
    // widest, so no line is left with a lone word.
    juce::GlyphArrangement headingLines (const juce::Font& f, const juce::String& text, float x, float y)
    {
        // JUCE wants the baseline of the first line, so the ascent is added to let `y` mean the
        // top.
        const auto wrapped = [&] (float width)
        {
            juce::GlyphArrangement lines;
            lines.addJustifiedText (f, text, x, y + f.getAscent(), width, juce::Justification::left);
            return lines;
        };
        const float widest = (float) LookAndFeel::headingWrapWidth;
        const int n = lineCount (wrapped (widest), f);
        if (n < 2)
            return wrapped (widest);
        // A search by halving. `hi` is at all times a width known to need no more than n lines, so
        // it is the one returned; `lo` starts at an even share per line. With two lines the range
        // starts at half the widest, and 12 halvings leave 1/8192 of it.
        float lo = widest / (float) n, hi = widest;
        for (int i = 0; i < 12; ++i)
        {
            const float mid = 0.5f * (lo + hi);
            (lineCount (wrapped (mid), f) > n ? lo : hi) = mid;
        }
        return wrapped (hi);
    }
}

juce::StringArray LookAndFeel::headingLineTexts (const juce::String& text)
{
    // Uses the same layout as the drawn heading, so the texts break where the menu breaks them.
    // Empty text has no glyphs and gives an empty array.
    auto lines = headingLines (font (menuFontHeight), text, 0.0f, 0.0f);
    juce::StringArray texts;
    float lastY = -1.0f;
    for (int i = 0; i < lines.getNumGlyphs(); ++i)
    {
        const auto& glyph = lines.getGlyph (i);
        // A baseline more than half a pixel lower starts a new line; the first glyph starts one in
        // any case. Small differences within a line do not split it.
        if (texts.isEmpty() || glyph.getBaselineY() > lastY + 0.5f)
            texts.add ({});
        lastY = glyph.getBaselineY();
        texts.getReference (texts.size() - 1) += juce::String::charToString (glyph.getCharacter());
    }
    // The space at which a line was broken is still among its glyphs and is cut off here.
    for (auto& t : texts)
        t = t.trim();
    return texts;
}

void LookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                             int& idealWidth, int& idealHeight)
{
    LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
    // JUCE asks for a heading's size with a standard height of -1, for an item's with 0 or more.
    if (isSeparator || standardMenuItemHeight >= 0)
        return;

    const auto f = getPopupMenuFont();
    // Only a heading of several lines needs its own size; for one line JUCE's answer stands.
    const auto lines = headingLines (f, text, 0.0f, 0.0f);
    const int n = lineCount (lines, f);
    if (n == 1)
        return;
    // JUCE widens a heading by a quarter and draws its text 28 pixels narrower than the row.
    idealWidth = (int) std::ceil ((lines.getBoundingBox (0, -1, true).getWidth() + 28.0f) * 0.8f);
    // The width above undoes JUCE's two steps: text 172 wide asks for 160, JUCE makes that 200,
    // and 28 less is 172 again. Asking for less could wrap the heading into more lines than were
    // counted. The height is that of one line times n.
    idealHeight *= n;
}

void LookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName)
{
    const auto f = getPopupMenuFont();
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    auto lines = headingLines (f, sectionName, 0.0f, 0.0f);
    if (lineCount (lines, f) == 1)
    {
        g.setFont (f);
        g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16, (int) ((float) area.getHeight() * 0.8f),
                          juce::Justification::bottomLeft, 1);
        return;
    }
    // The lines sit where a single one would: low in the row, above the gap to the entries.
    const auto box = lines.getBoundingBox (0, -1, true);
    // The lines were laid out at the origin, so one move places them: in a row at y 100 that is 50
    // high, the last line's bottom lands at 140.
    lines.moveRangeOfGlyphs (0, -1, (float) area.getX() + 12.0f,
                             (float) area.getY() + (float) area.getHeight() * 0.8f - box.getBottom());
    lines.draw (g);
}

void LookAndFeel::drawComboBox (juce::Graphics& g, int w, int h, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto& p = palette();
    const auto R = faceOf (w, h);
    // Children count for the hover, because the label with the chosen text covers most of the box
    // and would otherwise end it.
    drawField (g, R, box.isMouseOver (true), p);
    // The arrow is centred 9 from the right end of the face: at 110.5 in a box 120 wide.
    const float cx = 0.5f + R.getWidth() - 9.0f, cy = 0.5f + R.getHeight() / 2.0f;
    juce::Path arrow;
    arrow.addTriangle (cx - 3.0f, cy - 1.5f, cx + 3.0f, cy - 1.5f, cx, cy + 2.0f);
    g.setColour (box.isEnabled() ? p.text.withAlpha ((uint8) 0x99) : p.dim.withAlpha ((uint8) 0x66));
    g.fillPath (arrow);
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&) { return font (12.5f); }

void LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label leaves 12 on the right for the arrow: in a box 120 wide it runs from 4 to 108.
    label.setBounds (4, 0, box.getWidth() - 16, box.getHeight());
    const auto f = getComboBoxFont (box);
    if (label.getFont() != f)
        label.setFont (f);
    label.setColour (juce::Label::textColourId, palette().text);
    label.setJustificationType (juce::Justification::centredLeft);
}

void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int w, int h, float position, float, float,
                                    juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto& p = palette();
    const bool vertical = style == juce::Slider::LinearVertical || style == juce::Slider::LinearBarVertical
                       || style == juce::Slider::TwoValueVertical || style == juce::Slider::ThreeValueVertical;
    if (vertical)
    {
        const float cx = (float) x + (float) w / 2.0f;
        g.setColour (p.c3);
        g.fillRoundedRectangle ({ cx - 3.0f, (float) y, 6.0f, (float) h }, 3.0f);
        g.setColour (slider.isEnabled() ? p.c9.withAlpha ((uint8) 0xbf) : p.c7.withAlpha ((uint8) 0x66));
        // `position` is the thumb's place in pixels, not a value, and the fill runs from it down
        // to the end of the track: with y 10, h 100 and position 40 it covers 40 to 110.
        g.fillRoundedRectangle ({ cx - 2.0f, position, 4.0f, (float) (y + h) - position }, 2.0f);
        g.setColour (slider.isMouseOverOrDragging() ? p.c8 : p.c8.withAlpha ((uint8) 0xd9));
        g.fillRoundedRectangle ({ cx - 9.0f, position - 3.0f, 18.0f, 6.0f }, 2.0f);
        return;
    }

    // A slider that names the surface it sits on (a panel of another shade than the page) gets
    // its line and thumb lifted to stand out from that surface.
    const bool onSurface = slider.isColourSpecified (juce::Slider::backgroundColourId);
    // Used only when the colour was set on this very slider; isColourSpecified does not count one
    // that comes from the look.
    const auto surface = slider.findColour (juce::Slider::backgroundColourId);
    const float cy = (float) y + (float) h / 2.0f;
    g.setColour (onSurface ? legible::reach (p.c6, surface, 3.0f) : p.c6);
    g.fillRect (juce::Rectangle<float> { (float) x, cy - 0.5f, (float) w, 1.0f });
    // A slider that goes below zero fills from the middle, which suits ranges even on both sides
    // of zero. On a track from 0 to 100 with the thumb at 30, the bar covers 30 to 50; the minimum
    // and the absolute difference below make it work on either side.
    const float base = slider.getMinimum() < 0.0 ? (float) x + (float) w / 2.0f : (float) x;
    if (! onSurface)
    {
        g.setColour (p.c8.withAlpha ((uint8) 0xcc));
        g.fillRect (juce::Rectangle<float> { juce::jmin (position, base), cy - 1.5f, std::abs (position - base), 3.0f });
        g.fillRect (juce::Rectangle<float> { position - 1.0f, cy - 5.5f, 2.0f, 11.0f });
        return;
    }
    // On a panel of its own the fill is the accent toned down to a plain mark, and the thumb, wider
    // than the line, the ink that stands out most from the panel: the two never read as one bar.
    auto fill = legible::reach (p.c9, surface, 3.8f);
    // Each pass moves the fill 6 percent toward the surface, but only if the result still reaches
    // 3.8, so the toning down stops before the bar gets too faint. Sixteen passes are the limit.
    for (int i = 0; i < 16 && legible::contrast (fill.interpolatedWith (surface, 0.06f), surface) >= 3.8; ++i)
        fill = fill.interpolatedWith (surface, 0.06f);
    const auto ink = legible::contrast (p.text, surface) >= legible::contrast (p.c3, surface) ? p.text : p.c3;
    g.setColour (fill);
    g.fillRect (juce::Rectangle<float> { juce::jmin (position, base), cy - 1.5f, std::abs (position - base), 3.0f });
    const juce::Rectangle<float> thumb { position - 2.5f, cy - 6.5f, 5.0f, 13.0f };
    // A rim of the surface's colour, one pixel wide, separates the thumb from the bar it sits on.
    g.setColour (surface);
    g.fillRoundedRectangle (thumb.expanded (1.0f), 2.0f);
    g.setColour (legible::reach (ink, surface, 4.5f));
    g.fillRoundedRectangle (thumb, 1.5f);
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int w, int h, float proportion, float a0, float a1,
                                    juce::Slider& slider)
{
    const auto& p = palette();
    // Two pixels stay free on each side, and the smaller dimension sets the radius, so the knob
    // stays round in an oblong area.
    const float wi = (float) juce::jmax (w - 4, 0), hi = (float) juce::jmax (h - 4, 0);
    const juce::Point<float> c { (float) x + 2.0f + wi / 2.0f, (float) y + 2.0f + hi / 2.0f };
    const float R = juce::jmin (wi, hi) / 2.0f;
    const float span = a1 - a0;
    const float v = a0 + proportion * span;
    const bool bipolar = (bool) slider.getProperties().getWithDefault ("bipolar", false);
    // The angle the lit arc grows from: the start of the sweep, or its middle for a "bipolar"
    // slider. With a sweep from -2.4 to 2.4 and a proportion of 0.25 the pointer is at -1.2, and
    // the arc lights -2.4 to -1.2, or -1.2 to 0 when bipolar.
    const float o = bipolar ? (a0 + a1) / 2.0f : a0;

    const auto side = slider.getProperties().getWithDefault ("side", "text").toString();
    const auto arc = side == "light" ? p.c10 : side == "roll" ? p.c9 : p.c8.withAlpha ((uint8) 0xcc);
    const auto unlit = p.light ? p.c6 : brightened (p.c6, 0.3f);
    const bool enabled = slider.isEnabled();

    // Every segment of one kind goes into one path: one fill each instead of one per segment.
    const int n = 2.0f * R > 44.0f ? 28 : 20;
    juce::Path litPath, unlitPath;
    for (int i = 0; i < n; ++i)
    {
        // A segment lights once the value passes its middle. With 20 segments from the start, a
        // proportion of 0.5 lights ten and 0.02 none. Both counts are even, so a centred bipolar
        // knob has no segment in its exact middle and lights none. A disabled knob lights none
        // either.
        const float a = a0 + ((float) i + 0.5f) * span / (float) n;
        const bool lit = enabled && juce::jmin (v, o) <= a && a <= juce::jmax (v, o);
        (lit ? litPath : unlitPath).addLineSegment ({ onCircle (c, a, lit ? R - 6.0f : R - 3.5f), onCircle (c, a, R - 1.0f) },
                                                    lit ? 2.0f : 1.0f);
    }
    g.setColour (unlit);
    g.fillPath (unlitPath);
    g.setColour (arc);
    g.fillPath (litPath);

    // The body ends 3 short of the lit segments' inner ends at R - 6, so the arc stays a separate
    // ring.
    const float r = R - 9.0f;
    const juce::Rectangle<float> body { c.x - r, c.y - r, 2.0f * r, 2.0f * r };
    g.setColour (p.c3);
    g.fillEllipse (body);
    g.setColour (slider.isMouseOverOrDragging() ? p.c8.withAlpha ((uint8) 0x99) : brightened (p.c2, 0.2f));
    g.drawEllipse (body, 1.0f);
    g.setColour (p.text.withAlpha (enabled ? (uint8) 0xf2 : (uint8) 0x59));
    // The pointer follows the value itself, so it also shows changes too small to light a segment.
    g.drawLine ({ onCircle (c, v, 0.25f * r), onCircle (c, v, 0.92f * r) }, 1.6f);
}

juce::Rectangle<int> LookAndFeel::getTooltipBounds (const juce::String& text, juce::Point<int> m, juce::Rectangle<int> P)
{
    const auto layout = tooltipLayout (text, 300.0f, palette());
    const int tw = (int) std::ceil (layout.getWidth()), th = (int) std::ceil (layout.getHeight());
    // The text gets 11 at each side and 8 above and below, which drawTooltip takes off again.
    int width = tw + 22, height = th + 16;
    // The box opens toward the larger part of the area: from the right half its right edge ends 12
    // left of the pointer, otherwise it starts 16 right of it. Likewise it ends 8 above the
    // pointer or starts 20 below, so it does not cover what is pointed at.
    int x = m.x > P.getX() + P.getWidth() / 2 ? m.x - tw - 34 : m.x + 16;
    int y = m.y > P.getY() + P.getHeight() / 2 ? m.y - th - 24 : m.y + 20;
    // The size is cut before the position is limited; a box larger than the area would make the
    // upper limit fall below the lower one.
    width = juce::jmin (width, P.getWidth());
    height = juce::jmin (height, P.getHeight());
    x = juce::jlimit (P.getX(), P.getRight() - width, x);
    y = juce::jlimit (P.getY(), P.getBottom() - height, y);
    return { x, y, width, height };
}

void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int w, int h)
{
    const auto& p = palette();
    g.fillAll (p.c3);
    g.setColour (p.text.withAlpha ((uint8) 0x66));
    g.drawRect (0, 0, w, h, 1);
    g.fillRect (0, 0, 3, h);
    // Taking 22 off the width gives back the text width the box was sized from, so the lines fit
    // as measured. The 11 at the left also clears the 3 pixel bar.
    tooltipLayout (text, (float) (w - 22), p)
        .draw (g, { 11.0f, 8.0f, (float) juce::jmax (w - 22, 0), (float) juce::jmax (h - 16, 0) });
}

} // namespace tesk::kaldro
