/*
 * Drives the header's MIDI and OUTS menus and the long kit, sequence and preset menus as a user
 * would, then checks what they did. In most tests a click on a header key leaves its menu in the
 * rig, where lastMenu() lets the test read rows and answer by text or id. The outcome is then read
 * from the processor, the status line, the undo history or the map file. No messages are run
 * between a pick and its checks, so a pick has to take effect at once. The last test turns this
 * capture off and measures JUCE's real menu window instead.
 */
#include "HandsKit.h"

#include "editor/EditorMenus.h"
#include "ProcessorProbe.h"

#include <map>

#include <gtest/gtest.h>

using namespace tesk::test;

namespace
{
    /** Links `count` controllers, from channel 1 CC 0 upwards, to the table's first parameters. */
    void learnSome (TeskKaldroProcessor& p, int count)
    {
        // Controllers run through 128 CCs before the channel goes up, so each link has its own
        // controller: s = 127 is channel 1 CC 127, s = 128 is channel 2 CC 0. Parameters wrap
        // round when count exceeds the table, so one parameter may then get several controllers.
        for (int s = 0; s < count; ++s)
            tesk::test::learnOverMidi (p, s % TeskKaldroProcessor::numTableParams, 1 + s / 128, s % 128);
    }
}

//==============================================================================
TEST (EditorMidiMenu, ListsTheLinksAndOffersOnlyWhatMakesSense)
{
    HandsRig rig;
    auto& e = *rig.editor;

    e.headerSection().midiKey().onClick();
    {
        const auto& menu = rig.lastMenu();
        EXPECT_EQ (menu.options.getTargetComponent(), &e.headerSection().midiKey());
        EXPECT_EQ (menu.rows()[0].text, "Right-click any knob or switch > MIDI LEARN");
        // Asserted rather than expected, because the next line reads through the optional.
        ASSERT_TRUE (menu.row ("Nothing learned yet").has_value());
        EXPECT_FALSE (menu.row ("Nothing learned yet")->enabled);
        EXPECT_FALSE (menu.row ("Forget all MIDI learn")->enabled);
        EXPECT_FALSE (menu.row ("CANCEL MIDI LEARN").has_value());
        EXPECT_TRUE (menu.row ("PROGRAM CHANGE PICKS PRESETS")->ticked);
        EXPECT_TRUE (menu.row ("LISTENS ON:  OMNI").has_value());
        EXPECT_TRUE (menu.row ("OMNI  (every channel)")->ticked);
        // Inside a host the ports are the host's.
        EXPECT_FALSE (menu.row ("PORTS: the host's (in a DAW or BRONDEL, the host routes MIDI)")->enabled);
        // Inside a host the row for the standalone's devices is absent, not merely disabled.
        EXPECT_FALSE (menu.row ("PORTS ...  (the standalone's audio and MIDI devices)").has_value());
    }

    // Fifty parameter links and one action link make 51. The menu lists 48 of them and sums up the
    // rest, hence "... and 3 more" below.
    learnSome (*rig.processor, 50);
    // Channel 2 CC 7 is clear of the fifty controllers just used (channel 1, CC 0 to 49), so it
    // adds a link instead of replacing one.
    tesk::test::learnOverMidi (*rig.processor, tesk::MidiMap::actionTarget (3), 2, 7);
    // Arms a learn and sends no controller, so it is still waiting when the menu opens; that is
    // what brings up the CANCEL row.
    rig.processor->learn (4);
    e.headerSection().midiKey().onClick();
    {
        const auto& menu = rig.lastMenu();
        int linkRows = 0;
        for (const auto& r : menu.rows())
            linkRows += r.text.startsWith ("CC ") ? 1 : 0;
        EXPECT_EQ (linkRows, 48);
        EXPECT_TRUE (menu.row ("CC 0  ch 1   >   " + rig.processor->describeMidiTarget (0)).has_value());
        EXPECT_TRUE (menu.row ("... and 3 more").has_value());
        EXPECT_TRUE (menu.row ("Forget all MIDI learn")->enabled);
        menu.pick ("CANCEL MIDI LEARN");
    }
    // -1 means that no learn is armed.
    EXPECT_EQ (rig.processor->learning(), -1);
    EXPECT_EQ (e.getStatus(), "MIDI LEARN  |  CANCELLED");
}

TEST (EditorMidiMenu, ForgetAllClearsEveryLinkButNotAnArmedLearn)
{
    HandsRig rig;
    auto& e = *rig.editor;
    learnSome (*rig.processor, 5);
    // Armed after the five links are made, so that it is still pending when they are forgotten.
    rig.processor->learn (9);

    e.headerSection().midiKey().onClick();
    rig.lastMenu().pick ("Forget all MIDI learn");
    EXPECT_TRUE (rig.processor->midiLinks().empty());
    EXPECT_EQ (rig.processor->learning(), 9);
    EXPECT_EQ (e.getStatus(), "MIDI LEARN  |  ALL LINKS FORGOTTEN");
    // Read back from disk: forgetting must reach the file too, which stays valid XML with a root
    // and no links in it.
    const auto xml = juce::parseXML (mapFileIn (rig.folder.dir));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 0);

    // The file cannot be written: the links are gone for now, and the status says what failed.
    const auto file = mapFileIn (rig.folder.dir);
    // The file has to go first, as its path is about to become a folder. create() makes missing
    // parent folders, so creating "inside" turns the map file's own path into a directory.
    file.deleteFile();
    file.getChildFile ("inside").create();      // a folder, not empty, where the file should go
    learnSome (*rig.processor, 2);
    e.headerSection().midiKey().onClick();
    rig.lastMenu().pick ("Forget all MIDI learn");
    // The links in memory are cleared even though the write failed; only the status differs from
    // the case above.
    EXPECT_TRUE (rig.processor->midiLinks().empty());
    EXPECT_FALSE (e.getStatus().contains ("FORGOTTEN")) << e.getStatus();
    EXPECT_TRUE (e.getStatus().startsWith ("MIDI LEARN  |  ALL LINKS CLEARED FOR NOW  |  ")) << e.getStatus();
}

TEST (EditorMidiMenu, TheChannelAndProgramChangeSettingsAreSetAndShown)
{
    HandsRig rig;
    auto& e = *rig.editor;

    e.headerSection().midiKey().onClick();
    rig.lastMenu().pick ("CHANNEL 10");
    EXPECT_EQ (rig.processor->midiSettings().channel, 10);
    EXPECT_EQ (e.getStatus(), "MIDI  |  CHANNEL 10  |  PROGRAM CHANGE ON");

    e.headerSection().midiKey().onClick();
    EXPECT_TRUE (rig.lastMenu().row ("CHANNEL 10")->ticked);
    EXPECT_FALSE (rig.lastMenu().row ("OMNI  (every channel)")->ticked);
    // Sixteen channels and OMNI. The sub-menu's title carries the current channel, so it has to be
    // looked up as "10" here.
    EXPECT_EQ (rig.lastMenu().rowsIn ("LISTENS ON:  10").size(), 17u);
    rig.lastMenu().pick ("PROGRAM CHANGE PICKS PRESETS");
    EXPECT_FALSE (rig.processor->midiSettings().programChange);
    EXPECT_EQ (e.getStatus(), "MIDI  |  CHANNEL 10  |  PROGRAM CHANGE OFF");

    e.headerSection().midiKey().onClick();
    EXPECT_FALSE (rig.lastMenu().row ("PROGRAM CHANGE PICKS PRESETS")->ticked);
    rig.lastMenu().pick ("OMNI  (every channel)");
    // Channel 0 stands for OMNI; 1 to 16 are the MIDI channels themselves.
    EXPECT_EQ (rig.processor->midiSettings().channel, 0);
    EXPECT_EQ (e.getStatus(), "MIDI  |  CHANNEL OMNI  |  PROGRAM CHANGE OFF");

    // Dismissed: nothing.
    e.showStatus ({});
    e.headerSection().midiKey().onClick();
    // 0 is what a JUCE menu returns when it is dismissed without a choice. The status was emptied
    // first, so any text left by the handler would show.
    rig.lastMenu().answer (0);
    EXPECT_TRUE (e.getStatus().isEmpty());
}

TEST (EditorMidiMenu, InTheStandaloneThePortsOpenTheDeviceSettings)
{
    // The wrapper type alone decides that the ports row is offered here. The rig counts the
    // request, so no real dialog opens.
    HandsRig rig (juce::AudioProcessor::wrapperType_Standalone);
    auto& e = *rig.editor;
    e.headerSection().midiKey().onClick();
    rig.lastMenu().pick ("PORTS ...  (the standalone's audio and MIDI devices)");
    EXPECT_EQ (rig.portsOpened, 1);
    EXPECT_EQ (e.getStatus(), "MIDI  |  PORTS");

    // Outside JUCE's own standalone window there is no dialog to open.
    EXPECT_FALSE (tesk::kaldro::ui::openStandalonePorts());
}

//==============================================================================
TEST (EditorOutsMenu, EachRoutingIsOneNamedStepAndTheAllItemsEnableAsNeeded)
{
    HandsRig rig;
    auto& e = *rig.editor;
    // A bit mask with one bit per drum, the kick lowest: 1 is the kick alone on its own out, 255
    // all eight, 0 everything on MAIN.
    const auto own = [&rig] { return rig.processor->ownOutputs(); };

    e.headerSection().outsKey().onClick();
    {
        const auto& menu = rig.lastMenu();
        EXPECT_EQ (menu.options.getTargetComponent(), &e.headerSection().outsKey());
        EXPECT_FALSE (menu.row ("ALL ON MAIN")->enabled);
        EXPECT_TRUE (menu.row ("EACH ITS OWN OUT")->enabled);
        const auto kick = menu.rowsIn ("KICK   >   MAIN");
        // OUT n plays on channels 2n - 1 and 2n: OUT 2 on 3-4, OUT 9 on 17-18. The size is
        // asserted because both rows are indexed next.
        ASSERT_EQ (kick.size(), 2u);
        EXPECT_EQ (kick[0].text, "MAIN  (1-2)");
        EXPECT_TRUE (kick[0].ticked);
        EXPECT_EQ (kick[1].text, "OUT 2  (3-4)  - leaves the main mix");
        EXPECT_EQ (menu.rowsIn ("METAL   >   MAIN")[1].text, "OUT 9  (17-18)  - leaves the main mix");

        const int steps = rig.undoSteps();
        menu.answer (kick[1].id);
        EXPECT_EQ (own(), 1);
        EXPECT_EQ (e.getStatus(), "OUTS  KICK > OUT 2");
        EXPECT_EQ (rig.undoSteps(), steps + 1);
        EXPECT_EQ (rig.processor->history().undoName(), "OUTS  KICK > OUT 2");

        // The menu answered again with what is already so: nothing.
        e.showStatus ({});
        // Counts on the OUT 2 row's id being one above the MAIN row's. The kick is already there,
        // so no second undo step may appear.
        menu.answer (kick[0].id + 1);
        EXPECT_EQ (rig.undoSteps(), steps + 1);
    }

    // The kick's bus is not open here: its title says where it really plays.
    e.headerSection().outsKey().onClick();
    const auto& menu = rig.lastMenu();
    EXPECT_TRUE (menu.row ("KICK   >   OUT 2   (not open in the host: on MAIN)").has_value());
    EXPECT_TRUE (menu.row ("ALL ON MAIN")->enabled);
    menu.pick ("EACH ITS OWN OUT");
    EXPECT_EQ (own(), 255);
    EXPECT_EQ (rig.processor->history().undoName(), "OUTS  EACH ITS OWN");
    e.headerSection().outsKey().onClick();
    EXPECT_FALSE (rig.lastMenu().row ("EACH ITS OWN OUT")->enabled);

    // Each routing was one step, so the first undo takes back EACH ITS OWN (255 to 1) and the
    // second the kick's move (1 to 0).
    rig.editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ (own(), 1);
    rig.editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ (own(), 0);

    // An open bus: no warning in the title.
    auto layout = rig.processor->getBusesLayout();
    // Output bus 0 is the main mix, so bus 1 is the kick's OUT 2. The undos above put the kick
    // back on MAIN, so it is routed again once the bus is open.
    layout.outputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (rig.processor->setBusesLayout (layout));
    rig.processor->setOwnOutputs (1, "OUTS");
    e.headerSection().outsKey().onClick();
    EXPECT_TRUE (rig.lastMenu().row ("KICK   >   OUT 2").has_value());
}

TEST (EditorOutsMenu, APickAfterTheEditorHasGoneIsIgnored)
{
    HandsRig rig;
    rig.editor->headerSection().outsKey().onClick();
    // Held by value, so the menu and its answer handler outlive the editor that close() destroys.
    // The handler must notice that the editor is gone and leave the processor alone.
    auto menu = rig.lastMenu();
    rig.close();
    menu.pick ("EACH ITS OWN OUT");
    EXPECT_EQ (rig.processor->ownOutputs(), 0);
}

//==============================================================================
TEST (EditorPresetMenus, TheLongMenusKeepHeadingsWithTheirEntriesAndFitTheScreen)
{
    ignoreXErrors();
    // The user's own files add rows (their sub-menus), which moves where a column ends.
    struct Case
    {
        const char* what;
        std::function<void (TeskKaldroEditor&)> open;
        float scale;
        bool ownFiles;
    };
    const Case cases[] = {
        { "KITS", [] (TeskKaldroEditor& e) { e.showKitMenu (false); }, 1.0f, false },
        { "KITS, own files", [] (TeskKaldroEditor& e) { e.showKitMenu (false); }, 1.0f, true },
        { "SEQUENCES", [] (TeskKaldroEditor& e) { e.showKitMenu (true); }, 1.0f, false },
        { "SEQUENCES, own files", [] (TeskKaldroEditor& e) { e.showKitMenu (true); }, 1.0f, true },
        { "PRESETS", [] (TeskKaldroEditor& e) { e.showPresetMenu(); }, 1.0f, false },
        { "PRESETS, own files", [] (TeskKaldroEditor& e) { e.showPresetMenu(); }, 1.0f, true },
        { "KITS, larger", [] (TeskKaldroEditor& e) { e.showKitMenu (false); }, 1.15f, true },
        { "SEQUENCES, smallest", [] (TeskKaldroEditor& e) { e.showKitMenu (true); }, 0.7f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh rig for each case, so that files written for one do not add rows to the next.
        HandsRig rig;
        auto& e = *rig.editor;
        e.setPopUp (nullptr);   // JUCE's own pop-up, laid out as the user sees it
        if (c.ownFiles)
            for (const auto& file : { rig.kits.getChildFile ("Mine.kaldrokit"), rig.sequences.getChildFile ("Mine.kaldroseq"),
                                      rig.presets.getChildFile ("Mine.kaldro") })
                writeStateFile (file, tesk::kaldro::getDefaultValues());
        // The design size is 1000 by 864: a scale of 1.15 gives 1150 by 994, and 0.7 gives 700 by
        // 605.
        e.setSize (juce::roundToInt (1000.0f * c.scale), juce::roundToInt (864.0f * c.scale));
        ScreenMouse onScreen (e);
        // JUCE's menu window is on the desktop as soon as it is asked for. Its mouse timer may
        // dismiss it once it finds no component of ours focused (a bare display has none), so it
        // is read before any message runs.
        c.open (e);

        juce::Component* menu = nullptr;
        auto& desktop = juce::Desktop::getInstance();
        // JUCE gives no handle to its menu window, so it is looked for among the desktop's
        // top-level components: showing, not the editor, and with more than 20 children, since the
        // rows are its direct children.
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* w = desktop.getComponent (i); w != &e && w->isShowing() && w->getNumChildComponents() > 20)
                menu = w;
        ASSERT_NE (menu, nullptr);

        // The user area leaves out task bars and the like, on the display that holds the editor.
        const auto area = desktop.getDisplays().getDisplayForRect (e.getScreenBounds())->userArea;
        EXPECT_TRUE (area.contains (menu->getScreenBounds())) << menu->getScreenBounds().toString() << " in " << area.toString();

        // The rows by column (left to right), each column top to bottom; a heading is a row whose
        // own child carries its text as its name.
        std::map<int, std::vector<juce::Component*>> columns;
        for (auto* row : menu->getChildren())
            columns[row->getX()].push_back (row);
        std::vector<int> widths;
        for (auto& [x, rows] : columns)
        {
            // Sorted by position, so that back() is the lowest row on screen whatever order the
            // children were added in.
            std::sort (rows.begin(), rows.end(), [] (auto* a, auto* b) { return a->getY() < b->getY(); });
            const auto* last = rows.back();
            const bool heading = last->getNumChildComponents() > 0 && last->getChildComponent (0)->getName().isNotEmpty();
            // The message reads child 0, which is null for a row without children. That holds
            // because the message is built only on failure, when heading has already shown that
            // the child exists.
            EXPECT_FALSE (heading) << "a column ends with the heading " << last->getChildComponent (0)->getName();
            widths.push_back (rows.front()->getWidth());
        }
        // The title wraps rather than widening the first column far past the others (unwrapped it
        // is four times as wide; an entry of its own may still widen it a little).
        if (widths.size() > 1)
        {
            // The first column is compared with the widest of the others: if that is 150 wide, the
            // first may be up to 300. A single column has nothing to be compared with, hence the
            // size check.
            EXPECT_LE (widths.front(), *std::max_element (widths.begin() + 1, widths.end()) * 2);
        }

        // The menu window is dismissed and its pending messages are run while the editor still
        // exists, as the rig is destroyed at the end of this pass.
        juce::PopupMenu::dismissAllActiveMenus();
        drainMessages();
    }
}
