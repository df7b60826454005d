/*
 * Drives a page of ten box cards and three keys with mouse and key events, then checks what comes
 * out: callbacks, hot areas, glow, tooltips and painted pixels. The fixture gives each test a
 * fresh view at 952 x 776 whose callbacks record into plain members, so a test acts first and
 * reads those afterwards. Card positions and key points repeat the layout's numbers here, so a
 * change of layout must be carried into them and into the literal points in the tests. Two tests
 * build their own views instead: one with no callbacks set, one inside a scaled window.
 */
#include "MouseKit.h"
#include "PixelKit.h"
#include "engine/Boxes.h"
#include "ui/BoxesView.h"
#include "ui/LookAndFeel.h"

#include <gtest/gtest.h>

#include <set>

using namespace tesk::test;
using tesk::kaldro::View;
using tesk::kaldro::ui::BoxesView;

namespace
{
    // The page as the editor lays it out: 952 x 776; cards 172.8 wide every 184.8 from x 20, rows
    // at y 74 and 386, 300 high; the three keys at y 716, 44 high.
    juce::Rectangle<float> cardOf (int box) { return { 20.0f + 184.8f * (float) (box % 5), 74.0f + 312.0f * (float) (box / 5), 172.8f, 300.0f }; }
    // Box 6 is column 1, row 1: its card starts at x 204.8, y 386, so the centre is (291.2, 536).
    juce::Point<float> cardCentre (int box) { return cardOf (box).getCentre(); }
    const juce::Point<float> oneOfEachAt { 240.0f, 738.0f }, keepKnobsAt { 580.0f, 738.0f }, backAt { 820.0f, 738.0f };

    struct Page : ::testing::Test
    {
        Page()
        {
            page.setSize (952, 776);
            page.onPick = [this] (int box, bool circuitsOnly) { picks.emplace_back (box, circuitsOnly); };
            page.onOneOfEach = [this] { ++oneOfEach; };
            page.onClose = [this] { ++closes; };
        }

        // Calls the handler directly, so no keyboard focus or window is needed; the result tells
        // whether the page took the key.
        bool key (int code, juce::ModifierKeys mods, juce::juce_wchar text)
        {
            return page.keyPressed (juce::KeyPress (code, mods, text));
        }

        BoxesView page;
        std::vector<std::pair<int, bool>> picks;
        int oneOfEach = 0, closes = 0;
    };
}

TEST_F (Page, HotAreasFollowTheLayoutEdgesIncludedOnTheLeftAndTop)
{
    struct Case { juce::Point<float> at; int area; };
    // Points sit just either side of each edge. Card 0 ends at x 192.8 and y 374, so (192.7,
    // 373.9) is still inside, while x 198 falls in the 12 wide gap before the next card. Card 9
    // ends at y 686, and that value itself is already outside.
    const Case cases[] = {
        { { 20.0f, 74.0f }, 0 },          { { 192.7f, 373.9f }, 0 },     { { 19.9f, 100.0f }, BoxesView::nowhere },
        { { 198.0f, 200.0f }, BoxesView::nowhere },                     { { 204.8f, 386.0f }, 6 },
        { { 900.0f, 685.9f }, 9 },        { { 900.0f, 686.0f }, BoxesView::nowhere },
        { { 30.0f, 738.0f }, BoxesView::oneOfEachKey },                 { { 470.0f, 738.0f }, BoxesView::nowhere },
        { { 476.0f, 716.0f }, BoxesView::keepKnobsKey },                { { 709.0f, 738.0f }, BoxesView::nowhere },
        { { 710.0f, 738.0f }, BoxesView::backKey },                     { { 931.9f, 759.9f }, BoxesView::backKey },
        { { 932.0f, 738.0f }, BoxesView::nowhere },                     { { 500.0f, 20.0f }, BoxesView::nowhere },
    };
    for (const auto& c : cases)
        EXPECT_EQ (page.areaAt (c.at), c.area) << c.at.toString();
    for (int b = 0; b < 10; ++b)
        EXPECT_EQ (page.areaAt (cardCentre (b)), b);
}

TEST_F (Page, ClicksPickBoxesPressKeysAndToggleTheTick)
{
    click (page, cardCentre (3));
    click (page, cardCentre (3), juce::ModifierKeys::shiftModifier);
    click (page, keepKnobsAt);
    EXPECT_TRUE (page.keepsKnobs());
    // The tick is on here, so a plain click picks with circuitsOnly true. The next click adds
    // Shift to the tick and must still give true: the two do not cancel each other.
    click (page, cardCentre (0));
    click (page, cardCentre (9), juce::ModifierKeys::shiftModifier);
    click (page, keepKnobsAt);
    EXPECT_FALSE (page.keepsKnobs());
    // With the tick off again a plain click is back to false, which shows the tick is read at each
    // click.
    click (page, cardCentre (7));

    const std::vector<std::pair<int, bool>> expected { { 3, false }, { 3, true }, { 0, true }, { 9, true }, { 7, false } };
    EXPECT_EQ (picks, expected);
    EXPECT_EQ (oneOfEach, 0);
    EXPECT_EQ (closes, 0);

    click (page, oneOfEachAt);
    click (page, backAt);
    click (page, { 470.0f, 738.0f });   // between two keys
    EXPECT_EQ (oneOfEach, 1);
    EXPECT_EQ (closes, 1);
    EXPECT_EQ (picks.size(), expected.size());

    // A press does not move the hover.
    page.mouseMove (mouseEventOn (page, cardCentre (2)));
    click (page, cardCentre (4));
    EXPECT_EQ (page.hovered(), 2);
}

TEST_F (Page, EmptyCallbacksMakeClicksDoNothingButKeysAreStillTaken)
{
    // No callback is set on this view, so calling one unchecked would throw
    // std::bad_function_call. The keys must still report true, since being taken does not depend
    // on anyone listening.
    BoxesView bare;
    bare.setSize (952, 776);
    for (const auto at : { cardCentre (5), oneOfEachAt, backAt })
        click (bare, at);
    EXPECT_TRUE (bare.keyPressed (juce::KeyPress ('4', {}, '4')));
    EXPECT_TRUE (bare.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
}

TEST_F (Page, DigitKeysPickTheTenBoxesAndEscCloses)
{
    struct Case { juce::juce_wchar text; juce::ModifierKeys mods; int box; bool circuitsOnly; };
    // A digit picks the box one below it, so '1' gives 0 and '9' gives 8; '0' stands for the tenth
    // box, index 9. Shift does for a digit what it does for a click.
    const Case cases[] = {
        { '1', {}, 0, false }, { '5', {}, 4, false }, { '9', {}, 8, false }, { '0', {}, 9, false },
        { '3', juce::ModifierKeys::shiftModifier, 2, true },
    };
    for (const auto& c : cases)
    {
        picks.clear();
        EXPECT_TRUE (key (c.text, c.mods, c.text));
        ASSERT_EQ (picks.size(), 1u) << (char) c.text;
        EXPECT_EQ (picks[0], std::make_pair (c.box, c.circuitsOnly)) << (char) c.text;
    }

    EXPECT_TRUE (key (juce::KeyPress::escapeKey, {}, 0));
    EXPECT_EQ (closes, 1);
    // Only a bare Esc closes. With any of these modifiers the key is left untaken and the count
    // stays at 1.
    for (const auto mods : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier,
                             juce::ModifierKeys::altModifier, juce::ModifierKeys::commandModifier })
        EXPECT_FALSE (key (juce::KeyPress::escapeKey, mods, 0));
    EXPECT_EQ (closes, 1);
}

TEST_F (Page, NoKeyPicksABoxOutsideTheTen)
{
    // Every printable character, and digits of other scripts, which are not the keys' digits.
    std::vector<juce::juce_wchar> texts;
    for (juce::juce_wchar c = 0x20; c < 0x7f; ++c)
        texts.push_back (c);
    for (const juce::juce_wchar c : { 0x0660, 0x0661, 0x0669, 0x06f1, 0x0967, 0xff10, 0xff11, 0xff19, 0x2460, 0x00b9 })
        texts.push_back (c);

    for (const auto text : texts)
    {
        picks.clear();
        const bool used = key ((int) text, {}, text);
        // Compared by code range rather than by a character class function, so digits of other
        // scripts count as unused keys and must leave picks empty.
        const bool digit = text >= '0' && text <= '9';
        EXPECT_EQ (used, digit) << (int) text;
        ASSERT_EQ (picks.size(), digit ? 1u : 0u) << (int) text;
        if (digit)
        {
            EXPECT_GE (picks[0].first, 0);
            EXPECT_LE (picks[0].first, 9);
        }
    }
}

TEST (BoxesPage, APressPicksOnlyTheCardUnderItAtAnyScaleAndNeverABoxOutsideTheTen)
{
    // The editor's content scaled as the window is, the page at its place in the content. Every
    // point of the window and around it, mapped through the scale as JUCE maps a press, is pressed
    // on the page, also where the page does not reach.
    for (const float scale : { 0.7f, 1.0f, 1.75f })
    {
        juce::Component window, content;
        BoxesView page;
        std::set<int> picked;
        std::vector<int> outside, wrong;
        juce::Point<float> pressedAt;
        page.onPick = [&] (int box, bool)
        {
            picked.insert (box);
            // The range is tested first because cardOf gives a rectangle for any number, even one
            // that has no card. The 0.01 margin absorbs float rounding from the scaling, so a
            // press exactly on an edge is not reported as wrong.
            if (box < 0 || box > 9)
                outside.push_back (box);
            else if (! cardOf (box).expanded (0.01f).contains (pressedAt))
                wrong.push_back (box);
        };

        // The size is rounded to whole pixels: at 0.7 the height 604.8 becomes 605, so the window
        // can reach slightly past the scaled content.
        window.setSize (juce::roundToInt (1000.0f * scale), juce::roundToInt (864.0f * scale));
        content.setBounds (0, 0, 1000, 864);
        content.setTransform (juce::AffineTransform::scale (scale));
        window.addAndMakeVisible (content);
        content.addAndMakeVisible (page);
        page.setBounds (24, 64, 952, 776);

        // pressedAt must be set before mouseDown, because onPick runs inside that call and
        // compares against it. At scale 1.75 the window point (77, 241.5) becomes (44, 138) in the
        // content and (20, 74) on the page, the corner of card 0. Calling mouseDown directly skips
        // JUCE's hit test, so points beyond the page's bounds reach it too.
        const auto press = [&] (juce::Point<float> inWindow)
        {
            pressedAt = page.getLocalPoint (&window, inWindow);
            page.mouseDown (mouseEventOn (page, pressedAt, juce::ModifierKeys::leftButtonModifier));
        };

        const float w = (float) window.getWidth(), h = (float) window.getHeight();
        // At scale 0.7 a step of 2.3 is about 3.3 page units, well under the 12 unit gaps, so
        // cards and gaps are both hit. The sweep starts and ends about 40 pixels outside the
        // window.
        for (float y = -40.0f; y < h + 40.0f; y += 2.3f)
            for (float x = -40.0f; x < w + 40.0f; x += 2.3f)
                press ({ x, y });

        // Finely past the last card's right and bottom edges, into the keys and out of the window.
        const auto lastCard = (cardCentre (9) + juce::Point<float> (24.0f, 64.0f)) * scale;
        // Starts at the centre of card 9 and crosses its right edge at page x 932. A step of 0.03
        // is at most about 0.043 page units, fine enough to land close to the edge on both sides.
        for (float x = lastCard.x; x < w + 40.0f; x += 0.03f)
            press ({ x, lastCard.y });
        for (float y = lastCard.y; y < h + 40.0f; y += 0.03f)
            press ({ lastCard.x, y });

        EXPECT_TRUE (outside.empty()) << "scale " << scale << ": " << outside.size() << " picks outside 0..9, first "
                                      << (outside.empty() ? 0 : outside.front());
        EXPECT_TRUE (wrong.empty()) << "scale " << scale << ": " << wrong.size() << " presses beside a card picked it";
        // Without this the two checks above would also pass if no press picked anything.
        EXPECT_EQ (picked.size(), 10u) << "scale " << scale << ": the presses reached every card";
    }
}

TEST_F (Page, DrumsLightTheirBoxesFromTheSnapshot)
{
    View snapshot;
    snapshot.flash[0] = 0.5f;                            // kick on box 2
    snapshot.flash[1] = 0.3f; snapshot.flash[2] = 0.9f;  // snare and clap share box 4
    snapshot.flash[3] = 0.2f;                            // rim on box 12: counts as box 9
    snapshot.flash[4] = 0.1f;                            // tom on box -3: counts as box 0
    snapshot.flash[5] = std::numeric_limits<float>::quiet_NaN();
    // The list gives each drum's box, in the same order as the flashes. Drums 6 and 7 share box 7
    // with the NaN drum and have no flash set here.
    page.setView (snapshot, { 2, 4, 4, 12, -3, 7, 7, 7 });

    // The expected glow is 1.4 times the flash, held at 1: 0.5 gives 0.7 and 0.2 gives 0.28, while
    // 0.9 would give 1.26 and is cut to 1.
    EXPECT_FLOAT_EQ (page.glowOf (2), 0.7f);
    EXPECT_FLOAT_EQ (page.glowOf (4), 1.0f);
    EXPECT_FLOAT_EQ (page.glowOf (9), 0.28f);
    EXPECT_FLOAT_EQ (page.glowOf (0), 0.14f);
    EXPECT_FLOAT_EQ (page.glowOf (7), 0.0f) << "a NaN flash lights nothing";
    for (const int dark : { 1, 3, 5, 6, 8 })
        EXPECT_EQ (page.glowOf (dark), 0.0f) << dark;

    page.setView (View(), { 2, 4, 4, 12, -3, 7, 7, 7 });
    EXPECT_EQ (page.glowOf (4), 0.0f) << "each snapshot lights anew";
}

TEST_F (Page, TooltipsFollowTheHotAreaAndStayWhenTheMouseLeaves)
{
    for (const int b : { 0, 6, 9 })
    {
        page.mouseMove (mouseEventOn (page, cardCentre (b)));
        EXPECT_EQ (page.hovered(), b);
        EXPECT_TRUE (page.getTooltip().startsWith (tesk::kaldro::boxDescriptions[(size_t) b])) << b;
        EXPECT_TRUE (page.getTooltip().contains ("SHIFT-CLICK or KEEP MY KNOBS")) << b;
    }
    page.mouseMove (mouseEventOn (page, oneOfEachAt));
    EXPECT_TRUE (page.getTooltip().startsWith ("ONE OF EACH: "));
    page.mouseMove (mouseEventOn (page, { 500.0f, 20.0f }));
    EXPECT_EQ (page.hovered(), BoxesView::nowhere);
    EXPECT_TRUE (page.getTooltip().isEmpty());

    // Leaving the page clears the hover but keeps the last tooltip, unlike moving to an empty spot
    // on the page, which empties it. The text is therefore read before the exit.
    page.mouseMove (mouseEventOn (page, backAt));
    const auto tip = page.getTooltip();
    page.mouseExit (mouseEventOn (page, { -1.0f, -1.0f }));
    EXPECT_EQ (page.hovered(), BoxesView::nowhere);
    EXPECT_EQ (page.getTooltip(), tip);
}

TEST_F (Page, TheWholeKitAndTheOneOfEachKitAreOutlinedInTheAccentInForce)
{
    tesk::kaldro::LookAndFeel look;
    page.setLookAndFeel (&look);
    // A copy, not a reference: the loop assigns to the shared skin, and the old value has to be
    // put back at the end so other tests are not affected.
    const auto skin = tesk::kaldro::currentSkin();

    // Card 6's left edge and the ONE OF EACH key's left edge, halfway down.
    const auto cardEdge = [] (const juce::Image& i) { return i.getPixelAt (205, 536); };
    // Row 738 is the key's top, 716, plus half its height of 44. The card's column 205 is the
    // first whole pixel inside its left edge at 204.8.
    const auto keyEdge = [] (const juce::Image& i) { return i.getPixelAt (20, 738); };

    struct Case { const tesk::kaldro::Palette* followed; tesk::kaldro::Skin skin; };
    for (const auto& c : { Case { tesk::kaldro::boxLook (6), tesk::kaldro::BLANCO }, Case { nullptr, tesk::kaldro::TESK } })
    {
        look.followedBox = c.followed;
        tesk::kaldro::currentSkin() = c.skin;
        // Read only after both the followed box and the skin are set, since the palette is looked
        // up from what is in force at that moment.
        const auto accent = tesk::kaldro::paletteOf (page).c10;

        page.setView (View(), { 6, 6, 6, 6, 6, 6, 6, 6 });
        auto picture = snapshot (page);
        EXPECT_TRUE (near (cardEdge (picture), accent)) << cardEdge (picture).toDisplayString (false);
        EXPECT_FALSE (near (keyEdge (picture), accent));

        // Only the last drum moves away from box 6, the smallest change that must remove the
        // card's outline.
        page.setView (View(), { 6, 6, 6, 6, 6, 6, 6, 5 });
        picture = snapshot (page);
        EXPECT_FALSE (near (cardEdge (picture), accent)) << "seven drums are not the whole kit";

        page.setView (View(), tesk::kaldro::oneOfEachBoxes);
        picture = snapshot (page);
        EXPECT_TRUE (near (keyEdge (picture), accent)) << keyEdge (picture).toDisplayString (false);
    }

    tesk::kaldro::currentSkin() = skin;
    // The page is a fixture member and outlives the local look, so it must let go of it before the
    // look is destroyed.
    page.setLookAndFeel (nullptr);
}

TEST_F (Page, PaintsAtAnySizeWithoutFailing)
{
    page.setView (View(), { 0, 1, 2, 3, 4, 5, 6, 7 });
    // One size is smaller than the page's own margins, one is narrower than a single card, and one
    // is far larger than the normal layout.
    for (const auto size : { juce::Point<int> (1, 1), juce::Point<int> (60, 500), juce::Point<int> (3000, 2000) })
    {
        page.setSize (size.x, size.y);
        EXPECT_TRUE (snapshot (page).isValid());
    }
}
