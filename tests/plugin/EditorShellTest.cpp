/*
 * Drives the plugin editor as a user or a host would and checks what it shows and what it stores.
 * An EditorRig pairs a processor with an editor, while the settings-file tests build the editor by
 * hand on a file they have damaged or filled first. Work the editor posts for later runs only in
 * drainMessages, and timed work only on a tick, so the place of those calls among the checks is
 * part of what is tested. The tests share JUCE's default look and feel and the current skin, which
 * are global to the process, so an editor that leaves something behind can disturb the next test.
 * Settings are judged both through the live editor and by reading the file again after it has
 * gone.
 */
#include "EditorKit.h"
#include "HostileXml.h"
#include "base/XmlGuard.h"
#include "ProcessorProbe.h"

#include <gtest/gtest.h>

#include <set>

#include <unistd.h>

using namespace tesk::test;
using tesk::kaldro::currentSkin;

namespace
{
    // Takes the settings as text because that is how the file holds them, which lets a test pass a
    // malformed number. A key given twice ends up with its last value.
    juce::StringPairArray settingsOf (std::initializer_list<std::pair<const char*, const char*>> pairs)
    {
        juce::StringPairArray s;
        for (const auto& [k, v] : pairs)
            s.set (k, v);
        return s;
    }
}

TEST (EditorShell, FirstStartGivesTheDefaultsAndOpensTheBoxesPageOnceTheLoopRuns)
{
    // With no settings given, boxesSeen is missing, and that makes this a first start. The other
    // tests set it to 1 when the boxes page would be in their way.
    EditorRig rig;
    auto& e = *rig.editor;
    EXPECT_EQ (currentSkin(), tesk::kaldro::BLANCO);
    EXPECT_TRUE (e.followsTheBox());
    EXPECT_EQ (e.getWidth(), 1000);
    EXPECT_EQ (e.getHeight(), 864);
    EXPECT_EQ (e.getEditPattern(), 0);
    EXPECT_TRUE (e.patternSection().grid().isVisible());
    EXPECT_FALSE (e.patternSection().songView().isVisible());
    EXPECT_TRUE (e.patternSection().patternKey (0).getToggleState());
    // Checked on both sides of drainMessages: the constructor only queues the opening, so the page
    // must still be hidden here.
    EXPECT_FALSE (e.boxesView().isVisible());
    drainMessages();
    EXPECT_TRUE (e.boxesView().isVisible());
}

TEST (EditorShell, OddSettingsAreReadAsTheirNearestSenseAndTheSizeFollowsTheScale)
{
    struct Case { const char* skin; const char* scale; tesk::kaldro::Skin expectSkin; int w, h; };
    // The scale is held to 0.7 to 1.75 and the size is rounded: 0.85 gives 850 by 734 (from
    // 734.4), 0.5 is raised to 0.7 and gives 700 by 605 (from 604.8), and 3 is lowered to 1.75.
    // Text that is no number, and NaN of either sign, land on the lower limit, while infinity
    // lands on the upper one. A skin outside the known numbers becomes BLANCO.
    const Case cases[] = {
        { "0", "1.0", tesk::kaldro::TESK, 1000, 864 },
        { "1", "0.85", tesk::kaldro::NOCHE, 850, 734 },
        { "7", "0.5", tesk::kaldro::BLANCO, 700, 605 },
        { "-1", "3", tesk::kaldro::BLANCO, 1750, 1512 },
        { "2", "not a number", tesk::kaldro::BLANCO, 700, 605 },
        { "2", "nan", tesk::kaldro::BLANCO, 700, 605 },
        { "2", "-nan", tesk::kaldro::BLANCO, 700, 605 },
        { "2", "inf", tesk::kaldro::BLANCO, 1750, 1512 },
    };
    for (const auto& c : cases)
    {
        EditorRig rig ({}, settingsOf ({ { "skin", c.skin }, { "scale", c.scale }, { "boxesSeen", "1" } }));
        SCOPED_TRACE (juce::String (c.skin) + " / " + c.scale);
        EXPECT_EQ (currentSkin(), c.expectSkin);
        EXPECT_EQ (rig.editor->getWidth(), c.w);
        EXPECT_EQ (rig.editor->getHeight(), c.h);
        // The page is laid out 1000 units wide, so its horizontal factor must be the real width
        // over 1000, for example 0.85 at 850 pixels.
        EXPECT_FLOAT_EQ (rig.editor->page().getTransform().mat00, (float) c.w / 1000.0f);
    }
}

TEST (EditorShell, SavedPatternSongViewAndFollowSettingAreRestored)
{
    EditorRig rig ({}, settingsOf ({ { "edit", "2" }, { "song", "1" }, { "skinFollowsBox", "0" }, { "boxesSeen", "1" } }));
    EXPECT_EQ (rig.editor->getEditPattern(), 2);
    EXPECT_TRUE (rig.editor->patternSection().songView().isVisible());
    EXPECT_FALSE (rig.editor->patternSection().grid().isVisible());
    EXPECT_FALSE (rig.editor->followsTheBox());
    // Runs whatever the constructor queued; without it the page would be hidden here even if its
    // opening had been posted.
    drainMessages();
    EXPECT_FALSE (rig.editor->boxesView().isVisible());
}

TEST (EditorShell, AGarbledSettingsFileIsReadAsFarAsItGoesAndKeptBeforeAnyWrite)
{
    TempFolder folder;
    const auto file = settingsFileIn (folder.dir);
    // The text breaks off inside the third VALUE, so skin and scale are complete and can be
    // recovered, while edit has no value yet.
    const juce::String garbled = "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"skin\" val=\"0\"/>\n"
                                 "  <VALUE name=\"scale\" val=\"0.85\"/>\n  <VALUE name=\"edit\" va";
    file.replaceWithText (garbled);
    // Read back instead of compared with garbled, because replaceWithText may change the line
    // endings as it writes.
    const auto stored = file.loadFileAsString();

    auto processor = makeProcessor (folder.dir);
    {
        // The inner block destroys the editor before the file is read again, so the later checks
        // see what it left on disk.
        TeskKaldroEditor editor (*processor, *processor, file);
        EXPECT_EQ (currentSkin(), tesk::kaldro::TESK);
        EXPECT_EQ (editor.getWidth(), 850);
        // Checked before setEditPattern, so the copy must already be there when the first setting
        // changes.
        EXPECT_EQ (file.getSiblingFile (file.getFileName() + ".unreadable").loadFileAsString(), stored);
        editor.setEditPattern (3);
    }
    drainMessages();
    juce::PropertiesFile::Options o;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    // JUCE's own PropertiesFile does the reading here, so the repaired file must still be valid in
    // JUCE's format and not merely readable by the editor.
    juce::PropertiesFile reread (file, o);
    ASSERT_TRUE (reread.isValidFile());
    // The fallback of 2 differs from the saved 0, so a lost skin value cannot pass for a kept one.
    EXPECT_EQ (reread.getIntValue ("skin", 2), 0);
    EXPECT_EQ (reread.getIntValue ("edit"), 3);
    EXPECT_EQ (reread.getValue ("scale"), "0.85");
}

TEST (EditorShell, TheCornerResizerKeepsTheRatioAndTheLimits)
{
    EditorRig rig ({}, settingsOf ({ { "boxesSeen", "1" } }));
    auto& e = *rig.editor;
    juce::Component* corner = nullptr;
    // The resizer is looked for among the editor's direct children, beside the scaled page and not
    // inside it.
    for (auto* child : e.getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            corner = child;
    ASSERT_NE (corner, nullptr);

    struct Case { float dx, dy; };
    // The drags cover one mostly sideways, a small shrink, one far past each limit and one mostly
    // downwards, so the ratio has to hold whichever axis leads.
    for (const auto& c : { Case { 300, 40 }, Case { -200, -10 }, Case { 5000, 5000 }, Case { -900, -900 }, Case { 37, 211 } })
    {
        // Puts the size back before each drag; otherwise a case would start from wherever the one
        // before ended.
        e.setSize (1000, 864);
        const juce::Point<float> from { 5, 5 };
        corner->mouseDown (eventAt (*corner, from, juce::ModifierKeys::leftButtonModifier, from));
        // The last argument is the point where the button went down. The resizer works from the
        // distance to it, so the drag amounts to exactly dx, dy.
        corner->mouseDrag (eventAt (*corner, from + juce::Point<float> { c.dx, c.dy }, juce::ModifierKeys::leftButtonModifier, from));
        corner->mouseUp (eventAt (*corner, from + juce::Point<float> { c.dx, c.dy }, juce::ModifierKeys::leftButtonModifier, from));
        SCOPED_TRACE (juce::String (c.dx) + ", " + juce::String (c.dy));
        EXPECT_GE (e.getWidth(), 700);
        EXPECT_LE (e.getWidth(), 1750);
        // 604 and not 605, because 700 wide gives a height of 604.8 and either whole pixel is
        // accepted.
        EXPECT_GE (e.getHeight(), 604);
        EXPECT_LE (e.getHeight(), 1512);
        // Whole pixels cannot hold the ratio exactly: at 700 wide, one pixel of height moves it by
        // about 0.002, which the tolerance of 0.003 allows.
        EXPECT_NEAR ((double) e.getWidth() / (double) e.getHeight(), 1000.0 / 864.0, 0.003);
        EXPECT_FLOAT_EQ (e.page().getTransform().mat00, (float) e.getWidth() / 1000.0f);
        EXPECT_EQ (e.page().getBounds(), juce::Rectangle<int> (0, 0, 1000, 864)) << "controls keep their design units";
    }
}

// A VST3 host told it may size the view may also hold its window at the view's first size
// and put it back there after the editor shrinks; the editor's own corner sizes it everywhere.
TEST (EditorShell, OnlyTheEditorSizesItselfInAVst3HostAndItsCornerWorksInEveryFormat)
{
    using W = juce::AudioProcessor::WrapperType;
    struct Case { W type; bool hostMaySize; };
    for (const auto& c : { Case { W::wrapperType_VST3, false }, Case { W::wrapperType_LV2, true },
                           Case { W::wrapperType_Standalone, true } })
    {
        SCOPED_TRACE (juce::AudioProcessor::getWrapperTypeDescription (c.type));
        EditorRig rig (c.type, settingsOf ({ { "boxesSeen", "1" } }));
        auto& e = *rig.editor;
        // Only the answer given to the host differs between the formats; the drag below must have
        // the same effect in all three.
        EXPECT_EQ (e.isResizable(), c.hostMaySize);
        juce::Component* corner = findChild<juce::ResizableCornerComponent> (e);
        ASSERT_NE (corner, nullptr);
        // A drag of 300 to the left takes the width from 1000 to 700, which is also the lower
        // limit.
        const juce::Point<float> from { 5, 5 }, to { -295, -295 };
        corner->mouseDown (eventAt (*corner, from, juce::ModifierKeys::leftButtonModifier, from));
        corner->mouseDrag (eventAt (*corner, to, juce::ModifierKeys::leftButtonModifier, from));
        corner->mouseUp (eventAt (*corner, to, {}, from));
        EXPECT_EQ (e.getWidth(), 700);
    }
}

TEST (EditorShell, TwoEditorsEachFollowTheirOwnKitAndLeaveNothingBehind)
{
    EditorRig a ({}, settingsOf ({ { "boxesSeen", "1" } }));
    EditorRig b ({}, settingsOf ({ { "boxesSeen", "1" } }));
    for (int v = 0; v < 8; ++v)
    {
        a.setValue (tesk::kaldro::modelIndex (v), 3.0f);
        // The last voice of B is on box 4 while the other seven are on 3. One voice that differs
        // is enough to leave the editor without a box look.
        b.setValue (tesk::kaldro::modelIndex (v), v < 7 ? 3.0f : 4.0f);
    }
    // The change of look is checked after a tick, since it is the editor's timer that compares the
    // boxes and not the parameter change itself.
    a.tick();
    b.tick();
    EXPECT_EQ (a.editor->look().followedBox, tesk::kaldro::boxLook (3));
    EXPECT_EQ (b.editor->look().followedBox, nullptr) << "seven on one box and one on another: no look";
    // Asked at a knob, so the palette has to be found through the editor that owns it. With both
    // editors open, a palette shared by the process would give the two knobs the same colour.
    EXPECT_EQ (tesk::kaldro::paletteOf (a.editor->strip (0).knob (tesk::kaldro::slotTune)).c0, tesk::kaldro::boxLook (3)->c0);
    EXPECT_EQ (tesk::kaldro::paletteOf (b.editor->strip (0).knob (tesk::kaldro::slotTune)).c0, tesk::kaldro::getPalette (currentSkin()).c0);

    // B opened last and holds the desktop; closing it hands the desktop to A, never to a dead look.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &b.editor->look());
    b.close();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &a.editor->look());
    // A runs once more after B has gone, which would show up anything of B's that A still leaned
    // on.
    a.tick();
    a.close();
    EXPECT_EQ (dynamic_cast<tesk::kaldro::LookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST (EditorShell, TheLookFollowsTheBoxesOnlyWhenAllEightShareOneWithALook)
{
    EditorRig rig ({}, settingsOf ({ { "boxesSeen", "1" } }));
    struct Case { int boxes[8]; const tesk::kaldro::Palette* expect; };
    // One rig goes through the rows in order, so the row of nines also checks that the look of box
    // 8 is dropped again: box 9 has no look, even when all eight voices share it.
    const Case cases[] = {
        { { 0, 0, 0, 0, 0, 0, 0, 0 }, tesk::kaldro::boxLook (0) },
        { { 8, 8, 8, 8, 8, 8, 8, 8 }, tesk::kaldro::boxLook (8) },
        { { 9, 9, 9, 9, 9, 9, 9, 9 }, nullptr },
        { { 3, 3, 3, 3, 3, 3, 3, 4 }, nullptr },
    };
    for (const auto& c : cases)
    {
        for (int v = 0; v < 8; ++v)
            rig.setValue (tesk::kaldro::modelIndex (v), (float) c.boxes[v]);
        rig.tick();
        EXPECT_EQ (rig.editor->look().followedBox, c.expect);
    }
    // FOLLOWS THE BOX (40) unticked in the SKIN / SIZE menu: the box's look goes at once.
    rig.editor->setPopUp ([] (juce::PopupMenu, juce::PopupMenu::Options, std::function<void (int)> pick) { pick (40); });
    rig.editor->showViewMenu();
    ASSERT_FALSE (rig.editor->followsTheBox());
    EXPECT_EQ (rig.editor->look().followedBox, nullptr);
}

TEST (EditorShell, ClosingWithTheFirstBoxesCallQueuedDoesNothingAndStatusGoesNowhereAfter)
{
    EditorRig rig;
    // Closed before the loop has run, so the queued opening of the boxes page is still waiting and
    // meets no editor when drainMessages reaches it.
    rig.close();
    drainMessages();
    // The processor outlives its editor, so the callback has to be cleared on closing; one left
    // set would call into a destroyed editor.
    EXPECT_EQ (tesk::test::Probe::onStatus (*rig.processor), nullptr);
    rig.processor->timerCallback();     // the processor's own follow-up still runs without an editor
    juce::PropertiesFile::Options o;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile reread (settingsFileIn (rig.folder.dir), o);
    // The page never came up, so it must not count as seen, and the next start has to offer it
    // again.
    EXPECT_FALSE (reread.getBoolValue ("boxesSeen", false));
    EXPECT_EQ (dynamic_cast<tesk::kaldro::LookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST (EditorShell, ClosingTheBoxesPageOnceIsRemembered)
{
    EditorRig rig;
    drainMessages();
    ASSERT_TRUE (rig.editor->boxesView().isVisible());
    rig.editor->showBoxes (false);
    rig.close();
    // The rig keeps its processor and folder, so the reopened editor can learn from the first one
    // that the page was closed.
    rig.open();
    drainMessages();
    EXPECT_FALSE (rig.editor->boxesView().isVisible());
}

TEST (EditorShell, StatusStaysFiveSecondsAndWhileALearnIsArmed)
{
    EditorRig rig ({}, settingsOf ({ { "boxesSeen", "1" } }));
    juce::uint32 now = 1000;
    // The clock reads now by reference, so the test moves time forward by adding to it and never
    // has to wait.
    rig.editor->setClock ([&now] { return now; });
    tesk::test::Probe::onStatus (*rig.processor) ("MIDI LEARN  |  MOVE A CONTROLLER");
    EXPECT_EQ (rig.editor->getStatus(), "MIDI LEARN  |  MOVE A CONTROLLER");

    now += 4900;
    rig.tick();
    EXPECT_TRUE (rig.editor->getStatus().isNotEmpty());
    // The message is 4.9 seconds old here. Arming a learn keeps it for the next minute, far past
    // its normal time.
    rig.processor->learn (12);
    now += 60000;
    rig.tick();
    EXPECT_TRUE (rig.editor->getStatus().isNotEmpty()) << "kept while the learn is armed";
    EXPECT_TRUE (rig.editor->headerSection().midiKey().getToggleState());
    // Disarming does not start the time again: the message is already more than five seconds old,
    // so the next tick clears it.
    rig.processor->learn (-1);
    rig.tick();
    EXPECT_TRUE (rig.editor->getStatus().isEmpty());

    rig.editor->showStatus ("X");
    // The limit itself still counts as shown: at 5000 ms the text stays, and at 5001 it goes.
    now += 5000;
    rig.tick();
    EXPECT_EQ (rig.editor->getStatus(), "X");
    now += 1;
    rig.tick();
    EXPECT_TRUE (rig.editor->getStatus().isEmpty());
}

TEST (EditorShell, TheOwnClocksControlsShowOnlyInTheStandalone)
{
    EditorRig app (juce::AudioProcessor::wrapperType_Standalone, settingsOf ({ { "boxesSeen", "1" } }));
    EditorRig host (juce::AudioProcessor::wrapperType_VST3, settingsOf ({ { "boxesSeen", "1" } }));
    EXPECT_TRUE (app.editor->patternSection().playKey().isVisible());
    EXPECT_TRUE (app.editor->bellowsSection().tempo().isEnabled());
    EXPECT_FALSE (host.editor->patternSection().playKey().isVisible());
    EXPECT_FALSE (host.editor->bellowsSection().tempo().isEnabled());

    // The tempo control is disabled in a host but still has to show the host's tempo, so it is the
    // control's value that is checked and not just its state.
    host.setValue (tesk::kaldro::tempoIndex, 140.0f);
    EXPECT_NEAR (host.editor->bellowsSection().tempo().getValue(), 140.0, 1e-3) << "disabled, it still follows the tempo";
    host.tick();
    EXPECT_EQ (host.editor->scopesSection().getHint(), "THE SONG IS STOPPED  |  PRESS PLAY IN YOUR DAW");
}

TEST (EditorPanels, HistoryOpensBesideTheContentAndClosesLaterThroughItsOwnKey)
{
    EditorRig rig ({}, settingsOf ({ { "boxesSeen", "1" } }));
    auto& e = *rig.editor;
    e.headerSection().historyKey().triggerClick();
    // triggerClick only posts the click, so the panel does not exist until the loop has run.
    drainMessages();
    ASSERT_NE (e.historyView(), nullptr);
    EXPECT_TRUE (e.headerSection().historyKey().getToggleState());
    // These are units of the page, which is the panel's parent, so they hold at any scale. The
    // right edge lies at 656 + 320 = 976, which leaves 24 units of the page's 1000.
    EXPECT_EQ (e.historyView()->getBounds(), juce::Rectangle<int> (656, 64, 320, 400));
    EXPECT_EQ (e.historyView()->getParentComponent(), &e.page());

    // The callback belongs to the panel, so deleting the panel here would destroy the function
    // while it runs. It posts the close instead, and drainMessages carries it out.
    e.historyView()->onClose();
    EXPECT_NE (e.historyView(), nullptr) << "never deleted inside its own callback";
    drainMessages();
    EXPECT_EQ (e.historyView(), nullptr);
    EXPECT_FALSE (e.headerSection().historyKey().getToggleState());
}

TEST (EditorPanels, ALateCloseLeavesANewerPanelAlone)
{
    EditorRig rig ({}, settingsOf ({ { "boxesSeen", "1" } }));
    auto& e = *rig.editor;
    e.toggleHistory();
    // Copied out, since the panel that holds the original is deleted by the toggle below.
    auto staleClose = e.historyView()->onClose;
    staleClose();
    e.toggleHistory();     // closed by hand ...
    e.toggleHistory();     // ... and opened again before the posted close runs
    drainMessages();
    // The posted close was meant for the first panel. It has to notice that a different one is
    // open now, and not close whichever it finds.
    EXPECT_NE (e.historyView(), nullptr);

    e.historyView()->onClose();
    rig.close();           // the editor goes before the posted close runs
    drainMessages();
}

TEST (EditorShell, AHostileSettingsFileGivesTheDefaultsAndIsKept)
{
    TempFolder folder;
    const auto file = settingsFileIn (folder.dir);
    std::string deep = "<PROPERTIES>";
    deep.reserve (deep.size() + 3 * 300000);
    // Opens 300000 elements and closes none, which makes 900012 bytes with the root tag. The
    // reader has to give up on such nesting without running out of stack.
    for (int i = 0; i < 300000; ++i)
        deep += "<a>";
    file.replaceWithData (deep.data(), deep.size());
    const auto size = file.getSize();

    auto processor = makeProcessor (folder.dir);
    {
        TeskKaldroEditor editor (*processor, *processor, file);
        EXPECT_EQ (currentSkin(), tesk::kaldro::BLANCO);
        EXPECT_EQ (editor.getWidth(), 1000);
        // The whole file has to be set aside, though nothing in it could be used, so its size is
        // compared with the original's.
        EXPECT_EQ (file.getSiblingFile (file.getFileName() + ".unreadable").getSize(), size);
    }
    drainMessages();
}

// Each damaged file in turn is kept under a name of its own: none replaces one kept before, and
// the values still readable in it survive. Invalid UTF-8 is damage like any other.
TEST (EditorShell, EveryUnreadableSettingsFileIsKeptAndNoneOverAnother)
{
    TempFolder folder;
    const auto file = settingsFileIn (folder.dir);

    std::vector<std::string> damaged;
    for (const auto& h : hostileXml ("PROPERTIES"))
        damaged.push_back (h.text);
    // Here \xc3 announces a second byte that \x28 cannot be, and \xf0 stands alone before the
    // quote. The next entry is a complete document with one stray byte after its end.
    damaged.push_back ("<PROPERTIES>\n  <VALUE name=\"skin\" val=\"0\"/>\n  <VALUE name=\"x\" val=\"\xc3\x28\xf0\"/>\n</PROPERTIES>\n");
    damaged.push_back ("<PROPERTIES><VALUE name=\"skin\" val=\"0\"/>\xf0");

    auto processor = makeProcessor (folder.dir);
    for (const auto& text : damaged)
    {
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
        // Each round writes the next damaged text to the same path and opens a new editor on it,
        // so the names used for copies are already taken from the second round on.
        TeskKaldroEditor editor (*processor, *processor, file);
        ASSERT_TRUE (editor.getSettings().getKeptFile().existsAsFile());
        EXPECT_EQ (editor.getSettings().getKeptFile().getSize(), (juce::int64) text.size());
    }
    drainMessages();

    juce::Array<juce::File> kept;
    for (const auto& entry : juce::RangedDirectoryIterator (folder.dir, true, "*unreadable*"))
        kept.add (entry.getFile());
    // The count shows that no copy is missing, and the set of contents below shows that none was
    // written over another.
    ASSERT_EQ (kept.size(), (int) damaged.size());

    std::set<std::string> contents;
    for (const auto& f : kept)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (f.loadFileAsData (bytes));
        contents.insert (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()));
    }
    EXPECT_EQ (contents, std::set<std::string> (damaged.begin(), damaged.end()));

    // The last file's readable value came through; the written file reads cleanly.
    const auto doc = tesk::xml::read (file);
    ASSERT_NE (doc.root, nullptr);
    // This skin comes from the last damaged text, whose only fault follows the root. The fallback
    // of 2 tells a recovered 0 from a lost value.
    EXPECT_EQ (tesk::kaldro::SettingsFile (file).getIntValue ("skin", 2), 0);
}

// A settings file another version or program wrote: what is not the editor's is never lost.
TEST (EditorShell, ASettingsFileKeepsWhatItDoesNotKnowAndAForeignOneIsKeptAsideAndSaid)
{
    struct Case
    {
        const char* what;
        const char* text;
        bool keptAside;
        std::vector<const char*> written;   // in the file the editor writes
    };
    // The root element decides. Under PROPERTIES, unknown attributes, comments and elements stay
    // in the written file; under any other root the file is set aside and even a VALUE that looks
    // familiar is not used, so skin 0 in the html row still gives BLANCO.
    const Case cases[] = {
        { "a newer file's root attribute and elements",
          R"(<PROPERTIES format="2"><!-- mine --><VALUE name="skin" val="0" since="9"/><DEVICES><IN name="a"/></DEVICES></PROPERTIES>)", false,
          { R"(<PROPERTIES format="2">)", "<!-- mine -->", R"(<VALUE name="skin" val="0" since="9"/>)", R"(<IN name="a"/>)", R"(name="edit" val="3")" } },
        { "another program's file", R"(<html><VALUE name="skin" val="0"/><body>mine</body></html>)", true,
          { R"(name="edit" val="3")" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder folder;
        const auto file = settingsFileIn (folder.dir);
        ASSERT_TRUE (file.replaceWithText (c.text));

        auto processor = makeProcessor (folder.dir);
        {
            TeskKaldroEditor editor (*processor, *processor, file);
            const auto kept = editor.getSettings().getKeptFile();
            EXPECT_EQ (kept.existsAsFile(), c.keptAside);
            if (c.keptAside)
            {
                EXPECT_EQ (kept.loadFileAsString(), c.text);
                EXPECT_EQ (tesk::kaldro::keptNote (editor.getSettings()),
                           "SETTINGS  |  THE SETTINGS FILE HOLDS SOMETHING ELSE  |  KEPT AS " + kept.getFileName()
                               + "  |  IN " + folder.dir.getFullPathName());
                EXPECT_EQ (currentSkin(), tesk::kaldro::BLANCO) << "nothing of it is taken";
            }
            // Changes one setting so that there is something to write; the checks below then show
            // what a real save keeps.
            editor.setEditPattern (3);
        }
        drainMessages();

        const auto written = file.loadFileAsString();
        for (const auto* text : c.written)
            EXPECT_TRUE (written.contains (text)) << text << "\n" << written;
    }
}

// The note of a settings file kept aside waits for the boxes page of a first start to close, and
// names the folder it was kept in: the editor and the standalone each keep a file of that name.
TEST (EditorShell, AKeptSettingsFileIsToldOnceTheBoxesPageClosesAndNamesItsFolder)
{
    TempFolder folder;
    const auto file = settingsFileIn (folder.dir);
    ASSERT_TRUE (file.replaceWithText ("<html/>"));
    const auto note = "SETTINGS  |  THE SETTINGS FILE HOLDS SOMETHING ELSE  |  KEPT AS TESK KALDRO.settings.unreadable  |  IN "
                      + folder.dir.getFullPathName();

    auto processor = makeProcessor (folder.dir);
    TeskKaldroEditor editor (*processor, *processor, file);
    juce::uint32 now = 1000;
    editor.setClock ([&now] { return now; });
    EXPECT_EQ (editor.getStatus(), "") << "the boxes page is on its way";

    drainMessages();
    ASSERT_TRUE (editor.boxesView().isVisible());
    EXPECT_EQ (editor.getStatus(), "THE BOXES  |  PICK ONE TO PLAY IT  |  ESC: BACK");
    // Six seconds outlast the page's own message, so the status line is free and only the open
    // page still holds the note back.
    now += 6000;
    editor.timerCallback();
    EXPECT_EQ (editor.getStatus(), "") << "not while the page is open";

    EXPECT_TRUE (editor.boxesView().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_FALSE (editor.boxesView().isVisible());
    editor.timerCallback();
    EXPECT_EQ (editor.getStatus(), note);

    // Another note (the standalone's own settings) follows once this one has been seen.
    editor.showNote ("SETTINGS  |  THE OTHER");
    now += 4000;
    editor.timerCallback();
    EXPECT_EQ (editor.getStatus(), note);
    now += 1001;
    editor.timerCallback();
    EXPECT_EQ (editor.getStatus(), "SETTINGS  |  THE OTHER");
    now += 5001;
    editor.timerCallback();
    // Both notes have had their time and neither comes back, though the file that was kept aside
    // is still there.
    EXPECT_EQ (editor.getStatus(), "");
}

// Values the editor does not take as settings are kept as they came: one without a name, and one
// that holds both a value and an element while it is not changed.
TEST (EditorShell, ASettingsValueWithoutANameOrWithAnElementStaysAsItCame)
{
    TempFolder folder;
    const auto file = settingsFileIn (folder.dir);
    ASSERT_TRUE (file.replaceWithText (R"(<PROPERTIES><VALUE val="orphan"/><VALUE name="audio" val="old" since="9"><DEVICE type="alsa"/></VALUE></PROPERTIES>)"));

    {
        tesk::kaldro::SettingsFile settings (file);
        EXPECT_EQ (settings.getValue ("audio"), R"(<DEVICE type="alsa"/>)") << "read as JUCE reads it";
        // Changing another setting makes the file due for writing, so saveIfNeeded rewrites it
        // with the audio value itself untouched.
        settings.setValue ("edit", 3);
        ASSERT_TRUE (settings.saveIfNeeded().wasOk());
    }
    auto written = file.loadFileAsString();
    for (const auto* text : { R"(<VALUE val="orphan"/>)", R"(<VALUE name="audio" val="old" since="9">)", R"(<DEVICE type="alsa"/>)", R"(name="edit" val="3")" })
        EXPECT_TRUE (written.contains (text)) << text << "\n" << written;

    // Changed, it is the value alone: the element would be read in its place.
    {
        tesk::kaldro::SettingsFile settings (file);
        settings.setValue ("audio", "new");
        ASSERT_TRUE (settings.saveIfNeeded().wasOk());
    }
    written = file.loadFileAsString();
    EXPECT_TRUE (written.contains (R"(<VALUE name="audio" val="new" since="9"/>)")) << written;
    EXPECT_FALSE (written.contains ("DEVICE")) << written;
    EXPECT_TRUE (written.contains (R"(<VALUE val="orphan"/>)")) << written;
    EXPECT_EQ (tesk::kaldro::SettingsFile (file).getValue ("audio"), "new");
}

// A damaged settings file reached through a link is kept aside where the link leads; the link
// stays, and the next save writes through it.
TEST (EditorShell, ADamagedSettingsFileBehindALinkIsKeptWhereItIsAndTheLinkStays)
{
    TempFolder folder;
    const auto real = folder.dir.getChildFile ("dotfiles").getChildFile ("kaldro.settings");
    ASSERT_TRUE (real.getParentDirectory().createDirectory().wasOk());
    const juce::String damaged = "<PROPERTIES><VALUE name=\"skin\" val=\"0\"/><VALUE na";
    ASSERT_TRUE (real.replaceWithText (damaged));
    const auto file = settingsFileIn (folder.dir);
    // The target is relative, so it is resolved from the folder that holds the link. That works
    // because the settings file lies directly in folder.dir, beside dotfiles.
    ASSERT_EQ (::symlink ("dotfiles/kaldro.settings", file.getFullPathName().toRawUTF8()), 0);

    auto processor = makeProcessor (folder.dir);
    {
        TeskKaldroEditor editor (*processor, *processor, file);
        // The copy belongs beside the real file in dotfiles and takes that file's name, not the
        // link's.
        EXPECT_EQ (editor.getSettings().getKeptFile(), real.getSiblingFile ("kaldro.settings.unreadable"));
        EXPECT_EQ (editor.getSettings().getKeptFile().loadFileAsString(), damaged);
        EXPECT_EQ (currentSkin(), tesk::kaldro::TESK) << "what could still be read is taken";
        editor.setEditPattern (2);
    }
    drainMessages();

    // A save that put a new file at the link's path would replace the link with a plain file and
    // leave the real one unchanged; this check and the next rule out both.
    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_TRUE (real.loadFileAsString().contains (R"(name="edit" val="2")")) << real.loadFileAsString();
}

// JUCE reads a value that is XML with its own parser: only what the guarded reader takes reaches
// it, as JUCE would write it, whether the file held the value as text or as an element.
TEST (EditorShell, XmlValuesInTheSettingsReachJucesParserOnlyOnceTheGuardedReaderTookThem)
{
    TempFolder folder;
    const auto file = settingsFileIn (folder.dir);

    struct Case { const char* what; const char* text; const char* expected; };
    // Once its entities are resolved, this value reads <a><?x?>d</a>. The settings file around it
    // is well formed, so reading the file says nothing about the value, which has to be checked on
    // its own before JUCE parses it.
    const Case cases[] = {
        { "a value that hangs JUCE's parser", "<PROPERTIES><VALUE name=\"audioSetup\" val=\"&lt;a&gt;&lt;?x?&gt;d&lt;/a&gt;\"/></PROPERTIES>", nullptr },
        { "a value too deep to read", "<PROPERTIES><VALUE name=\"audioSetup\" val=\"&lt;a&gt;&lt;a&gt;&lt;a\"/></PROPERTIES>", nullptr },
        { "a device setup as text", "<PROPERTIES><VALUE name=\"audioSetup\" val=\"&lt;DEVICESETUP rate=&quot;48000&quot;/&gt;\"/></PROPERTIES>", "48000" },
        { "a device setup as an element", "<PROPERTIES><VALUE name=\"audioSetup\"><DEVICESETUP rate=\"44100\"/></VALUE></PROPERTIES>", "44100" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        file.replaceWithText (c.text);
        tesk::kaldro::SettingsFile settings (file);
        const auto xml = settings.getXmlValue ("audioSetup");
        // A refused value comes back as null, the same as having no setup, so a caller of
        // getXmlValue has to expect it.
        EXPECT_EQ (xml != nullptr, c.expected != nullptr);
        if (xml != nullptr)
        {
            EXPECT_EQ (xml->getStringAttribute ("rate"), c.expected);
        }
    }
}

// A setting that cannot be written says so, as every other write does, and is kept for the next.
TEST (EditorShell, ASettingThatCannotBeWrittenSaysSo)
{
    TempFolder folder;
    // A plain file sits where the settings folder should be, so the folder cannot be made and
    // writing fails even for a user with full rights.
    const auto blocker = folder.dir.getChildFile ("Pavikor");
    blocker.replaceWithText ("a file where the settings folder would be");
    const auto file = blocker.getChildFile ("TESK KALDRO.settings");

    auto processor = makeProcessor (folder.dir);
    {
        TeskKaldroEditor editor (*processor, *processor, file);
        editor.applySkin (tesk::kaldro::NOCHE);
        EXPECT_EQ (editor.getStatus(), "NOT SAVED  |  SETTINGS  |  CANNOT WRITE THE SETTINGS FILE");
        // The failed write does not undo the change: the new skin (NOCHE, stored as 1) stays in
        // memory, ready for the next save.
        EXPECT_EQ (editor.getSettings().getIntValue ("skin"), 1);

        // With the blocker gone the folder can be made, so the next applySkin is able to write the
        // file.
        blocker.deleteFile();
        editor.applySkin (tesk::kaldro::TESK);
        EXPECT_EQ (tesk::kaldro::SettingsFile (file).getIntValue ("skin"), 0);
    }
    drainMessages();
}
