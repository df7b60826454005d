// What must be read or seen in the editor is: marks stand out from what they sit on, in every
// skin and every box look.

#include "EditorKit.h"
#include "ui/RandomDock.h"

#include "engine/Values.h"
#include "pad/PadEngine.h"
#include "ProcessorProbe.h"

#include <gtest/gtest.h>

using namespace tesk::test;
namespace tk = tesk::kaldro;

namespace
{
    /** One way the editor can look: a skin of its own, or a box's look followed. */
    struct Look
    {
        int skin = 2;
        int box = -1;   // 0..8: every drum on this box, its look followed

        juce::String name() const { return box < 0 ? "skin " + juce::String (skin) : "box " + juce::String (box); }
    };

    std::vector<Look> everyLook()
    {
        std::vector<Look> looks { { 0, -1 }, { 1, -1 }, { 2, -1 } };
        for (int b = 0; b < 9; ++b)
            looks.push_back ({ 2, b });
        return looks;
    }

    /** An editor in that look, the boxes page seen, its first tick done. */
    std::unique_ptr<EditorRig> editorIn (const Look& look)
    {
        juce::StringPairArray s;
        s.set ("skin", juce::String (look.skin));
        s.set ("skinFollowsBox", look.box >= 0 ? "1" : "0");
        s.set ("boxesSeen", "1");
        auto rig = std::make_unique<EditorRig> (juce::AudioProcessor::wrapperType_Standalone, s);
        for (int v = 0; v < 8 && look.box >= 0; ++v)
            rig->setValue (tk::modelIndex (v), (float) look.box);
        rig->tick();
        return rig;
    }

    double contrastOf (juce::Colour a, juce::Colour b) { return tesk::legible::contrast (a, b); }

    /** What the page shows in `area` (design units), children and all. */
    juce::Image pageAt (TeskKaldroEditor& e, juce::Rectangle<int> area, float scale = 1.0f)
    {
        return e.page().createComponentSnapshot (area, true, scale);
    }

    /** The pixel of `area` that stands out most from `background`. */
    juce::Colour mostDistinct (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
    {
        juce::Colour best = background;
        const auto r = area.getIntersection (image.getBounds());
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                if (contrastOf (image.getPixelAt (x, y), background) > contrastOf (best, background))
                    best = image.getPixelAt (x, y);
        return best;
    }
}

//==============================================================================
TEST (EditorLegible, ThePlayingPatternsDotShowsOnItsKeyLitOrNot)
{
    for (const auto& look : everyLook())
    {
        auto rig = editorIn (look);
        auto& e = *rig->editor;
        for (const int playing : { 0, 1 })     // A is the edited pattern (a lit key), B is not
        {
            SCOPED_TRACE (look.name() + ", playing " + juce::String (playing));
            tesk::test::Probe::engine (*rig->processor).changeSnapshot ([playing] (tesk::kaldro::View& v)
            {
                v.running = true;
                v.pattern = playing;
            });
            rig->tick();

            const auto& key = e.patternSection().patternKey (playing);
            const auto image = pageAt (e, key.getBounds());
            const int w = key.getWidth(), h = key.getHeight();
            const auto face = image.getPixelAt (4, h - 7);
            const auto dot = image.getPixelAt (w - 6, 4);
            // On the lit key the dot is read against the key's own red, as its letter is.
            EXPECT_GE (contrastOf (dot, face), playing == 0 ? 4.5 : 3.0) << "dot " << dot.toString() << " on " << face.toString();
            EXPECT_TRUE (near (dot, image.getPixelAt (w - 5, 5), 2)) << "the dot's whole middle";

            // The other keys show no dot.
            const auto& other = e.patternSection().patternKey ((1 - playing));
            const auto quiet = pageAt (e, other.getBounds());
            EXPECT_LT (contrastOf (quiet.getPixelAt (w - 6, 4), quiet.getPixelAt (4, h - 7)), 1.2);
        }
    }
}

//==============================================================================
// The pad's read-out beside the dot, for every control it can move, across each one's range:
// texts that switch units (ms to s, Hz to kHz) or carry a word ("30 L", "CENTRE", "x 1.20")
// never get a second unit, and what the user reads is what the control takes back.
TEST (EditorReadOut, EveryPadTargetNamesOneUnitAndReadsBackAsItsValue)
{
    EditorRig rig;
    auto* engine = &rig.processor->pad();
    const auto targets = tesk::pad::makeSetup (rig.processor->parameters(), rig.folder.dir.getChildFile ("Pad Templates.xml")).targets;
    ASSERT_FALSE (targets.empty());

    const auto unitWords = [] (const juce::String& text)
    {
        auto tokens = juce::StringArray::fromTokens (text.replace ("%", " % "), " ", "");
        tokens.removeEmptyStrings();
        int n = 0;
        for (const auto& t : tokens)
            n += t.containsOnly ("0123456789.,+-") ? 0 : 1;
        return n;
    };

    for (size_t t = 0; t < targets.size(); ++t)
    {
        const auto* param = targets[t];
        for (int i = 0; i <= 40; ++i)
        {
            const float v = (float) i / 40.0f;
            const auto shown = engine->valueText ((int) t, v);
            SCOPED_TRACE (param->paramID + " at " + juce::String (v) + ": " + shown);
            EXPECT_LE (unitWords (shown), 1);
            EXPECT_TRUE (shown.startsWith (param->getText (v, 12).trim()));
            const float back = param->getValueForText (shown);
            EXPECT_NEAR (param->convertFrom0to1 (back), param->convertFrom0to1 (v),
                         0.006f * std::abs (param->convertFrom0to1 (v)) + 0.006f * param->getNormalisableRange().getRange().getLength());
        }
    }

    // The case a user met: a decay past one second reads in seconds, once.
    const int decay = 3;   // kickDecay: swing, accent, then kick tune and decay
    ASSERT_EQ (targets[(size_t) decay]->paramID, "kickDecay");
    const auto* kickDecay = targets[(size_t) decay];
    EXPECT_EQ (engine->valueText (decay, kickDecay->convertTo0to1 (1760.0f)), "1.76 s");
    EXPECT_EQ (engine->valueText (decay, kickDecay->convertTo0to1 (500.0f)), "500 ms");
}


//==============================================================================
TEST (EditorLegible, TheRandomDocksNoteIsShownWholeToItsPoint)
{
    auto rig = editorIn ({ 2, -1 });
    auto& e = *rig->editor;
    e.headerSection().randomKey().triggerClick();
    drainMessages();
    ASSERT_NE (e.randomView(), nullptr);
    auto& dock = *e.randomView();
    buttonNamed (dock, "ALL").triggerClick();
    buttonNamed (dock, "ROLL").triggerClick();
    drainMessages();
    ASSERT_TRUE (dock.note.endsWith ("TEMPO AND LOCK NEVER CHANGE)")) << dock.note;

    juce::Rectangle<float> area;
    const auto layout = dock.footLayout (area);
    ASSERT_GT (layout.getNumLines(), 0);
    EXPECT_EQ (layout.getLine (0).stringRange.getStart(), 0);
    EXPECT_EQ (layout.getLine (layout.getNumLines() - 1).stringRange.getEnd(), dock.note.length()) << "nothing cut";
    EXPECT_LE (layout.getHeight(), area.getHeight());
    EXPECT_GE (layout.getLine (0).runs.getFirst()->font.getHeight(), 10.0f) << "still read at a glance";

    // Left of the foot keys, below the quick keys, inside the dock.
    const auto& all = buttonNamed (dock, "ALL");
    EXPECT_LE (area.getRight(), (float) buttonNamed (dock, "ORIGINAL").getX());
    EXPECT_GE (area.getY(), (float) all.getBottom());
    EXPECT_TRUE (dock.getLocalBounds().toFloat().contains (area));

    // On the page at every size, the note's ink reaches well above the foot row's middle line: it
    // wraps, it is not cut to one line.
    for (const float scale : { 0.7f, 1.0f, 1.75f })
    {
        SCOPED_TRACE (scale);
        const auto image = pageAt (e, dock.getBounds(), scale);
        const auto band = (juce::Rectangle<float> (area.getX(), area.getY(), area.getWidth(), 15.0f) * scale).toNearestInt();
        const auto background = image.getPixelAt (juce::roundToInt (10.0f * scale), band.getCentreY());
        EXPECT_GE (contrastOf (mostDistinct (image, band, background), background), 2.0);
    }
}

//==============================================================================
// Texts a new user must read reach 4.5:1 against what they sit on, controls 3:1.
TEST (EditorLegible, TheStoppedHintAndThePresetArrowsReadInEveryLook)
{
    for (const auto& look : everyLook())
    {
        SCOPED_TRACE (look.name());
        auto rig = editorIn (look);
        auto& e = *rig->editor;
        ASSERT_EQ (e.scopesSection().getHint(), "PRESS PLAY (OR SPACE)");

        // The hint, right-aligned at the end of the scopes' header (where no rule runs).
        const juce::Rectangle<int> hintArea { 712, 73, 250, 14 };
        const auto header = pageAt (e, hintArea, 3.0f);
        const auto panel = header.getPixelAt (3, 3);
        EXPECT_GE (contrastOf (mostDistinct (header, header.getBounds(), panel), panel), 4.5);

        // "<" and ">" at rest and under the mouse, on the preset selector's field, as tall as a
        // capital letter.
        for (auto* arrow : { &e.headerSection().previousKey(), &e.headerSection().nextKey() })
            for (const auto state : { juce::Button::buttonNormal, juce::Button::buttonOver })
            {
                SCOPED_TRACE (arrow->getButtonText() + (state == juce::Button::buttonOver ? " hovered" : " at rest"));
                arrow->setState (state);
                const auto key = pageAt (e, arrow->getBounds(), 3.0f);
                const auto field = key.getPixelAt (4, 4);
                EXPECT_GE (contrastOf (mostDistinct (key, key.getBounds(), field), field), 4.5);
                if (state == juce::Button::buttonNormal)
                {
                    EXPECT_TRUE (near (field, e.look().palette().c3, 3)) << "on the field, not the page: " << field.toString();
                }

                int top = key.getHeight(), bottom = 0;
                for (int y = 0; y < key.getHeight(); ++y)
                    for (int x = 0; x < key.getWidth(); ++x)
                        if (contrastOf (key.getPixelAt (x, y), field) >= 3.0)
                        {
                            top = juce::jmin (top, y);
                            bottom = juce::jmax (bottom, y + 1);
                        }
                EXPECT_GE (bottom - top, 3 * 9) << "the arrow's height (at three times the size)";
                arrow->setState (juce::Button::buttonNormal);
            }
    }
}

TEST (EditorLegible, ThePadsSizeSliderStandsOutFromThePadPanel)
{
    for (const auto& look : everyLook())
    {
        SCOPED_TRACE (look.name());
        auto rig = editorIn (look);
        auto& e = *rig->editor;
        e.headerSection().padKey().triggerClick();
        drainMessages();
        ASSERT_NE (e.padPanel(), nullptr);
        juce::Slider* size = nullptr;
        for (auto* child : e.padPanel()->getChildren())
            if (auto* s = dynamic_cast<juce::Slider*> (child); s != nullptr && s->getSliderStyle() == juce::Slider::LinearHorizontal)
                size = s;
        ASSERT_NE (size, nullptr);
        const auto area = e.page().getLocalArea (size, size->getLocalBounds());
        const auto image = pageAt (e, area, 2.0f);
        const auto panel = image.getPixelAt (1, 1);
        EXPECT_GE (contrastOf (mostDistinct (image, image.getBounds(), panel), panel), 3.0);

        // The thumb is told from the fill it ends: its middle, above the line, against the fill's.
        const int cy = image.getHeight() / 2;
        const int thumbX = 2 * juce::roundToInt (size->getPositionOfValue (size->getValue()));
        const auto fill = image.getPixelAt (2 * juce::roundToInt (size->getPositionOfValue ((size->getMinimum() + size->getValue()) / 2.0)), cy);
        const auto thumb = image.getPixelAt (thumbX, cy - 2 * 5);
        EXPECT_GE (contrastOf (fill, panel), 3.0) << "fill " << fill.toString();
        EXPECT_GE (contrastOf (thumb, panel), 3.0) << "thumb " << thumb.toString();
        EXPECT_GE (contrastOf (thumb, fill), 1.5) << "thumb " << thumb.toString() << " on fill " << fill.toString();
    }
}

TEST (EditorLegible, ThePadsReadOutStaysOffTheSurfacesEdge)
{
    for (const int skin : { 0, 1, 2 })
    {
        SCOPED_TRACE (skin);
        auto rig = editorIn ({ skin, -1 });
        auto& e = *rig->editor;
        e.toggleTeskPad();
        ASSERT_NE (e.padPanel(), nullptr);
        auto& pad = *e.padPanel();

        // The dot in the middle, the read-out (both targets' names and values) to its right.
        const auto surface = pad.getPadArea().toFloat().reduced (8.0f);
        const auto image = pad.createComponentSnapshot (pad.getLocalBounds());
        const auto ground = image.getPixelAt ((int) surface.getRight() - 2, (int) surface.getY() + 40);
        const int top = juce::roundToInt (surface.getCentreY() - 34.0f);
        const juce::Rectangle<int> edge { (int) surface.getRight() - 6, top, 6, 12 };
        EXPECT_LT (contrastOf (mostDistinct (image, edge, ground), ground), 1.5) << "text within 6 units of the edge";

        // The read-out itself is there, to the left of that band.
        const juce::Rectangle<int> readOut { (int) surface.getCentreX() + 26, top, (int) surface.getRight() - 6 - ((int) surface.getCentreX() + 26), 12 };
        EXPECT_GE (contrastOf (mostDistinct (image, readOut, ground), ground), 3.0);
    }
}

TEST (EditorLegible, TheCreditsHeadingsAndTheirHintRead)
{
    auto rig = editorIn ({ 2, -1 });
    auto& e = *rig->editor;
    e.headerSection().nameSpot().onClick();
    auto& page = e.creditsPage();
    ASSERT_TRUE (page.isVisible());
    while (page.getElapsed() < 3.0f)
        page.timerCallback();

    const auto wall = page.createComponentSnapshot (page.getLocalBounds(), true, 3.0f);
    const auto bareWall = [&wall] (juce::Rectangle<int> r) { return wall.getPixelAt (r.getX() * 3 + 1, r.getCentreY() * 3); };

    const juce::Rectangle<int> hint { 0, page.getHeight() - 24, page.getWidth(), 16 };
    EXPECT_GE (contrastOf (mostDistinct (wall, hint * 3, bareWall (hint)), bareWall (hint)), 4.5) << "CLICK OR ESC = CLOSE";

    int headings = 0;
    for (const auto& item : page.getItems())
        if (item.style == tesk::thanks::Page::heading && item.y + item.h < (float) page.getHeight() - 30.0f)
        {
            SCOPED_TRACE (item.text);
            const auto r = juce::Rectangle<float> (item.x, item.y - page.getScroll(), item.w, item.h).toNearestInt();
            const auto behind = wall.getPixelAt (r.getX() * 3 + 1, r.getY() * 3 + 1);
            EXPECT_GE (contrastOf (mostDistinct (wall, r * 3, behind), behind), 4.5);
            ++headings;
        }
    EXPECT_GT (headings, 0);
}

//==============================================================================
// JUCE's own windows (the file chooser where there is no native one, alert windows, the audio and
// MIDI settings) draw with the look's colour ids: each text id reads on the surface it is drawn
// on, 4.5:1, and each icon or control 3:1, in every skin and box look.
TEST (EditorLegible, JucesDialogsReadInEveryLook)
{
    using RW = juce::ResizableWindow;
    using AW = juce::AlertWindow;
    using TE = juce::TextEditor;
    using LB = juce::ListBox;
    using FB = juce::FileBrowserComponent;
    using DC = juce::DirectoryContentsDisplayComponent;
    using PM = juce::PopupMenu;
    using TB = juce::ToggleButton;
    using CB = juce::ComboBox;

    struct Pair { const char* what; int text; int on; int under; float ratio; };
    const Pair pairs[] = {
        { "chooser's title", juce::FileChooserDialogBox::titleTextColourId, AW::backgroundColourId, 0, 4.5f },
        { "a label on a dialog", juce::Label::textColourId, RW::backgroundColourId, 0, 4.5f },
        { "a label in an alert window", juce::Label::textColourId, AW::backgroundColourId, 0, 4.5f },
        { "alert text", AW::textColourId, AW::backgroundColourId, 0, 4.5f },
        { "a toggle's text", TB::textColourId, RW::backgroundColourId, 0, 4.5f },
        { "a toggle's tick", TB::tickColourId, RW::backgroundColourId, 0, 3.0f },
        { "a toggle's box", TB::tickDisabledColourId, RW::backgroundColourId, 0, 3.0f },
        { "a text box", TE::textColourId, TE::backgroundColourId, 0, 4.5f },
        { "selected text", TE::highlightedTextColourId, TE::highlightColourId, TE::backgroundColourId, 4.5f },
        { "the caret", juce::CaretComponent::caretColourId, TE::backgroundColourId, 0, 3.0f },
        { "the file name box", FB::filenameBoxTextColourId, FB::filenameBoxBackgroundColourId, 0, 4.5f },
        { "the folder box", FB::currentPathBoxTextColourId, FB::currentPathBoxBackgroundColourId, 0, 4.5f },
        { "the folder box's arrow", FB::currentPathBoxArrowColourId, FB::currentPathBoxBackgroundColourId, 0, 3.0f },
        { "the up-folder arrow on a key", juce::TextButton::textColourOffId, TE::backgroundColourId, 0, 3.0f },
        { "the up-folder arrow on a hovered key", juce::TextButton::textColourOffId, juce::TextButton::buttonColourId, 0, 3.0f },
        { "a file", DC::textColourId, LB::backgroundColourId, 0, 4.5f },
        { "the file picked", DC::highlightedTextColourId, DC::highlightColourId, LB::backgroundColourId, 4.5f },
        { "a file in a tree", DC::textColourId, juce::TreeView::backgroundColourId, 0, 4.5f },
        { "a tree's lines", juce::TreeView::linesColourId, juce::TreeView::backgroundColourId, 0, 3.0f },
        { "a list's text", LB::textColourId, LB::backgroundColourId, 0, 4.5f },
        { "a list's scroll bar", juce::ScrollBar::thumbColourId, LB::backgroundColourId, 0, 3.0f },
        { "a combo box", CB::textColourId, CB::backgroundColourId, 0, 4.5f },
        { "a combo box's arrow", CB::arrowColourId, CB::backgroundColourId, 0, 3.0f },
        { "a menu", PM::textColourId, PM::backgroundColourId, 0, 4.5f },
        { "a menu's header", PM::headerTextColourId, PM::backgroundColourId, 0, 4.5f },
        { "a menu's item under the mouse", PM::highlightedTextColourId, PM::highlightedBackgroundColourId, PM::backgroundColourId, 4.5f },
        { "a tooltip and a value bubble", juce::TooltipWindow::textColourId, juce::BubbleComponent::backgroundColourId, 0, 4.5f },
        { "a label being edited", juce::Label::textWhenEditingColourId, juce::Label::backgroundWhenEditingColourId, 0, 4.5f },
        { "the level meter", juce::Slider::thumbColourId, RW::backgroundColourId, 0, 3.0f },
    };

    for (const auto& look : everyLook())
    {
        auto rig = editorIn (look);
        auto& laf = rig->editor->look();
        for (const auto& pair : pairs)
        {
            SCOPED_TRACE (look.name() + ": " + pair.what);
            auto surface = laf.findColour (pair.on);
            if (pair.under != 0)
                surface = laf.findColour (pair.under).overlaidWith (surface);
            if (! surface.isOpaque())     // a see-through surface shows the window under it
                surface = laf.findColour (RW::backgroundColourId).overlaidWith (surface);
            EXPECT_GE (contrastOf (laf.findColour (pair.text), surface), pair.ratio)
                << laf.findColour (pair.text).toString() << " on " << surface.toString();
        }

        // Ticks inside JUCE's lists (device channels, MIDI inputs) stand on the list, not the page.
        juce::ListBox list;
        juce::Image image (juce::Image::ARGB, 20, 20, true);
        {
            juce::Graphics g (image);
            g.fillAll (laf.findColour (LB::backgroundColourId));
            laf.drawTickBox (g, list, 2.0f, 2.0f, 16.0f, 16.0f, true, true, false, false);
        }
        const auto listBackground = laf.findColour (LB::backgroundColourId);
        EXPECT_GE (contrastOf (mostDistinct (image, image.getBounds(), listBackground), listBackground), 3.0) << look.name();
    }
}

namespace
{

// A status line too long for its place keeps every part: what must give is the longest part
// (a user's own name), cut in its middle, and the line then shows at its full size.
TEST (EditorLegible, AStatusTooLongForItsLineKeepsEveryPart)
{
    const auto font = tesk::kaldro::LookAndFeel::font (11.0f);
    const auto longName = juce::String::repeatedString ("Night Shift ", 16).trim().toUpperCase();     // 191 characters

    struct Case { juce::String text; bool cut; };
    for (const auto& c : { Case { "SAVED  |  NIGHT SHIFT  |  MY PRESETS", false },
                           Case { "SAVED  |  " + longName + "  |  MY PRESETS", true },
                           Case { "NOT SAVED  |  " + longName + "  |  NO ROOM ON THE DISK FOR THE FILE", true },
                           Case { longName + longName, true } })
    {
        SCOPED_TRACE (c.text);
        const auto shown = tesk::kaldro::ui::fitParts (c.text, font, 600.0f, 0.7f);

        if (! c.cut)
        {
            EXPECT_EQ (shown, c.text);
            continue;
        }

        EXPECT_TRUE (shown.contains ("..."));
        EXPECT_LE (font.getStringWidthFloat (shown), 600.0f);

        // Every part but the name as it was; the name's start and end still there.
        const auto was = juce::StringArray::fromTokens (c.text, "|", {});
        const auto now = juce::StringArray::fromTokens (shown, "|", {});
        ASSERT_EQ (now.size(), was.size());
        for (int i = 0; i < was.size(); ++i)
        {
            if (was[i].length() < 100)
            {
                EXPECT_EQ (now[i], was[i]);
            }
        }
        EXPECT_TRUE (shown.contains ("NIGHT SHIFT N"));
    }

    // Through the editor: what a save of a long name says, as the line shows it.
    EditorRig rig;
    rig.editor->showStatus ("SAVED  |  " + longName + "  |  MY PRESETS");
    EXPECT_TRUE (rig.editor->getStatusShown().startsWith ("SAVED  |  NIGHT SHIFT"));
    EXPECT_TRUE (rig.editor->getStatusShown().endsWith ("  |  MY PRESETS"));
    EXPECT_EQ (rig.editor->getStatus(), "SAVED  |  " + longName + "  |  MY PRESETS");
}

} // namespace

TEST (EditorLegible, MenuHeadingsBreakIntoLinesOfLikeLength)
{
    // The headings that take more than one line, as the menus give them.
    for (const juce::String heading : { "OUTS: each drum on MAIN or on its own out", "Right-click any knob or switch > MIDI LEARN",
                                        "THE CLOSED HAT FROM ... (ONLY THE CIRCUIT, ITS KNOBS STAY)",
                                        "SEQUENCES  (THE BEAT: STEPS, GROOVE, PLAY, SONG; THE KIT STAYS)" })
    {
        SCOPED_TRACE (heading);
        const auto lines = tesk::kaldro::LookAndFeel::headingLineTexts (heading);
        ASSERT_GE (lines.size(), 2);
        EXPECT_EQ (lines.joinIntoString (" ").removeCharacters (" "), heading.removeCharacters (" "));
        const auto f = tesk::kaldro::LookAndFeel::font (tesk::kaldro::LookAndFeel::menuFontHeight);
        float shortest = 1.0e9f, longest = 0.0f;
        for (const auto& line : lines)
        {
            EXPECT_TRUE (line.trim().containsChar (' ')) << "a lone word: " << line;
            shortest = juce::jmin (shortest, f.getStringWidthFloat (line));
            longest = juce::jmax (longest, f.getStringWidthFloat (line));
        }
        EXPECT_GT (shortest, 0.5f * longest);
    }
}
