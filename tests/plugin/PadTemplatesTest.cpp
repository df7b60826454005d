// "Pad Templates.xml": reading, writing, saving and deleting the user's own pad templates.

#include "HostileXml.h"
#include "PadTestFixture.h"
#include "base/UndoNames.h"

#include <atomic>
#include <thread>

using namespace tesk::test;
using tesk::pad::Template;

namespace
{
    // Holds a known id, an empty one and an id no parameter has. The file functions keep ids as
    // plain text, so "noSuchId" must come back unchanged from a round trip. The corner fields stay
    // at their defaults.
    Template axisTemplate (const juce::String& name)
    {
        Template t;
        t.name = name;
        t.t = { "kickDecay", "", "heat", "noSuchId" };
        return t;
    }

    // The d flags alternate, and one c id in the middle is empty, so a value stored under the
    // wrong index shows up in a comparison.
    Template cornerTemplate (const juce::String& name)
    {
        Template t;
        t.name = name;
        t.corners = true;
        t.c = { "tilt", "press", "", "swing" };
        t.d = { true, false, true, false };
        return t;
    }

    // Keeps the list's order and its duplicates, so comparing the result with a list of names
    // checks position and count as well as content.
    std::vector<juce::String> namesOf (const std::vector<Template>& list)
    {
        std::vector<juce::String> names;

        for (const auto& t : list)
            names.push_back (t.name);

        return names;
    }
}

// GoogleTest builds a new fixture for each test, so each one works in its own TempFolder object
// and has to put its own file in place first.
class PadTemplatesFile : public ::testing::Test
{
protected:
    // Only builds the path and creates nothing. Both folders below the temporary one are missing
    // at first, so a save has to make them.
    juce::File file() const { return temp.dir.getChildFile ("Pavikor").getChildFile ("TESK KALDRO").getChildFile ("Pad Templates.xml"); }

    // Replaces the whole file, so a test can call it again for each of its cases. It returns void
    // because the ASSERT macros need that; a failed one leaves this helper, not the test that
    // called it.
    void writeText (const juce::String& text)
    {
        ASSERT_TRUE (file().getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file().replaceWithText (text));
    }

    TempFolder temp;
};

//==============================================================================
TEST_F (PadTemplatesFile, NoFileReadsEmptyAndTheFirstSaveCreatesFolderAndFile)
{
    const auto read = tesk::pad::readTemplateFile (file());
    // A missing file counts as readable and empty. An unreadable file blocks every kind of write,
    // so this is what lets the first save go ahead.
    EXPECT_TRUE (read.readable);
    EXPECT_TRUE (read.list.empty());
    // Reading must leave no trace on the disk: the folder appears only with the save below.
    EXPECT_FALSE (file().getParentDirectory().exists());

    EXPECT_TRUE (tesk::pad::saveTemplate (file(), axisTemplate ("first")).wasOk());
    ASSERT_TRUE (file().existsAsFile());

    const auto back = tesk::pad::readTemplateFile (file()).list;
    ASSERT_EQ (back.size(), 1u);
    // Saving turns the name into capitals; writeTemplateFile, used in the next test, stores names
    // just as they are given.
    EXPECT_EQ (back[0].name, "FIRST");
}

TEST_F (PadTemplatesFile, RoundTripKeepsEveryFieldAndTheAttributeOrder)
{
    // Names that need escaping in XML, a template with nothing set and the same template twice: a
    // write of a whole list neither merges namesakes nor drops blank ones.
    const std::vector<Template> list = { axisTemplate ("ONE & <TWO> \"THREE\""), cornerTemplate ("CORNERS"),
                                         Template {}, axisTemplate ("ONE & <TWO> \"THREE\"") };
    ASSERT_TRUE (tesk::pad::writeTemplateFile (file(), list).wasOk());

    const auto read = tesk::pad::readTemplateFile (file());
    ASSERT_TRUE (read.readable);
    EXPECT_EQ (read.list, list);

    // Written back, the same text.
    const auto first = file().loadFileAsString();
    ASSERT_TRUE (tesk::pad::writeTemplateFile (file(), read.list).wasOk());
    EXPECT_EQ (file().loadFileAsString(), first);

    // Loading as a string leaves the line ends alone, so this also fixes the CR LF that follows
    // the declaration.
    EXPECT_TRUE (first.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    const auto xml = juce::parseXML (file());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PADTEMPLATES");
    EXPECT_EQ (xml->getNumAttributes(), 0);
    ASSERT_EQ (xml->getNumChildElements(), 4);

    // After the name and the mode come t, c and d for each index k, starting at position 2 + 3k:
    // t2 is at 8, for example. That makes 2 + 4 * 3 = 14 attributes.
    const char* const order[] = { "name", "corners", "t0", "c0", "d0", "t1", "c1", "d1",
                                  "t2", "c2", "d2", "t3", "c3", "d3" };

    for (auto* e : xml->getChildIterator())
    {
        EXPECT_EQ (e->getTagName(), "TEMPLATE");
        // Holds for the default template too, so empty values are written out, not left off.
        ASSERT_EQ (e->getNumAttributes(), 14);

        for (int i = 0; i < 14; ++i)
            EXPECT_EQ (e->getAttributeName (i), order[i]);
    }

    // The second template of the list, from cornerTemplate. Flags are stored as "1" and "0". A
    // missing t0 would also read as "" here; it is the count of 14 above that proves it is there.
    const auto* corner = xml->getChildElement (1);
    EXPECT_EQ (corner->getStringAttribute ("corners"), "1");
    EXPECT_EQ (corner->getStringAttribute ("d0"), "1");
    EXPECT_EQ (corner->getStringAttribute ("d1"), "0");
    EXPECT_EQ (corner->getStringAttribute ("t0"), "");
}

TEST_F (PadTemplatesFile, MissingAttributesReadAsEmptyAndOtherElementsAreCarriedWhole)
{
    // The template inside FOLDER and the capital T0 are traps: one is not a direct child of the
    // root, the other is not the attribute t0.
    writeText ("<?xml version=\"1.0\"?>\n"
               "<PADTEMPLATES>\n"
               "  <TEMPLATE name=\"ONLY A NAME\"/>\n"
               "  <FOLDER name=\"LATER\" open=\"1\"><TEMPLATE name=\"INSIDE\"/></FOLDER>\n"
               "  <TEMPLATE corners=\"yes\" c2=\"heat\" d2=\"true\" T0=\"kickDecay\"/>\n"
               "</PADTEMPLATES>\n");

    const auto read = tesk::pad::readTemplateFile (file());
    // Two, not three: INSIDE belongs to the folder.
    ASSERT_EQ (read.list.size(), 2u);

    // Apart from its name this is a default Template, so the comparison shows that each missing
    // attribute reads as the field's default.
    Template bare;
    bare.name = "ONLY A NAME";
    EXPECT_EQ (read.list[0], bare);

    // A template without a name stays in the list; only saving insists on one.
    EXPECT_TRUE (read.list[1].name.isEmpty());
    EXPECT_TRUE (read.list[1].corners);
    EXPECT_EQ (read.list[1].c[2], "heat");
    EXPECT_TRUE (read.list[1].d[2]);
    EXPECT_TRUE (read.list[1].t[0].isEmpty());    // attribute names match exactly

    // What a later version wrote is no template, and every save keeps it as it was.
    ASSERT_TRUE (tesk::pad::saveTemplate (file(), axisTemplate ("NEW")).wasOk());
    // Save, delete and the write of a whole list each rewrite the file, so the folder has to
    // survive all three in turn.
    ASSERT_TRUE (tesk::pad::deleteTemplate (file(), "ONLY A NAME").wasOk());
    ASSERT_TRUE (tesk::pad::writeTemplateFile (file(), tesk::pad::readTemplateFile (file()).list).wasOk());
    const auto written = juce::parseXML (file());
    ASSERT_NE (written, nullptr);
    const auto* folder = written->getChildByName ("FOLDER");
    ASSERT_NE (folder, nullptr);
    // With false, the order of the attributes counts too. The parsed temporary lives until the end
    // of the full expression, so the raw pointer from get() stays valid during the comparison.
    EXPECT_TRUE (folder->isEquivalentTo (juce::parseXML ("<FOLDER name=\"LATER\" open=\"1\"><TEMPLATE name=\"INSIDE\"/></FOLDER>").get(), false));
    EXPECT_EQ (namesOf (tesk::pad::readTemplateFile (file()).list), (std::vector<juce::String> { "", "NEW" }));
}

// A file a later version or a hand wrote: a save of a new template keeps everything else of it.
TEST_F (PadTemplatesFile, ASaveCarriesWhatThisVersionDoesNotKnow)
{
    // The texts in kept are searched for literally in the saved file, so the spacing, the quotes
    // and the order of neighbouring attributes have to match as well.
    struct Case
    {
        const char* what;
        const char* file;
        std::vector<const char*> kept;
    };
    // In the first case the root closes with ">" instead of "/>" because it now has a child. The
    // juce parser skips comments, so the last case fails if a save merely writes the parsed tree
    // back.
    const Case cases[] = {
        { "the root's attributes", R"(<PADTEMPLATES version="3" sort="name"/>)", { R"(<PADTEMPLATES version="3" sort="name">)" } },
        { "a template's newer attributes",
          R"(<PADTEMPLATES><TEMPLATE name="OLD" corners="0" t0="kickDecay" t4="kickTone" curve="log"/></PADTEMPLATES>)",
          { R"(t4="kickTone" curve="log")", R"(name="OLD")" } },
        { "a template's newer elements",
          R"(<PADTEMPLATES><TEMPLATE name="OLD" corners="0" t0="kickDecay"><MORPH speed="2"/></TEMPLATE></PADTEMPLATES>)",
          { R"(<MORPH speed="2"/>)" } },
        { "a comment", R"(<PADTEMPLATES><!-- my own --><TEMPLATE name="OLD"/></PADTEMPLATES>)", { "<!-- my own -->" } },
    };

    // Each case starts by replacing the file, so the NEW saved by the case before it is gone.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeText (c.file);
        ASSERT_TRUE (tesk::pad::saveTemplate (file(), axisTemplate ("NEW")).wasOk());
        const auto saved = file().loadFileAsString();
        EXPECT_TRUE (saved.contains ("name=\"NEW\"")) << saved;
        for (const auto* text : c.kept)
            EXPECT_TRUE (saved.contains (text)) << text << "\n" << saved;

        // Read and saved again: the same file.
        ASSERT_TRUE (tesk::pad::writeTemplateFile (file(), tesk::pad::readTemplateFile (file()).list).wasOk());
        // This write gets only the list of templates, yet the parts that the list's known fields
        // don't cover must come through again, character for character.
        EXPECT_EQ (file().loadFileAsString(), saved);
    }

    // A template replaced by one of its name is the new one alone.
    writeText (R"(<PADTEMPLATES><TEMPLATE name="NEW" t4="kickTone"/></PADTEMPLATES>)");
    ASSERT_TRUE (tesk::pad::saveTemplate (file(), axisTemplate ("NEW")).wasOk());
    EXPECT_FALSE (file().loadFileAsString().contains ("t4="));
}

// A file of that name that is something else is another program's: never taken over.
TEST_F (PadTemplatesFile, AnotherRootIsNotOursAndIsNeverOverwritten)
{
    // The child looks like a proper template, so only the root's tag can give the file away.
    const juce::String theirs = "<SOMETHING version=\"2\"><TEMPLATE name=\"LOOKS LIKE ONE\"/></SOMETHING>";
    writeText (theirs);

    // An empty list alone doesn't tell a foreign file from a missing one; a caller has to look at
    // readable.
    const auto read = tesk::pad::readTemplateFile (file());
    EXPECT_FALSE (read.readable);
    EXPECT_TRUE (read.list.empty());
    EXPECT_EQ (read.error, "THE TEMPLATES FILE HOLDS SOMETHING ELSE");
    // The message is the read's own error with the note that nothing was overwritten added to it.
    EXPECT_EQ (tesk::pad::saveTemplate (file(), axisTemplate ("MINE")).getErrorMessage(),
               "THE TEMPLATES FILE HOLDS SOMETHING ELSE  |  NOT OVERWRITTEN");
    // An empty list is refused as well, so clearing all templates can't wipe a file that isn't
    // ours.
    EXPECT_TRUE (tesk::pad::writeTemplateFile (file(), {}).failed());
    EXPECT_EQ (file().loadFileAsString(), theirs);
}

TEST_F (PadTemplatesFile, TextBetweenTemplatesIsNoTemplate)
{
    // In a juce tree, loose text and CDATA are child elements too, so the reader has to choose
    // children by tag, not take each child as a template.
    writeText ("<PADTEMPLATES>stray words<TEMPLATE name=\"A\"/><![CDATA[more]]>"
               "<TEMPLATE name=\"B\" t0=\"heat\"/> and a tail</PADTEMPLATES>");

    const auto read = tesk::pad::readTemplateFile (file());
    EXPECT_TRUE (read.readable);
    ASSERT_EQ (namesOf (read.list), (std::vector<juce::String> { "A", "B" }));
    EXPECT_EQ (read.list[1].t[0], "heat");
}

TEST_F (PadTemplatesFile, BoolAttributesReadLikeTheFramework)
{
    // The first character that isn't a space decides: 1, t or y in either case is true. So "  Y"
    // is true, while "2" is false although it is a number other than zero, and "" has no character
    // to go by.
    const std::pair<const char*, bool> cases[] = {
        { "1", true }, { "true", true }, { "yes", true }, { "  Y", true }, { "T", true },
        { "0", false }, { "false", false }, { "", false }, { "no", false }, { "2", false },
    };

    for (const auto& [text, expected] : cases)
    {
        // The same text goes into the mode and into the last d flag, so both kinds of flag are
        // held to one rule.
        writeText (juce::String ("<PADTEMPLATES><TEMPLATE name=\"A\" corners=\"") + text
                   + "\" d3=\"" + text + "\"/></PADTEMPLATES>");
        const auto list = tesk::pad::readTemplateFile (file()).list;
        ASSERT_EQ (list.size(), 1u);
        EXPECT_EQ (list[0].corners, expected) << "\"" << text << "\"";
        EXPECT_EQ (list[0].d[3], expected) << "\"" << text << "\"";
    }
}

TEST_F (PadTemplatesFile, EmptyListLeavesAnEmptyRoot)
{
    // Writing no templates creates a file with a bare root rather than no file, and that root is
    // what makes it readable as ours afterwards.
    ASSERT_TRUE (tesk::pad::writeTemplateFile (file(), {}).wasOk());

    const auto xml = juce::parseXML (file());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PADTEMPLATES");
    EXPECT_EQ (xml->getNumChildElements(), 0);

    const auto read = tesk::pad::readTemplateFile (file());
    EXPECT_TRUE (read.readable);
    EXPECT_TRUE (read.list.empty());
}

TEST_F (PadTemplatesFile, AnEmptyFileHoldsNothingAndMayBeReplaced)
{
    // Also makes the missing folders. Zero bytes are not valid XML, so this file needs its own
    // rule: it is treated like a missing one, not like a damaged one.
    ASSERT_TRUE (file().create().wasOk());
    ASSERT_EQ (file().getSize(), 0);
    EXPECT_TRUE (tesk::pad::readTemplateFile (file()).readable);
    EXPECT_TRUE (tesk::pad::saveTemplate (file(), axisTemplate ("MINE")).wasOk());
    EXPECT_EQ (tesk::pad::readTemplateFile (file()).list.size(), 1u);
}

//==============================================================================
TEST_F (PadTemplatesFile, SavedNamesAreTrimmedCapitalsAndReplaceTheirNamesake)
{
    // The third name becomes MY PAD once trimmed and in capitals. The save takes the first MY PAD
    // out and appends the new one, so MY PAD, OTHER turns into OTHER, MY PAD.
    ASSERT_TRUE (tesk::pad::saveTemplate (file(), axisTemplate ("My Pad")).wasOk());
    ASSERT_TRUE (tesk::pad::saveTemplate (file(), axisTemplate ("other")).wasOk());
    ASSERT_TRUE (tesk::pad::saveTemplate (file(), cornerTemplate ("  my pad \t")).wasOk());

    const auto list = tesk::pad::readTemplateFile (file()).list;
    EXPECT_EQ (namesOf (list), (std::vector<juce::String> { "OTHER", "MY PAD" }));
    EXPECT_TRUE (list[1].corners);     // the newer one, now last

    // Blank names are refused and change nothing.
    const auto before = file().loadFileAsString();

    // Tabs and line breaks are trimmed like spaces, so all three names end up empty.
    for (auto* blank : { "", "   ", "\t\n" })
        EXPECT_TRUE (tesk::pad::saveTemplate (file(), axisTemplate (blank)).failed());

    EXPECT_EQ (file().loadFileAsString(), before);
    // The naming rule on its own: only the ends are trimmed, and the space inside the name stays.
    EXPECT_EQ (tesk::pad::templateNameFor (" groove 2 "), "GROOVE 2");
}

TEST_F (PadTemplatesFile, DeleteRemovesEveryTemplateOfThatNameOnly)
{
    // Written as a whole list because saving could not produce it: a save would replace the first
    // A and turn "a" into a capital.
    std::vector<Template> list = { axisTemplate ("A"), axisTemplate ("B"), cornerTemplate ("A"),
                                   axisTemplate ("a"), axisTemplate ("C") };
    ASSERT_TRUE (tesk::pad::writeTemplateFile (file(), list).wasOk());

    // The name is compared exactly. Both templates called A go, "a" stays, and the rest keep their
    // order.
    ASSERT_TRUE (tesk::pad::deleteTemplate (file(), "A").wasOk());
    EXPECT_EQ (namesOf (tesk::pad::readTemplateFile (file()).list), (std::vector<juce::String> { "B", "a", "C" }));

    // Deleting a name that isn't there succeeds and leaves the remaining 5 - 2 = 3 templates.
    ASSERT_TRUE (tesk::pad::deleteTemplate (file(), "NOT THERE").wasOk());
    EXPECT_EQ (tesk::pad::readTemplateFile (file()).list.size(), 3u);
}

// Instances save their templates into the one file at the same moment: each save reads the
// file again under the lock they all take, so no template is lost.
TEST_F (PadTemplatesFile, InstancesSavingAtOnceLoseNoTemplate)
{
    constexpr int each = 60;
    // Both threads count their failures here, and the check waits until they are done; it has to
    // be atomic because they may add at the same time.
    std::atomic<int> failed { 0 };
    // Captures by reference, which holds only because both threads are joined before the test's
    // locals go away.
    const auto saver = [&] (const char* prefix)
    {
        // The prefix keeps the names apart, A0 to A59 and B0 to B59, so no save replaces another's
        // template and the full count must be 2 * 60 = 120.
        for (int i = 0; i < each; ++i)
            if (tesk::pad::saveTemplate (file(), axisTemplate (prefix + juce::String (i))).failed())
                ++failed;
    };

    std::thread first (saver, "A"), second (saver, "B");
    // Both joins come before the file is read, or the count could be taken halfway.
    first.join();
    second.join();

    EXPECT_EQ (failed.load(), 0);
    EXPECT_EQ (tesk::pad::readTemplateFile (file()).list.size(), (size_t) (2 * each));
}

//==============================================================================
TEST_F (PadTemplatesFile, AFileThatDoesNotParseIsNeverOverwritten)
{
    const char* const damaged[] = {
        "<PADTEMPLATES><TEMPLATE name=\"KEEP ME\" t0=\"kickDecay\"/>",       // cut short
        "<PADTEMPLATES><TEMPLATE name=\"KEEP ME\"></PADTEMPLATES>",            // tags crossed
        "not xml at all",
    };

    // The delete below asks for a name that can be seen in the damaged text. It must fail all the
    // same, since nothing is salvaged from a file that doesn't parse.
    for (auto* text : damaged)
    {
        SCOPED_TRACE (text);
        writeText (text);

        const auto read = tesk::pad::readTemplateFile (file());
        EXPECT_FALSE (read.readable);
        EXPECT_TRUE (read.list.empty());
        EXPECT_FALSE (read.error.isEmpty());

        EXPECT_TRUE (tesk::pad::saveTemplate (file(), axisTemplate ("NEW")).failed());
        EXPECT_TRUE (tesk::pad::deleteTemplate (file(), "KEEP ME").failed());
        EXPECT_TRUE (tesk::pad::writeTemplateFile (file(), {}).failed());

        EXPECT_EQ (file().loadFileAsString(), juce::String (text));
    }
}

TEST_F (PadTemplatesFile, AHostileFileIsRefusedAndNeverOverwritten)
{
    // The cases are built around our own root tag, so the refusal can't simply come from a foreign
    // root.
    for (const auto& c : tesk::test::hostileXml ("PADTEMPLATES"))
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (file().getParentDirectory().createDirectory().wasOk());
        // Written as raw bytes with their size, unlike in writeText, so no text conversion changes
        // the case on its way to the disk.
        ASSERT_TRUE (file().replaceWithData (c.text.data(), c.text.size()));

        const auto read = tesk::pad::readTemplateFile (file());
        EXPECT_FALSE (read.readable);
        EXPECT_TRUE (read.list.empty());
        // Only the beginning is fixed, as the reason after it may differ from case to case.
        EXPECT_TRUE (read.error.startsWith ("THE TEMPLATES FILE ")) << read.error;

        const auto saved = tesk::pad::saveTemplate (file(), axisTemplate ("NEW"));
        EXPECT_TRUE (saved.failed());
        // A save passes on the reason the read gave, so the user sees the same cause in both
        // places.
        EXPECT_EQ (saved.getErrorMessage(), read.error + "  |  NOT OVERWRITTEN");
        EXPECT_TRUE (tesk::pad::deleteTemplate (file(), "NEW").failed());
        EXPECT_TRUE (tesk::pad::writeTemplateFile (file(), {}).failed());

        // Compared as bytes and by length, so even a change that a string comparison might hide
        // would count as overwriting.
        juce::MemoryBlock after;
        ASSERT_TRUE (file().loadFileAsData (after));
        EXPECT_TRUE (after.matches (c.text.data(), c.text.size()));
    }
}

TEST_F (PadTemplatesFile, AWriteThatCannotHappenIsAFailure)
{
    // A plain file where the folder should be: the folder cannot be made.
    const auto blocker = temp.dir.getChildFile ("Pavikor");
    ASSERT_TRUE (blocker.replaceWithText ("in the way"));

    const auto result = tesk::pad::saveTemplate (file(), axisTemplate ("LOST"));
    EXPECT_TRUE (result.failed());
    EXPECT_FALSE (result.getErrorMessage().isEmpty());
    EXPECT_TRUE (tesk::pad::deleteTemplate (file(), "LOST").failed());

    // A folder where the file should be: the file cannot be written.
    ASSERT_TRUE (blocker.deleteFile());
    // Makes the folders above it too, which works only now that the blocking file has been
    // deleted.
    ASSERT_TRUE (file().createDirectory().wasOk());
    EXPECT_TRUE (tesk::pad::writeTemplateFile (file(), { axisTemplate ("LOST") }).failed());
    EXPECT_TRUE (tesk::pad::saveTemplate (file(), axisTemplate ("LOST")).failed());
    EXPECT_TRUE (file().isDirectory());

    // A name longer than the file system takes.
    const auto longName = temp.dir.getChildFile (juce::String::repeatedString ("p", 252) + ".xml");
    // 252 letters and ".xml" make 256 characters, one more than the 255 that common file systems
    // allow in a name. This gets a message of its own.
    EXPECT_EQ (tesk::pad::writeTemplateFile (longName, { axisTemplate ("LOST") }).getErrorMessage(),
               "THE NAME OF THE TEMPLATES FILE IS TOO LONG");
    EXPECT_TRUE (tesk::pad::saveTemplate (longName, axisTemplate ("LOST")).failed());
    EXPECT_FALSE (longName.exists());
}

//==============================================================================
class PadEngineTemplates : public PadFixture
{
};

TEST_F (PadEngineTemplates, SavingThePadStoresItsSetupAndNamesIt)
{
    makeEngine();
    engine->applyTemplate (engine->getSetup().factory[11], false);     // DARK FORGE
    // The pad is in corner mode at this point, so this target isn't in use. A save must store both
    // sets of targets, not just those of the current mode.
    engine->set ("t1", "heat");                                         // an axis target kept aside

    // Stands for the press before the dialog. The save has to open another transaction, or its
    // name change would join whatever this one holds.
    proc.undo.beginNewTransaction();
    ASSERT_TRUE (engine->saveCurrentAsTemplate ("  forge plus ").wasOk());
    EXPECT_EQ (engine->templateName(), "FORGE PLUS");

    const auto list = engine->userTemplates();
    ASSERT_EQ (list.size(), 1u);

    // The factory template with just the new name and the one changed target: comparing whole
    // templates shows that saving altered nothing else.
    auto expected = engine->getSetup().factory[11];
    expected.name = "FORGE PLUS";
    expected.t[1] = "heat";
    EXPECT_EQ (list[0], expected);

    // The name change is one undo step of its own, named, though the name comes from a dialog
    // long after the press before it; the file stays.
    EXPECT_EQ (tesk::undo::labelOf (proc.undo.getUndoDescription()), "PAD  TEMPLATE  FORGE PLUS");
    EXPECT_EQ (proc.undo.getNumActionsInCurrentTransaction(), 1);
    proc.undo.undo();
    EXPECT_EQ (engine->templateName(), "DARK FORGE");
    // Undo takes back the name on the pad only; a template once written can be removed only by
    // deleting it.
    EXPECT_EQ (engine->userTemplates().size(), 1u);

    // Applied back from the file, by id.
    engine->applyTemplate (engine->getSetup().factory[0], false);
    // The template was read before the undo and holds parameter ids as text. Another template is
    // applied first, so the checks below can't pass on what the pad still had.
    engine->applyTemplate (list[0], true);
    EXPECT_TRUE (engine->isCorners());
    // cornerTarget gives an index into the setup's targets, so the id is looked up through that
    // list.
    EXPECT_EQ (engine->getSetup().targets[(size_t) engine->cornerTarget (1)]->paramID, "closedHatTone");

    // Takes the name as it was stored, trimmed and in capitals, not as it was typed.
    ASSERT_TRUE (engine->deleteUserTemplate ("FORGE PLUS").wasOk());
    EXPECT_TRUE (engine->userTemplates().empty());
}

TEST_F (PadEngineTemplates, AFailedSaveLeavesTheTemplateNameAlone)
{
    makeEngine();
    ASSERT_TRUE (templatesFile().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (templatesFile().replaceWithText ("<PADTEMPLATES><TEMPLATE name=\"MINE\""));

    // Taken before the save so that the check below proves a failed save adds no undo action. The
    // file has to be written before the name changes.
    const int undoSteps = proc.undo.getNumActionsInCurrentTransaction();
    const auto result = engine->saveCurrentAsTemplate ("NEW");
    EXPECT_TRUE (result.failed());
    // The name a new engine starts with.
    EXPECT_EQ (engine->templateName(), "THE HAMMER");
    EXPECT_EQ (proc.undo.getNumActionsInCurrentTransaction(), undoSteps);
    // This call gives an empty list for an unreadable file as well; only readUserTemplates tells
    // the two apart.
    EXPECT_TRUE (engine->userTemplates().empty());
    EXPECT_FALSE (engine->readUserTemplates().readable);
    EXPECT_EQ (templatesFile().loadFileAsString(), "<PADTEMPLATES><TEMPLATE name=\"MINE\"");
}

TEST_F (PadEngineTemplates, NoTemplatesFileNamedMeansNothingIsWritten)
{
    auto setup = tesk::pad::makeSetup (proc.apvts, templatesFile());
    // Cleared before the engine is built, because the setup is moved into it on the next line.
    setup.userFile = {};
    engine = std::make_unique<tesk::pad::Engine> (proc.apvts, std::move (setup), clock);

    EXPECT_TRUE (engine->userTemplates().empty());
    // With no path, reading gives an empty list, but each way of writing reports a failure instead
    // of passing as done.
    EXPECT_TRUE (engine->writeUserTemplates ({ axisTemplate ("X") }).failed());
    EXPECT_TRUE (engine->saveCurrentAsTemplate ("X").failed());
    EXPECT_TRUE (engine->deleteUserTemplate ("X").failed());
}
