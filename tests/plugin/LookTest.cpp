/*
 * Holds the editor's look to numbers and pixels: contrast and hue of colours, palettes, font
 * heights, tooltip places, clicks on the widgets and the drawn alert box. Colour and layout tests
 * call a function and compare its result; widget tests send a press and release through press()
 * and then read the value, the toggle state or the clicks; drawing tests paint into a juce::Image
 * and read its pixels back. The current skin outlives a test, and only the last one here writes to
 * it.
 */
#include "EditorKit.h"
#include "ui/LookAndFeel.h"
#include "ui/ModelColour.h"
#include "ui/Widgets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

using namespace tesk::test;
using juce::Colour;
using tesk::legible::contrast;
using tesk::legible::reach;

TEST (Legible, ContrastMatchesKnownWcagRatios)
{
    // The ratio is (lighter luminance + 0.05) / (darker luminance + 0.05), so the order of the
    // colours does not matter. White on black gives 1.05 / 0.05 = 21; red, with luminance 0.2126,
    // on white gives 1.05 / 0.2626, about 3.998, which the table rounds to 4.00, hence the
    // tolerance of 0.01.
    struct Case { juce::uint32 a, b; double ratio; };
    const Case cases[] = {
        { 0xffffffff, 0xff000000, 21.0 },
        { 0xff777777, 0xffffffff, 4.48 },
        { 0xff767676, 0xffffffff, 4.54 },
        { 0xff595959, 0xffffffff, 7.00 },
        { 0xffff0000, 0xffffffff, 4.00 },
        { 0x00ffffff, 0x80000000, 21.0 },   // alpha takes no part
    };
    for (const auto& c : cases)
        EXPECT_NEAR (contrast (Colour (c.a), Colour (c.b)), c.ratio, 0.01) << juce::String::toHexString ((int) c.a);
}

TEST (Legible, ReachFindsTheFirstStepOfItsHueThatMeetsTheRatio)
{
    struct Case { juce::uint32 c, bg; float ratio; bool lighter; };
    const Case cases[] = {
        { 0xff77756b, 0xff1f1e1b, 5.0f, true },    // TESK's dim on its panel
        { 0xff66635c, 0xffefede8, 6.0f, false },   // BLANCO's dim on its panel
        { 0xff3355aa, 0xff101010, 7.0f, true },
        { 0xffd0d0d0, 0xffe0e0e0, 3.0f, false },
    };
    for (const auto& c : cases)
    {
        const auto in = Colour (c.c), bg = Colour (c.bg);
        // The input must miss the ratio, since a colour that already meets it comes back unchanged
        // and the check of direction below would prove nothing.
        ASSERT_LT (contrast (in, bg), c.ratio);
        const auto out = reach (in, bg, c.ratio);
        EXPECT_GE (contrast (out, bg), c.ratio);
        EXPECT_EQ (out.getAlpha(), 0xff);
        EXPECT_EQ (out.getPerceivedBrightness() > in.getPerceivedBrightness(), c.lighter);
        EXPECT_NEAR (out.getHue(), in.getHue(), 0.02f) << "keeps its hue";
        // Without this upper bound plain white would pass: on 0xff1f1e1b it has a ratio of about
        // 16.7, well over the 5 asked for but also over the limit of 6.
        EXPECT_LT (contrast (out, bg), c.ratio + 1.0) << "the nearest colour that reaches it, not the extreme";
    }
}

TEST (Legible, ReachEdgeCases)
{
    // Already legible: returned as it is, made opaque.
    EXPECT_EQ (reach (Colour (0x80ffffff), Colour (0xff000000), 5.0f), Colour (0xffffffff));
    // No colour of the hue can meet 30: white on dark, black on light.
    EXPECT_EQ (reach (Colour (0xff336699), Colour (0xff101010), 30.0f), Colour (0xffffffff));
    // The largest ratio there is, black against white, is 21, so 30 cannot be met and the
    // background alone decides which end is returned.
    EXPECT_EQ (reach (Colour (0xff336699), Colour (0xfff0f0f0), 30.0f), Colour (0xff000000));
    // A grey walks through greys.
    const auto grey = reach (Colour (0xff808080), Colour (0xff707070), 4.5f);
    EXPECT_EQ (grey.getRed(), grey.getGreen());
    EXPECT_EQ (grey.getGreen(), grey.getBlue());
}

TEST (Palettes, SkinsAndBoxLooks)
{
    using namespace tesk::kaldro;
    // Skin number 7 falls back to TESK's palette, while a box number outside 0 to 8 gets a null
    // pointer, which a caller must test before use.
    EXPECT_EQ (getPalette ((Skin) 7).c0, getPalette (TESK).c0);
    EXPECT_TRUE (getPalette (NOCHE).syncopateHeadings);
    EXPECT_EQ (boxLook (9), nullptr);
    EXPECT_EQ (boxLook (-1), nullptr);
    ASSERT_NE (boxLook (0), nullptr);
    EXPECT_TRUE (boxLook (0)->light);
    EXPECT_EQ (boxLook (0)->c11, Colour (0xffc8822a));
    EXPECT_FALSE (boxLook (3)->light);
    EXPECT_EQ (boxLook (3)->c11, Colour (0xffc9a35a));
    for (int b = 0; b < 9; ++b)
    {
        EXPECT_FALSE (boxLook (b)->syncopateHeadings);
        EXPECT_EQ (boxLook (b)->c6, boxLook (b)->c2);
    }
}

TEST (LookFonts, HeightsHaveTheirFloors)
{
    using LAF = tesk::kaldro::LookAndFeel;
    using namespace tesk::kaldro;
    EXPECT_FLOAT_EQ (LAF::font (12.0f).getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (LAF::font (20.0f).getHeight(), 20.0f);
    EXPECT_FLOAT_EQ (LAF::heading (10.5f, getPalette (TESK)).getHeight(), 14.0f);
    // The floor of 14 does not hold here: the same 10.5 that comes out as 14 with TESK's palette
    // gives about 8.66 with NOCHE's, so a heading's height depends on its palette.
    EXPECT_NEAR (LAF::heading (10.5f, getPalette (NOCHE)).getHeight(), 8.658009f, 1e-4f);
    EXPECT_FLOAT_EQ (LAF::data (9.0f).getHeight(), 10.0f);
}

TEST (LookTooltips, NearTheBottomRightCornerATipOpensAboveAndLeft)
{
    tesk::kaldro::LookAndFeel look;
    const juce::Rectangle<int> screen { 0, 0, 1280, 1024 };
    // The pointer leaves 80 pixels to its right and 24 below, so the tip has to flip on both axes
    // and still lie wholly on the screen. At 10, 10 it opens below and to the right.
    const auto tip = look.getTooltipBounds ("A tip of some words", { 1200, 1000 }, screen);
    EXPECT_LT (tip.getRight(), 1200);
    EXPECT_LT (tip.getBottom(), 1000);
    EXPECT_TRUE (screen.contains (tip));
    const auto topLeft = look.getTooltipBounds ("A tip", { 10, 10 }, screen);
    EXPECT_GT (topLeft.getX(), 10);
    EXPECT_GT (topLeft.getY(), 10);
}

//==============================================================================
TEST (Widgets, APopupClickNeverMovesAKnobAPlainDragDoes)
{
    tesk::kaldro::ui::Learnable<juce::Slider> knob;
    knob.setSliderStyle (juce::Slider::LinearHorizontal);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setRange (0.0, 1.0);
    // Half the range puts the thumb at x = 100, where the press lands, so only the drag to 190
    // could move it.
    knob.setValue (0.5);
    knob.setBounds (0, 0, 200, 20);
    const auto right = juce::ModifierKeys::rightButtonModifier;
    const auto ctrlLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    for (auto mods : { juce::ModifierKeys (right), ctrlLeft })
    {
        press (knob, { 100, 10 }, mods, mods, juce::Point<float> { 190, 10 });
        EXPECT_DOUBLE_EQ (knob.getValue(), 0.5);
    }
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    press (knob, { 100, 10 }, left, left, juce::Point<float> { 190, 10 });
    // 190 of 200 pixels is 0.95 of the width; the lower limit leaves room for the inset a slider
    // keeps at its ends.
    EXPECT_GT (knob.getValue(), 0.8);
}

TEST (Widgets, APressThatReachedAKeyAlwaysGetsItsRelease)
{
    // Pressed plainly, released with the pop-up modifier: the key must not stay held down.
    tesk::kaldro::ui::Learnable<juce::TextButton> key { "K" };
    tesk::kaldro::ui::ModelChip chip;
    for (juce::Button* b : { (juce::Button*) &key, (juce::Button*) &chip })
    {
        b->setBounds (0, 0, 40, 20);
        b->setVisible (true);
        int clicks = 0;
        b->onClick = [&clicks] { ++clicks; };
        // The button must go by the press it took: judged by its own modifiers, this release would
        // look like a pop-up click and be dropped, leaving the button down.
        press (*b, { 10, 10 }, juce::ModifierKeys::leftButtonModifier,
               juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
        EXPECT_EQ (b->getState(), juce::Button::buttonNormal);
        EXPECT_EQ (clicks, 1);
        // And a pop-up press is let by whole, release included.
        press (*b, { 10, 10 }, juce::ModifierKeys::rightButtonModifier, juce::ModifierKeys::leftButtonModifier);
        EXPECT_EQ (b->getState(), juce::Button::buttonNormal);
        EXPECT_EQ (clicks, 1);
    }
}

TEST (Widgets, AltClickOnSolo)
{
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    const auto altShift = juce::ModifierKeys (alt.getRawFlags() | juce::ModifierKeys::shiftModifier);
    const auto altCtrl = juce::ModifierKeys (alt.getRawFlags() | juce::ModifierKeys::ctrlModifier);
    struct Case { juce::ModifierKeys mods; bool withCallback; juce::Point<float> releaseAt; int expectAlt; bool expectToggled; };
    const Case cases[] = {
        { alt, true, { 10, 10 }, 1, false },          // the callback, no toggle
        { altShift, true, { 10, 10 }, 1, false },     // Shift may be held
        { alt, true, { 200, 10 }, 0, false },         // released elsewhere: an ordinary release outside, no click
        { altCtrl, true, { 10, 10 }, 0, false },      // a pop-up click: ignored
        { alt, false, { 10, 10 }, 0, true },          // no callback: an ordinary click
    };
    for (const auto& c : cases)
    {
        tesk::kaldro::ui::SoloKey solo { "SOLO" };
        // With toggling on, an ordinary click leaves a trace in the toggle state, which is how the
        // cases tell it from a click that the Alt callback took.
        solo.setClickingTogglesState (true);
        solo.setBounds (0, 0, 46, 18);
        solo.setVisible (true);
        int alts = 0;
        if (c.withCallback)
            solo.onAltClick = [&alts] { ++alts; };
        // No drag point means a release where the press was. 200 lies outside the 46 pixel wide
        // key, so that release counts as no click of either kind.
        press (solo, { 10, 10 }, c.mods, c.mods,
               c.releaseAt == juce::Point<float> { 10, 10 } ? std::nullopt : std::optional (c.releaseAt));
        EXPECT_EQ (alts, c.expectAlt);
        EXPECT_EQ (solo.getToggleState(), c.expectToggled);
        EXPECT_EQ (solo.getState(), juce::Button::buttonNormal);
    }
}

TEST (Widgets, ModelChipPaintsClampedColoursAndNoYearOutOfRange)
{
    struct Case { int box; int colourOf; };
    for (const auto& c : { Case { 12, 9 }, Case { -1, 0 }, Case { 5, 5 } })
    {
        tesk::kaldro::ui::ModelChip chip;
        chip.box = c.box;
        chip.setBounds (0, 0, 37, 18);
        juce::Image image (juce::Image::ARGB, 37, 18, true);
        juce::Graphics g (image);
        chip.paintEntireComponent (g, false);
        EXPECT_EQ (image.getPixelAt (3, 9), tesk::kaldro::getModelColour (c.colourOf)) << c.box;
        // No text in range 0..9 only: with none, the middle row is the plain face.
        bool plain = true;
        // Row 9 is the middle of the 18 pixel high chip, where text would cross it; one pixel
        // unlike the face colour is enough to show that text was drawn.
        for (int x = 4; x < 33; ++x)
            plain = plain && image.getPixelAt (x, 9) == tesk::kaldro::getModelColour (c.colourOf);
        EXPECT_EQ (plain, c.box < 0 || c.box > 9) << c.box;
    }
}

namespace
{

/** The REPLACE question's box as `look` draws it, text left out, and the box's background. */
struct DrawnAlert
{
    juce::Image image;
    juce::Colour background;
};

DrawnAlert drawAlert (tesk::kaldro::LookAndFeel& look, juce::MessageBoxIconType type)
{
    tesk::test::ignoreXErrors();
    juce::AlertWindow alert ("REPLACE MINE.KALDRO?", "It is already in a folder.", type);
    alert.removeFromDesktop();
    alert.setLookAndFeel (&look);
    // Must come before the image, which takes its size from the alert. The pixel ranges in both
    // tests are fitted to this box.
    alert.setSize (500, 160);

    DrawnAlert drawn { juce::Image (juce::Image::ARGB, alert.getWidth(), alert.getHeight(), true),
                       alert.findColour (juce::AlertWindow::backgroundColourId) };
    {
        juce::Graphics g (drawn.image);
        // An empty layout, so whatever shows right of x = 80 comes from the icon and not from the
        // words.
        juce::TextLayout noText;
        look.drawAlertBox (g, alert, alert.getLocalBounds(), noText);
    }
    alert.setLookAndFeel (nullptr);
    return drawn;
}

// The REPLACE question's warning sign stays in the room left of the text: JUCE's own drew it up
// to 130 pixels wide behind text that starts at 80.
TEST (LookAlerts, TheIconStaysLeftOfTheText)
{
    tesk::kaldro::LookAndFeel look;
    for (const auto type : { juce::MessageBoxIconType::WarningIcon, juce::MessageBoxIconType::InfoIcon })
    {
        const auto [drawn, background] = drawAlert (look, type);
        int iconLeft = 0, iconRight = 0;
        for (int y = 2; y < drawn.getHeight() - 2; ++y)
            for (int x = 2; x < drawn.getWidth() - 2; ++x)
                if (drawn.getPixelAt (x, y) != background)
                    (x < 80 ? iconLeft : iconRight) += 1;

        EXPECT_GT (iconLeft, 500) << "the sign is drawn";
        EXPECT_EQ (iconRight, 0) << "nothing of it where the text goes";
    }
}

// The sign's mark reads against the sign in every skin: dark skins showed their background
// through a dark red triangle.
TEST (LookAlerts, TheSignsMarkReadsAgainstTheSignInEverySkin)
{
    const auto skin = tesk::kaldro::currentSkin();
    for (const auto s : { tesk::kaldro::TESK, tesk::kaldro::NOCHE, tesk::kaldro::BLANCO })
    {
        SCOPED_TRACE ((int) s);
        // Set before the look is built and coloured: neither step is given a skin, so they go by
        // the current one.
        tesk::kaldro::currentSkin() = s;
        tesk::kaldro::LookAndFeel look;
        look.applyColours();
        const auto [drawn, background] = drawAlert (look, juce::MessageBoxIconType::WarningIcon);

        // The two colours that fill most of the sign's square: the sign and its mark.
        std::map<juce::uint32, int> counts;
        for (int y = 30; y < 86; ++y)
            for (int x = 12; x < 68; ++x)
                ++counts[drawn.getPixelAt (x, y).getARGB()];
        std::vector<std::pair<int, juce::uint32>> byCount;
        // A mark that lets the background through is left out here, so second place falls to some
        // edge shade, which the count of 60 is there to catch.
        for (const auto& [c, n] : counts)
            if (c != background.getARGB())
                byCount.push_back ({ n, c });
        // Sorting through reverse iterators puts the largest count first: of 900 red and 150 white
        // pixels, red becomes the sign and white its mark.
        std::sort (byCount.rbegin(), byCount.rend());
        ASSERT_GE (byCount.size(), 2u);
        const auto sign = Colour (byCount[0].second), mark = Colour (byCount[1].second);
        EXPECT_GT (byCount[1].first, 60) << "the mark is drawn";
        EXPECT_GE (contrast (sign, mark), 4.5) << sign.toString() << " / " << mark.toString();
    }
    tesk::kaldro::currentSkin() = skin;
}

} // namespace
