/*
 * Drives a SongView with synthetic clicks and wheel turns, or hands it a playing position, and
 * checks the values, undo labels, messages, picks, texts and pixels that come out. A test sets the
 * song with setSong, which also clears the history and the collected callbacks, so that later
 * expectations list what the gesture alone caused. Gestures go in at a slot and a height; results
 * are read back from the processor through now(), undoLabels() and the two callback lists. The
 * double-click fixture adds an earlier tempo step that must survive, and the paint fixture renders
 * the view into an enlarged image and samples points whose positions it works out itself.
 */
#include "ui/SongView.h"

#include "MouseKit.h"
#include "ProcessorKit.h"
#include "StepsTestKit.h"

#include "ui/Palette.h"
#include "base/UndoNames.h"

using namespace tesk::test;
using tesk::kaldro::ui::SongView;

namespace
{
    // The view as the editor lays it out.
    constexpr int width = 742, height = 194;
    // Heights inside the view's bands, from top to bottom. They are tied to the 194 height above
    // and must move with the layout.
    constexpr float numbers = 8.0f, letters = 60.0f, repeatsBand = 150.0f, summaryLine = 185.0f;

    // The middle of a zero-based slot. A sixteenth of 742 is 46.375, so slot 4 gives x = 4.5 *
    // 46.375, about 208.7.
    juce::Point<float> at (int slot, float y) { return { ((float) slot + 0.5f) * (float) width / 16.0f, y }; }

    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
}

// Holds the view under test and records what it reports, so that a test can check a gesture's
// effect on the processor and on the callbacks side by side.
class SongViewTest : public StepsTest
{
protected:
    // The base set-up comes first because the view is built on proc(). The closing forget() drops
    // whatever was recorded on the way.
    void SetUp() override
    {
        StepsTest::SetUp();
        view = std::make_unique<SongView> (proc());
        view->setSize (width, height);
        view->onMessage = [this] (const juce::String& t) { messages.add (t); };
        view->onPickPattern = [this] (int p) { picks.push_back (p); };
        forget();
    }

    void TearDown() override
    {
        // The view goes before the base fixture is torn down, as it was built on the processor.
        view.reset();
        StepsTest::TearDown();
    }

    /** Sets song values (index, value pairs) outside the history, then starts afresh. */
    void setSong (const std::vector<std::pair<int, float>>& changes)
    {
        tesk::test::setOutsideHistory (proc(), changes);
        forget();
    }

    // Clears history, messages and picks but leaves the song's values as they are. Tests also call
    // it halfway, to begin a new count from the current state.
    void forget()
    {
        tesk::test::Probe::undoManager (proc()).clearUndoHistory();
        messages.clear();
        picks.clear();
    }

    // Patterns count from 0 for A to 3 for D. The values are floats, hence the rounding.
    int patternOf (int slot) { return juce::roundToInt (now()[(size_t) tk::songPatternIndex (slot)]); }
    int repeatsOf (int slot) { return juce::roundToInt (now()[(size_t) tk::songRepeatsIndex (slot)]); }
    int songLength()         { return juce::roundToInt (now()[tk::songLengthIndex]); }

    std::unique_ptr<SongView> view;
    juce::StringArray messages;
    std::vector<int> picks;
};

//==============================================================================
TEST_F (SongViewTest, ANumberClickSetsTheSongLengthAsOneStep)
{
    struct Case { int slot; juce::ModifierKeys mods; int length; juce::String step; juce::String message; };
    // Slots count from zero, so clicking slot 4 gives a length of 5. Shift makes no difference
    // here, and a length of 1 takes the singular SLOT.
    const Case cases[] = {
        { 4, {},    5, "SONG  5 SLOTS", "SONG  |  5 SLOTS  |  UNDO TAKES IT BACK" },
        { 4, shift, 5, "SONG  5 SLOTS", "SONG  |  5 SLOTS  |  UNDO TAKES IT BACK" },
        { 0, {},    1, "SONG  1 SLOT",  "SONG  |  1 SLOT  |  UNDO TAKES IT BACK" },
        { 15, {},  16, "SONG  16 SLOTS", "SONG  |  16 SLOTS  |  UNDO TAKES IT BACK" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.step);
        // Starts at 4, a length none of the cases ends on, so each click is a real change and must
        // leave a step.
        setSong ({ { tk::songLengthIndex, 4.0f } });

        tesk::test::click (*view, at (c.slot, numbers), c.mods);

        EXPECT_EQ (c.length, songLength());
        EXPECT_EQ (juce::StringArray { c.step }, undoLabels());
        EXPECT_EQ (juce::StringArray { c.message }, messages);
    }
}

TEST_F (SongViewTest, GesturesThatChangeNothing)
{
    const auto before = now();

    tesk::test::wheel (*view, at (4, numbers), 1.0f);                    // the wheel on the numbers
    tesk::test::wheel (*view, at (4, summaryLine), 1.0f);                // and on the summary
    tesk::test::click (*view, at (4, summaryLine));                      // a click on the summary
    tesk::test::click (*view, at (2, letters), juce::ModifierKeys::rightButtonModifier);
    tesk::test::click (*view, at (2, letters), juce::ModifierKeys::ctrlModifier);
    tesk::test::click (*view, at (2, numbers), juce::ModifierKeys::rightButtonModifier);

    // Values, history, messages and picks are checked apart: a gesture could leave the values
    // alone and still record an empty step or say something.
    expectSameValues (before, now(), "after gestures that do nothing");
    EXPECT_TRUE (undoLabels().isEmpty());
    EXPECT_TRUE (messages.isEmpty());
    EXPECT_TRUE (picks.empty());
}

TEST_F (SongViewTest, LettersByClickAndWheel)
{
    // Slot 1 plays A three times.
    setSong ({ { tk::songPatternIndex (0), 0.0f }, { tk::songRepeatsIndex (0), 3.0f } });

    // A plain click moves one letter up, from 0 to 1. The repeats stay at 3 and appear in both the
    // label and the message.
    tesk::test::click (*view, at (0, letters));
    EXPECT_EQ (1, patternOf (0));
    EXPECT_EQ (juce::StringArray { "SONG 1  B x 3" }, undoLabels());
    EXPECT_EQ (juce::StringArray { "SONG 1  |  B x 3" }, messages);

    // Shift goes back: B, A, then D (A wraps to D going down).
    tesk::test::click (*view, at (0, letters), shift);
    tesk::test::click (*view, at (0, letters), shift);
    EXPECT_EQ (3, patternOf (0));
    // undoLabels() lists the newest step first, so the climb to B stands last and the wrap from A
    // to D first.
    EXPECT_EQ ((juce::StringArray { "SONG 1  D x 3", "SONG 1  A x 3", "SONG 1  B x 3" }), undoLabels());

    // And D wraps to A going up.
    tesk::test::click (*view, at (0, letters));
    EXPECT_EQ (0, patternOf (0));
    // Back from A to D, so that the wheel part below starts from pattern 3 with an empty history.
    tesk::test::click (*view, at (0, letters), shift);
    forget();

    // Wheel down over D: small movements gather until they make a step.
    tesk::test::wheel (*view, at (0, letters), -0.1f);
    EXPECT_EQ (3, patternOf (0));
    EXPECT_TRUE (undoLabels().isEmpty());

    // The second -0.1 brings the sum to -0.2, which is enough for one step: D goes down to C.
    tesk::test::wheel (*view, at (0, letters), -0.1f);
    EXPECT_EQ (2, patternOf (0));
    EXPECT_EQ (juce::StringArray { "SONG 1  C x 3" }, undoLabels());
    EXPECT_EQ (juce::StringArray { "SONG 1  |  C x 3" }, messages);

    // The gathered movement travels with the pointer to another slot.
    const int nextPattern = patternOf (1);
    // Slot 0 gets +0.1, too little for a step. The next +0.1 falls on slot 1 and completes the 0.2
    // there, so slot 1 changes and slot 0 keeps C.
    tesk::test::wheel (*view, at (0, letters), 0.1f);
    tesk::test::wheel (*view, at (1, letters), 0.1f);
    EXPECT_EQ (2, patternOf (0));
    EXPECT_EQ ((nextPattern + 1) % 4, patternOf (1));
    // One step from C on slot 0, one from slot 1's letter.
    EXPECT_EQ (2, undoLabels().size());
}

TEST_F (SongViewTest, RepeatsByClickAndWheelStopAtOneAndSixteen)
{
    setSong ({ { tk::songPatternIndex (0), 0.0f }, { tk::songRepeatsIndex (0), 3.0f } });

    tesk::test::click (*view, at (0, repeatsBand));
    EXPECT_EQ (4, repeatsOf (0));
    EXPECT_EQ (juce::StringArray { "SONG 1  A x 4" }, undoLabels());
    EXPECT_EQ (juce::StringArray { "SONG 1  |  A x 4" }, messages);

    // A single turn of 0.2 is a full step by itself. The turn back is recorded as a step of its
    // own, not merged with the first, so three labels stand in the history.
    tesk::test::wheel (*view, at (0, repeatsBand), 0.2f);
    EXPECT_EQ (5, repeatsOf (0));
    tesk::test::wheel (*view, at (0, repeatsBand), -0.2f);
    EXPECT_EQ (4, repeatsOf (0));
    EXPECT_EQ ((juce::StringArray { "SONG 1  A x 4", "SONG 1  A x 5", "SONG 1  A x 4" }), undoLabels());

    struct Case { float start; juce::ModifierKeys mods; juce::String message; };
    const Case ends[] = {
        { 16.0f, {},    "SONG 1  |  A x 16" },
        { 1.0f,  shift, "SONG 1  |  A x 1" },
    };

    // The start value is already at the limit and the click pushes beyond it, so the expected
    // result is the start value itself.
    for (const auto& c : ends)
    {
        SCOPED_TRACE (c.message);
        setSong ({ { tk::songRepeatsIndex (0), c.start } });

        tesk::test::click (*view, at (0, repeatsBand), c.mods);

        EXPECT_EQ ((int) c.start, repeatsOf (0));
        EXPECT_TRUE (undoLabels().isEmpty()) << undoLabels().joinIntoString (", ");   // nothing changed, no step
        EXPECT_EQ (juce::StringArray { c.message }, messages);                        // but it says so
    }
}

TEST_F (SongViewTest, AChangePastTheEndFirstExtendsTheSong)
{
    // With a length of 4, index 6 lies past the end. Its C x 3 is there beforehand, so the click
    // must turn it into D x 3 and not start from a default.
    setSong ({ { tk::songLengthIndex, 4.0f }, { tk::songPatternIndex (6), 2.0f }, { tk::songRepeatsIndex (6), 3.0f },
               { tk::songRepeatsIndex (5), 2.0f } });

    tesk::test::click (*view, at (6, letters));

    EXPECT_EQ (7, songLength());
    EXPECT_EQ (3, patternOf (6));
    // Two separate steps, newest first: the length went to 7 before the letter changed. Only the
    // letter's change is announced.
    EXPECT_EQ ((juce::StringArray { "SONG 7  D x 3", "SONG  7 SLOTS" }), undoLabels());
    EXPECT_EQ (juce::StringArray { "SONG 7  |  D x 3" }, messages);

    // Within the song now: one step only.
    tesk::test::click (*view, at (5, repeatsBand));
    EXPECT_EQ (3, repeatsOf (5));
    EXPECT_EQ (3, undoLabels().size());
    EXPECT_EQ (7, songLength());
}

//==============================================================================
// A double-click on a letter: the first click changes it, the second takes exactly that step
// back and opens the slot's pattern.
class SongViewDoubleClickTest : public SongViewTest
{
protected:
    // Order matters: setSong clears the history, so the tempo step has to be made after it, and
    // through setValues, which records it.
    void SetUp() override
    {
        SongViewTest::SetUp();
        setSong ({ { tk::songLengthIndex, 4.0f }, { tk::songPatternIndex (0), 0.0f }, { tk::songRepeatsIndex (0), 3.0f } });

        // An earlier step that must survive.
        auto v = now();
        v[tk::tempoIndex] = 133.0f;
        proc().setValues (v, tesk::undo::name ("TEMPO  133"));
    }
};

TEST_F (SongViewDoubleClickTest, TheSecondClickTakesBackTheFirstClicksStepAndOpensThePattern)
{
    // The last argument is the click's number within the gesture: 1 for a first click, 2 for the
    // second of a double-click.
    tesk::test::click (*view, at (0, letters), {}, 1);
    ASSERT_EQ (1, patternOf (0));

    tesk::test::click (*view, at (0, letters), {}, 2);

    EXPECT_EQ (0, patternOf (0));
    EXPECT_EQ (juce::StringArray { "TEMPO  133" }, undoLabels());
    // The letter's step sits in the redo list, which shows it was undone and not cancelled by a
    // new, opposite step.
    EXPECT_EQ (juce::StringArray { "SONG 1  B x 3" }, redoLabels());
    EXPECT_EQ (std::vector<int> { 0 }, picks);
    EXPECT_EQ (juce::StringArray { "SONG 1  |  B x 3" }, messages);   // the second click says nothing
    EXPECT_FLOAT_EQ (133.0f, now()[tk::tempoIndex]);

    // A third click of the same gesture has nothing left to take back.
    tesk::test::click (*view, at (0, letters), {}, 3);
    EXPECT_EQ (juce::StringArray { "TEMPO  133" }, undoLabels());
    EXPECT_FLOAT_EQ (133.0f, now()[tk::tempoIndex]);
    // The third click still picks the pattern, so pattern 0 is listed twice, while the tempo step
    // below stays untouched.
    EXPECT_EQ ((std::vector<int> { 0, 0 }), picks);
}

TEST_F (SongViewDoubleClickTest, WhenTheHistoryMovedOnTheSecondClickLeavesItAlone)
{
    // Each case puts something between the two clicks. The pick is the slot's pattern as the
    // second click finds it: 1 (B) while the first click's step stands, 0 (A) once it was undone.
    struct Case
    {
        const char* what;
        std::function<void()> between;
        juce::StringArray undo;     // the history after the second click
        int pick;
    };

    const std::vector<Case> cases = {
        { "another edit",
          [this] {
              auto v = now();
              v[tk::tempoIndex] = 140.0f;
              proc().setValues (v, tesk::undo::name ("TEMPO  140"));
          },
          { "TEMPO  140", "SONG 1  B x 3", "TEMPO  133" }, 1 },
        { "a MIDI action",
          [this] {
              // The action is stored directly, and runMidi() then carries it out, leaving its own
              // step on top.
              tesk::test::Probe::midiMap (proc()).pendingAction.store (8);      // PLAY SONG
              proc().runMidi();
          },
          { "PLAY  SONG", "SONG 1  B x 3", "TEMPO  133" }, 1 },
        { "a knob turned in between, which joined the open step",
          [this] {
              // The hard case: the turn joins the letter's step, so the labels look as if nothing
              // had happened. Undoing that step now would take the tempo change back too.
              turn (tk::tempoIndex, 150.0f);
              proc().settleUndo();
          },
          { "SONG 1  B x 3", "TEMPO  133" }, 1 },
        { "the step undone in between",
          [this] { proc().history().undo(); },
          { "TEMPO  133" }, 0 },
        { "the view's own next step",
          [this] { tesk::test::wheel (*view, at (0, repeatsBand), 1.0f); },
          { "SONG 1  B x 4", "SONG 1  B x 3", "TEMPO  133" }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Runs again on top of the framework's own call, so each case gets a new view, an empty
        // pick list and a history holding just the tempo step.
        SetUp();

        tesk::test::click (*view, at (0, letters), {}, 1);
        c.between();
        // Taken after the event in between, since the second click must keep what that event did.
        const auto before = now();

        tesk::test::click (*view, at (0, letters), {}, 2);

        EXPECT_EQ (c.undo, undoLabels());
        expectSameValues (before, now(), "the second click");
        EXPECT_EQ (std::vector<int> { c.pick }, picks);
    }
}

TEST_F (SongViewDoubleClickTest, PastTheEndOnlyTheLettersStepIsTakenBack)
{
    setSong ({ { tk::songLengthIndex, 4.0f }, { tk::songPatternIndex (6), 2.0f } });

    tesk::test::click (*view, at (6, letters), {}, 1);
    tesk::test::click (*view, at (6, letters), {}, 2);

    EXPECT_EQ (2, patternOf (6));
    // The extension was a step of its own, so undoing the letter, D back to C, leaves the length
    // at 7. The pick is the restored C, pattern 2.
    EXPECT_EQ (7, songLength());
    EXPECT_EQ (juce::StringArray { "SONG  7 SLOTS" }, undoLabels());
    EXPECT_EQ (std::vector<int> { 2 }, picks);
}

TEST_F (SongViewDoubleClickTest, WorksWithoutCallbacks)
{
    // Both callbacks are optional, so the view has to test them before calling, and the second
    // click must still undo the letter without them.
    view->onMessage = nullptr;
    view->onPickPattern = nullptr;

    tesk::test::click (*view, at (0, letters), {}, 1);
    tesk::test::click (*view, at (0, letters), {}, 2);
    EXPECT_EQ (0, patternOf (0));
}

//==============================================================================
// What the view shows of the song and of the playing position fed to it.
class SongViewPaintTest : public SongViewTest
{
protected:
    // Enlarged four times, to 2968 by 776 pixels, so that small dots and thin marks cover whole
    // pixels that can be sampled.
    static constexpr float scale = 4.0f;

    // The image starts out fully transparent, so whatever the view leaves unpainted keeps alpha 0.
    // The end mark test relies on that.
    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, (int) (width * scale), (int) (height * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        view->paint (g);
        return image;
    }

    static juce::Colour pixel (const juce::Image& image, float x, float y)
    {
        return image.getPixelAt (juce::roundToInt (x * scale), juce::roundToInt (y * scale));
    }

    // Allows a difference of 4 in the worst of red, green and blue, for blending and rounding.
    // Alpha is not compared, so a test that cares about it must check it separately.
    static void expectNear (juce::Colour expected, juce::Colour actual, const char* what)
    {
        const int d = std::max ({ std::abs (expected.getRed() - actual.getRed()),
                                  std::abs (expected.getGreen() - actual.getGreen()),
                                  std::abs (expected.getBlue() - actual.getBlue()) });
        EXPECT_LE (d, 4) << what << ": expected " << expected.toDisplayString (true) << ", got "
                         << actual.toDisplayString (true);
    }

    // The left edge of a card, 2 in from its slot's edge: slot 1 starts at 46.375, its card at
    // 48.375.
    static float slotX (int i) { return (float) i * (float) width / 16.0f + 2.0f; }

    // A point of a card's face away from its texts.
    static juce::Point<float> cardFace (int i) { return { slotX (i) + 4.0f, 24.0f }; }

    // The centre of bar dot k of slot i (repeats r).
    static juce::Point<float> dot (int i, int r, int k)
    {
        // Repeats the view's own layout sums, so a change to the dots there must be made here too.
        // A card is 42.375 wide; 4 bars sit 5 apart, while 12 bars show 8 dots squeezed to 34.375
        // / 8, about 4.3 apart. The row is centred, so for slot 1 with 4 bars the first dot is at
        // 62.06.
        const float cw = (float) width / 16.0f - 4.0f;
        const int n = std::min (r, 8);
        const float sp = std::min ((cw - 8.0f) / (float) n, 5.0f);
        return { slotX (i) + cw / 2.0f - (float) (n - 1) * sp / 2.0f + (float) k * sp, 16.0f + (height - 38.0f) - 6.0f };
    }
};

TEST_F (SongViewPaintTest, ThePlayingSlotIsLitAndItsBarsCounted)
{
    setSong ({ { tk::songLengthIndex, 4.0f }, { tk::songRepeatsIndex (1), 4.0f }, { tk::playIndex, 6.0f } });
    const auto& p = tesk::kaldro::paletteOf (*view);

    // The position is written straight into the view's snapshot, with no playback running. Slot
    // and bar count from zero: slot 1, bar 2 reads as SLOT 2, 3 OF 4.
    view->view.running = true;
    view->view.songMode = true;
    view->view.songSlot = 1;
    view->view.songBar = 2;
    view->view.pattern = 0;

    EXPECT_EQ ("SLOT 2  A  3 OF 4", view->position());

    auto image = paint();
    const auto litFace = tesk::kaldro::brightened (p.c4, 0.12f);
    expectNear (litFace, pixel (image, cardFace (1).x, cardFace (1).y), "the playing slot");
    expectNear (p.c3, pixel (image, cardFace (0).x, cardFace (0).y), "another slot");

    for (int k = 0; k < 4; ++k)
    {
        const auto d = dot (1, 4, k);
        // Bars 0 to 2 are full colour, the current one included. Bar 3 is a 60 percent dim layer,
        // so its expected colour depends on the lit face beneath it.
        const auto expected = k <= 2 ? p.c10 : litFace.overlaidWith (p.dim.withAlpha ((juce::uint8) 0x99));
        expectNear (expected, pixel (image, d.x, d.y), k <= 2 ? "a bar played" : "a bar to come");
    }

    // A bar past the eighth keeps the last of eight dots lit.
    setSong ({ { tk::songRepeatsIndex (1), 12.0f } });
    view->view.songBar = 10;
    image = paint();
    // Bar 10 of 12 has no dot of its own, so the mark stays on dot 7, the last one.
    expectNear (p.c10, pixel (image, dot (1, 12, 7).x, dot (1, 12, 7).y), "the eighth dot");

    // An ended song lights nothing and says so.
    view->view.songEnded = true;
    // The ended flag wins although the snapshot still says running, with slot 1 and bar 10.
    EXPECT_EQ ("THE SONG HAS ENDED", view->position());
    image = paint();
    expectNear (p.c3, pixel (image, cardFace (1).x, cardFace (1).y), "no slot lit once ended");
    expectNear (p.c3.overlaidWith (p.dim.withAlpha ((juce::uint8) 0x99)),
                pixel (image, dot (1, 12, 0).x, dot (1, 12, 0).y), "no bar lit once ended");
}

TEST_F (SongViewPaintTest, TheSummaryLine)
{
    setSong ({ { tk::songLengthIndex, 4.0f }, { tk::songLoopIndex, 1.0f }, { tk::lengthIndex, 16.0f },
               { tk::songRepeatsIndex (0), 3.0f }, { tk::songRepeatsIndex (1), 1.0f },
               { tk::songRepeatsIndex (2), 3.0f }, { tk::songRepeatsIndex (3), 1.0f },
               { tk::songRepeatsIndex (4), 9.0f }, { tk::playIndex, 0.0f } });

    // The repeats of the four slots add up to 3 + 1 + 3 + 1 = 8, times 16 steps is 128. The 9
    // repeats in the fifth slot lie past the end and must not count.
    EXPECT_EQ ("4 SLOTS, 8 TIMES ROUND (128 STEPS), THEN FROM THE TOP", view->summary());
    EXPECT_EQ ("PLAY IS NOT ON SONG: SET PLAY TO SONG TO HEAR IT", view->position());

    setSong ({ { tk::songLengthIndex, 1.0f }, { tk::songLoopIndex, 0.0f }, { tk::lengthIndex, 12.0f }, { tk::playIndex, 6.0f } });
    // Slot 1 still has its 3 repeats from above: 3 * 12 = 36 steps. With the loop off the ending
    // reads silence.
    EXPECT_EQ ("1 SLOT, 3 TIMES ROUND (36 STEPS), THEN SILENCE", view->summary());
    EXPECT_EQ ("", view->position());    // on SONG, stopped

    // Running patterns (not the song) with PLAY on SONG just set: nothing to say either.
    view->view.running = true;
    EXPECT_EQ ("", view->position());
}

TEST_F (SongViewPaintTest, TheEndOfTheSongIsMarkedAfterTheLastSlot)
{
    const auto& p = tesk::kaldro::paletteOf (*view);

    for (const int len : { 1, 4, 16 })
    {
        SCOPED_TRACE (len);
        setSong ({ { tk::songLengthIndex, (float) len } });
        const auto image = paint();
        // Half a unit before the slot boundary, in the gap between cards: for 4 slots x = 185,
        // where the last card ends at 183.5 and the next begins at 187.5.
        const float x = (float) len * (float) width / 16.0f - 0.5f;
        const auto mark = pixel (image, x, 100.0f);

        expectNear (p.c10, mark, "the end mark");
        // Needed because expectNear ignores alpha, and a faint mark could pass on its colour
        // alone.
        EXPECT_GT (mark.getAlpha(), 0x99);

        // After 16 slots the next boundary would be at about 788, outside the 742 wide view, so
        // there is nothing to sample.
        if (len < 16)
        {
            // Where the mark is not, there is only the gap between two cards.
            EXPECT_EQ (0, pixel (image, (float) (len + 1) * (float) width / 16.0f - 0.5f, 100.0f).getAlpha());
        }
    }
}

TEST_F (SongViewPaintTest, SnapshotValuesOutOfRangeDrawClamped)
{
    view->view.running = true;
    view->view.songMode = true;
    view->view.songSlot = 99;
    view->view.songBar = -7;
    view->view.pattern = 9;
    setSong ({ { tk::songRepeatsIndex (15), 2.0f } });

    // Slot 99 reads as the last slot, 16, bar -7 as the first and pattern 9 as D.
    EXPECT_EQ ("SLOT 16  D  1 OF 2", view->position());
    paint();    // and no slot is lit, nothing breaks

    for (const auto skin : { tesk::kaldro::TESK, tesk::kaldro::NOCHE, tesk::kaldro::BLANCO })
    {
        // currentSkin() is assigned through, so the change would outlast this test. The old value
        // is copied first and put back at the end of each round.
        const auto saved = tesk::kaldro::currentSkin();
        tesk::kaldro::currentSkin() = skin;
        // The bands take 38 off the height, as in dot() above, so at 20 the card height would come
        // out as -18 without clamping.
        view->setSize (100, 20);    // too small for its bands: everything clamps to nothing
        paint();
        view->setSize (width, height);
        tesk::kaldro::currentSkin() = saved;
    }
}
