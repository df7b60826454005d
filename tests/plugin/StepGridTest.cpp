/*
 * Drives a step grid with made-up mouse events on a real processor and checks what comes of them:
 * step states, audition values, undo labels and painted pixels. StepGridTest supplies the empty
 * patterns, the cell geometry and the press, drag and release helpers, and StepGridPaintTest adds
 * reading pixels back. Steps, LENGTH and mutes live in the processor, which several grids can
 * share, while the edited pattern, the view and the mouse state belong to one grid. The later
 * paint tests rest on that split: they bring two grids, or one grid painted two ways, to the same
 * state and compare the images.
 */
#include "StepsTestKit.h"
#include "MouseKit.h"

#include "engine/Values.h"
#include "ui/Palette.h"
#include "ui/StepGrid.h"
#include "base/UndoNames.h"
#include "ProcessorProbe.h"
#include "RepaintRecorder.h"

#include <cmath>
#include <limits>

using namespace tesk::test;
using tesk::test::mouseAt;
using tesk::test::sameColour;

namespace
{

/** A grid of the editor's size on a processor whose patterns start empty and whose history
    starts clean. */
class StepGridTest : public StepsTest
{
protected:
    static constexpr auto left = juce::ModifierKeys::leftButtonModifier;

    void SetUp() override
    {
        StepsTest::SetUp();

        // Starts from the processor's own values and changes only the masks and LENGTH, so the
        // other parameters keep what the processor came up with.
        auto v = now();

        for (int k = 0; k < tk::numValues; ++k)
            if (tk::isMaskIndex (k))
                v[(size_t) k] = 0.0f;

        v[tk::lengthIndex] = 16.0f;
        proc().setValues (v, {});
        // Comes after setValues, so that nothing the set-up wrote can be counted or undone by a
        // test.
        tesk::test::Probe::undoManager (proc()).clearUndoHistory();

        grid = std::make_unique<tk::ui::StepGrid> (proc());
        // The size that cell() counts on: 66 + 16 * 42.25 = 742 wide and 14 + 8 * 25.25 = 216
        // high.
        grid->setSize (742, 216);
    }

    void TearDown() override
    {
        // The grid was built on the processor, so it goes before the base class destroys that.
        grid.reset();
        StepsTest::TearDown();
    }

    /** The middle of a cell (step 0..15, voice 0..7) in the editor's geometry. */
    static juce::Point<int> cell (int step, int voice)
    {
        // Names take the 66 units on the left and step numbers the 14 on top. Step 0 of voice 0
        // gives 66 + 21.125 and 14 + 12.625, cut to (87, 26); step 15 of voice 7 gives (720, 203).
        return { (int) (66.0 + (step + 0.5) * 42.25), (int) (14.0 + (voice + 0.5) * 25.25) };
    }

    // An x of 30 lies left of the cells, which begin at 66; the height is that of the voice's row.
    static juce::Point<int> name (int voice) { return { 30, cell (0, voice).y }; }

    void press (juce::Point<int> at, juce::ModifierKeys mods = left)
    {
        // Kept because later drag and release events must also carry the point where the press
        // began.
        pressedAt = at;
        grid->mouseDown (mouseAt (*grid, at, mods));
    }

    // The left button is reported here whatever button press() used, so a drag after a right click
    // is held back only by what the grid remembers of the press.
    void dragTo (juce::Point<int> at) { grid->mouseDrag (mouseAt (*grid, at, left, pressedAt)); }
    // Lets go at the pressed point, not where the last drag ended, and with no button down.
    void release() { grid->mouseUp (mouseAt (*grid, pressedAt, {}, pressedAt)); }

    void click (juce::Point<int> at, juce::ModifierKeys mods = left)
    {
        press (at, mods);
        release();
    }

    // Takes voice, pattern, step, while cell() takes step before voice. The result is 0 for off, 1
    // for a hit and 2 for an accent.
    int state (int voice, int pattern, int step) { return tk::getStep (now(), voice, pattern, step); }

    /** The audition slot of a voice, emptied as the audio thread would. */
    float heard (int voice) { return tesk::test::Probe::auditions (proc())[(size_t) voice].exchange (0.0f); }

    /** Writes a whole row from a step string ("X" accent, "x" hit, the rest off) outside the
        history. */
    void setRow (int voice, int pattern, const char* steps)
    {
        const auto m = tk::parseStepString (steps);

        // The hit bit decides between off and on, and the accent bit adds one. In "..X.x", step 2
        // has both bits and gets 1 + 1 = 2, step 4 gets 1 + 0 = 1. An accent bit without its hit
        // bit would be written as off.
        for (int s = 0; s < 16; ++s)
            proc().paintStep (voice, pattern, s, (m.hits >> s & 1) == 0 ? 0 : 1 + (m.accents >> s & 1));

        tesk::test::Probe::undoManager (proc()).clearUndoHistory();
    }

    // Reads a row back in the letters setRow takes: the state, which must be 0 to 2, indexes the
    // literal ".xX".
    std::string row (int voice, int pattern)
    {
        std::string s;

        for (int i = 0; i < 16; ++i)
            s += ".xX"[state (voice, pattern, i)];

        return s;
    }

    // Changes the engine's snapshot only. The grid's own view stays as it was, which lets a test
    // set the two against each other.
    void setRunning (bool running)
    {
        tesk::test::Probe::engine (proc()).changeSnapshot ([running] (tesk::kaldro::View& v) { v.running = running; });
    }

    std::unique_ptr<tk::ui::StepGrid> grid;
    juce::Point<int> pressedAt;
};

//==============================================================================
TEST_F (StepGridTest, AClickCyclesOffOnAccentAsOneNamedStepEach)
{
    // The label is built from the other three: voice 5, pattern 2, step 15 reads CLOSED HAT, then
    // C for the third pattern and 16 for the step counted from one.
    struct Case { int voice, pattern, step; const char* label; };
    const Case cases[] {
        { 0, 0, 0, "KICK  A1" },
        { 5, 2, 15, "CLOSED HAT  C16" },
        { 7, 3, 4, "METAL  D5" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // The count of undo names below starts from zero for each case.
        tesk::test::Probe::undoManager (proc()).clearUndoHistory();
        grid->editPattern = c.pattern;

        // What three clicks on an empty step bring, in order. Turning the step off leaves the
        // audition slot at zero.
        const struct { int state; float heard; const char* word; } cycle[] {
            { 1, 0.75f, "ON" }, { 2, 1.0f, "ACCENT" }, { 0, 0.0f, "OFF" },
        };

        for (int n = 0; n < 3; ++n)
        {
            click (cell (c.step, c.voice));
            EXPECT_EQ (cycle[n].state, state (c.voice, c.pattern, c.step));
            EXPECT_EQ (cycle[n].heard, heard (c.voice));

            const auto names = proc().history().undoNames();
            // Quick clicks on one cell must not merge into one undo step. The check is fatal
            // because names[0], the newest name, is read next.
            ASSERT_EQ (n + 1, names.size());
            EXPECT_EQ (juce::String (c.label) + "  " + cycle[n].word, tesk::undo::labelOf (names[0]));
            // The raw name holds a 0x1f character that labelOf leaves out, as the comparison above
            // shows.
            EXPECT_TRUE (names[0].containsChar ((juce::juce_wchar) 0x1f)) << "a name carries its time";
        }

        // Each undo takes back exactly one click.
        for (const int expected : { 2, 1, 0 })
        {
            // Going back from off, the step passes through accent (2) and hit (1) to empty (0).
            proc().history().undo();
            EXPECT_EQ (expected, state (c.voice, c.pattern, c.step));
        }

        // The clicks' own values were taken out by heard() in the loop above, so anything found
        // here would have come from undo.
        for (int v = 0; v < 8; ++v)
            EXPECT_EQ (0.0f, heard (v)) << "undo plays nothing";
    }
}

TEST_F (StepGridTest, WhileTheSequencerRunsAClickChangesTheStepAndPlaysNothing)
{
    setRunning (true);

    click (cell (3, 1));
    EXPECT_EQ (1, state (1, 0, 3));
    click (cell (3, 1));
    EXPECT_EQ (2, state (1, 0, 3));
    // One read covers both clicks, since the slot holds a value until heard() empties it.
    EXPECT_EQ (0.0f, heard (1));
    // Labels come newest first, so the accent stands before the hit.
    EXPECT_EQ (juce::StringArray ({ "SNARE  A4  ACCENT", "SNARE  A4  ON" }), undoLabels());

    // The grid asks the engine, not its own copy of the snapshot.
    setRunning (false);
    // The view now says running while the engine says stopped. The click still sounds, at the 0.75
    // of a plain hit, so the engine's word decided.
    grid->view.running = true;
    click (cell (5, 1));
    EXPECT_EQ (0.75f, heard (1));
}

TEST_F (StepGridTest, ANamePlaysTheDrumWithoutAnUndoStepRunningOrNot)
{
    const auto before = now();

    for (const bool running : { false, true })
    {
        SCOPED_TRACE (running ? "running" : "stopped");
        setRunning (running);

        click (name (2));
        EXPECT_EQ (0.8f, heard (2));
        // Shift raises a name's audition from 0.8 to 1.0.
        click (name (6), left | juce::ModifierKeys::shiftModifier);
        EXPECT_EQ (1.0f, heard (6));
    }

    // Checked once after both passes: four name clicks, stopped and running, have left no history
    // and no changed value.
    EXPECT_FALSE (proc().history().canUndo());
    expectSameValues (before, now(), "names only play");
}

// The press turns step 0 from off to on, and that new state is what the drag paints. It writes 1
// over the accent at step 2 and over the empty steps, and leaves the hit at step 4 as it is.
TEST_F (StepGridTest, ADragPaintsThePressStateAsOneUndoStep)
{
    setRow (0, 0, "..X.x...........");
    const auto before = now();

    // Press on an empty step: an ON paint along the row, then down into the snare's row.
    press (cell (0, 0));
    // Reading the slot also empties it, so the zeros expected after the drag speak for the drag
    // alone.
    EXPECT_EQ (0.75f, heard (0));

    for (int s = 1; s <= 6; ++s)
        dragTo (cell (s, 0));

    // Goes straight down from step 6 of the kick to step 6 of the snare: the paint follows the
    // pointer into another voice and stays in the same undo step.
    dragTo (cell (6, 1));
    dragTo (cell (7, 1));
    release();

    EXPECT_EQ ("xxxxxxx.........", row (0, 0)) << "OFF and ACCENT became plain hits, the hit stayed";
    EXPECT_EQ ("......xx........", row (1, 0));
    EXPECT_EQ (juce::StringArray ({ "PAINT  A" }), undoLabels());

    for (int v = 0; v < 8; ++v)
        EXPECT_EQ (0.0f, heard (v)) << "a drag plays nothing";

    proc().history().undo();
    expectSameValues (before, now(), "one undo takes the whole drag back");
}

TEST_F (StepGridTest, AnAccentPaintKeepsThePressNameUntilItChangesAStep)
{
    // The press takes step 0 from hit to accent, so accents are painted. Steps 1 and 2 are accents
    // already; step 3 is the first one the drag really changes, and only then does the undo name
    // turn from the single step into PAINT.
    setRow (0, 1, "xXX.............");
    grid->editPattern = 1;

    press (cell (0, 0));
    dragTo (cell (1, 0));
    dragTo (cell (2, 0));
    EXPECT_EQ (juce::StringArray ({ "KICK  B1  ACCENT" }), undoLabels()) << "crossed accents change nothing";

    dragTo (cell (3, 0));
    release();
    EXPECT_EQ ("XXXX............", row (0, 1));
    EXPECT_EQ (juce::StringArray ({ "PAINT  B" }), undoLabels());
}

TEST_F (StepGridTest, ADragOverTheNamesOrTheNumbersPaintsNothingAndComesBack)
{
    press (cell (0, 0));
    dragTo (name (3));
    // Each of these three points lies left of x 66 or above y 14, so none falls on a cell, yet the
    // drag stays alive.
    dragTo ({ 300, 5 });
    dragTo ({ -20, -20 });
    EXPECT_EQ ("x...............", row (0, 0));

    for (int v = 1; v < 8; ++v)
        EXPECT_EQ ("................", row (v, 0));

    // Jumps from outside to step 9. Only the cell under the pointer is painted; steps 1 to 8,
    // between it and the press, stay empty.
    dragTo (cell (9, 0));
    release();
    EXPECT_EQ ("x........x......", row (0, 0));
    EXPECT_EQ (juce::StringArray ({ "PAINT  A" }), undoLabels());
}

TEST_F (StepGridTest, PressesThatAreNoStepChangeNothing)
{
    const auto before = now();
    const auto ctrl = left | juce::ModifierKeys::ctrlModifier;
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

    const struct { const char* what; juce::Point<int> at; juce::ModifierKeys mods; } presses[] {
        { "right click on a step", cell (4, 4), right },
        { "ctrl click on a step", cell (4, 4), ctrl },
        { "right click on a name", name (4), right },
        { "the numbers", { 200, 6 }, left },
        { "a name", name (4), left },
    };

    // One unchanged snapshot of the values serves all the presses, so a change slipped in by one
    // would also show in those that follow.
    for (const auto& p : presses)
    {
        SCOPED_TRACE (p.what);
        press (p.at, p.mods);

        // Whatever the press was, a drag after it paints nothing.
        for (int s = 0; s < 16; ++s)
            dragTo (cell (s, 4));

        release();
        expectSameValues (before, now(), p.what);
        EXPECT_FALSE (proc().history().canUndo());
        // Empties the slot, as the plain press on the name does sound its drum and the value would
        // otherwise stay for later.
        heard (4);
    }
}

TEST_F (StepGridTest, PointsAndPatternsOutsideTheGridAreClamped)
{
    // (741, 215) is the last pixel inside the grid and (66, 14) the corner of the first cell;
    // (900, 400) lies outside and falls to the last cell. Pattern 7 is clamped to 3, labelled D,
    // and -2 to 0, labelled A.
    const struct { int pattern; juce::Point<int> at; int voice, step; const char* label; } cases[] {
        { 3, { 741, 215 }, 7, 15, "METAL  D16  ON" },
        { 7, { 900, 400 }, 7, 15, "METAL  D16  ON" },
        { -2, { 66, 14 }, 0, 0, "KICK  A1  ON" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Empties the row first: the second case hits the cell the first one turned on, and would
        // otherwise give ACCENT instead of ON.
        setRow (c.voice, tk::clampPattern (c.pattern), "................");
        grid->editPattern = c.pattern;

        click (c.at);
        EXPECT_EQ (1, state (c.voice, tk::clampPattern (c.pattern), c.step));
        EXPECT_EQ (c.label, undoLabels()[0]);
    }
}

//==============================================================================
/** What the grid paints, read back from its pixels against the palette in force. */
class StepGridPaintTest : public StepGridTest
{
protected:
    // Paints the whole grid anew on each call, so it shows the state at that moment.
    juce::Colour at (juce::Point<int> p) { return tesk::test::snapshot (*grid).getPixelAt (p.x, p.y); }

    const tk::Palette& pal() { return tk::paletteOf (*grid); }

    // Defined further down, after the Page it uses.
    void keptPicturesMatch (bool onPage);
};

TEST_F (StepGridPaintTest, StepMarksFollowLengthMutePlayheadAndPattern)
{
    const auto& p = pal();
    const auto onMark = p.text.withAlpha ((juce::uint8) 0xb8);
    // The face of a cell in the running column, whether its step is a hit or an accent.
    const auto playhead = tk::brightened (p.c4, 0.12f);

    // Steps count from zero, so with a LENGTH of 12 step 12 is the first one past the end. Past
    // LENGTH or on a muted drum the mark drops to alpha 0x40, but the playhead still lights the
    // face. It shows only while the playing pattern is the one in edit.
    const struct
    {
        const char* what;
        const char* steps;
        int step;
        float length;
        bool muted;
        int playingPattern;   // -1: stopped
        juce::Colour face, mark;
    } cases[] {
        { "a hit", "x", 0, 16, false, -1, p.c3, onMark },
        { "an accent", "X", 0, 16, false, -1, p.c3, p.c10 },
        { "a hit past LENGTH", "............x", 12, 12, false, -1, p.c3, onMark.withAlpha ((juce::uint8) 0x40) },
        { "an accent of a muted drum", "X", 0, 16, true, -1, p.c3, p.c10.withAlpha ((juce::uint8) 0x40) },
        { "a hit at the playhead", "..x", 2, 16, false, 0, playhead, p.c10 },
        { "an accent at the playhead", "..X", 2, 16, false, 0, playhead, p.text },
        { "a muted hit at the playhead", "..x", 2, 16, true, 0, playhead, onMark.withAlpha ((juce::uint8) 0x40) },
        { "another pattern playing", "..x", 2, 16, false, 1, p.c3, onMark },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setRow (0, 0, c.steps);
        // LENGTH and mute are written for each case, so none inherits them from the one before.
        turn (tk::lengthIndex, c.length);
        turn (tk::voiceIndex (0, tk::slotMute), c.muted ? 1.0f : 0.0f);
        grid->view.running = c.playingPattern >= 0;
        grid->view.pattern = juce::jmax (0, c.playingPattern);
        // The view stands at step 2 even when stopped, so the stopped cases also prove that a
        // position alone lights nothing.
        grid->view.step = 2;

        // The mark is partly transparent in most cases, so the pixel to expect is the mark blended
        // over the face.
        EXPECT_TRUE (sameColour (c.face.overlaidWith (c.mark), at (cell (c.step, 0))));
    }
}

TEST_F (StepGridPaintTest, AHeldOrHoveredNameLightsItsField)
{
    const auto& p = pal();
    // A point of the name's field that shows its plain colour, not a letter.
    const juce::Point<int> field { 54, cell (0, 3).y };
    const auto lit = tk::brightened (p.c4, 0.06f);

    EXPECT_TRUE (sameColour (p.c3, at (field)));

    press (name (3));
    EXPECT_TRUE (sameColour (lit, at (field)));
    // The release happens over the name, yet the light goes out: hovering starts with a mouse
    // move, not with letting go.
    release();
    EXPECT_TRUE (sameColour (p.c3, at (field)));

    grid->mouseMove (mouseAt (*grid, name (3), {}));
    EXPECT_TRUE (sameColour (lit, at (field)));
    grid->mouseMove (mouseAt (*grid, cell (0, 3), {}));
    EXPECT_TRUE (sameColour (p.c3, at (field))) << "hovering a step does not light the name";
    grid->mouseMove (mouseAt (*grid, name (3), {}));
    grid->mouseExit (mouseAt (*grid, { -5, -5 }, {}));
    EXPECT_TRUE (sameColour (p.c3, at (field)));
}

TEST_F (StepGridPaintTest, ASnapshotOutOfRangeDrawsClampedOrNothing)
{
    const auto& p = pal();
    const juce::Point<int> field { 54, cell (0, 0).y };
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    // A full flash as the grid blends it: at proportion 1.0 the mix is c10 itself, laid over the
    // field at alpha 0.75.
    const auto fullFlash = p.c3.overlaidWith (p.c11.interpolatedWith (p.c10, 1.0f).withAlpha (0.75f));

    // Values above 1, infinity included, draw as 1. NaN and minus infinity draw nothing, and
    // neither does 0.02, which is in range but too faint.
    const struct { float flash; juce::Colour expected; } cases[] {
        { 1.0f, fullFlash },
        { inf, fullFlash },
        { 7.5f, fullFlash },
        { nan, p.c3 },
        { -inf, p.c3 },
        { 0.02f, p.c3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.flash);
        grid->view.flash[0] = c.flash;
        EXPECT_TRUE (sameColour (c.expected, at (field)));
    }

    // A garbage position shows no playhead and paints every step as it is.
    setRow (0, 0, "x");
    grid->view.running = true;

    // -1 and 16 lie just outside the steps 0..15, and the two limits would upset careless
    // arithmetic. The hit keeps its ordinary colours with each of them.
    for (const int step : { std::numeric_limits<int>::min(), -1, 16, std::numeric_limits<int>::max() })
    {
        grid->view.step = step;
        grid->view.pattern = step;
        EXPECT_TRUE (sameColour (p.c3.overlaidWith (p.text.withAlpha ((juce::uint8) 0xb8)), at (cell (0, 0))));
    }

    // A squeezed grid still paints and maps every point somewhere: the kick's first hit.
    grid->setSize (40, 10);
    tesk::test::snapshot (*grid);
    click ({ 100, 100 });
    // The click landed on step 0 of the kick, which setRow had made a hit, so it cycles on to
    // accent.
    EXPECT_EQ (juce::StringArray ({ "KICK  A1  ACCENT" }), undoLabels());
}

} // namespace

namespace
{
/** A page for the grid to lie on, with edges the pictures must keep in place: bands across it at
    fractions of a unit, in a colour `shade` picks. */
struct Page
{
    // Both the painting and the key read this one value, so changing it changes the page and tells
    // the grid so.
    juce::uint32 shade = 0xff283038;

    void paint (juce::Graphics& g, juce::Rectangle<int> area) const
    {
        g.setColour (juce::Colour (shade));
        g.fillRect (area);
        g.setColour (juce::Colour (shade).brighter (0.4f));
        // The bands are counted from the page's top, not from the area's, so a part painted alone
        // has them where the whole page has them. They start at 1.3, 9.0, 16.7 and so on, mostly
        // between whole pixels.
        for (float y = 1.3f; y < (float) area.getBottom(); y += 7.7f)
            g.fillRect (juce::Rectangle<float> ((float) area.getX(), y, (float) area.getWidth(), 2.6f));
    }

    // Both callbacks hold a pointer to this page. It must outlive their use, so a grid that lives
    // longer needs them set back to null.
    void under (tk::ui::StepGrid& grid) const
    {
        grid.paintUnder = [this] (juce::Graphics& g, juce::Rectangle<int> area) { paint (g, area); };
        grid.underKey = [this] { return (juce::uint64) shade; };
    }
};
} // namespace

// The grid keeps pictures of itself and draws what moves over them. Whatever changes between
// two paints, the grid that kept its pictures shows exactly what a new grid shows, alone or
// holding the page under it.
void StepGridPaintTest::keptPicturesMatch (bool onPage)
{
    // The skin is shared by all grids and would carry over into other tests, so it is put back at
    // the end.
    const auto restSkin = tk::currentSkin();
    using Grid = tk::ui::StepGrid;
    Page page;
    // The changes add up: each is made on top of those before it. They set fixed values and never
    // toggle, because the whole list so far is run again for each new grid and must end in the
    // same state.
    const struct
    {
        const char* what;
        std::function<void (Grid&)> change;     // done to both grids: the same twice
    } changes[] {
        { "a step turned on", [this] (Grid&) { setRow (3, 0, "..x."); } },
        { "an accent", [this] (Grid&) { setRow (3, 0, "..X."); } },
        { "LENGTH", [this] (Grid&) { turn (tk::lengthIndex, 9.0f); } },
        { "a mute", [this] (Grid&) { turn (tk::voiceIndex (3, tk::slotMute), 1.0f); } },
        { "another pattern in edit", [] (Grid& g) { g.editPattern = 1; } },
        { "the playhead", [] (Grid& g) { g.view.running = true; g.view.pattern = 1; g.view.step = 5; } },
        { "a flash", [] (Grid& g) { g.view.flash[2] = 0.7f; } },
        { "the mouse over a cell", [] (Grid& g) { g.mouseMove (mouseAt (g, cell (4, 1), {})); } },
        { "the mouse over a name", [] (Grid& g) { g.mouseMove (mouseAt (g, name (6), {})); } },
        { "a step turned on under the playhead", [this] (Grid&) { setRow (1, 1, ".....X"); } },
        { "a flash on a muted name", [] (Grid& g) { g.view.flash[3] = 0.5f; } },
        { "a mute on a flashing name", [this] (Grid&) { turn (tk::voiceIndex (2, tk::slotMute), 1.0f); } },
        { "LENGTH short of the playhead", [this] (Grid&) { turn (tk::lengthIndex, 4.0f); } },
        { "a flash on the name under the mouse", [] (Grid& g) { g.view.flash[6] = 0.9f; } },
        { "the mouse over a cell under the playhead", [] (Grid& g) { g.mouseMove (mouseAt (g, cell (5, 1), {})); } },
        { "the mouse leaves", [] (Grid& g) { g.mouseExit (mouseAt (g, { -5, -5 }, {})); } },
        { "a held name", [this] (Grid& g) { g.mouseDown (mouseAt (g, name (2))); heard (2); } },
        { "a name let go", [] (Grid& g) { g.mouseUp (mouseAt (g, name (2), {}, name (2))); } },
        { "another pattern while running", [] (Grid& g) { g.view.pattern = 2; } },
        { "the pattern in edit running again", [] (Grid& g) { g.view.pattern = 1; g.view.step = 11; } },
        { "the page under", [&page] (Grid&) { page.shade = 0xff402818; } },
        { "another skin", [] (Grid&) { tk::currentSkin() = tk::BLANCO; } },
        { "another size", [] (Grid& g) { g.setSize (700, 200); } },
    };

    // A fixed skin to begin with, so that the later switch to BLANCO is a real change.
    tk::currentSkin() = tk::NOCHE;
    setRow (0, 0, "x...X...x...X...");
    setRow (0, 1, "....x.......x...");
    if (onPage)
        page.under (*grid);
    // Points into the table above, which is why the loop has to take its entries by reference.
    std::vector<const std::function<void (Grid&)>*> done;
    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.what);
        // Makes the grid store pictures just before the change. Without this paint there would be
        // nothing outdated for it to show by mistake.
        tesk::test::snapshot (*grid);      // the pictures of the state before
        c.change (*grid);
        done.push_back (&c.change);

        Grid fresh (proc());
        fresh.setSize (742, 216);
        if (onPage)
            page.under (fresh);
        // Replays the history in order, because hover, held name, view and size belong to the
        // grid. The steps and parameters in the shared processor are rewritten on the way and end
        // up at their latest values.
        for (const auto* change : done)
            (*change) (fresh);

        // Both are painted only after the replay, when the processor's values are settled.
        const auto kept = tesk::test::snapshot (*grid), made = tesk::test::snapshot (fresh);
        int differing = 0;
        for (int y = 0; y < kept.getHeight(); ++y)
            for (int x = 0; x < kept.getWidth(); ++x)
                differing += kept.getPixelAt (x, y) != made.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (0, differing);
    }
    tk::currentSkin() = restSkin;
    // The page is local to this function, while the fixture's grid lives on.
    grid->paintUnder = nullptr;
    grid->underKey = nullptr;
}

TEST_F (StepGridPaintTest, AKeptPictureShowsWhatANewGridShows)
{
    keptPicturesMatch (false);
}

TEST_F (StepGridPaintTest, KeptPicturesOverThePageShowWhatANewGridShows)
{
    keptPicturesMatch (true);
}

// Over the page, the running column and the flashing names are copied from pictures; drawn
// alone, the grid draws them in place. Both show the same pixels at any scale, but where two
// glyphs of a name overlap: words laid over the flash as a picture round a level apart there.
TEST_F (StepGridPaintTest, PicturesShowWhatDrawingInPlaceShows)
{
    using Grid = tk::ui::StepGrid;
    const struct
    {
        const char* what;
        std::function<void (Grid&)> change;     // done to both grids
        std::vector<int> steps, names;          // where the pictures are copied
    } cases[] {
        { "a flashing name", [] (Grid& g) { g.view.flash[2] = 0.7f; }, {}, { 2 } },
        { "a dim flash on a muted name", [this] (Grid& g) { turn (tk::voiceIndex (5, tk::slotMute), 1.0f); g.view.flash[5] = 0.05f; }, {}, { 5 } },
        { "every name flashing", [] (Grid& g) { for (int v = 0; v < 8; ++v) g.view.flash[v] = 0.1f + 0.11f * (float) v; }, {}, { 0, 1, 2, 3, 4, 5, 6, 7 } },
        { "the running column", [] (Grid& g) { g.view.running = true; g.view.step = 4; }, { 4 }, {} },
        { "the running column past LENGTH", [this] (Grid& g) { turn (tk::lengthIndex, 6.0f); g.view.running = true; g.view.step = 8; }, { 8 }, {} },
        { "the first column", [] (Grid& g) { g.view.running = true; g.view.step = 0; }, { 0 }, {} },
        { "the last column", [] (Grid& g) { g.view.running = true; g.view.step = 15; }, { 15 }, {} },
        { "the mouse over a cell under the playhead", [] (Grid& g)
          {
              g.view.running = true;
              g.view.step = 12;
              g.view.flash[0] = 0.6f;
              g.mouseMove (mouseAt (g, cell (12, 3), {}));
          }, { 12 }, { 0 } },
    };

    // At 0.7 and 1.3 the edges of cells and names fall between device pixels, where rounding would
    // show.
    for (const float scale : { 1.0f, 0.7f, 1.3f })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + " at " + juce::String (scale));
            // The cases change LENGTH and the mute of voice 5 in the shared processor, so both are
            // reset each time round.
            turn (tk::lengthIndex, 16.0f);
            turn (tk::voiceIndex (5, tk::slotMute), 0.0f);
            setRow (0, 0, "X...x...X...x..x");
            setRow (1, 0, "..x...x...X...x.");
            setRow (3, 0, "xxxxXXXXxxxxXXXX");
            setRow (5, 0, "x.x.x.x.x.x.x.x.");
            turn (tk::voiceIndex (3, tk::slotMute), 1.0f);
            Page page;
            // Lays page and grid into one image in two ways: the grid draws the page itself
            // through paintUnder, or the page is painted first and the grid goes over it.
            const auto picture = [&] (Grid& shown, bool under)
            {
                // Rounded up so the last partly covered pixels fit: at 0.7, 742 by 216 becomes 520
                // by 152.
                juce::Image onto (juce::Image::ARGB, (int) std::ceil (742.0f * scale), (int) std::ceil (216.0f * scale), true);
                juce::Graphics g (onto);
                g.addTransform (juce::AffineTransform::scale (scale));
                if (under)
                    page.under (shown);
                else
                    page.paint (g, shown.getLocalBounds());
                shown.paintEntireComponent (g, false);
                return onto;
            };
            // New grids for each case and scale, so neither holds pictures from an earlier round.
            Grid drawn (proc()), copied (proc());
            for (auto* each : { &drawn, &copied })
            {
                each->setSize (742, 216);
                each->view.flash[1] = 0.3f;      // pictures kept from a paint before
                picture (*each, each == &copied);
                // The flash goes out again before the change, so a picture kept from the first
                // paint would show if it were reused wrongly.
                each->view.flash[1] = 0.0f;
                c.change (*each);
            }
            const auto inPlace = picture (drawn, false), fromPictures = picture (copied, true);
            // Inside the areas copied, away from the pixels their edges cross: a grid drawn
            // alone lays its clear picture at rest there too, and over a cell's rim blends it twice.
            std::vector<juce::Rectangle<float>> areas;
            // Columns are trimmed by 2 units at the sides only, names on all four sides.
            for (const int step : c.steps)
                areas.push_back (copied.columnArea (step).reduced (2.0f, 0.0f));
            for (const int voice : c.names)
                areas.push_back (copied.nameArea (voice).reduced (2.0f));
            int apart = 0, levelApart = 0;
            for (const auto& area : areas)
            {
                // Scaled to device pixels and cut to the image. Even at 0.7 the trim is 1.4
                // pixels, more than the rounding outwards can take back.
                const auto r = (area * scale).getSmallestIntegerContainer().getIntersection (inPlace.getBounds());
                for (int y = r.getY(); y < r.getBottom(); ++y)
                    for (int x = r.getX(); x < r.getRight(); ++x)
                    {
                        const auto p = inPlace.getPixelAt (x, y), q = fromPictures.getPixelAt (x, y);
                        // The largest difference in red, green or blue. More than one level counts
                        // as a fault; exactly one level is counted apart.
                        const int most = juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                                     std::abs (p.getBlue() - q.getBlue()));
                        apart += most > 1 ? 1 : 0;
                        levelApart += most == 1 ? 1 : 0;
                    }
            }
            EXPECT_EQ (0, apart);
            // Twelve pixels are allowed for each name checked. Cases that list columns only have
            // no names and so allow none.
            EXPECT_LE (levelApart, 12 * (int) c.names.size()) << "a name's glyphs overlap in a few pixels only";
        }
}

// A tick repaints only what the engine's snapshot moved: painted again there alone, the grid
// shows what painting it whole shows, at any scale.
TEST_F (StepGridPaintTest, ATickRepaintsAllItChanges)
{
    using View = tesk::kaldro::View;
    // Builds a running snapshot at a step, with flashes given as pairs of voice and strength.
    const auto at = [] (int step, std::initializer_list<std::pair<int, float>> flashes)
    {
        View v {};
        v.running = true;
        v.step = step;
        for (const auto& [voice, flash] : flashes)
            v.flash[voice] = flash;
        return v;
    };
    // A moving playhead touches two columns: going from 3 to 4, column 3 must be repainted as well
    // as 4, and coming round, 15 as well as 0.
    const struct
    {
        const char* what;
        View before, after;
        bool hover = false;
    } ticks[] {
        { "the playhead moves on", at (3, {}), at (4, {}) },
        { "the playhead comes round", at (15, {}), at (0, {}) },
        { "a flash starts", at (4, {}), at (4, { { 2, 0.8f } }) },
        { "flashes fade, one of a muted drum", at (4, { { 2, 0.8f }, { 3, 0.6f } }), at (4, { { 2, 0.5f }, { 3, 0.3f } }) },
        { "a flash ends", at (4, { { 2, 0.5f } }), at (4, {}) },
        { "the playhead under the mouse", at (4, { { 1, 0.9f } }), at (5, { { 1, 0.6f } }), true },
    };

    setRow (0, 0, "X...x...X...x..x");
    setRow (1, 0, "..x.xX....X...x.");
    setRow (3, 0, "xxxxXXXXxxxxXXXX");
    turn (tk::voiceIndex (3, tk::slotMute), 1.0f);
    Page page;
    page.under (*grid);
    for (const float scale : { 1.0f, 0.7f, 1.3f })
        for (const auto& t : ticks)
        {
            SCOPED_TRACE (juce::String (t.what) + " at " + juce::String (scale));
            // An Image is a handle to shared pixels, so taking it by value still draws into the
            // caller's picture.
            const auto paint = [&] (juce::Image onto, const juce::RectangleList<int>* within)
            {
                juce::Graphics g (onto);
                g.addTransform (juce::AffineTransform::scale (scale));
                // Set after the scaling, so the region is read in the grid's own units, the ones
                // it was asked for in.
                if (within != nullptr)
                    g.reduceClipRegion (*within);
                grid->paintEntireComponent (g, false);
                return onto;
            };
            const auto blank = [scale] { return juce::Image (juce::Image::ARGB, (int) std::ceil (742.0f * scale), (int) std::ceil (216.0f * scale), true); };

            // Takes away the hover a previous tick may have left, since one grid serves all of
            // them.
            grid->mouseExit (mouseAt (*grid, { -5, -5 }, {}));
            if (t.hover)
                grid->mouseMove (mouseAt (*grid, cell (5, 1), {}));
            // Written directly, not through show(), as this only prepares the state before the
            // tick.
            grid->view = t.before;
            auto ticked = paint (blank(), nullptr);

            // The grid takes ownership of the recorder, so it is never deleted here.
            auto* recorder = new tesk::test::RepaintRecorder();
            grid->setCachedComponentImage (recorder);
            // Installing the recorder can itself ask for a repaint; only what show() asks for may
            // count.
            recorder->asked.clear();
            grid->show (t.after);
            // Copied before the next line, which makes the grid delete the recorder.
            const auto asked = recorder->asked;
            grid->setCachedComponentImage (nullptr);
            ASSERT_FALSE (asked.isEmpty());

            // Paints the new state over the old picture, inside the asked region only. A changed
            // pixel that was not asked for keeps its old colour and differs from the whole
            // painting below.
            paint (ticked, &asked);
            const auto whole = paint (blank(), nullptr);
            const auto d = tesk::test::differences (ticked, whole, 0);
            EXPECT_EQ (0, d.count) << "at " << d.where.toString() << " (device pixels); asked: " << tesk::test::describe (asked);
        }
    grid->paintUnder = nullptr;
    grid->underKey = nullptr;
}
