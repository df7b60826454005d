// The editor's panels: the RANDOM dock and the RESET panel with what they do to the sound and the
// names, the pad panel with its look and its touches, the SKIN / SIZE menu, and how each panel
// opens, excludes the others and closes later.

#include "EditorKit.h"
#include "PadTestFixture.h"

#include "engine/ParamTable.h"
#include "base/UndoNames.h"

#include <gtest/gtest.h>

#include <set>
#include "ProcessorProbe.h"

using namespace tesk::test;
using tesk::kaldro::ui::HistoryPanel;
namespace tk = tesk::kaldro;

namespace
{
    /** A menu the editor showed, and the answer it waits for. */
    struct ShownMenu
    {
        struct Item
        {
            int id;
            juce::String text;
            bool ticked, header;
        };

        std::vector<Item> items;
        // Empty until the first menu has been shown, which is why pickView() checks it before
        // calling.
        std::function<void (int)> answer;
        juce::Component* anchor = nullptr;
        // Counts the menus since the fixture was built; a new menu replaces the items but not this
        // count.
        int shown = 0;

        // The ids come in menu order, so the last one belongs to the lowest ticked row. The size
        // test relies on that.
        std::vector<int> tickedIds() const
        {
            std::vector<int> ids;
            for (const auto& i : items)
                if (i.ticked)
                    ids.push_back (i.id);
            return ids;
        }
    };

    juce::StringPairArray settingsWith (std::initializer_list<std::pair<const char*, const char*>> more = {})
    {
        juce::StringPairArray s;
        s.set ("boxesSeen", "1");
        // Applied after the fixed entry, so a caller can also override "boxesSeen".
        for (const auto& [k, v] : more)
            s.set (k, v);
        return s;
    }

    /** Every value away from its table default, so a reset of any value shows. */
    tk::Values awayFromDefaults()
    {
        tk::Values v {};
        for (int j = 0; j < tk::numValues; ++j)
        {
            const auto& spec = tk::getParamSpec (j);
            // Goes to the maximum unless the default is already there. In a range of 0 to 1, a
            // default of 0.5 becomes 1 and a default of 1 becomes 0.
            v[(size_t) j] = spec.def >= spec.max ? spec.min : spec.max;
        }
        return v;
    }

    // The tolerance grows with the expected value but never falls below 0.0001: at 1000 a
    // difference of 0.1 still passes, at 0.2 no more than 0.0001 does. The expected value
    // therefore belongs in `a`.
    bool same (float a, float b) { return std::abs (a - b) <= 1.0e-4f * juce::jmax (1.0f, std::abs (a)); }

    ::testing::AssertionResult sameValues (const tk::Values& expected, const tk::Values& actual)
    {
        // Stops at the first value that differs, so a failure names the lowest index and there may
        // be more behind it.
        for (int j = 0; j < tk::numValues; ++j)
            if (! same (expected[(size_t) j], actual[(size_t) j]))
                return ::testing::AssertionFailure() << "value " << j << ": expected " << expected[(size_t) j] << ", got "
                                                     << actual[(size_t) j];
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult sameNames (const TeskKaldroProcessor::Held& a, const TeskKaldroProcessor::Held& b)
    {
        // Equality of the whole Held decides; the fields printed below just make a failure
        // readable.
        if (a == b)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "names " << a.presetName << "/" << a.factory << "/" << a.kitName << "/"
                                             << a.sequenceName << " against " << b.presetName << "/" << b.factory << "/"
                                             << b.kitName << "/" << b.sequenceName;
    }

    // Builds a new PropertiesFile on each call, so it reads what has reached the disk and not what
    // the editor still holds in memory. Call it again after each change; a result kept from
    // earlier does not follow the file.
    juce::PropertiesFile savedSettings (const juce::File& folder)
    {
        juce::PropertiesFile::Options o;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        return juce::PropertiesFile (settingsFileIn (folder), o);
    }
}

// One fixture serves the dock, panel-rule, pad and skin tests through the aliases further down. It
// holds a processor with an open editor and the last menu that editor asked for. Tests may close
// and reopen the editor through the rig, but must then call watch() again.
class EditorPanelsFixture : public ::testing::Test
{
protected:
    // The skin's own colours, whatever box the kit is on.
    EditorPanelsFixture() : rig ({}, settingsWith ({ { "skinFollowsBox", "0" } }))
    {
        // Runs in the constructor body because the hook writes to menu, which is built after rig.
        watch();
    }

    /** The panels' menus come here instead of onto the screen. */
    void watch()
    {
        // The hook belongs to one editor, so an editor opened later needs a new one, or its menus
        // would not arrive here.
        rig.editor->setPopUp ([this] (juce::PopupMenu m, juce::PopupMenu::Options o, std::function<void (int)> done)
        {
            menu.items.clear();
            // The iterator is not asked to go into submenus, so items holds the top level with its
            // section headers.
            for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
            {
                const auto& item = it.getItem();
                menu.items.push_back ({ item.itemID, item.text, item.isTicked, item.isSectionHeader });
            }
            // Keeping the answer lets a test reply at a time of its choosing, even after the
            // editor has closed.
            menu.answer = std::move (done);
            menu.anchor = o.getTargetComponent();
            ++menu.shown;
        });
    }

    TeskKaldroEditor& e() { return *rig.editor; }
    TeskKaldroProcessor& p() { return *rig.processor; }

    // Reads the label out of the name of the step that undo would take back next. It tells which
    // step is on top, not how many there are.
    juce::String lastStep() { return tesk::undo::labelOf (p().history().undoName()); }

    /** Picks `result` from the SKIN / SIZE menu as a user would. */
    void pickView (int result)
    {
        // Calls the key's handler directly, so the menu has already been recorded when the next
        // line runs. A failed ASSERT here leaves this helper but not the test that called it.
        e().headerSection().skinKey().onClick();
        ASSERT_TRUE (menu.answer);
        menu.answer (result);
    }

    // Declared before menu, so the processor and the editor exist before the record of their menus
    // does.
    EditorRig rig;
    ShownMenu menu;
};

//==============================================================================
// RANDOM dock and RESET panel

using EditorDocks = EditorPanelsFixture;

TEST_F (EditorDocks, EachDockOpensWithItsTicksAboveTheBellowsAndItsKeyLit)
{
    // A state is a number, a bar and the ticked parts separated by spaces. The two docks start
    // with different ticks.
    struct Case { bool random; const char* state; const char* title; };
    for (const auto& c : { Case { true, "60|KICK SNARE HATS", "ROLL" }, Case { false, "60|KICK", "RESET" } })
    {
        SCOPED_TRACE (c.title);
        auto& key = c.random ? e().headerSection().randomKey() : e().headerSection().resetKey();
        // Asks the editor anew each time, because the dock is deleted on closing and a pointer
        // kept from before would dangle.
        const auto dock = [this, &c] { return c.random ? e().randomView() : e().resetView(); };
        key.onClick();
        ASSERT_NE (dock(), nullptr);
        EXPECT_TRUE (key.getToggleState());
        EXPECT_EQ (dock()->getState(), c.state);
        EXPECT_EQ (dock()->getParentComponent(), &e().page());
        // JUCE paints children in order, so the last child lies above its siblings.
        EXPECT_EQ (e().page().getChildren().getLast(), dock()) << "on top of everything";
        // The bottom edge is 664 + 176 = 840, the line on which the pad panel also stands.
        EXPECT_EQ (dock()->getBounds(), juce::Rectangle<int> (24, 664, 600, 176)) << "ten chips: two rows";
        EXPECT_NE (findButton (*dock(), c.title), nullptr);
        key.onClick();
        EXPECT_EQ (dock(), nullptr);
        EXPECT_FALSE (key.getToggleState());
    }
}

TEST_F (EditorDocks, DockBoundsGrowUpwardsByRowsAndStandWithoutChips)
{
    struct Case { int chips; juce::Rectangle<int> bounds; };
    // Seven chips fit in a row and each row adds 30 to the height while the bottom stays at 840.
    // With 8 chips there are two rows: 116 + 2 * 30 = 176, and 840 - 176 = 664. Counts of 7, 8 and
    // 15 sit on the edges where a row fills up or a new one begins.
    const Case cases[] = { { 0, { 24, 724, 600, 116 } }, { 1, { 24, 694, 600, 146 } }, { 7, { 24, 694, 600, 146 } },
                           { 8, { 24, 664, 600, 176 } }, { 15, { 24, 634, 600, 206 } } };
    for (const auto& c : cases)
    {
        std::vector<tk::ui::RandomDock::Chip> chips;
        for (int i = 0; i < c.chips; ++i)
            chips.push_back ({ "C" + juce::String (i), {} });
        // The dock stands alone with empty callbacks, since the bounds depend on nothing but its
        // chips.
        tk::ui::RandomDock dock (chips, {}, {}, {});
        EXPECT_EQ (TeskKaldroEditor::dockBounds (dock), c.bounds) << c.chips << " chips";
    }
}

TEST_F (EditorDocks, ARollIsOneStepNamedAfterItsPartsAndOffersTheOriginal)
{
    const auto before = p().values();
    e().headerSection().randomKey().onClick();
    auto& dock = *e().randomView();
    buttonNamed (dock, "ROLL").onClick();

    EXPECT_EQ (lastStep(), "RANDOM  KICK SNARE HATS");
    EXPECT_EQ (dock.note, "RANDOM  KICK SNARE HATS   (LEVELS, PANS, MUTES, OUT, TEMPO AND LOCK NEVER CHANGE)");
    auto& original = buttonNamed (dock, "ORIGINAL");
    EXPECT_TRUE (original.isVisible());
    EXPECT_FALSE (original.getToggleState());
    // Without a real change the undo check below would pass even if the roll had done nothing.
    EXPECT_FALSE (sameValues (before, p().values()));

    // One undo has to bring back all values at once; a roll split over several steps would leave
    // some of them rolled.
    p().history().undo();
    EXPECT_TRUE (sameValues (before, p().values())) << "the whole roll is one step";
}

TEST_F (EditorDocks, OriginalAndBackToRandomSwapSoundsAndNamesOneStepEach)
{
    // Gives the original a preset name, so that the swaps have names to restore as well as values.
    p().loadFactoryPreset (3);
    const auto preset = p().values();
    const auto presetNames = p().names();

    e().headerSection().randomKey().onClick();
    auto& dock = *e().randomView();
    // Called directly with its parts and amount, so the roll does not depend on the dock's ticks.
    // What was loaded before it becomes the original.
    e().rollDock ({ "KICK", "PATTERN" }, 0.8f);

    // Played with after the roll: a knob moved, and the sound saved under a name of its own.
    auto edited = p().values();
    edited[(size_t) tk::voiceIndex (0, tk::slotTune)] = tk::getParamSpec (tk::voiceIndex (0, tk::slotTune)).min;
    p().setValues (edited, tesk::undo::name ("KICK  TUNE"));
    // Read back from the processor, so later comparisons use the values as it holds them.
    edited = p().values();
    p().nameSavedPreset ("MINE");
    const auto editedNames = p().names();
    // If both sets of names were alike, the name checks after each swap would prove nothing.
    ASSERT_FALSE (sameNames (presetNames, editedNames));

    buttonNamed (dock, "ORIGINAL").onClick();
    EXPECT_EQ (lastStep(), "ORIGINAL");
    EXPECT_TRUE (sameValues (preset, p().values()));
    EXPECT_TRUE (sameNames (presetNames, p().names()));
    EXPECT_TRUE (p().originalState().showing);
    EXPECT_EQ (dock.note, "ORIGINAL: WHAT YOU HAD BEFORE YOU ROLLED");
    // The swap button is looked up by its new text, which shows that the press changed the caption
    // as well as the sound.
    auto* back = findButton (dock, "BACK TO RANDOM");
    ASSERT_NE (back, nullptr);
    EXPECT_TRUE (back->getToggleState());

    back->onClick();
    EXPECT_EQ (lastStep(), "BACK TO RANDOM");
    EXPECT_TRUE (sameValues (edited, p().values())) << "the sound in use at ORIGINAL, edits included";
    EXPECT_TRUE (sameNames (editedNames, p().names()));
    EXPECT_FALSE (p().originalState().showing);
    EXPECT_EQ (dock.note, "BACK TO THE ROLL");

    // Takes back the BACK TO RANDOM step, so the preset returns with its names.
    p().history().undo();
    EXPECT_TRUE (sameValues (preset, p().values()));
    EXPECT_TRUE (sameNames (presetNames, p().names()));
    // The caption follows the processor's flag at a tick. The last press was BACK TO RANDOM, which
    // cleared the flag, and the undo does not set it again, so the button reads ORIGINAL although
    // the original is what sounds.
    rig.tick();
    EXPECT_NE (findButton (dock, "ORIGINAL"), nullptr) << "undo leaves the swap flag as the last press set it";

    // The second undo takes back the ORIGINAL press and so arrives at the edited sound.
    p().history().undo();
    EXPECT_TRUE (sameValues (edited, p().values()));
    EXPECT_TRUE (sameNames (editedNames, p().names()));
}

TEST_F (EditorDocks, WithoutAnOriginalTheSwapChangesNothing)
{
    e().headerSection().randomKey().onClick();
    const auto before = p().values();
    // An unchanged undo name shows that the swap added no step of its own.
    const auto description = p().history().undoName();
    // Called on the editor because the button for it is hidden while there is no original.
    e().swapOriginal();
    EXPECT_TRUE (sameValues (before, p().values()));
    EXPECT_EQ (p().history().undoName(), description);
    EXPECT_FALSE (p().originalState().showing);
    // The note is written even though nothing was swapped, so it is no sign that a swap took
    // place.
    EXPECT_EQ (e().randomView()->note, "BACK TO THE ROLL");
    EXPECT_FALSE (buttonNamed (*e().randomView(), "ORIGINAL").isVisible());
}

TEST_F (EditorDocks, TheTickFollowsTheOriginalOfTheProcessor)
{
    e().headerSection().randomKey().onClick();
    auto& dock = *e().randomView();
    e().rollDock ({ "SNARE" }, 0.5f);
    ASSERT_TRUE (buttonNamed (dock, "ORIGINAL").isVisible());

    p().loadFactoryPreset (1);     // a load drops the original
    // The dock learns of the dropped original at the tick, not from the load itself.
    rig.tick();
    EXPECT_FALSE (buttonNamed (dock, "ORIGINAL").isVisible());

    // Rolling again after the load creates a new original. No tick runs between here and the
    // check, so the reopened dock must have read it while being built.
    e().rollDock ({ "SNARE" }, 0.5f);
    e().headerSection().randomKey().onClick();
    e().headerSection().randomKey().onClick();       // reopened, it reads the processor's original at once
    EXPECT_TRUE (buttonNamed (*e().randomView(), "ORIGINAL").isVisible());
}

TEST_F (EditorDocks, ResetPutsBackExactlyTheTickedPartsAsOneStep)
{
    // The sound of a voice is its slots from slotTune to slotMute plus its model, which is stored
    // elsewhere. Solo is left out, unlike in the module menu's RESET, which includes it.
    const auto voiceSound = [] (int v) { std::set<int> s; for (int j = tesk::kaldro::voiceIndex (v, tesk::kaldro::slotTune); j <= tesk::kaldro::voiceIndex (v, tesk::kaldro::slotMute); ++j) s.insert (j); s.insert (tesk::kaldro::modelIndex (v)); return s; };
    // Both ends are included.
    const auto range = [] (int from, int to) { std::set<int> s; for (int j = from; j <= to; ++j) s.insert (j); return s; };
    // Takes the first set by copy, so the sets joined here stay usable in other cases.
    const auto join = [] (std::set<int> a, const std::set<int>& b) { a.insert (b.begin(), b.end()); return a; };

    using namespace tesk::kaldro;
    // Pattern values lie in two places: one block that ends with the song slots, at two values a
    // slot, and a run of slots inside each voice, added by the loop below.
    std::set<int> pattern = range (cdMaskBase, songSlotBase + 2 * numSongSlots - 1);
    for (int v = 0; v < 8; ++v)
        pattern = join (pattern, range (voiceIndex (v, slotStepsA), voiceIndex (v, slotAccentsB)));
    const auto groove = range (rateIndex, accentIndex);
    // Written as ranges instead of a union of the parts, so a value inside them that no part
    // resets makes the last case fail.
    const auto everything = join (groove, range (voiceBase, soloBase - 1));

    struct Case { juce::StringArray parts; std::set<int> reset; };
    // HATS is one chip but covers two voices, 5 and 6. The first case ticks two unrelated parts to
    // show that nothing between them is touched.
    const Case cases[] = {
        { { "KICK", "BELLOWS" }, join (voiceSound (0), range (heatIndex, outputIndex)) },
        { { "HATS" }, join (voiceSound (5), voiceSound (6)) },
        { { "GROOVE" }, groove },
        { { "PATTERN" }, pattern },
        { { "KICK", "SNARE", "CLAP", "RIM", "TOM", "HATS", "METAL", "GROOVE", "BELLOWS", "PATTERN" }, everything },
    };

    const auto start = awayFromDefaults();
    e().headerSection().resetKey().onClick();
    auto& panel = *e().resetView();
    for (const auto& c : cases)
    {
        // The parts are joined by single spaces after two spaces, as in "RESET  KICK BELLOWS".
        const auto label = "RESET  " + c.parts.joinIntoString (" ");
        SCOPED_TRACE (label);
        // The named step lies under the reset, so after the undo the label shows that exactly one
        // step was taken back.
        p().setValues (start, tesk::undo::name ("START"));
        const auto before = p().values();
        // Sets the ticks from outside; the button then resets what is ticked, as it would for a
        // user.
        panel.pick (c.parts);
        buttonNamed (panel, "RESET").onClick();

        EXPECT_EQ (lastStep(), label);
        EXPECT_EQ (panel.note, label + "  (UNDO takes it back)");
        const auto after = p().values();
        for (int j = 0; j < tk::numValues; ++j)
        {
            // A value in the set must be at its default and any other must be where it was. The
            // start values are all away from their defaults, so a missed reset cannot pass unseen.
            const float expected = c.reset.count (j) != 0 ? tk::getParamSpec (j).def : before[(size_t) j];
            EXPECT_TRUE (same (expected, after[(size_t) j])) << "value " << j << ": " << after[(size_t) j];
        }
        p().history().undo();
        EXPECT_TRUE (sameValues (before, p().values())) << "one step";
        EXPECT_EQ (lastStep(), "START");
    }
}

TEST_F (EditorDocks, ResetWithNothingTickedSaysSoAndChangesNothing)
{
    e().headerSection().resetKey().onClick();
    p().setValues (awayFromDefaults(), tesk::undo::name ("START"));
    const auto before = p().values();
    // Passes an empty list straight to the editor. It must stop before making a step, which is why
    // START is still on top.
    e().applyReset ({}, 0.6f);
    EXPECT_EQ (e().resetView()->note, "NOTHING TICKED");
    EXPECT_TRUE (sameValues (before, p().values()));
    EXPECT_EQ (lastStep(), "START");
}

TEST_F (EditorDocks, EachDockKeepsItsStateFromClosingToOpeningAndAcrossEditors)
{
    struct Case { bool random; const char* key; const char* state; };
    for (const auto& c : { Case { true, "random", "35|CLAP METAL" }, Case { false, "reset", "60|PATTERN" } })
    {
        SCOPED_TRACE (c.key);
        const auto toggle = [this, &c] { c.random ? e().toggleRandomDock() : e().toggleResetPanel(); };
        const auto dock = [this, &c] () -> tk::ui::RandomDock* { return (c.random ? e().randomView() : e().resetView()); };

        toggle();
        // Changes the dock without saving; the file is written when the next toggle closes it.
        dock()->setState (c.state);
        toggle();
        EXPECT_EQ (savedSettings (rig.folder.dir).getValue (c.key), c.state) << "written at once";
        toggle();
        EXPECT_EQ (dock()->getState(), c.state);

        // This state is never closed by a toggle. The file must still hold the earlier one after
        // the editor has gone, so TOM must not reappear.
        dock()->setState ("80|TOM");
        rig.close();       // an editor closing with the dock open keeps the state of the last close
        rig.open();
        watch();
        EXPECT_EQ (savedSettings (rig.folder.dir).getValue (c.key), c.state);
        toggle();
        EXPECT_EQ (dock()->getState(), c.state);
        // Closes the dock again so that the next case starts with none open.
        toggle();
    }
}

TEST_F (EditorDocks, OpeningTheOtherDockSavesAndClosesTheFirst)
{
    e().toggleResetPanel();
    // Set but not yet saved, so the value found in the file at the end can only come from the
    // other dock pushing this one out.
    e().resetView()->setState ("60|GROOVE");
    e().toggleRandomDock();
    EXPECT_EQ (e().resetView(), nullptr);
    EXPECT_FALSE (e().headerSection().resetKey().getToggleState());
    EXPECT_TRUE (e().headerSection().randomKey().getToggleState());
    EXPECT_EQ (savedSettings (rig.folder.dir).getValue ("reset"), "60|GROOVE");
}

TEST_F (EditorDocks, AMidiRandomRequestOpensTheDockAndRollsItAtTheNextTick)
{
    askRandomOverMidi (p());
    // The request waits in the processor until the editor's tick picks it up, opens the dock and
    // rolls with the ticks it finds.
    rig.tick();
    EXPECT_FALSE (p().takeRandomRequest()) << "the tick took the request";
    ASSERT_NE (e().randomView(), nullptr);
    EXPECT_TRUE (e().headerSection().randomKey().getToggleState());
    EXPECT_EQ (lastStep(), "RANDOM  KICK SNARE HATS");

    // Open already: it rolls at once, with the ticks it has.
    e().randomView()->setState ("20|TOM");
    askRandomOverMidi (p());
    rig.tick();
    EXPECT_EQ (lastStep(), "RANDOM  TOM");

    // Nothing ticked: the dock opens, nothing rolls.
    e().randomView()->setState ("60|");
    e().toggleRandomDock();
    e().toggleTeskPad();
    // Taken after the pad has opened, so any step added later must come from the request.
    const auto description = p().history().undoName();
    askRandomOverMidi (p());
    rig.tick();
    EXPECT_NE (e().randomView(), nullptr);
    EXPECT_EQ (e().padPanel(), nullptr) << "the dock takes the pad's place";
    EXPECT_EQ (p().history().undoName(), description);

    rig.tick();
    EXPECT_NE (e().randomView(), nullptr) << "no request: the tick leaves the dock alone";
}

//==============================================================================
// Which panels may be open together, and how they close

using EditorPanelRules = EditorPanelsFixture;

namespace
{
    // The values index panelNames, so both must keep the same order.
    enum Panel { randomPanel, resetPanelKind, padPanel };
    const char* const panelNames[] = { "RANDOM", "RESET", "PAD" };

    bool isOpen (TeskKaldroEditor& e, Panel p)
    {
        return p == randomPanel ? e.randomView() != nullptr : p == resetPanelKind ? e.resetView() != nullptr : e.padPanel() != nullptr;
    }

    juce::Button& keyOf (TeskKaldroEditor& e, Panel p)
    {
        // The casts give all branches one type, which the conditional operator needs because the
        // keys and panels are of different classes.
        return p == randomPanel ? (juce::Button&) e.headerSection().randomKey() : p == resetPanelKind ? (juce::Button&) e.headerSection().resetKey() : (juce::Button&) e.headerSection().padKey();
    }

    juce::Component* panelOf (TeskKaldroEditor& e, Panel p)
    {
        return p == randomPanel ? (juce::Component*) e.randomView()
             : p == resetPanelKind ? (juce::Component*) e.resetView() : (juce::Component*) e.padPanel();
    }

    // Returns a copy, so a test can still call it after the panel has been deleted. The panel must
    // be open when this is called, as its pointer is used unchecked.
    std::function<void()> onCloseOf (TeskKaldroEditor& e, Panel p)
    {
        return p == randomPanel ? e.randomView()->onClose : p == resetPanelKind ? e.resetView()->onClose : e.padPanel()->onClose;
    }
}

TEST_F (EditorPanelRules, AtMostOneOfDockResetAndPadIsOpenAndHistoryStaysBeside)
{
    // Opened once before the pairs and never touched again, so it has to survive each of the
    // changes below.
    e().toggleHistory();
    // Three panels give six ordered pairs once equal ones are skipped. The order matters because
    // each panel must be able to push out each of the other two.
    for (const Panel first : { randomPanel, resetPanelKind, padPanel })
        for (const Panel second : { randomPanel, resetPanelKind, padPanel })
        {
            if (first == second)
                continue;
            SCOPED_TRACE (juce::String (panelNames[first]) + " then " + panelNames[second]);
            keyOf (e(), first).onClick();
            ASSERT_TRUE (isOpen (e(), first));
            keyOf (e(), second).onClick();
            for (const Panel p : { randomPanel, resetPanelKind, padPanel })
            {
                EXPECT_EQ (isOpen (e(), p), p == second) << panelNames[p];
                EXPECT_EQ (keyOf (e(), p).getToggleState(), p == second) << panelNames[p];
            }
            EXPECT_NE (e().historyView(), nullptr);
            // Closes the second panel so that the next pair starts with none of the three open.
            keyOf (e(), second).onClick();
        }
}

TEST_F (EditorPanelRules, EveryPanelClosesLaterThroughItsOwnToggleAndALateCloseSparesANewerOne)
{
    // Inside this loop p is the panel and hides the fixture's p().
    for (const Panel p : { randomPanel, resetPanelKind, padPanel })
    {
        SCOPED_TRACE (panelNames[p]);
        auto& key = keyOf (e(), p);
        key.onClick();
        // The callback only posts the close. The panel may be in the middle of its own button
        // handler, and deleting it there would pull the object from under the running code.
        onCloseOf (e(), p)();
        EXPECT_TRUE (isOpen (e(), p)) << "never deleted inside its own callback";
        drainMessages();
        EXPECT_FALSE (isOpen (e(), p));
        EXPECT_FALSE (key.getToggleState());

        key.onClick();
        // Copied while the first panel exists. Its posted close has to notice that this panel has
        // gone and leave the one now in its place alone.
        const auto stale = onCloseOf (e(), p);
        stale();
        key.onClick();     // closed by hand ...
        key.onClick();     // ... and opened again before the posted close runs
        auto* newer = panelOf (e(), p);
        drainMessages();
        EXPECT_EQ (panelOf (e(), p), newer);
        EXPECT_TRUE (key.getToggleState());
        // Leaves the panel closed for the next kind.
        key.onClick();
    }
}

TEST_F (EditorPanelRules, ThePanelsOwnCloseKeysAndEscAskTheEditor)
{
    // The reset panel calls its button CANCEL, the others CLOSE.
    struct Case { Panel panel; const char* closeKey; };
    for (const auto& c : { Case { randomPanel, "CLOSE" }, Case { resetPanelKind, "CANCEL" }, Case { padPanel, "CLOSE" } })
    {
        SCOPED_TRACE (panelNames[c.panel]);
        for (const bool esc : { false, true })
        {
            keyOf (e(), c.panel).onClick();
            auto* panel = panelOf (e(), c.panel);
            if (esc)
            {
                EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
            }
            else
                buttonNamed (*panel, c.closeKey).onClick();
            // Both routes go through the posted close, so the panel is still there until the
            // messages have run.
            EXPECT_TRUE (isOpen (e(), c.panel));
            drainMessages();
            EXPECT_FALSE (isOpen (e(), c.panel));
        }
    }
}

//==============================================================================
// The pad panel

using EditorPad = EditorPanelsFixture;

TEST_F (EditorPad, OpensInItsPlaceWithTheLookInForceAndLearnsItsAxesThroughTheEditor)
{
    for (const auto skin : { tk::TESK, tk::NOCHE, tk::BLANCO })
    {
        // The skin is set before the pad is built, so the colours show what a new pad picks up.
        e().applySkin (skin);
        e().toggleTeskPad();
        ASSERT_NE (e().padPanel(), nullptr);
        auto& pad = *e().padPanel();
        // 540 + 300 = 840, the same bottom edge as the docks.
        EXPECT_EQ (pad.getBounds(), juce::Rectangle<int> (150, 540, 700, 300));
        EXPECT_EQ (pad.getParentComponent(), &e().page());
        EXPECT_TRUE (e().headerSection().padKey().getToggleState());
        EXPECT_TRUE (pad.getWantsKeyboardFocus());

        // Samples one pixel of the drawn pad, 37.5 % across and down the area inside an 8 pixel
        // margin. It must have the c3 colour of the skin in force, which proves the drawing and
        // not just the setting.
        const auto area = pad.getPadArea().toFloat().reduced (8.0f);
        const auto at = area.getRelativePoint (0.375f, 0.375f).toInt();
        EXPECT_TRUE (sameColour (tk::getPalette (skin).c3, snapshot (pad).getPixelAt (at.x, at.y))) << "skin " << (int) skin;
        e().toggleTeskPad();
        EXPECT_EQ (e().padPanel(), nullptr);
        EXPECT_FALSE (e().headerSection().padKey().getToggleState());
    }

    e().toggleTeskPad();
    auto& pad = *e().padPanel();
    const auto centre = pad.getPadArea().getCentre().toFloat();
    // A right press released on the same spot opens the pad's MIDI menu.
    pad.mouseDown (eventAt (pad, centre, juce::ModifierKeys::rightButtonModifier, centre));
    pad.mouseUp (eventAt (pad, centre, {}, centre));
    ASSERT_FALSE (menu.items.empty());
    EXPECT_EQ (menu.items[0].text, "THE PAD  |  MIDI");
    EXPECT_EQ (menu.anchor, &pad);
    std::vector<int> learnIds;
    // Picks out the learn rows of one kind by their text, so other rows may come between them.
    for (const auto& item : menu.items)
        if (item.text.startsWith ("MIDI LEARN WXYZ "))
            learnIds.push_back (item.id);
    EXPECT_EQ (learnIds, (std::vector<int> { 100, 102, 104, 106 }));
    // The ids start at 100 and rise by two for each axis, so 102 is axis (102 - 100) / 2 = 1.
    menu.answer (102);
    EXPECT_EQ (rig.processor->learning(), TeskKaldroProcessor::padParamIndex (1)) << "the second axis, Y";

    // Axes count from 0, so { 1 } asks for Y alone. The menu is anchored to the component passed
    // in, here the key and not the pad.
    e().padMidiLearn ({ 1 }, "PAD Y", &e().headerSection().padKey());
    EXPECT_EQ (menu.items[0].text, "PAD Y  |  MIDI");
    EXPECT_EQ (menu.items[1].text, "MIDI LEARN WXYZ Y  -  then move a knob or fader on your controller");
    EXPECT_EQ (menu.anchor, &e().headerSection().padKey());
}

TEST_F (EditorPad, ItsStatusTextsReachTheStatusLine)
{
    e().toggleTeskPad();
    auto& pad = *e().padPanel();
    buttonNamed (pad, "ON").onClick();     // the pad OFF ...
    const auto centre = pad.getPadArea().getCentre().toFloat();
    pad.mouseDown (eventAt (pad, centre, juce::ModifierKeys::leftButtonModifier, centre));   // ... says so when touched
    EXPECT_EQ (e().getStatus(), "PAD IS OFF  |  PRESS ON");
}

TEST_F (EditorPad, ClosingWhileTheMouseHoldsThePadEndsEveryGestureItBegan)
{
    // Most ways end with the pad gone, so reopens is false unless a way sets it, as the new skin
    // does.
    struct Way { const char* name; std::function<void (EditorRig&)> close; bool reopens = false; };
    // Esc and CLOSE post their close and need the messages run; the other ways remove the pad
    // before they return.
    const Way ways[] = {
        { "Esc", [] (EditorRig& r) { r.editor->padPanel()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); drainMessages(); } },
        { "CLOSE", [] (EditorRig& r) { buttonNamed (*r.editor->padPanel(), "CLOSE").onClick(); drainMessages(); } },
        { "RANDOM opens", [] (EditorRig& r) { r.editor->headerSection().randomKey().onClick(); } },
        { "RESET opens", [] (EditorRig& r) { r.editor->headerSection().resetKey().onClick(); } },
        { "a new skin", [] (EditorRig& r) { r.editor->applySkin (tk::NOCHE); }, true },
        { "the editor closes", [] (EditorRig& r) { r.close(); } },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        // Each way gets its own rig, because one of them closes the editor and others leave a dock
        // open.
        EditorRig r ({}, settingsWith());
        tesk::test::ProcessorGestureLog log;
        r.processor->addListener (&log);

        r.editor->toggleTeskPad();
        auto& pad = *r.editor->padPanel();
        const auto area = pad.getPadArea().toFloat();
        const auto from = area.getRelativePoint (0.3f, 0.6f), to = area.getRelativePoint (0.7f, 0.2f);
        // No mouse-up follows, so the pad is still held when it is closed.
        pad.mouseDown (eventAt (pad, from, juce::ModifierKeys::leftButtonModifier, from));
        pad.mouseDrag (eventAt (pad, to, juce::ModifierKeys::leftButtonModifier, from));
        // If the touch had begun no gesture, the checks for ended gestures would pass without
        // testing anything.
        ASSERT_FALSE (log.open.empty()) << "the touch holds the pad's gestures open";

        // Becomes null when the pad is deleted, which the plain reference above cannot show.
        juce::Component::SafePointer<juce::Component> held (&pad);
        way.close (r);
        EXPECT_EQ (held, nullptr);
        // The editor is tested first because the last way leaves none.
        EXPECT_EQ (r.editor != nullptr && r.editor->padPanel() != nullptr, way.reopens) << "a new look builds the pad again";
        EXPECT_TRUE (log.open.empty());
        EXPECT_TRUE (log.clean());
        // Equal counts rule out a gesture ended twice as well as one left open; a host would
        // otherwise go on treating the parameter as touched.
        EXPECT_EQ (log.begins, log.ends);
        EXPECT_FALSE (r.processor->pad().isHeld());
        // The log is destroyed before the rig, so it must be off the processor's list by then.
        r.processor->removeListener (&log);
    }
}

//==============================================================================
// SKIN / SIZE menu

using EditorSkinMenu = EditorPanelsFixture;

TEST_F (EditorSkinMenu, TheMenuListsSkinsFollowAndSizesTickedAsThingsStand)
{
    // currentSkin() is shared state outside the editor, so it is set here instead of trusting what
    // an earlier test left behind.
    tk::currentSkin() = tk::NOCHE;
    e().headerSection().skinKey().onClick();
    ASSERT_EQ (menu.shown, 1);
    std::vector<std::pair<int, juce::String>> listed;
    // Headers are listed with id 0, so the expected list can hold them among the rows that can be
    // chosen.
    for (const auto& i : menu.items)
        listed.emplace_back (i.header ? 0 : i.id, i.text);
    const std::vector<std::pair<int, juce::String>> expected {
        { 0, "SKIN" }, { 3, "BLANCO" }, { 1, "NOCHE" }, { 2, "TESK" }, { 40, "FOLLOWS THE BOX  (the kit's box lends its look)" },
        { 0, "SIZE  (or drag the bottom-right corner)" }, { 10, "70 %" }, { 11, "85 %" }, { 12, "100 %" }, { 13, "115 %" },
        { 14, "130 %" }, { 15, "150 %" }, { 16, "175 %" },
    };
    EXPECT_EQ (listed, expected);
    EXPECT_EQ (menu.tickedIds(), (std::vector<int> { 1, 12 })) << "NOCHE, 100 %; FOLLOWS THE BOX is off here";

    // 850 by 734 is the 85 % size, since 864 * 0.85 = 734.4. A width of 1220 matches no listed
    // size, so only the skin keeps its tick.
    struct Size { int w, h; std::vector<int> ticked; };
    for (const auto& s : { Size { 850, 734, { 1, 11 } }, Size { 1220, 1054, { 1 } } })
    {
        e().setSize (s.w, s.h);
        e().headerSection().skinKey().onClick();
        EXPECT_EQ (menu.tickedIds(), s.ticked) << s.w;
    }
}

TEST_F (EditorSkinMenu, EachSkinIsAppliedSavedAndTakenUpByTheNextEditor)
{
    struct Case { int item; tk::Skin skin; int stored; };
    // The menu id and the stored number differ: TESK is item 2 but is saved as 0, and BLANCO is
    // item 3 but is saved as 2.
    for (const auto& c : { Case { 1, tk::NOCHE, 1 }, Case { 2, tk::TESK, 0 }, Case { 3, tk::BLANCO, 2 } })
    {
        SCOPED_TRACE (c.item);
        // A known text in the status line makes it visible if picking a skin writes over it.
        e().showStatus ("BEFORE");
        pickView (c.item);
        EXPECT_EQ (tk::currentSkin(), c.skin);
        // The fallback of -1 matters because TESK is stored as 0; a fallback of 0 would hide a
        // missing entry.
        EXPECT_EQ (savedSettings (rig.folder.dir).getIntValue ("skin", -1), c.stored);
        EXPECT_EQ (e().getStatus(), "BEFORE") << "a skin says nothing";
        EXPECT_EQ (e().look().findColour (juce::PopupMenu::backgroundColourId), tk::getPalette (c.skin).c3)
            << "menus and dialogs re-coloured";
        auto* shown = findChild<juce::Label> (e().patternSection().playMode());
        ASSERT_NE (shown, nullptr);
        EXPECT_EQ (shown->findColour (juce::Label::textColourId), tk::getPalette (c.skin).text) << "a combo box's own text too";

        // Puts another skin in force before closing, so the new editor can only get the right one
        // from the settings.
        tk::currentSkin() = c.skin == tk::TESK ? tk::NOCHE : tk::TESK;
        rig.close();
        rig.open();
        watch();
        EXPECT_EQ (tk::currentSkin(), c.skin);
    }
}

TEST_F (EditorSkinMenu, EachSizeResizesSavesItsScaleAndComesBackWithTheNextEditor)
{
    struct Case { int item; int w, h; float scale; };
    // The full size is 1000 by 864 and heights are rounded: 864 * 0.7 = 604.8 gives 605, and 864 *
    // 1.3 = 1123.2 gives 1123.
    const Case cases[] = { { 10, 700, 605, 0.7f }, { 11, 850, 734, 0.85f }, { 12, 1000, 864, 1.0f }, { 13, 1150, 994, 1.15f },
                           { 14, 1300, 1123, 1.3f }, { 15, 1500, 1296, 1.5f }, { 16, 1750, 1512, 1.75f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.item);
        pickView (c.item);
        EXPECT_EQ (e().getWidth(), c.w);
        EXPECT_EQ (e().getHeight(), c.h);
        EXPECT_FLOAT_EQ ((float) savedSettings (rig.folder.dir).getDoubleValue ("scale"), c.scale);
        e().headerSection().skinKey().onClick();
        // Sizes stand below the skins in the menu, so the last tick is the size.
        EXPECT_EQ (menu.tickedIds().back(), c.item);

        rig.close();
        rig.open();
        watch();
        EXPECT_EQ (e().getWidth(), c.w);
        EXPECT_EQ (e().getHeight(), c.h);
    }
}

TEST_F (EditorSkinMenu, FollowsTheBoxIsSavedAndTakenUpOrDroppedAtOnce)
{
    // All eight voices get the same model, which puts the kit on one box.
    for (int v = 0; v < 8; ++v)
        rig.setValue (tk::modelIndex (v), 3.0f);
    // Were there no look for this box, the comparison further down would accept a null as success.
    ASSERT_NE (tk::boxLook (3), nullptr);
    rig.tick();
    EXPECT_EQ (e().look().followedBox, nullptr) << "following is off in this fixture";

    pickView (40);
    EXPECT_TRUE (e().followsTheBox());
    // The fallback is the opposite of the expected value, here and in the second check, so a
    // missing entry fails instead of passing by luck.
    EXPECT_TRUE (savedSettings (rig.folder.dir).getBoolValue ("skinFollowsBox", false));
    EXPECT_EQ (e().look().followedBox, tk::boxLook (3)) << "at once, before any tick";
    EXPECT_EQ (e().getStatus(), "SKIN  |  FOLLOWS THE BOX");

    // The same row switches following off again.
    pickView (40);
    EXPECT_FALSE (e().followsTheBox());
    EXPECT_FALSE (savedSettings (rig.folder.dir).getBoolValue ("skinFollowsBox", true));
    EXPECT_EQ (e().look().followedBox, nullptr);
    EXPECT_EQ (e().getStatus(), "SKIN  |  FIXED");
}

TEST_F (EditorSkinMenu, ASkinPickedUnderABoxLookSaysWhenItWillShow)
{
    for (int v = 0; v < 8; ++v)
        rig.setValue (tk::modelIndex (v), 3.0f);
    pickView (40);
    ASSERT_EQ (e().look().followedBox, tk::boxLook (3));

    struct Case { int item; tk::Skin skin; const char* status; };
    for (const auto& c : { Case { 1, tk::NOCHE, "SKIN  |  NOCHE SHOWS ONCE THE KIT LEAVES ITS BOX" },
                           Case { 2, tk::TESK, "SKIN  |  TESK SHOWS ONCE THE KIT LEAVES ITS BOX" },
                           Case { 3, tk::BLANCO, "SKIN  |  BLANCO SHOWS ONCE THE KIT LEAVES ITS BOX" } })
    {
        // The skin is stored as the current one although the box's look still covers it, so the
        // status line is the one place that tells the user.
        pickView (c.item);
        EXPECT_EQ (tk::currentSkin(), c.skin);
        EXPECT_EQ (e().getStatus(), c.status);
        EXPECT_EQ (e().look().findColour (juce::PopupMenu::backgroundColourId), tk::boxLook (3)->c3)
            << "the box's look stays on screen";
    }

    // Once the kit leaves its box the skin is there.
    rig.setValue (tk::modelIndex (0), 4.0f);
    rig.tick();
    EXPECT_EQ (e().look().findColour (juce::PopupMenu::backgroundColourId), tk::getPalette (tk::BLANCO).c3);
}

TEST_F (EditorSkinMenu, ASkinReopensAnOpenPadInTheNewLook)
{
    e().toggleTeskPad();
    // A SafePointer is used because a new pad could be built at the old address, and comparing
    // plain pointers would then miss the change.
    juce::Component::SafePointer<juce::Component> first (e().padPanel());
    pickView (1);
    EXPECT_EQ (first, nullptr);
    ASSERT_NE (e().padPanel(), nullptr);
    EXPECT_TRUE (e().headerSection().padKey().getToggleState());
    const auto at = e().padPanel()->getPadArea().toFloat().reduced (8.0f).getRelativePoint (0.375f, 0.375f).toInt();
    EXPECT_TRUE (sameColour (tk::getPalette (tk::NOCHE).c3, snapshot (*e().padPanel()).getPixelAt (at.x, at.y)));
}

TEST_F (EditorSkinMenu, ADismissedMenuOrOneAnsweredAfterTheEditorWentDoesNothing)
{
    tk::currentSkin() = tk::BLANCO;
    // JUCE reports 0 for a menu closed without a choice. 99 belongs to no row and must be ignored
    // in the same way.
    pickView (0);
    pickView (99);
    EXPECT_EQ (tk::currentSkin(), tk::BLANCO);
    EXPECT_EQ (e().getWidth(), 1000);
    // Not even the unchanged skin may be written, or an ignored answer would still leave a trace
    // in the settings.
    EXPECT_FALSE (savedSettings (rig.folder.dir).containsKey ("skin"));

    e().headerSection().skinKey().onClick();
    auto late = menu.answer;
    rig.close();
    // The answer runs with no editor behind it, so it has to find that out before it touches
    // anything.
    late (1);
    EXPECT_EQ (tk::currentSkin(), tk::BLANCO);
}

//==============================================================================
TEST (EditorCredits, TheTitleOpensTheThanksOverTheWholeContent)
{
    // Builds its own rig, as this test shows no menu and needs nothing from the fixture.
    EditorRig rig ({}, settingsWith());
    auto& e = *rig.editor;
    auto& spot = e.headerSection().nameSpot();
    const auto centre = spot.getLocalBounds().getCentre().toFloat();
    // The release alone opens the page; no press has to come before it.
    spot.mouseUp (eventAt (spot, centre, juce::ModifierKeys::leftButtonModifier, centre));
    EXPECT_TRUE (e.creditsPage().isVisible());
    EXPECT_EQ (e.creditsPage().getParentComponent(), &e.page());
    EXPECT_EQ (e.creditsPage().getBounds(), e.page().getLocalBounds());
    // Esc hides the page at once, with no messages to run, because the page is kept and not
    // deleted like the panels.
    EXPECT_TRUE (e.creditsPage().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (e.creditsPage().isVisible());
}
