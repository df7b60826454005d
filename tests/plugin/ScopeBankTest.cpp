#include "MouseKit.h"
#include "RepaintRecorder.h"

#include "ui/LookAndFeel.h"
#include "ui/Palette.h"
#include "ui/ScopeBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using tesk::scope::Bank;
using tesk::scope::Trace;
using tesk::test::mouseAt;
using tesk::test::sameColour;

namespace
{

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinite = std::numeric_limits<float>::infinity();

tesk::scope::Style testStyle()
{
    return { juce::Colour (0xff101418), juce::Colour (0xff404850), juce::Colour (0x21e0e0e0),
             juce::Colour (0xffd08040), juce::Colour (0xfff0f0f0), juce::Colour (0xff909090),
             tesk::kaldro::LookAndFeel::font (10.0f), tesk::kaldro::LookAndFeel::data (9.0f) };
}

/** A capture whose first `columns` columns all span lo..hi. */
Trace trace (int columns, float lo, float hi, float peak, int hits = 1)
{
    Trace t;

    for (int i = 0; i < 128; ++i)
    {
        t.min[i] = lo;
        t.max[i] = hi;
    }

    t.columns = columns;
    t.hits = (uint32_t) hits;
    t.peak = peak;
    t.lengthMs = 250.0f;
    return t;
}

/** One wide column whose trace area falls on whole pixels: 128 columns 10 pixels apart from
    x = 6, 200 high from y = 17 (zero line at 117). */
class ScopeColumnTest : public ::testing::Test
{
protected:
    static constexpr int traceLeft = 6, traceTop = 17, mid = 117;

    void SetUp() override
    {
        bank.style = testStyle;
        bank.count = 1;
        bank.setSize (12 + 127 * 10, 6 + 12 + 11 + 4 + 200);
    }

    juce::Colour pixel (int x, int y) { return tesk::test::snapshot (bank).getPixelAt (x, y); }

    /** A point inside column 50's bar, clear of guides and outlines. */
    juce::Colour inBar() { return pixel (traceLeft + 500, traceTop + 20); }

    /** The face seen through bars drawn in the trace colour at these trace alpha bytes. */
    static juce::Colour throughBars (std::initializer_list<int> alphas)
    {
        const auto s = testStyle();
        auto c = s.fill;

        for (const int a : alphas)
            c = c.overlaidWith (s.traceColour.withAlpha ((juce::uint8) juce::roundToInt (a * 0.45f)));

        return c;
    }

    Bank bank;
};

} // namespace

//==============================================================================
TEST (ScopeBank, AClickPlaysTheColumnUnderItAndTheGapsPlayNothing)
{
    Bank bank;
    bank.setSize (952, 90);
    bank.count = 8;
    std::vector<int> clicked;
    bank.onClick = [&] (int c) { clicked.push_back (c); };

    // 113.75 wide at 119.75 pixel steps.
    const struct { float x, y; int channel; } cases[] {
        { 0, 0, 0 }, { 113.5f, 89, 0 }, { 115, 10, -1 }, { 119.5f, 10, -1 }, { 120, 10, 1 },
        { 838.25f, 45, 7 }, { 951, 45, 7 }, { 500, 90, -1 }, { 500, -1, -1 }, { -1, 45, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        clicked.clear();
        bank.mouseDown (mouseAt (bank, { 0, 0 }).withNewPosition (juce::Point<float> (c.x, c.y)));
        EXPECT_EQ (c.channel < 0 ? std::vector<int>() : std::vector<int> { c.channel }, clicked);
    }

    // No columns, or nobody listening: nothing happens.
    clicked.clear();
    bank.count = 0;
    bank.mouseDown (mouseAt (bank, { 10, 10 }));
    bank.count = 12;
    bank.mouseDown (mouseAt (bank, { 951, 10 }));
    EXPECT_EQ (std::vector<int> { 7 }, clicked) << "more than eight columns show eight";

    bank.onClick = nullptr;
    bank.mouseDown (mouseAt (bank, { 10, 10 }));
}

TEST (ScopeBank, FooterTellsPeakAndWindow)
{
    const struct { int hits; float peak, ms; const char* left; const char* right; } cases[] {
        { 0, 0.5f, 250.0f, "NO HIT YET", "" },
        { 1, 1.0f, 12.5f, "PK 0.0 dB", "12 ms" },
        { 3, 0.5f, 13.5f, "PK -6.0 dB", "14 ms" },
        { 1, 0.0f, 250.4f, "PK -INF", "250 ms" },
        { 1, 0.000005f, 0.0f, "PK -INF", "0 ms" },
        { 1, 0.00001f, 1.0f, "PK -100.0 dB", "1 ms" },
        { 1, 2.0f, 1.0f, "PK 6.0 dB", "1 ms" },
        // Out of range: clamped, or nothing.
        { 1, notANumber, notANumber, "PK -INF", "" },
        { 1, -0.5f, -3.0f, "PK -INF", "0 ms" },
        { 1, infinite, infinite, "PK 770.6 dB", "1000000000 ms" },
    };

    for (const auto& c : cases)
    {
        auto t = trace (128, 0, 0, c.peak, c.hits);
        t.lengthMs = c.ms;
        EXPECT_EQ (juce::String (c.left), Bank::footerLeft (t)) << c.left;
        EXPECT_EQ (juce::String (c.right), Bank::footerRight (t)) << c.right;
    }
}

TEST (ScopeBank, PaintsNothingWithoutStyleOrColumns)
{
    Bank bank;
    bank.setSize (200, 90);
    bank.count = 1;
    EXPECT_TRUE (sameColour (juce::Colours::transparentBlack, tesk::test::snapshot (bank).getPixelAt (50, 45)));

    bank.style = testStyle;
    bank.count = 0;
    EXPECT_TRUE (sameColour (juce::Colours::transparentBlack, tesk::test::snapshot (bank).getPixelAt (50, 45)));
}

//==============================================================================
TEST_F (ScopeColumnTest, TracesFadeByAgeAndMute)
{
    const auto full = trace (128, -1, 1, 1);
    const auto none = trace (0, 0, 0, 0);

    const struct { const char* what; bool muted; bool current; int older; std::initializer_list<int> layers; } cases[] {
        { "the current hit", false, true, 0, { 255 } },
        { "a muted current hit at 0x59", true, true, 0, { 0x59 } },
        { "one older hit at 22 %", false, false, 1, { 56 } },
        { "three older hits, oldest first", false, false, 3, { 26, 41, 56 } },
        { "three older hits of a muted drum", true, false, 3, { 9, 14, 20 } },
        { "older hits behind the current", false, true, 2, { 41, 56, 255 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        bank.channels[0].muted = c.muted;
        bank.channels[0].trace = c.current ? full : none;
        bank.olderCount[0] = c.older;
        bank.older[0].fill (full);

        // Faint layers each lose a little to the renderer's integer blending.
        EXPECT_TRUE (sameColour (throughBars (c.layers), inBar(), 4));
    }
}

TEST_F (ScopeColumnTest, TheLoudestShownHitSetsTheScale)
{
    // Alone, a half-scale hit is blown up to 90 % of the half height and covers the probe.
    bank.channels[0].trace = trace (128, -0.5f, 0.5f, 0.5f);
    EXPECT_TRUE (sameColour (throughBars ({ 255 }), inBar()));

    // Beside a full-scale older hit it shrinks to 45 %: only the older hit reaches the probe.
    bank.older[0][0] = trace (128, -1, 1, 1);
    bank.olderCount[0] = 1;
    EXPECT_TRUE (sameColour (throughBars ({ 56 }), inBar()));
}

TEST_F (ScopeColumnTest, ARunningCaptureShowsItsCursorAndAFinishedOneNone)
{
    const auto cursor = tesk::kaldro::brightened (testStyle().traceColour, 0.6f);
    auto t = trace (64, 0, 0, 0.5f);

    bank.channels[0].trace = t;
    EXPECT_TRUE (sameColour (cursor, pixel (traceLeft + 630, mid)));

    t.columns = 128;
    bank.channels[0].trace = t;
    EXPECT_FALSE (sameColour (cursor, pixel (traceLeft + 630, mid), 20));

    t.columns = 64;
    t.hits = 0;
    bank.channels[0].trace = t;
    EXPECT_FALSE (sameColour (cursor, pixel (traceLeft + 630, mid), 20)) << "no hit yet, no cursor";
}

TEST_F (ScopeColumnTest, AFreshHitLightsTheOutline)
{
    const auto s = testStyle();
    const auto lit = s.outline.interpolatedWith (s.traceColour, 0.8f);

    const struct { float flash; juce::Colour expected; } cases[] {
        { 0.0f, s.outline }, { 1.0f, lit }, { 0.5f, s.outline.interpolatedWith (s.traceColour, 0.4f) },
        { infinite, lit }, { 3.0f, lit }, { notANumber, s.outline }, { -1.0f, s.outline },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.flash);
        bank.flash[0] = c.flash;
        EXPECT_TRUE (sameColour (c.expected, pixel (0, 100)));
    }
}

TEST_F (ScopeColumnTest, OutOfRangeCapturesDrawClampedOrNothing)
{
    // Infinite samples sit at full scale whatever the peak says.
    for (const float peak : { notANumber, infinite, -1.0f, 0.0f })
    {
        SCOPED_TRACE (peak);
        bank.channels[0].trace = trace (128, -infinite, infinite, peak);
        EXPECT_TRUE (sameColour (throughBars ({ 255 }), pixel (traceLeft + 500, traceTop + 1)));
    }

    // Samples that are not numbers draw nothing at all, in any column count.
    for (const int columns : { 128, 1000, std::numeric_limits<int>::max() })
    {
        SCOPED_TRACE (columns);
        bank.channels[0].trace = trace (columns, notANumber, notANumber, 1);
        EXPECT_TRUE (sameColour (testStyle().fill, inBar()));
    }

    // Counts out of range are read as the nearest sensible one.
    bank.channels[0].trace = trace (-5, -1, 1, 1);
    bank.olderCount[0] = -3;
    EXPECT_TRUE (sameColour (testStyle().fill, inBar()));

    bank.olderCount[0] = 99;
    bank.older[0].fill (trace (128, -1, 1, 1));
    EXPECT_TRUE (sameColour (throughBars ({ 26, 41, 56 }), inBar())) << "at most three older hits";
}

TEST (ScopeBank, ABankTenPixelsHighStillDrawsItsZeroLine)
{
    Bank bank;
    bank.style = testStyle;
    bank.count = 8;
    bank.setSize (952, 10);

    const auto image = tesk::test::snapshot (bank);
    const auto s = testStyle();

    // No trace area: the zero line lies at y = 9, 0.7 high, over the bottom of the outline and
    // between the faint guide dots; it runs from x = 6.
    EXPECT_TRUE (sameColour (s.outline, image.getPixelAt (4, 9)));
    EXPECT_TRUE (sameColour (s.outline.interpolatedWith (s.outline.overlaidWith (s.guides), 0.7f), image.getPixelAt (100, 9)));
    EXPECT_TRUE (sameColour (s.fill, image.getPixelAt (100, 8)));
}

// A tick repaints only what `repaintChanges` marks. Painting the new state inside those areas
// over a picture of the old one must give exactly the picture a full paint of the new state
// gives, at the page's scales: nothing a change moves is left outside the marked areas.
TEST (ScopeBank, RepaintingTheMarkedAreasEqualsAFullPaint)
{
    // A wave that differs from column to column, so a stretch drawn from the wrong place shows.
    const auto wave = [] (int columns, float gain, float peak)
    {
        auto t = trace (columns, 0.0f, 0.0f, peak);
        for (int i = 0; i < 128; ++i)
        {
            t.max[i] = gain * std::sin ((float) i * 0.7f) * std::exp (-(float) i / 60.0f);
            t.min[i] = -0.8f * t.max[i] - 0.05f;
        }
        return t;
    };

    struct Change
    {
        const char* what;
        int columnsBefore, columnsAfter;
        float flashBefore, flashAfter;
        float lastGainAfter;     // the newest column's height after
        float windowAfter = 250.0f;
        float peakBefore = 1.0f, peakAfter = 1.0f;     // the older hit's peak is 1
        bool newHit = false;
    };
    const Change changes[] {
        { "the capture grows", 40, 48, 0.0f, 0.0f, 1.0f },
        { "the outline's flash fades", 60, 60, 0.5f, 0.42f, 1.0f },
        { "both, from the first columns", 3, 9, 0.92f, 0.84f, 1.0f },
        { "the newest column fills further", 70, 70, 0.0f, 0.0f, 1.7f },
        { "the capture ends", 120, 128, 0.0f, 0.0f, 1.0f },
        { "the window changes", 128, 128, 0.0f, 0.0f, 1.0f, 1250.0f },
        { "the peak grows under the older hit's", 40, 48, 0.0f, 0.0f, 1.0f, 250.0f, 0.5f, 0.8f },
        { "the peak grows past the older hit's", 40, 48, 0.0f, 0.0f, 1.0f, 250.0f, 0.5f, 1.6f },
        { "a new hit", 128, 4, 0.0f, 0.92f, 1.0f, 250.0f, 1.0f, 0.7f, true },
    };

    for (const float scale : { 1.0f, 0.75f, 1.3f })
        for (const auto& change : changes)
        {
            SCOPED_TRACE (juce::String (change.what) + " at " + juce::String (scale));
            Bank bank;
            bank.style = testStyle;
            bank.count = 8;
            bank.setSize (928, 90);
            bank.setVisible (true);
            for (int i = 0; i < 8; ++i)
            {
                bank.channels[(size_t) i].name = "DRUM";
                bank.channels[(size_t) i].label = "2025";
                bank.channels[(size_t) i].trace = wave (90, 0.9f, 1.0f);
                bank.older[(size_t) i][0] = wave (128, 0.5f, 1.0f);
                bank.olderCount[(size_t) i] = 1;
            }
            const int v = 2;
            bank.channels[(size_t) v].trace = wave (change.columnsBefore, 0.9f, change.peakBefore);
            bank.flash[(size_t) v] = change.flashBefore;

            const auto picture = [&] (const juce::RectangleList<int>* within, juce::Image onto)
            {
                juce::Graphics g (onto);
                g.addTransform (juce::AffineTransform::scale (scale));
                if (within != nullptr)
                    g.reduceClipRegion (*within);
                g.fillAll (juce::Colour (0xff202428));     // the panel under the bank
                bank.paintEntireComponent (g, false);
                return onto;
            };
            const auto blank = [&] { return juce::Image (juce::Image::ARGB, (int) std::ceil (928 * scale), (int) std::ceil (90 * scale), true); };

            auto incremental = picture (nullptr, blank());

            const auto before = bank.channels[(size_t) v];
            auto after = wave (change.columnsAfter, change.newHit ? -0.6f : 0.9f, change.peakAfter);
            if (change.lastGainAfter != 1.0f)
                after.max[change.columnsAfter - 1] = 0.3f * change.lastGainAfter;
            after.lengthMs = change.windowAfter;
            if (change.newHit)
            {
                // As the owner does: the held trace joins the older ones.
                after.hits = before.trace.hits + 1;
                bank.older[(size_t) v][1] = bank.older[(size_t) v][0];
                bank.older[(size_t) v][0] = before.trace;
                bank.olderCount[(size_t) v] = 2;
            }
            bank.channels[(size_t) v].trace = after;
            bank.flash[(size_t) v] = change.flashAfter;

            auto* recorder = new tesk::test::RepaintRecorder();
            bank.setCachedComponentImage (recorder);
            recorder->asked.clear();
            bank.repaintChanges (v, before, change.flashBefore);
            const auto asked = recorder->asked;
            bank.setCachedComponentImage (nullptr);
            ASSERT_FALSE (asked.isEmpty());

            picture (&asked, incremental);
            const auto full = picture (nullptr, blank());

            // Where a clip's edge cuts a filled shape the renderer rounds that pixel a level apart,
            // once for each translucent layer over it (face, bars, traces); a line or a bar a
            // change moved outside the marked areas is tens of levels off.
            const auto d = tesk::test::differences (incremental, full, 4);
            EXPECT_EQ (d.count, 0) << "at " << d.where.toString() << " (device pixels); marked: " << tesk::test::describe (asked);

            // And the change costs its own column, not the bank, and not the words of its header.
            EXPECT_TRUE (bank.columnArea (v).contains (asked.getBounds()));
            EXPECT_FALSE (asked.intersectsRectangle (bank.columnArea (v).withTrimmedLeft (12).withTrimmedRight (12).withY (6).withHeight (6)));
        }
}

// The footer's words are kept for the last peaks asked for; comparing this tick's with the last
// one's must not let the second lookup overwrite the first, whatever order the peaks came in.
TEST (ScopeBank, AFooterWhoseWordsChangeIsRepaintedWhateverPeaksCameBefore)
{
    const auto withPeak = [] (float peak) { return trace (40, -0.2f, 0.2f, peak); };
    // Pairs of (the last tick's peak, this tick's), one tick after another on one bank. In each
    // sequence the second tick finds one of its peaks kept as the less recent of the two.
    const std::vector<std::vector<std::pair<float, float>>> sequences {
        { { 0.25f, 0.5f }, { 0.125f, 0.5f } },
        { { 0.25f, 0.5f }, { 0.25f, 0.125f } },
    };
    for (const auto& ticks : sequences)
    {
        Bank bank;
        bank.style = testStyle;
        bank.count = 1;
        bank.setSize (200, 90);
        bank.setVisible (true);
        // A louder older hit holds the scale, so only the footer's words change.
        bank.older[0][0] = trace (128, -0.9f, 0.9f, 1.0f);
        bank.olderCount[0] = 1;
        for (const auto& [peakBefore, peakNow] : ticks)
        {
            SCOPED_TRACE (juce::String (peakBefore) + " > " + juce::String (peakNow));
            tesk::scope::Channel before;
            before.name = "KICK";
            before.trace = withPeak (peakBefore);
            bank.channels[0] = before;
            bank.channels[0].trace = withPeak (peakNow);
            auto* recorder = new tesk::test::RepaintRecorder();
            bank.setCachedComponentImage (recorder);
            recorder->asked.clear();
            bank.repaintChanges (0, before, 0.0f);
            const auto asked = recorder->asked;
            bank.setCachedComponentImage (nullptr);
            EXPECT_TRUE (asked.intersectsRectangle ({ 0, 80, 200, 10 })) << tesk::test::describe (asked);     // the footer's row
        }
    }
}

// Each column keeps a picture of what stays put between hits and draws what moves over it.
// Whatever changes between two paints, the bank that kept its pictures shows exactly what a new
// bank shows.
TEST (ScopeBank, KeptPicturesShowWhatANewBankShows)
{
    const auto wave = [] (float gain, int columns, float peak)
    {
        auto t = trace (columns, 0.0f, 0.0f, peak);
        for (int i = 0; i < 128; ++i)
            t.max[i] = -(t.min[i] = gain * std::sin ((float) i * 0.4f));
        return t;
    };
    const auto otherStyle = []
    {
        auto s = testStyle();
        s.fill = juce::Colour (0xff202830);
        s.traceColour = juce::Colour (0xff40a0d0);
        return s;
    };

    const struct
    {
        const char* what;
        std::function<void (Bank&)> change;     // done to both banks: the same twice
    } changes[] {
        { "the trace grows", [&] (Bank& b) { b.channels[1].trace = wave (0.5f, 90, 0.5f); } },
        { "a louder peak rescales", [&] (Bank& b) { b.channels[1].trace = wave (0.5f, 90, 2.0f); } },
        { "an older hit behind", [&] (Bank& b) { b.older[1][0] = wave (0.9f, 128, 0.9f); b.olderCount[1] = 1; } },
        { "another older hit", [&] (Bank& b) { b.older[1][1] = wave (0.3f, 128, 0.3f); b.olderCount[1] = 2; } },
        { "a mute", [] (Bank& b) { b.channels[1].muted = true; } },
        { "a new name and label", [] (Bank& b) { b.channels[1].name = "OPEN HAT"; b.channels[1].label = "SOLO  2013  > OUT 7"; } },
        { "a flash", [] (Bank& b) { b.flash[1] = 0.6f; } },
        { "the flash fades", [] (Bank& b) { b.flash[1] = 0.25f; } },
        { "a new hit while it flashes", [&] (Bank& b) { b.channels[1].trace = wave (0.7f, 20, 0.7f); b.channels[1].trace.hits = 2; b.flash[1] = 1.0f; } },
        { "the flash gone", [] (Bank& b) { b.flash[1] = 0.0f; } },
        { "a new peak and window", [] (Bank& b) { b.channels[1].trace.peak = 0.25f; b.channels[1].trace.lengthMs = 610.0f; } },
        { "another look", [&] (Bank& b) { b.style = otherStyle; } },
        { "another size", [] (Bank& b) { b.setSize (700, 120); } },
        { "fewer columns", [] (Bank& b) { b.count = 5; } },
    };

    // Without the page under it a column's picture has clear corners; with it, none.
    bool withPage = false;
    const auto start = [&] (Bank& b)
    {
        if (withPage)
        {
            b.paintUnder = [] (juce::Graphics& g, juce::Rectangle<int> area)
            {
                g.setGradientFill (juce::ColourGradient (juce::Colour (0xff302010), 0.0f, 0.0f, juce::Colour (0xff103040), 500.0f, 90.0f, false));
                g.fillRect (area);
            };
            b.underKey = [] { return juce::uint64 { 1 }; };
        }
        b.style = testStyle;
        b.count = 8;
        b.setSize (928, 90);
        for (int i = 0; i < 8; ++i)
        {
            b.channels[(size_t) i].name = "DRUM";
            b.channels[(size_t) i].label = "2025";
            b.channels[(size_t) i].trace = wave (0.4f + 0.05f * (float) i, 40, 0.6f);
        }
    };

    for (const bool page : { false, true })
    {
        withPage = page;
        Bank kept;
        start (kept);
        std::vector<const std::function<void (Bank&)>*> done;
        for (const auto& c : changes)
        {
            SCOPED_TRACE (std::string (c.what) + (page ? ", with the page under it" : ""));
            tesk::test::snapshot (kept);      // the pictures of the state before
            c.change (kept);
            done.push_back (&c.change);

            Bank fresh;
            start (fresh);
            for (const auto* change : done)
                (*change) (fresh);

            const auto a = tesk::test::snapshot (kept), b = tesk::test::snapshot (fresh);
            int differing = 0;
            for (int y = 0; y < a.getHeight(); ++y)
                for (int x = 0; x < a.getWidth(); ++x)
                    differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
            EXPECT_EQ (0, differing);
        }
    }
}
