/*
 * Drives the undo history's list with mouse clicks, key presses and direct calls, and checks its
 * rows, messages, scrolling and layout. The main fixture chains an undo manager, the UndoHistory
 * around it and the panel, and fills the history with counting actions, so a test can tell how
 * many steps a click undid or redid. The panel shows the history as it last read it: after
 * changing the history from outside, the tests call reload() or timerCallback() themselves rather
 * than wait for the timer. The last fixture runs the same clicks on the processor's own history
 * and compares the sound's values.
 */
#include "ui/HistoryPanel.h"
#include "processor/UndoHistory.h"

#include "MouseKit.h"
#include "StepsTestKit.h"

#include "engine/FactoryPresets.h"
#include "base/UndoNames.h"

#include <gtest/gtest.h>

using tesk::kaldro::ui::HistoryPanel;

namespace
{
    /** Presses and releases the mouse on the component that shows `row` of the panel's list. */
    void clickListRow (HistoryPanel& panel, int row)
    {
        // Scrolling comes first: the row's position is taken relative to the visible list, and a
        // row outside it would have no component at that point to click.
        panel.list.scrollToEnsureRowIsOnscreen (row);
        const auto centre = panel.list.getRowPosition (row, true).getCentre();
        auto* rowComponent = panel.list.getComponentAt (centre);
        ASSERT_NE (nullptr, rowComponent);
        // Getting the list itself back would mean that no row component covers the point, and the
        // click would miss the row.
        ASSERT_NE (&panel.list, rowComponent);
        tesk::test::click (*rowComponent, rowComponent->getLocalPoint (&panel.list, centre).toFloat());
    }

    const juce::String separator = juce::String::charToString (0x1f);

    /** Counts every perform and undo; `level` is where the history stands. */
    struct Counter
    {
        // Up by one with a perform and down by one with an undo, so it equals performs minus
        // undos.
        int level = 0;
        int performs = 0;
        int undos = 0;
    };

    class Tick : public juce::UndoableAction
    {
    public:
        explicit Tick (Counter& c) : counter (c) {}
        bool perform() override { ++counter.performs; ++counter.level; return true; }
        bool undo() override { ++counter.undos; --counter.level; return true; }
        // One unit a step keeps the 40 steps of the longest tests far below the manager's limit of
        // 30000 units, so no old step is dropped and the row counts hold.
        int getSizeInUnits() override { return 1; }

    private:
        Counter& counter;
    };

    struct Messages
    {
        juce::StringArray texts;
        // The callback captures this object's address, so the object must stay where it is for as
        // long as the panel may call it.
        std::function<void (const juce::String&)> callback() { return [this] (const juce::String& t) { texts.add (t); }; }
    };
}

class HistoryPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        panel = std::make_unique<HistoryPanel> (steps);
        panel->setSize (320, 400);
        panel->onMessage = messages.callback();
    }

    /** One named step of the history, as every part of the instrument makes them. */
    void step (const juce::String& name)
    {
        // Opening a transaction first keeps each step separate; without it, successive ticks would
        // be undone together as one. The manager takes ownership of the Tick and performs it at
        // once, so making a step already raises both level and performs.
        history.beginNewTransaction (name);
        history.perform (new Tick (counter));
    }

    juce::StringArray texts()
    {
        panel->reload();
        juce::StringArray out;

        for (int r = 0; r < panel->getNumRows(); ++r)
            out.add (panel->rowAt (r).text);

        return out;
    }

    // Does not reload, unlike texts(), so it shows whether the panel has updated its rows by
    // itself. Gives -1 when no row is marked current.
    int currentRow()
    {
        for (int r = 0; r < panel->getNumRows(); ++r)
            if (panel->rowAt (r).current)
                return r;

        return -1;
    }

    /** A real click on the list's row (press and release on the row's own component). */
    void clickRow (int row) { clickListRow (*panel, row); }

    // Declaration order matters: the panel is destroyed first, then the objects it refers to. The
    // history outlives the counter, which is harmless because destroying a Tick does not touch it.
    juce::UndoManager history { 30000, 50 };
    tesk::kaldro::UndoHistory steps { history };
    Counter counter;
    Messages messages;
    std::unique_ptr<HistoryPanel> panel;
};

//==============================================================================
TEST_F (HistoryPanelTest, AFreshHistoryIsOneCurrentRowOpened)
{
    EXPECT_EQ (juce::StringArray { "NOW   OPENED" }, texts());
    EXPECT_TRUE (panel->rowAt (0).current);
    EXPECT_TRUE (panel->rowAt (0).time.isEmpty());
    EXPECT_TRUE (panel->isTimerRunning());
    EXPECT_EQ (200, panel->getTimerInterval());
}

TEST_F (HistoryPanelTest, RowsAreTheFutureThenThePastThenOpened)
{
    // The small letters are deliberate: the rows must show labels in capitals, so "B x 4" is
    // expected as "B X 4".
    for (auto label : { "kick  A1  ON", "SNARE  A5  ON", "SONG 3  B x 4" })
        step (tesk::undo::name (label));

    EXPECT_EQ ((juce::StringArray { "NOW   SONG 3  B X 4", "SNARE  A5  ON", "KICK  A1  ON", "OPENED" }), texts());

    // Eight characters of digits and colons fit HH:MM:SS. The loop stops before row 3, OPENED,
    // which is not a step and has no moment of its own.
    for (int r = 0; r < 3; ++r)
        EXPECT_TRUE (panel->rowAt (r).time.containsOnly ("0123456789:") && panel->rowAt (r).time.length() == 8)
            << panel->rowAt (r).time;

    history.undo();
    history.undo();

    // The undone steps stand above the current row, the next to redo just above it.
    EXPECT_EQ ((juce::StringArray { "SONG 3  B X 4", "SNARE  A5  ON", "NOW   KICK  A1  ON", "OPENED" }), texts());
    EXPECT_TRUE (panel->rowAt (0).ahead && panel->rowAt (1).ahead);
    EXPECT_FALSE (panel->rowAt (2).ahead || panel->rowAt (3).ahead);
}

TEST_F (HistoryPanelTest, ARowClickUndoesOrRedoesExactlyTheStepsBetween)
{
    for (auto label : { "ONE", "TWO", "THREE" })
        step (tesk::undo::name (label));

    // The panel was built on an empty history, so it has to read the three new steps before there
    // are rows to click.
    panel->timerCallback();

    // The cases run in sequence on one history, so the counts add up. Making the steps leaves
    // performs at 3; clicking OPENED adds 3 undos and brings level to 0; clicking row 0 then adds
    // 3 performs, giving level 3, performs 6, undos 3. With three steps, level after a click is 3
    // minus the row.
    struct Case
    {
        int row;
        juce::String message;       // "" = none
        int level, performs, undos; // the counter after the click
        int current;
    };

    // Rows always read THREE, TWO, ONE, OPENED from the top (3 steps, done or not).
    const Case cases[] = {
        { 3, "UNDO  |  BACK 3 STEPS",     0, 3, 3, 3 },     // "OPENED": everything undone
        { 3, "",                          0, 3, 3, 3 },     // the current row: nothing
        { 0, "REDO  |  FORWARD 3 STEPS",  3, 6, 3, 0 },
        { 1, "UNDO  |  BACK 1 STEP",      2, 6, 4, 1 },
        { 0, "REDO  |  FORWARD 1 STEP",   3, 7, 4, 0 },
        { 2, "UNDO  |  BACK 2 STEPS",     1, 7, 6, 2 },
        { 1, "REDO  |  FORWARD 1 STEP",   2, 8, 6, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "row " << c.row << " -> " << c.message);
        messages.texts.clear();

        clickRow (c.row);

        EXPECT_EQ (c.message.isEmpty() ? juce::StringArray() : juce::StringArray { c.message }, messages.texts);
        EXPECT_EQ (c.level, counter.level);
        EXPECT_EQ (c.performs, counter.performs);
        EXPECT_EQ (c.undos, counter.undos);

        // The list follows at once, without waiting for the timer.
        EXPECT_EQ (c.current, currentRow());
        EXPECT_EQ (4, panel->getNumRows());
    }
}

TEST_F (HistoryPanelTest, ClicksWorkWithoutAMessageCallback)
{
    // Calling an empty std::function throws, so the panel must check for a callback before it
    // reports. Row 1 is OPENED here, and the undo must still happen.
    panel->onMessage = nullptr;
    step (tesk::undo::name ("ONE"));
    panel->reload();

    clickRow (1);
    EXPECT_EQ (0, counter.level);
}

TEST_F (HistoryPanelTest, NamesWithAndWithoutTime)
{
    const juce::int64 moment = 1700000000000;   // some instant, shown in local time
    // The expected text goes through the same local-time conversion, so the test holds in any time
    // zone.
    const auto local = juce::Time (moment).formatted ("%H:%M:%S");

    struct Case
    {
        juce::String name;
        juce::String text;
        juce::String time;
    };

    const Case cases[] = {
        { "kick out on its own",                          "KICK OUT ON ITS OWN", "" },    // no separator: whole
        { "",                                             "CHANGE", "" },                 // an unnamed press
        { "TUNE" + separator + juce::String (moment),     "TUNE", local },
        { "TUNE" + separator + juce::String (moment) + "x7", "TUNE", local },            // leading digits only
        { separator + juce::String (moment),              "CHANGE", local },
        { "TUNE" + separator,                             "TUNE", "" },
        { "TUNE" + separator + "soon",                    "TUNE", "" },
        { "TUNE" + separator + "0",                       "TUNE", "" },
        { "TUNE" + separator + "-1700000000000",          "TUNE", "" },
        { "TUNE" + separator + "99999999999999999999999", "TUNE", "" },                  // past 64 bits
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "name '" << c.name.replace (separator, "|") << "'");
        // Starts each case afresh, with FIRST below the step under test. After the undo FIRST
        // becomes current in row 1, while the tested step stays in row 0 and loses only its NOW
        // prefix.
        history.clearUndoHistory();
        step ("FIRST");
        step (c.name);
        panel->reload();

        EXPECT_EQ ("NOW   " + c.text, panel->rowAt (0).text);
        EXPECT_EQ (c.time, panel->rowAt (0).time);

        history.undo();
        panel->reload();
        EXPECT_EQ (c.text, panel->rowAt (0).text);      // ahead of the current row now
        EXPECT_EQ (c.time, panel->rowAt (0).time);
    }
}

TEST_F (HistoryPanelTest, TheListFollowsTheCurrentRowOnlyWhenTheHistoryChanged)
{
    for (int i = 0; i < 40; ++i)
        step (tesk::undo::name ("STEP " + juce::String (i)));

    // Each undone step has a row above the current one, so the current row's index equals the
    // number of undone steps: 30 here, among 41 rows with OPENED.
    for (int i = 0; i < 30; ++i)
        history.undo();

    panel->reload();
    const auto rowIsOnScreen = [this] (int row)
    {
        // The position is relative to the list's visible top, so a row that is cut off at either
        // edge does not count as on screen.
        const auto r = panel->list.getRowPosition (row, true);
        return r.getY() >= 0 && r.getBottom() <= panel->list.getViewport()->getMaximumVisibleHeight();
    };

    EXPECT_EQ (30, currentRow());
    EXPECT_TRUE (rowIsOnScreen (30));

    // The user scrolls away; an unchanged history leaves the list where the user put it.
    panel->list.setVerticalPosition (0.0);
    panel->timerCallback();
    EXPECT_FALSE (rowIsOnScreen (30));
    EXPECT_EQ (0, panel->list.getViewport()->getViewPositionY());

    // A change brings the current row back into view, at the bottom when it lies below.
    history.redo();
    panel->timerCallback();
    EXPECT_EQ (29, currentRow());
    EXPECT_TRUE (rowIsOnScreen (29));
    // Row 29 ends at 30 row heights; taking off the visible height gives the scroll position that
    // puts its lower edge at the bottom of the view.
    EXPECT_EQ (30 * HistoryPanel::rowHeight - panel->list.getViewport()->getMaximumVisibleHeight(),
               panel->list.getViewport()->getViewPositionY());

    // Above the view: it goes to the top.
    panel->list.setVerticalPosition (1.0);
    // Twenty more redos leave 9 of the 40 steps undone, so row 9 becomes current, above a view
    // that was just scrolled to the end.
    for (int i = 0; i < 20; ++i)
        history.redo();
    panel->timerCallback();
    EXPECT_EQ (9, currentRow());
    EXPECT_EQ (9 * HistoryPanel::rowHeight, panel->list.getViewport()->getViewPositionY());
}

TEST_F (HistoryPanelTest, ThePanelOpensWithTheCurrentRowInView)
{
    // The panel is built first and sized afterwards, as its owner does.
    struct Case
    {
        // The undone count doubles as the expected current row: { 40, 5 } expects row 5, and { 40,
        // 40 } expects OPENED in row 40, the last one.
        int steps, undone;
    };
    const Case cases[] = { { 14, 0 }, { 40, 0 }, { 40, 5 }, { 40, 30 }, { 40, 40 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.steps) + " steps, " + juce::String (c.undone) + " undone");
        history.clearUndoHistory();
        for (int i = 0; i < c.steps; ++i)
            step (tesk::undo::name ("STEP " + juce::String (i)));
        for (int i = 0; i < c.undone; ++i)
            history.undo();

        // No reload or timer call follows: construction and the first sizing alone must fill the
        // list and scroll it.
        HistoryPanel opened (steps);
        opened.setSize (320, 400);
        const auto row = opened.list.getRowPosition (c.undone, true);
        EXPECT_GE (row.getY(), 0);
        EXPECT_LE (row.getBottom(), opened.list.getViewport()->getMaximumVisibleHeight());
        EXPECT_TRUE (opened.rowAt (c.undone).current);
    }
}

TEST_F (HistoryPanelTest, EscAndTheCloseKeyAskTheOwnerToClose)
{
    int closes = 0;

    // Without an owner's callback Esc is still the panel's.
    EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));

    panel->onClose = [&closes] { ++closes; };

    // A key that is not used must return false, so that JUCE can offer it to the parent
    // components; that lets Ctrl or Cmd+Z travel past the panel. Esc counts only without
    // modifiers.
    struct Case { juce::KeyPress key; bool used; };
    const Case cases[] = {
        { juce::KeyPress (juce::KeyPress::escapeKey), true },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::commandModifier, 0), false },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0), false },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0), false },
        { juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 'z'), false },
        { juce::KeyPress (juce::KeyPress::returnKey), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        const int before = closes;
        EXPECT_EQ (c.used, panel->keyPressed (c.key));
        EXPECT_EQ (c.used ? before + 1 : before, closes);
    }

    EXPECT_EQ ("Close HISTORY (ESC)", panel->closeKey.getTooltip());
    EXPECT_EQ ("pill", panel->closeKey.getProperties()["style"].toString());
    EXPECT_EQ ("CLOSE", panel->closeKey.getButtonText());

    const int before = closes;
    tesk::test::click (panel->closeKey, { 10.0f, 10.0f });
    EXPECT_EQ (before + 1, closes);
    EXPECT_TRUE (panel->getWantsKeyboardFocus());
}

TEST_F (HistoryPanelTest, ChildrenTakeTheirPlaces)
{
    // For a panel of 320 by 400 the list keeps 12 pixels free at either side (320 - 24 = 296) and
    // runs from 40 to 356. The close key starts 8 pixels below it and ends 16 from the right edge
    // and 12 from the bottom.
    EXPECT_EQ (juce::Rectangle<int> (12, 40, 296, 316), panel->list.getBounds());
    EXPECT_EQ (juce::Rectangle<int> (228, 364, 76, 24), panel->closeKey.getBounds());
    EXPECT_EQ (HistoryPanel::rowHeight, panel->list.getRowHeight());

    // Smaller than the margins: 10 - 24 would give a negative width, so the size must stop at zero
    // while the corner stays in place.
    panel->setSize (10, 20);
    EXPECT_EQ (juce::Rectangle<int> (12, 40, 0, 0), panel->list.getBounds());
}

//==============================================================================
// On the instrument's own history: a row click takes the sound back and forth.
class HistoryPanelOnProcessorTest : public tesk::test::StepsTest
{
};

TEST_F (HistoryPanelOnProcessorTest, GoingBackToOpenedRestoresTheSound)
{
    namespace tk = tesk::kaldro;
    const auto start = now();
    HistoryPanel history (proc().history());
    history.setSize (320, 400);

    // Three separate edits, the tempo, the song length and a factory preset, make three steps;
    // with OPENED that is the four rows expected below.
    auto v = now();
    v[tk::tempoIndex] = 133.0f;
    proc().setValues (v, tesk::undo::name ("TEMPO  133"));
    proc().setSongLength (9);
    proc().loadFactoryPreset (3);
    const auto end = now();

    history.reload();
    ASSERT_EQ (4, history.getNumRows());

    clickListRow (history, 3);

    expectSameValues (start, now(), "after going back to the start");
    // The preset's name has to travel with the undo as well as the parameter values, or the old
    // sound would appear under the loaded preset's name.
    EXPECT_EQ ("INIT", proc().names().presetName);
    EXPECT_TRUE (history.rowAt (3).current);

    // Row 0 is the newest step, so this click redoes all three edits, and both the values and the
    // name must match those noted before going back.
    clickListRow (history, 0);

    expectSameValues (end, now(), "after coming forward again");
    EXPECT_EQ (tk::getFactoryPresets()[3].name, proc().names().presetName);
}
