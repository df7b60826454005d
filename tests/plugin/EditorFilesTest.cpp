/*
 * Drives the editor's preset, kit and sequence menus and its save actions the way a user would,
 * then checks what reached the processor. A load test puts a state file in a user folder or takes
 * a factory sound, opens a menu, answers it through rig.lastMenu(), and compares values, names,
 * undo steps and status line with copies taken beforehand. A menu has to be opened after its files
 * are written and again after a change, because rows and ticks belong to one showing. Save tests
 * set rig.saveAs, and rig.replace where a file exists, before the save runs; rig.asked and
 * rig.replaceAsked then tell which questions were put. The last test draws text and compares
 * pixels.
 */
#include "HandsKit.h"

#include "base/XmlGuard.h"
#include "engine/FactoryPresets.h"
#include "processor/Beats.h"
#include "processor/EditSteps.h"
#include "ProcessorProbe.h"
#include "ui/LookAndFeel.h"
#include "KaldroFonts.h"

#include <gtest/gtest.h>

using namespace tesk::test;
using tesk::kaldro::getFactoryPresets;
using tesk::kaldro::ValueSet;
using tesk::kaldro::valueSetOf;

namespace
{
    constexpr int numValues = tesk::kaldro::numValues;

    /** Indices whose values differ by more than a rounding. */
    std::vector<int> differing (const tesk::kaldro::Values& a, const tesk::kaldro::Values& b)
    {
        // The limit is absolute, not scaled to a parameter's range: 0.5 against 0.500001 counts as
        // equal, while a step going from 0 to 1 is listed. An empty result is how the tests show
        // that nothing moved.
        std::vector<int> out;
        for (int k = 0; k < numValues; ++k)
            if (std::abs (a[(size_t) k] - b[(size_t) k]) > 1.0e-5f)
                out.push_back (k);
        return out;
    }

    // True for an empty list as well, so a caller has to check first that something changed;
    // otherwise a load that did nothing would pass.
    bool allIn (const std::vector<int>& indices, ValueSet set)
    {
        return std::all_of (indices.begin(), indices.end(), [set] (int k) { return valueSetOf (k) == set; });
    }

    /** A beat and a groove of its own, so that a load that touched them would show. */
    void writeOwnBeat (HandsRig& rig)
    {
        for (int k = 0; k < numValues; ++k)
            if (valueSetOf (k) == ValueSet::sequence)
            {
                // Takes a point 37 % up the parameter's own range and snaps it to a value the
                // parameter can hold. In a range of 0 to 2 with whole steps, 0.74 becomes 1.
                const auto* p = rig.processor->parameter (k);
                const auto range = p->getNormalisableRange();
                rig.setValue (k, range.snapToLegalValue (range.start + 0.37f * (range.end - range.start)));
            }
        // Comes after the last write, so that the callers' later undo counts and value copies
        // start from a settled state and the next load can be expected to add exactly one step.
        rig.processor->settleUndo();
    }

    // A factory row's id is its index in getFactoryPresets() plus one, which leaves 0 free for a
    // menu closed without a choice. Rows that sit under a named group, such as the user's files,
    // have r.in set and are passed over.
    std::vector<int> factoryIds (const CaughtMenu& menu)
    {
        std::vector<int> ids;
        for (const auto& r : menu.rows())
            if (r.id >= 1 && r.id <= (int) getFactoryPresets().size() && r.in.isEmpty())
                ids.push_back (r.id);
        return ids;
    }
}

//==============================================================================
TEST (EditorPresets, TheMenuLoadsAFactoryPresetOrAUserOneAndTicksWhatIsLoaded)
{
    HandsRig rig;
    auto& e = *rig.editor;
    const auto& presets = getFactoryPresets();

    e.showPresetMenu();
    {
        const auto& menu = rig.lastMenu();
        juce::StringArray headers;
        for (const auto& r : menu.rows())
            if (r.header)
                headers.add (r.text);
        EXPECT_EQ (headers.joinIntoString (","), "INIT,FORGE,STONE,IRON,ASH,STEAM,EMBER,SPARK,BOX");
        EXPECT_EQ (factoryIds (menu).size(), presets.size());
        EXPECT_FALSE (menu.row ("MY PRESETS").has_value());     // no folder yet
        EXPECT_EQ (menu.tickedIds(), std::vector<int> { 1 });   // INIT
        // Values and undo count are copied while the menu is open, so the checks below cover the
        // answer alone and not the opening.
        const auto before = rig.values();
        const int steps = rig.undoSteps();
        // JUCE reports a dismissed menu as 0. It must not be taken for a row: no value, undo step
        // or status text may come of it.
        menu.answer (0);
        EXPECT_TRUE (differing (before, rig.values()).empty());
        EXPECT_EQ (rig.undoSteps(), steps);
        EXPECT_TRUE (e.getStatus().isEmpty()) << e.getStatus();
    }

    // An index into the list, so the row to answer is pick + 1 = 8, and 8 is also the id expected
    // to be ticked when the menu opens again.
    const int pick = 7;
    e.showPresetMenu();
    rig.lastMenu().answer (pick + 1);
    EXPECT_EQ (rig.processor->names().presetName, presets[pick].name);
    EXPECT_EQ (e.getStatus(), "PRESET  |  " + presets[pick].name.toUpperCase() + "  |  UNDO BRINGS BACK WHAT YOU HAD");
    EXPECT_EQ (rig.undoLabel(), "PRESET  " + presets[pick].name);
    e.showPresetMenu();
    EXPECT_EQ (rig.lastMenu().tickedIds(), std::vector<int> { pick + 1 });

    // A user preset: factory index 0 and its own name, so nothing is ticked unless it is called INIT.
    auto mine = presets[3].values;
    // Both files hold the sound of factory preset 3 under other names. That lets the checks below
    // show that the tick follows the loaded name and index and not the values.
    writeStateFile (rig.presets.getChildFile ("Night Shift.kaldro"), mine);
    writeStateFile (rig.presets.getChildFile ("INIT.kaldro"), mine);
    rig.presets.getChildFile ("notes.txt").replaceWithText ("not a preset");
    e.showPresetMenu();
    // Two rows for three files in the folder: the text file is filtered out by its extension. The
    // files were written after the earlier menus, so the folder has to be read again for this one.
    const auto files = rig.lastMenu().rowsIn ("MY PRESETS");
    ASSERT_EQ (files.size(), 2u);
    rig.lastMenu().pick ("Night Shift");
    EXPECT_EQ (rig.processor->names().presetName, "Night Shift");
    EXPECT_EQ (rig.processor->names().factory, 0);
    EXPECT_EQ (e.getStatus(), "PRESET  |  NIGHT SHIFT");
    EXPECT_EQ (rig.undoLabel(), "PRESET  Night Shift");
    e.showPresetMenu();
    EXPECT_TRUE (rig.lastMenu().tickedIds().empty());
    // Two rows now read INIT, the factory one and the user's, so the group has to be named to
    // reach the file.
    rig.lastMenu().pick ("INIT", "MY PRESETS");
    EXPECT_EQ (rig.processor->names().presetName, "INIT");
    e.showPresetMenu();
    // Id 1 is ticked although the values are those of preset 3: the file's name INIT together with
    // factory index 0 is the same pair the factory INIT leaves behind.
    EXPECT_EQ (rig.lastMenu().tickedIds(), std::vector<int> { 1 });
}

// A new rig stands at factory index 0, so one step back has to land on n - 1 rather than -1, and
// the step forward from there on 0 rather than n. The second step forward shows that ordinary
// counting goes on after the wrap.
TEST (EditorPresets, PreviousAndNextWrapRoundTheFactoryList)
{
    HandsRig rig;
    auto& e = *rig.editor;
    const int n = (int) getFactoryPresets().size();

    e.headerSection().previousKey().onClick();
    EXPECT_EQ (rig.processor->names().factory, n - 1);
    EXPECT_EQ (e.getStatus(), "PRESET  |  " + getFactoryPresets().back().name.toUpperCase() + "  |  UNDO BRINGS BACK WHAT YOU HAD");
    e.headerSection().nextKey().onClick();
    EXPECT_EQ (rig.processor->names().factory, 0);
    e.headerSection().nextKey().onClick();
    EXPECT_EQ (rig.processor->names().factory, 1);
}

// Whole presets and kits are loaded in turn into one rig with the pattern lock on. A whole preset
// would normally bring its beat too, so the lock is what limits the change to the kit's values.
TEST (EditorPresets, WithTheLockOnEveryLoadLeavesTheBeatAndOneUndoTakesBackSoundAndNames)
{
    HandsRig rig;
    auto& e = *rig.editor;
    const auto& presets = getFactoryPresets();
    writeStateFile (rig.presets.getChildFile ("Mine.kaldro"), presets[12].values);
    writeStateFile (rig.kits.getChildFile ("Tin.kaldrokit"), presets[20].values);

    // Every name is filled and the factory index is not 0, so an undo that failed to bring one of
    // them back would show up in the checks at the end of the loop.
    tesk::test::nameSound (*rig.processor, "BEFORE", 4, "A KIT", "A BEAT");
    rig.setValue (tesk::kaldro::patternLockIndex, 1.0f);
    // Written after the lock is set, and with values of its own, so that a load replacing the beat
    // could not go unseen by happening to carry the same one.
    writeOwnBeat (rig);

    struct Load { const char* what; std::function<void()> load; };
    const Load loads[] = {
        { "factory preset", [&] { e.showPresetMenu(); rig.lastMenu().pick (presets[9].name); } },
        { "user preset", [&] { e.showPresetMenu(); rig.lastMenu().pick ("Mine"); } },
        { "factory kit", [&] { e.showKitMenu (false); rig.lastMenu().pick (presets[30].name); } },
        { "kit file", [&] { e.showKitMenu (false); rig.lastMenu().pick ("Tin"); } },
    };
    // The passes share one processor: the undo at the end of each puts back the sound the next one
    // starts from, and the copies are taken afresh every time.
    for (const auto& l : loads)
    {
        SCOPED_TRACE (l.what);
        const auto before = rig.values();
        const auto names = rig.processor->names();
        const int steps = rig.undoSteps();
        l.load();
        // Two checks are needed here. The list must not be empty, which shows that the load did
        // something, and every index in it must belong to the kit, which shows that the beat was
        // left alone.
        const auto changed = differing (before, rig.values());
        EXPECT_FALSE (changed.empty());
        EXPECT_TRUE (allIn (changed, ValueSet::kit));
        EXPECT_EQ (rig.undoSteps(), steps + 1);

        // Goes through the editor's key handling rather than calling the processor. JUCE's
        // commandModifier is Cmd on macOS and Ctrl elsewhere, so the same line serves both.
        e.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
        EXPECT_TRUE (differing (before, rig.values()).empty());
        EXPECT_EQ (rig.processor->names().presetName, names.presetName);
        EXPECT_EQ (rig.processor->names().factory, names.factory);
        EXPECT_EQ (rig.processor->names().kitName, names.kitName);
        EXPECT_EQ (rig.processor->names().sequenceName, names.sequenceName);
    }
}

// Makes a sound that no factory preset number could restore, saves it, moves well away from it and
// loads the file. Only values really written to the file and read back can satisfy the last
// comparison.
TEST (EditorPresets, ASavedPresetLoadsBackTheSameValuesAndNames)
{
    HandsRig rig;
    auto& e = *rig.editor;
    rig.processor->loadFactoryPreset (17);
    rig.setValue (tesk::kaldro::voiceIndex (tesk::kaldro::kick, tesk::kaldro::slotTune), -7.0f);
    rig.setValue (tesk::kaldro::heatIndex, 0.61f);
    writeOwnBeat (rig);
    const auto saved = rig.values();

    // The chosen file has to be in place before the key is pressed, since the save asks for it
    // during the click.
    rig.saveAs = rig.presets.getChildFile ("My Beat");      // typed without an extension
    e.headerSection().saveKey().onClick();
    ASSERT_EQ (rig.asked.size(), 1u);
    EXPECT_EQ (rig.asked[0].title, "Save this kit and its beat");
    EXPECT_EQ (rig.asked[0].pattern, "*.kaldro");
    const auto file = rig.presets.getChildFile ("My Beat.kaldro");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (e.getStatus(), "SAVED  |  MY BEAT  |  MY PRESETS");
    EXPECT_EQ (rig.processor->names().presetName, "My Beat");
    // Saving renames the preset but keeps the factory index it grew from. Loading the same file
    // later gives 0 instead, as checked at the end of the test.
    EXPECT_EQ (rig.processor->names().factory, 17);
    EXPECT_TRUE (rig.replaceAsked.empty());

    // Reads the file directly, so the name is shown to be stored inside it and not only derived
    // from the file name at load time.
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "My Beat");

    // The other preset moves the values away; applyKit with the current values then adds nothing
    // but a kit name. The load below has to clear that name, and without this line there would be
    // nothing to clear.
    rig.processor->loadFactoryPreset (40);
    rig.processor->applyKit (rig.values(), "SOME KIT");
    ASSERT_FALSE (differing (saved, rig.values()).empty());

    e.showPresetMenu();
    rig.lastMenu().pick ("My Beat");
    EXPECT_TRUE (differing (saved, rig.values()).empty());
    EXPECT_EQ (rig.processor->names().presetName, "My Beat");
    EXPECT_EQ (rig.processor->names().factory, 0);
    EXPECT_TRUE (rig.processor->names().kitName.isEmpty());
    EXPECT_TRUE (rig.processor->names().sequenceName.isEmpty());
}

// With rig.replace false, file, preset name and status line must all stay as they were; with true,
// the same call writes. The old content is plain text, so any state written over it is easy to
// tell apart.
TEST (EditorPresets, AnExistingFileIsReplacedOnlyAfterAYes)
{
    HandsRig rig;
    auto& e = *rig.editor;
    const auto file = rig.presets.getChildFile ("Keep.kaldro");
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("what the user had");
    rig.processor->nameSavedPreset ("Before");

    // Typed without the extension: only the forced name meets the file, and it is still asked.
    for (const auto& typed : { file, file.withFileExtension ("") })
    {
        // Cleared on each pass so that the count of one below means one question for this save,
        // not a total over both.
        rig.replaceAsked.clear();
        rig.saveAs = typed;
        rig.replace = false;
        e.savePreset();
        ASSERT_EQ (rig.replaceAsked.size(), 1u);
        // The question names Keep.kaldro in both passes, also when plain Keep was typed. Asking
        // about the typed name would find no such file and overwrite the real one without a word.
        EXPECT_EQ (rig.replaceAsked[0], file);
        EXPECT_EQ (file.loadFileAsString(), "what the user had");
        EXPECT_EQ (rig.processor->names().presetName, "Before");
        EXPECT_TRUE (e.getStatus().isEmpty()) << e.getStatus();
    }

    // rig.saveAs still holds the name without extension from the loop's second pass, so this also
    // shows that the forced name is the one written.
    rig.replace = true;
    e.savePreset();
    EXPECT_NE (file.loadFileAsString(), "what the user had");
    EXPECT_EQ (rig.processor->names().presetName, "Keep");
    EXPECT_EQ (e.getStatus(), "SAVED  |  KEEP  |  MY PRESETS");
}

TEST (EditorPresets, AFailedSaveSaysSoAndKeepsTheName)
{
    HandsRig rig;
    auto& e = *rig.editor;
    // A folder that cannot exist: its parent is a file.
    const auto blocker = rig.folder.dir.getChildFile ("blocker");
    // With a plain file at this path, no folder can be made beneath it, so the saves below fail on
    // every platform without touching permissions.
    blocker.replaceWithText ("a file");
    rig.processor->nameSavedPreset ("Before");

    rig.saveAs = blocker.getChildFile ("Presets").getChildFile ("Lost");
    e.savePreset();
    EXPECT_EQ (rig.processor->names().presetName, "Before");
    // Only the beginning is compared, because the reason that follows is not fixed by this test.
    EXPECT_TRUE (e.getStatus().startsWith ("NOT SAVED  |  LOST  |  ")) << e.getStatus();

    // The same failure by way of the kit save, which must report it in the same form.
    rig.saveAs = blocker.getChildFile ("Kits").getChildFile ("Lost");
    e.saveHalf (false);
    EXPECT_TRUE (e.getStatus().startsWith ("NOT SAVED  |  LOST  |  ")) << e.getStatus();

    // Cancelled: nothing at all.
    e.showStatus ({});
    // An empty juce::File stands for a dialog closed without a choice. The status line was cleared
    // just before, so text left from the failed saves cannot be mistaken for a message from this
    // one.
    rig.saveAs = juce::File();
    e.savePreset();
    EXPECT_TRUE (e.getStatus().isEmpty()) << e.getStatus();
    EXPECT_EQ (rig.processor->names().presetName, "Before");
}

// Names may come from a loaded file and hold anything, so the proposal has to be cleaned before it
// becomes a path. Separators, colons and control characters go, and so do leading dots:
// "../../outside/evil" ends as "outsideevil", while ".." leaves nothing and becomes UNTITLED. The
// parent folder is checked as well as the name.
TEST (EditorPresets, ProposedNamesStayInsideTheUserFolder)
{
    struct Case { const char* name; const char* proposed; };
    const Case cases[] = {
        { "Night Shift", "Night Shift.kaldro" },
        { "../../outside/evil", "outsideevil.kaldro" },
        { "..", "UNTITLED.kaldro" },
        { "", "UNTITLED.kaldro" },
        { "a\\b/c:d", "abcd.kaldro" },
        { ".hidden", "hidden.kaldro" },
        { "line\nbreak\t", "linebreak.kaldro" },
    };
    HandsRig rig;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Emptied on each pass, so that asked[0] is the question of the present case.
        rig.asked.clear();
        rig.processor->nameSavedPreset (c.name);
        rig.editor->savePreset();
        ASSERT_EQ (rig.asked.size(), 1u);
        EXPECT_EQ (rig.asked[0].proposed.getParentDirectory(), rig.presets);
        EXPECT_EQ (rig.asked[0].proposed.getFileName(), c.proposed);
    }

    // A kit proposes its kit name, or the preset's when it has none.
    rig.asked.clear();
    // The kit name is empty, so the kit save falls back on "Preset/Name" and proposes PresetName.
    tesk::test::nameSound (*rig.processor, "Preset/Name", 0, {}, {});
    rig.editor->saveHalf (false);
    // Applies the current values again, so only the sequence name changes; "../Seq" then has to
    // lose its dots and slash just as a preset name does.
    rig.processor->applySequence (rig.processor->values(), "../Seq");
    rig.editor->saveHalf (true);
    ASSERT_EQ (rig.asked.size(), 2u);
    EXPECT_EQ (rig.asked[0].proposed, rig.kits.getChildFile ("PresetName.kaldrokit"));
    EXPECT_EQ (rig.asked[1].proposed, rig.sequences.getChildFile ("Seq.kaldroseq"));
}

// Each file is offered in the menu by its name and refused when picked, with a reason of its own.
// Values, undo count and preset name must stay as they were; INIT is the name a new rig begins
// with.
TEST (EditorPresets, AFileThatIsNotOursOrIsHostileLoadsNothing)
{
    HandsRig rig;
    auto& e = *rig.editor;
    rig.presets.createDirectory();
    rig.presets.getChildFile ("Empty.kaldro").replaceWithText ("");
    rig.presets.getChildFile ("Other.kaldro").replaceWithText ("<OTHER><PARAM id=\"kickTune\" value=\"3\"/></OTHER>");
    // The root element and the parameter are the same as in a proper file, so the document type
    // with its entity is what must cause the refusal.
    rig.presets.getChildFile ("Entities.kaldro").replaceWithText (
        "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\">]>"
        "<TESK_KALDRO><PARAM id=\"kickTune\" value=\"3\"/></TESK_KALDRO>");

    const std::pair<const char*, const char*> files[] = { { "Empty", "IS EMPTY" }, { "Other", "IS NOT A KALDRO FILE" },
                                                          { "Entities", "HOLDS XML THE INSTRUMENT DOES NOT READ" } };
    for (const auto& [name, why] : files)
    {
        SCOPED_TRACE (name);
        const auto before = rig.values();
        const int steps = rig.undoSteps();
        e.showPresetMenu();
        rig.lastMenu().pick (name);
        EXPECT_TRUE (differing (before, rig.values()).empty());
        EXPECT_EQ (rig.undoSteps(), steps);
        EXPECT_EQ (rig.processor->names().presetName, "INIT");
        EXPECT_EQ (e.getStatus(), "NOT LOADED  |  " + juce::String (name).toUpperCase() + "  |  " + why + "  |  NOTHING CHANGED");
    }
}

//==============================================================================
TEST (EditorKits, TheMenusOfferBasicsOnlyForSequencesAndEndWithTheSaveItem)
{
    HandsRig rig;
    auto& e = *rig.editor;

    // The argument chooses the half: false opens the kits, true the sequences.
    e.showKitMenu (false);
    {
        const auto rows = rig.lastMenu().rows();
        EXPECT_EQ (rows.front().text, "KITS  (THE SOUND: EVERY DRUM, ITS BOX, THE MASTER; THE BEAT STAYS)");
        EXPECT_TRUE (rig.lastMenu().rowsIn ("BASICS  (A: THE BEAT, B: ITS FILL; PLAYS A A A B)").empty());
        // No user files: the last factory item, the separator, the save item.
        ASSERT_GE (rows.size(), 3u);
        // Counted from the end, since the number of factory rows above may vary: last the save
        // item, before it the separator, before that the last factory sound. This holds only while
        // the user folders are empty, so it is checked before files are written.
        EXPECT_EQ (rows[rows.size() - 3].text, getFactoryPresets().back().name);
        EXPECT_TRUE (rows[rows.size() - 2].separator);
        EXPECT_EQ (rows.back().text, "SAVE THIS KIT ...");
    }

    e.showKitMenu (true);
    {
        const auto rows = rig.lastMenu().rows();
        EXPECT_EQ (rows[0].text, "SEQUENCES  (THE BEAT: STEPS, GROOVE, PLAY, SONG; THE KIT STAYS)");
        EXPECT_EQ (rows[1].text, "BASICS  (A: THE BEAT, B: ITS FILL; PLAYS A A A B)");
        // The group is looked up by the header's own text, and its size is compared with the list
        // in tesk::beats, so a beat added there needs no new number here.
        const auto basics = rig.lastMenu().rowsIn (rows[1].text);
        ASSERT_EQ (basics.size(), tesk::beats::basics().size());
        EXPECT_EQ (basics.front().text, "FOUR ON THE FLOOR");
        EXPECT_EQ (basics.back().text, "STEPPER");
        EXPECT_EQ (rows.back().text, "SAVE THIS SEQUENCE ...");
    }

    // Own files first, then the presets' ones, each under its own sub-menu.
    writeStateFile (rig.kits.getChildFile ("Tin.kaldrokit"), getFactoryPresets()[2].values);
    writeStateFile (rig.sequences.getChildFile ("Walk.kaldroseq"), getFactoryPresets()[2].values);
    writeStateFile (rig.presets.getChildFile ("Whole.kaldro"), getFactoryPresets()[2].values);
    e.showKitMenu (false);
    EXPECT_EQ (rig.lastMenu().rowsIn ("MY KITS").size(), 1u);
    EXPECT_EQ (rig.lastMenu().rowsIn ("FROM MY PRESETS (THEIR KIT)").size(), 1u);
    // A sequence file must not appear among the kits, whereas the whole preset is listed in both
    // menus because it holds both halves.
    EXPECT_FALSE (rig.lastMenu().row ("Walk").has_value());
    e.showKitMenu (true);
    EXPECT_EQ (rig.lastMenu().rowsIn ("MY SEQUENCES").size(), 1u);
    EXPECT_EQ (rig.lastMenu().rowsIn ("FROM MY PRESETS (THEIR BEAT)").size(), 1u);
}

// Runs every kind of bad content through four ways of loading it, twenty passes in all, against
// one set of copies taken at the start. Nothing may build up over the passes: the undo count in
// the last has to equal the one before the first.
TEST (EditorFiles, AFileThatCannotBeReadChangesNothingAndSaysSo)
{
    HandsRig rig;
    auto& e = *rig.editor;

    // A whole preset's text, to cut short or to hide behind a foreign root.
    const auto whole = rig.presets.getChildFile ("Whole.kaldro");
    // Written only to obtain real preset text, then deleted so that it does not appear in the
    // menus below.
    writeStateFile (whole, getFactoryPresets()[9].values);
    const auto text = whole.loadFileAsString();
    // The Cut case keeps the first 4000 characters. Were the text no longer than that, it would be
    // a whole preset and load.
    ASSERT_GT (text.length(), 4000);
    whole.deleteFile();

    struct Content
    {
        const char* name;
        juce::String text;
        juce::String why;
    };
    // The Huge text is one byte over the limit and consists of spaces alone, so it would also
    // count as blank. Expecting IS TOO BIG means that size is judged before content.
    const Content contents[] = {
        { "Broken", "\x01\x02 not a preset at all <<", "IS DAMAGED" },
        { "Cut", text.substring (0, 4000), "IS DAMAGED" },
        { "Foreign", "<SOMETHING_ELSE><PARAM id=\"kickTune\" value=\"3\"/></SOMETHING_ELSE>", "IS NOT A KALDRO FILE" },
        { "Blank", "   \n", "IS EMPTY" },
        { "Huge", juce::String::repeatedString (" ", (int) tesk::xml::maxBytes + 1), "IS TOO BIG" },
    };

    // The menu text names the group in which the row is looked for, and open shows the menu that
    // has this group. Two sources share the presets folder but load through different menus.
    struct Source
    {
        const char* menu;
        juce::File folder;
        const char* extension;
        std::function<void()> open;
    };
    const Source sources[] = {
        { "MY PRESETS", rig.presets, ".kaldro", [&e] { e.showPresetMenu(); } },
        { "MY KITS", rig.kits, ".kaldrokit", [&e] { e.showKitMenu (false); } },
        { "MY SEQUENCES", rig.sequences, ".kaldroseq", [&e] { e.showKitMenu (true); } },
        { "FROM MY PRESETS (THEIR KIT)", rig.presets, ".kaldro", [&e] { e.showKitMenu (false); } },
    };

    // Leaves INIT first, so that a refused load which fell back to the starting sound or name
    // would be noticed.
    rig.processor->loadFactoryPreset (4);
    const auto before = rig.values();
    const auto names = rig.processor->names();
    const int steps = rig.undoSteps();

    for (const auto& source : sources)
        for (const auto& c : contents)
        {
            SCOPED_TRACE (juce::String (source.menu) + " " + c.name);
            const auto file = source.folder.getChildFile (juce::String (c.name) + source.extension);
            file.getParentDirectory().createDirectory();
            // No Unicode conversion, no header bytes and, with nullptr, no change to line endings:
            // the file holds exactly the bytes meant, which the one-byte margin of the Huge case
            // depends on.
            ASSERT_TRUE (file.replaceWithText (c.text, false, false, nullptr));

            // Consecutive sources expect the same message for the same content, so an old status
            // line could pass for a new one if it were not cleared.
            e.showStatus ({});
            source.open();
            rig.lastMenu().pick (c.name, source.menu);

            EXPECT_EQ (e.getStatus(), "NOT LOADED  |  " + juce::String (c.name).toUpperCase() + "  |  " + c.why + "  |  NOTHING CHANGED");
            EXPECT_TRUE (differing (before, rig.values()).empty());
            EXPECT_EQ (rig.undoSteps(), steps);
            EXPECT_EQ (rig.processor->names().presetName, names.presetName);
            EXPECT_EQ (rig.processor->names().kitName, names.kitName);
            EXPECT_EQ (rig.processor->names().sequenceName, names.sequenceName);
            file.deleteFile();
        }

    // A file gone between the menu and the pick.
    const auto gone = rig.presets.getChildFile ("Gone.kaldro");
    // This file is good when the menu lists it, so the refusal can only come from looking at the
    // disk again when the row is picked.
    writeStateFile (gone, getFactoryPresets()[9].values);
    e.showPresetMenu();
    gone.deleteFile();
    rig.lastMenu().pick ("Gone", "MY PRESETS");
    EXPECT_EQ (e.getStatus(), "NOT LOADED  |  GONE  |  IS GONE  |  NOTHING CHANGED");
    EXPECT_EQ (rig.undoSteps(), steps);
}

// Covers the seven sources a half can come from. Each load must change values of its own half
// only, add one undo step, set that half's name and leave the preset name alone.
TEST (EditorKits, EachSourceGivesOnlyItsHalfAndItsName)
{
    HandsRig rig;
    auto& e = *rig.editor;
    const auto& presets = getFactoryPresets();
    // Files holding a whole sound far from the current one.
    auto far = presets[33].values;
    writeStateFile (rig.kits.getChildFile ("Tin.kaldrokit"), far);
    writeStateFile (rig.sequences.getChildFile ("Walk.kaldroseq"), far);
    writeStateFile (rig.presets.getChildFile ("Whole.kaldro"), far);

    // Factory and basic items are ticked by name in the next menu; files never are.
    struct Case
    {
        const char* what;
        bool sequences;
        juce::String name;
        bool ticked;
    };
    const Case cases[] = {
        { "factory kit", false, presets[21].name, true },
        { "kit file", false, "Tin", false },
        { "a preset's kit", false, "Whole", false },
        { "factory beat", true, presets[44].name, true },
        { "sequence file", true, "Walk", false },
        { "a preset's beat", true, "Whole", false },
        { "basic beat", true, "BROKEN", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Starts every case from the same sound with no kit or sequence name, which the empty name
        // expected after the undo relies on. The undo count is read after this load, so its own
        // step is not included.
        rig.processor->loadFactoryPreset (5);
        const auto before = rig.values();
        const int steps = rig.undoSteps();
        e.showKitMenu (c.sequences);
        // The files hold the complete sound of preset 33, both halves, so keeping to one half is
        // the work of the menu's load and not of the file's content.
        rig.lastMenu().pick (c.name);

        const auto changed = differing (before, rig.values());
        EXPECT_FALSE (changed.empty());
        EXPECT_TRUE (allIn (changed, c.sequences ? ValueSet::sequence : ValueSet::kit));
        EXPECT_EQ (rig.undoSteps(), steps + 1);
        EXPECT_EQ (rig.undoLabel(), (c.sequences ? "SEQUENCE  " : "KIT  ") + c.name);
        EXPECT_EQ (rig.processor->names().presetName, presets[5].name);
        EXPECT_EQ (c.sequences ? rig.processor->names().sequenceName : rig.processor->names().kitName, c.name);
        EXPECT_EQ (rig.editor->getStatus(),
                   c.sequences ? "SEQUENCE  |  " + c.name.toUpperCase() + "  |  THE KIT STAYS  |  UNDO BRINGS BACK WHAT YOU HAD"
                               : "KIT  |  " + c.name.toUpperCase() + "  |  THE BEAT STAYS  |  UNDO BRINGS BACK WHAT YOU HAD");

        e.showKitMenu (c.sequences);
        EXPECT_EQ (rig.lastMenu().row (c.name)->ticked, c.ticked);

        // One undo: the half and its name together.
        e.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
        EXPECT_TRUE (differing (before, rig.values()).empty());
        EXPECT_TRUE ((c.sequences ? rig.processor->names().sequenceName : rig.processor->names().kitName).isEmpty());
    }
}

// A basic beat gives a string for A and, where a voice has one, another for B. Patterns 0, 2 and 3
// take A and pattern 1 takes B, or A again when the voice has no B.
TEST (EditorKits, ABasicBeatFillsEveryPatternAndTheGroove)
{
    HandsRig rig;
    auto& e = *rig.editor;
    // Read before the load, because the song length is not part of a basic beat and has to come
    // through unchanged.
    const auto song = rig.processor->value (tesk::kaldro::songLengthIndex);
    e.showKitMenu (true);
    rig.lastMenu().pick ("FOUR ON THE FLOOR");    // the snare has a B string of its own, the kick none

    const auto v = rig.values();
    for (int voice = 0; voice < 8; ++voice)
        for (int step = 0; step < 16; ++step)
        {
            const int a = tesk::kaldro::getStep (v, voice, 0, step);
            EXPECT_EQ (tesk::kaldro::getStep (v, voice, 2, step), a);
            EXPECT_EQ (tesk::kaldro::getStep (v, voice, 3, step), a);
            if (voice == 0)
            {
                // Voice 0 is the kick, which has no B here, so its pattern 1 must repeat A rather
                // than stay empty.
                EXPECT_EQ (tesk::kaldro::getStep (v, voice, 1, step), a);
            }
        }
    EXPECT_EQ (tesk::kaldro::getStep (v, 1, 0, 15), 0);
    // The last step is where the snare's two strings part: 0 in A, 2 in B. Had B been filled from
    // A as for the kick, this would read 0.
    EXPECT_EQ (tesk::kaldro::getStep (v, 1, 1, 15), 2);
    EXPECT_EQ (tesk::kaldro::getStep (v, 0, 0, 0), 2);
    EXPECT_EQ (tesk::kaldro::getStep (v, 0, 0, 4), 1);
    EXPECT_EQ (rig.value (tesk::kaldro::rateIndex), 2.0f);
    EXPECT_EQ (rig.value (tesk::kaldro::lengthIndex), 16.0f);
    EXPECT_EQ (rig.value (tesk::kaldro::playIndex), 3.0f);
    EXPECT_EQ (rig.value (tesk::kaldro::songLengthIndex), song);
}

// Saving a half differs from saving a preset: the file gets the chosen name, but the processor's
// names stay, since the sound on screen is still the preset it was.
TEST (EditorKits, ASavedKitCarriesItsOwnNameAndLeavesTheNamesOnScreen)
{
    HandsRig rig;
    auto& e = *rig.editor;
    rig.processor->loadFactoryPreset (9);
    const auto preset = rig.processor->names().presetName;

    e.showKitMenu (false);
    rig.saveAs = rig.kits.getChildFile ("Brass.txt");   // another extension is replaced
    rig.lastMenu().pick ("SAVE THIS KIT ...");
    ASSERT_EQ (rig.asked.size(), 1u);
    EXPECT_EQ (rig.asked[0].title, "Save this kit");
    EXPECT_EQ (rig.asked[0].pattern, "*.kaldrokit");
    // No kit name is set after a factory load, so the preset's name is proposed, in the kits
    // folder and with the kit extension.
    EXPECT_EQ (rig.asked[0].proposed, rig.kits.getChildFile (preset + ".kaldrokit"));

    const auto file = rig.kits.getChildFile ("Brass.kaldrokit");
    ASSERT_TRUE (file.existsAsFile());
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Brass");
    // The holds attribute records which half the file was saved as: KIT here, SEQUENCE for the
    // file saved below.
    EXPECT_EQ (xml->getStringAttribute ("holds"), "KIT");
    EXPECT_EQ (rig.processor->names().presetName, preset);
    EXPECT_TRUE (rig.processor->names().kitName.isEmpty());
    EXPECT_EQ (e.getStatus(), "SAVED  |  BRASS  |  MY KITS");

    rig.saveAs = rig.sequences.getChildFile ("Walk");
    e.saveHalf (true);
    const auto seq = juce::parseXML (rig.sequences.getChildFile ("Walk.kaldroseq"));
    ASSERT_NE (seq, nullptr);
    EXPECT_EQ (seq->getStringAttribute ("holds"), "SEQUENCE");
    EXPECT_EQ (e.getStatus(), "SAVED  |  WALK  |  MY SEQUENCES");
}

// What a letter looks like in the instrument's text face, drawn alone.
static juce::Image drawnLetters (const juce::String& text)
{
    // The final true clears the image to transparent, so a character that draws nothing leaves it
    // equal to a new image of the same size. The test below relies on that.
    juce::Image image (juce::Image::ARGB, 80, 40, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.setFont (tesk::kaldro::LookAndFeel::font (28.0f));
    g.drawText (text, image.getBounds(), juce::Justification::centred, false);
    return image;
}

// Exact comparison, with no tolerance for smoothing. Only the size of a is walked, so both images
// must have the same size, as they do in the calls below.
static bool samePixels (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

TEST (EditorPresets, ANameInAnyScriptShowsItsLetters)
{
    HandsRig rig;
    auto& e = *rig.editor;
    // The literal is split after \xb1 because a hex escape takes in every hex digit that follows:
    // joined to "and", the a would be read as part of the escape. The capitals below are split
    // before AND for the same reason.
    const juce::String name (juce::CharPointer_UTF8 ("My Beat \xc3\xb1" "and\xc3\xba \xe2\x98\xba \xe9\xbc\x93 \xe2\x9c\x93"));

    rig.saveAs = rig.presets.getChildFile (name);
    e.savePreset();
    ASSERT_EQ (rig.processor->names().presetName, name);
    // In capitals by Unicode's rules, where the C library's would leave ñ and ú small.
    const juce::String capitals (juce::CharPointer_UTF8 ("MY BEAT \xc3\x91" "AND\xc3\x9a \xe2\x98\xba \xe9\xbc\x93 \xe2\x9c\x93"));
    EXPECT_EQ (e.getStatusShown(), "SAVED  |  " + capitals + "  |  MY PRESETS");
    e.showPresetMenu();
    rig.lastMenu().pick (name);
    EXPECT_EQ (e.getStatusShown(), "PRESET  |  " + capitals);

    // Each letter of it as the key, the status line and the menus draw it: its own shape, not the
    // box of a letter no font has (a private-use character).
    const auto box = drawnLetters (juce::String::charToString (0xe000));
    for (auto t = name.getCharPointer(); ! t.isEmpty();)
    {
        // Steps by whole code points, so a character of three UTF-8 bytes is drawn once and not as
        // three pieces.
        const auto c = t.getAndAdvance();
        // A space draws nothing and would fail the check against the blank image.
        if (c == ' ')
            continue;
        SCOPED_TRACE (juce::String::toHexString ((int) c));
        const auto letter = drawnLetters (juce::String::charToString (c));
        EXPECT_FALSE (samePixels (letter, box));
        EXPECT_FALSE (samePixels (letter, juce::Image (juce::Image::ARGB, 80, 40, true)));
    }

    // Plain letters look exactly as before: the instrument's own face draws them.
    const auto own = juce::Typeface::createSystemTypefaceFor (KaldroFonts::SairaCondensed_600SemiBold_ttf,
                                                              (size_t) KaldroFonts::SairaCondensed_600SemiBold_ttfSize);
    juce::Image plain (juce::Image::ARGB, 200, 40, true);
    {
        juce::Graphics g (plain);
        g.setColour (juce::Colours::white);
        // Height and spacing have to equal what LookAndFeel::font (28.0f) sets, or the pictures
        // would differ although the typeface is the same. A change to the spacing there needs the
        // same change here.
        g.setFont (juce::Font (own).withHeight (28.0f).withExtraKerningFactor (0.06f));
        g.drawText ("My Beat AV", plain.getBounds(), juce::Justification::centred, false);
    }
    juce::Image now (juce::Image::ARGB, 200, 40, true);
    {
        juce::Graphics g (now);
        g.setColour (juce::Colours::white);
        g.setFont (tesk::kaldro::LookAndFeel::font (28.0f));
        g.drawText ("My Beat AV", now.getBounds(), juce::Justification::centred, false);
    }
    // One differing pixel fails this, so it also notices a fallback face taking over a plain
    // letter or a shift in the spacing between letters.
    EXPECT_TRUE (samePixels (plain, now));
}
