/*
 * Drives a credits page and the title spot that opens it by calling their mouse, key and timer
 * callbacks directly, then reads back elapsed time, scroll, hover and laid-out items. The fixture
 * shares one host and one page within a test; showOver fits the page to the host and restarts time
 * and scroll, so it comes before ticking, scrolling or snapshots. Items are held in content
 * coordinates and are shifted by the scroll before pixels are compared. Two tests at the end need
 * no host and check a page without area and the table of entries.
 */
#include "MouseKit.h"
#include "PixelKit.h"
#include "ui/Credits.h"

#include <gtest/gtest.h>

using namespace tesk::test;
using tesk::thanks::Page;

namespace
{
    const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };

    struct Credits : ::testing::Test
    {
        Credits() { host.setSize (1000, 864); }
        // Detaches the page while both components are still alive; members are then destroyed in
        // reverse order, the page before its host.
        ~Credits() override { host.removeAllChildren(); }

        // Stands in for the timer, so time moves by an exact number of ticks and not by how fast
        // the test runs.
        void ticks (int n)
        {
            for (int i = 0; i < n; ++i)
                page.timerCallback();
        }

        bool key (int code, juce::ModifierKeys mods = {}) { return page.keyPressed (juce::KeyPress (code, mods, 0)); }

        // Returns pointers into the page's own item vector, in layout order. They hold only until
        // the page is laid out again, so fetch them after the last resize or showOver.
        std::vector<const Page::Item*> itemsOf (Page::Style style) const
        {
            std::vector<const Page::Item*> found;
            for (const auto& item : page.getItems())
                if (item.style == style)
                    found.push_back (&item);
            return found;
        }

        // Item positions ignore scrolling, so the scroll is subtracted from y alone: an item at y
        // 500 with the page scrolled by 80 appears at 420.
        juce::Rectangle<int> onScreen (const Page::Item& item) const
        {
            return juce::Rectangle<float> (item.x, item.y - page.getScroll(), item.w, item.h).toNearestInt();
        }

        juce::Component host;
        Page page { "TESK KALDRO" };
    };
}

TEST_F (Credits, ThePlainClickOnTheTitleOpensThePageOverItsHost)
{
    tesk::thanks::NameSpot spot;
    spot.setSize (180, 32);
    int opened = 0;
    spot.onClick = [&] { ++opened; page.showOver (host); };

    // Three clicks that must not count: the right button, the left button with ctrl held, and a
    // release at x 200 on a spot 180 wide.
    spot.mouseUp (mouseEventOn (spot, { 90.0f, 16.0f }, juce::ModifierKeys::rightButtonModifier));
    spot.mouseUp (mouseEventOn (spot, { 90.0f, 16.0f }, left.withFlags (juce::ModifierKeys::ctrlModifier)));
    spot.mouseUp (mouseEventOn (spot, { 200.0f, 16.0f }, left));   // pressed on the title, released beside it
    EXPECT_EQ (opened, 0);
    EXPECT_FALSE (page.isVisible());

    spot.mouseUp (mouseEventOn (spot, { 90.0f, 16.0f }, left));
    EXPECT_EQ (opened, 1);
    EXPECT_TRUE (page.isVisible());
    EXPECT_EQ (page.getParentComponent(), &host);
    EXPECT_EQ (page.getBounds(), host.getLocalBounds());
    EXPECT_TRUE (page.isTimerRunning());
    EXPECT_EQ (page.getTimerInterval(), 33);
    EXPECT_EQ (page.getElapsed(), 0.0f);

    tesk::thanks::NameSpot bare;
    bare.setSize (180, 32);
    bare.mouseUp (mouseEventOn (bare, { 90.0f, 16.0f }, left));   // nothing installed: nothing happens
}

TEST_F (Credits, AClickReturnEscOrSpaceClosesItAndReopeningStartsOver)
{
    const std::function<void()> ways[] = {
        [this] { page.mouseUp (mouseEventOn (page, { 500.0f, 400.0f }, left)); },
        [this] { EXPECT_TRUE (key (juce::KeyPress::returnKey)); },
        [this] { EXPECT_TRUE (key (juce::KeyPress::escapeKey)); },
        [this] { EXPECT_TRUE (key (juce::KeyPress::spaceKey)); },
    };
    host.setSize (700, 200);   // small enough to scroll, so the reopening can be seen at the top

    for (const auto& close : ways)
    {
        page.showOver (host);
        // 40 ticks bring the time to about 1.32 s, so the zero expected after reopening proves a
        // reset.
        ticks (40);
        EXPECT_TRUE (key (juce::KeyPress::pageDownKey));
        ASSERT_GT (page.getScroll(), 0.0f);

        // Keys with a modifier neither close nor scroll.
        EXPECT_FALSE (key (juce::KeyPress::escapeKey, juce::ModifierKeys::commandModifier));
        EXPECT_FALSE (key (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier));
        EXPECT_FALSE (key (juce::KeyPress::returnKey, juce::ModifierKeys::altModifier));
        EXPECT_FALSE (key ('a'));
        EXPECT_TRUE (page.isVisible());

        close();
        EXPECT_FALSE (page.isVisible());
        EXPECT_FALSE (page.isTimerRunning());

        page.showOver (host);
        EXPECT_TRUE (page.isVisible());
        EXPECT_EQ (page.getElapsed(), 0.0f);
        EXPECT_EQ (page.getScroll(), 0.0f);
        EXPECT_EQ (page.getTimerInterval(), 33);
        // Leaves the page closed, so the next way of closing also starts from a hidden page.
        close();
    }
}

TEST_F (Credits, TimeMovesOnlyWithTheTicksAndSlowsToAFrameASecondAfterThreeSeconds)
{
    page.showOver (host);
    // 90 ticks of 0.033 s make 2.97 s, just short of the three second limit; the 91st makes 3.003
    // s and switches the timer. The tick after that counts as a whole second, giving 4.003 s.
    ticks (90);
    EXPECT_NEAR (page.getElapsed(), 90 * 0.033f, 1e-3f);
    EXPECT_EQ (page.getTimerInterval(), 33);
    ticks (1);
    EXPECT_GT (page.getElapsed(), 3.0f);
    // Every line is in by then; the light drifts a level or two a second.
    EXPECT_EQ (page.getTimerInterval(), 1000);
    ticks (1);
    EXPECT_NEAR (page.getElapsed(), 91 * 0.033f + 1.0f, 1e-3f);
}

TEST_F (Credits, EntriesAreLaidOutInTableOrderAfterTheHeading)
{
    page.setSize (1000, 864);
    std::vector<juce::String> expected { "THANK YOU", "TESK KALDRO exists because of these people." };
    // The table's own texts, read as Latin-1 like the page does, in order; notes follow their names.
    for (const auto& e : tesk::thanks::entries)
    {
        juce::String text;
        // The cast through uint8 keeps bytes above 127 in the range 128 to 255; where char is
        // signed they would otherwise become negative before widening.
        for (auto* c = e.text; *c != 0; ++c)
            text += juce::String::charToString ((juce::juce_wchar) (juce::uint8) *c);
        // Only kind 0 keeps its spelling, the rest are shown in capitals. Kinds other than 0 and 1
        // also add their note as an item of its own, which is why the item count differs from the
        // table's.
        expected.push_back (e.kind == 0 ? text : text.toUpperCase());
        if (e.kind != 0 && e.kind != 1)
            expected.push_back (e.note);
    }

    const auto& items = page.getItems();
    ASSERT_EQ (items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i].text, expected[i]) << i;
        EXPECT_EQ (items[i].order, (float) i);
        if (i > 0)
        {
            // Equal y is allowed because names in one row share it.
            EXPECT_GE (items[i].y, items[i - 1].y) << "lines run down the page: " << items[i].text;
        }
    }

    // The literal is split because C is a hex digit and would be read as part of the escape before
    // it. The two UTF-8 bytes are U+00C9, which the table must hold as the single byte 0xC9.
    const auto designer = juce::String (juce::CharPointer_UTF8 ("H\xc3\x89" "CTOR GATTI"));
    EXPECT_TRUE (std::any_of (items.begin(), items.end(), [&] (const auto& i) { return i.text.contains (designer); }))
        << "bytes above 127 are Latin-1";
}

TEST_F (Credits, TheThanksFitAndAreCentredAtTheSmallestAndLargestWindow)
{
    // The page covers the editor's content, 1000 x 864 units whatever the window's scale; a page
    // as wide as the largest window shows the column's own limit.
    for (const auto size : { juce::Point<int> (1000, 864), juce::Point<int> (1750, 1512) })
    for (const float scale : { 0.7f, 1.75f })
    {
        juce::Component window;
        window.setSize (juce::roundToInt ((float) size.x * scale), juce::roundToInt ((float) size.y * scale));
        host.setSize (size.x, size.y);
        // The scale sits on the host as a transform, so the page is still laid out in unscaled
        // units: at 0.7 the window is 700 x 605 while the page stays 1000 x 864.
        host.setTransform (juce::AffineTransform::scale (scale));
        window.addAndMakeVisible (host);
        page.showOver (host);
        ASSERT_EQ (page.getLocalBounds(), host.getLocalBounds());
        const float W = (float) size.x, avail = (float) size.y - 30.0f;
        // A page 1000 wide gets a column of 920; at 1750 the limit of 1100 applies, not 1670.
        const float column = juce::jmin (1100.0f, W - 80.0f);
        const auto& items = page.getItems();
        ASSERT_FALSE (items.empty());

        EXPECT_LE (page.getContentHeight(), avail) << size.toString();
        EXPECT_EQ (page.scrollRange(), 0.0f);

        // Centred: the space above the first line and below the last differ only by the layout's own
        // margins (34 and 24 at the size used, which the row height tells).
        const auto rows = itemsOf (Page::inRow);
        ASSERT_FALSE (rows.empty());
        // Recovers the layout's scale from a row's height, which is 1.75 x 17 = 29.75 at scale 1.
        // The margins below are multiplied by it.
        const float s = rows.front()->h / 1.75f / 17.0f;
        const float above = items.front().y - 34.0f * s;
        const float below = avail - (items.back().y + items.back().h) - 24.0f * s;
        EXPECT_NEAR (above, below, 0.5f) << size.toString();
        EXPECT_GE (above, 0.0f);

        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto& r = *rows[i];
            // An item's box may reach 2 units past the column on either side: for a width of 1000
            // the column runs from 40 to 960, so boxes may span 38 to 962.
            EXPECT_GE (r.x + 2.0f, (W - column) / 2.0f - 0.01f) << r.text;
            EXPECT_LE (r.x + r.w - 2.0f, (W + column) / 2.0f + 0.01f) << r.text;
            if (i > 0 && rows[i - 1]->y == r.y)
            {
                EXPECT_GT (r.x, rows[i - 1]->x + rows[i - 1]->w) << "names in a row keep apart: " << r.text;
            }
        }
        // The window ends with this pass but the host is used again, so it is taken out first.
        window.removeChildComponent (&host);
    }
}

TEST_F (Credits, ASmallWindowScrollsByWheelAndKeysWithinTheContent)
{
    host.setSize (700, 300);
    page.showOver (host);
    const float range = page.scrollRange();
    ASSERT_GT (range, 0.0f) << "does not fit";
    EXPECT_FLOAT_EQ (itemsOf (Page::inRow).front()->h, 1.75f * 11.0f) << "shrunk to the smallest size first";

    // Each step gives the signed distance it asks for; the result is limited to the scroll range.
    // With enough range the scroll goes 80, 200, 700, 580, 80, 40, and a wheel movement of 1 is
    // worth 160 units.
    struct Step { std::function<void()> act; float by; };
    const Step steps[] = {
        { [this] { wheel (page, { 350.0f, 150.0f }, -0.5f); }, 80.0f },
        { [this] { key (juce::KeyPress::downKey); }, 120.0f },
        { [this] { key (juce::KeyPress::pageDownKey); }, 500.0f },
        { [this] { key (juce::KeyPress::upKey); }, -120.0f },
        { [this] { key (juce::KeyPress::pageUpKey); }, -500.0f },
        { [this] { wheel (page, { 350.0f, 150.0f }, 0.25f); }, -40.0f },
    };
    for (const auto& step : steps)
    {
        const float before = page.getScroll();
        step.act();
        EXPECT_FLOAT_EQ (page.getScroll(), juce::jlimit (0.0f, range, before + step.by));
    }

    for (int i = 0; i < 20; ++i)
        key (juce::KeyPress::pageDownKey);
    EXPECT_FLOAT_EQ (page.getScroll(), range) << "never past the end";
    wheel (page, { 350.0f, 150.0f }, 50.0f);
    EXPECT_EQ (page.getScroll(), 0.0f) << "never above the top";

    EXPECT_FALSE (key (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (page.getScroll(), 0.0f);
}

TEST_F (Credits, NamesFadeInFromNothingAndARowNameBrightensUnderTheMouse)
{
    page.showOver (host);
    const auto featured = itemsOf (Page::standalone).front();
    // Taken before any tick, this is the brightness of the background alone, the baseline for
    // telling that the name is not drawn yet.
    const int wall = brightestIn (snapshot (page), onScreen (*featured));
    ticks (7);   // 0.23 s: still nothing
    EXPECT_NEAR (brightestIn (snapshot (page), onScreen (*featured)), wall, 2);
    EXPECT_LT (wall, 0x40);

    // 127 ticks in all: the first 91 last 33 ms each and the other 36 a second each, so about 39 s
    // have passed.
    ticks (120);   // everything is in
    EXPECT_GT (brightestIn (snapshot (page), onScreen (*featured)), 0xa0);

    const auto rows = itemsOf (Page::inRow);
    const auto& name = *rows[rows.size() / 2];
    // The hover is an index into all items, not into the rows, so it is worked out from the item's
    // place in the page's vector.
    const int index = (int) (&name - page.getItems().data());
    const int plain = brightestIn (snapshot (page), onScreen (name));

    page.mouseMove (mouseEventOn (page, onScreen (name).getCentre().toFloat()));
    EXPECT_EQ (page.getHover(), index);
    EXPECT_GT (brightestIn (snapshot (page), onScreen (name)), plain);

    const auto heading = itemsOf (Page::heading).back();
    page.mouseMove (mouseEventOn (page, onScreen (*heading).getCentre().toFloat()));
    EXPECT_EQ (page.getHover(), -1) << "headings do not react";
    // Hovers the name again first; otherwise the hover would already be -1 and leaving the page
    // would prove nothing.
    page.mouseMove (mouseEventOn (page, onScreen (name).getCentre().toFloat()));
    page.mouseExit (mouseEventOn (page, { -5.0f, -5.0f }));
    EXPECT_EQ (page.getHover(), -1);
}

TEST (CreditsPage, AZeroSizedPageLaysNothingOut)
{
    Page page ("TESK KALDRO");
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (0, 500), juce::Point<int> (800, 0) })
    {
        page.setSize (size.x, size.y);
        EXPECT_TRUE (page.getItems().empty()) << size.toString();
    }
}

TEST (CreditsPage, TheTableHasItsFeaturedEntryHeadingsNamesAndClosingEntry)
{
    const auto& e = tesk::thanks::entries;
    ASSERT_GE (e.size(), 4u);
    EXPECT_EQ (e.front().kind, 4);
    // The closing entry has a kind that carries a note, yet not the kind 4 of the opening one.
    // Both notes must have text, since the layout gives each an item of its own.
    EXPECT_TRUE (e.back().kind != 0 && e.back().kind != 1 && e.back().kind != 4);
    EXPECT_TRUE (std::any_of (e.begin(), e.end(), [] (const auto& x) { return x.kind == 0; }));
    EXPECT_TRUE (std::any_of (e.begin(), e.end(), [] (const auto& x) { return x.kind == 1; }));
    for (const auto& x : e)
        EXPECT_GT (std::strlen (x.text), 0u);
    EXPECT_GT (std::strlen (e.front().note), 0u);
    EXPECT_GT (std::strlen (e.back().note), 0u);
}
