/*
 * Checks how links from a MIDI controller to a parameter or an action travel between XML, the
 * atomic slots of tesk::MidiMap and a file that several maps may share. The fixture supplies four
 * parameters and a temporary folder, and makeMap() builds a map that reads the file at once. A
 * test then changes the map through fromTree(), through read() while learning or by storing
 * straight into a slot, saves it, and looks at the file's text or at a second map built from it.
 * Order matters: a save writes out what changed since the map read the file, so when a map is
 * built is part of the test.
 */
#include "processor/MidiMap.h"

#include "HostileXml.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

namespace
{

// The numbers in these tests rest on the order in which the parameters are registered. A target is
// the position in that list and a slot holds the position plus one: seqOn is target 0 and slot
// value 1, rate is 1 and 2, kickLevel 2 and 3, padX 3 and 4. Slot value 0 means no link. A
// parameter added anywhere but at the end shifts these numbers.
class MidiMapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so nothing runs against
        // a folder that is not there.
        ASSERT_TRUE (folder.isDirectory());

        for (auto* id : { "seqOn", "rate", "kickLevel", "padX" })
            owned.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id,
                                                                          juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f));

        // The map is given plain pointers. The parameters stay alive in owned, which outlasts the
        // maps, as those are locals of the test bodies.
        for (auto& p : owned)
            params.push_back (p.get());
    }


    // Has the same two folders and file name as getUserFile(), but below the temporary folder,
    // which keeps these maps away from the user's own file. Nothing here creates the folders: a
    // test that writes this file itself has to call createDirectory() first.
    juce::File mapFile() const { return folder.getChildFile ("Pavikor").getChildFile ("TESK KALDRO").getChildFile ("MIDI Map.xml"); }

    // Stands for an instance being opened. The constructor reads mapFile() if it is there, so a
    // call made after a save shows what that save left on disk.
    std::unique_ptr<tesk::MidiMap> makeMap() const
    {
        return std::make_unique<tesk::MidiMap> (params, "TESK KALDRO", mapFile());
    }

    // Expects a channel from 1 to 16 and a controller from 0 to 127, the pair that slotIndex()
    // turns into an array position.
    static int slotOf (const tesk::MidiMap& map, int channel, int cc)
    {
        return map.slot[(size_t) tesk::MidiMap::slotIndex (channel, cc)].load();
    }

    // Counts over the whole array, which shows that a link landed nowhere else; looking at a
    // single slot cannot tell that.
    static int usedSlots (const tesk::MidiMap& map)
    {
        int n = 0;

        for (const auto& s : map.slot)
            n += s.load() != 0 ? 1 : 0;

        return n;
    }

    // Text that does not parse gives an invalid tree, which fromTree() ignores. A slip in a test's
    // XML therefore shows as an unchanged map, not as a parse error.
    static juce::ValueTree parse (const juce::String& xml)
    {
        auto element = juce::parseXML (xml);
        return element != nullptr ? juce::ValueTree::fromXml (*element) : juce::ValueTree();
    }

    // Has to stand before folder, because members are initialised in the order of declaration and
    // folder reads temp.dir.
    tesk::test::TempFolder temp { "kaldro-midimap" };
    const juce::File folder { temp.dir };
    std::vector<std::unique_ptr<juce::AudioParameterFloat>> owned;
    std::vector<juce::RangedAudioParameter*> params;
};

TEST_F (MidiMapTest, StartsEmptyAndIdle)
{
    auto map = makeMap();
    EXPECT_EQ (usedSlots (*map), 0);
    // Idle is -1 here because 0 is a real value: target 0 is seqOn, and action 0 exists as well.
    // learnedSlot is the exception and rests at 0.
    EXPECT_EQ (map->learnTarget.load(), -1);
    EXPECT_EQ (map->learnedSlot.load(), 0);
    EXPECT_EQ (map->pendingAction.load(), -1);
    EXPECT_EQ (map->pendingProgram.load(), -1);
    EXPECT_EQ (map->name, "TESK KALDRO");
    EXPECT_EQ (map->defaultFile(), mapFile());
    EXPECT_FALSE (mapFile().exists());   // reading never writes

    for (auto v : map->lastValue)
        EXPECT_EQ (v, 0);
}

TEST_F (MidiMapTest, UserFileLivesInTheMusicFolder)
{
    // Compares paths only, from the file name upwards one parent at a time, so a failure tells
    // which level has moved.
    const auto file = tesk::MidiMap::getUserFile ("TESK KALDRO");
    EXPECT_EQ (file.getFileName(), "MIDI Map.xml");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "TESK KALDRO");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory().getFileName(), "Pavikor");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory().getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::userMusicDirectory));
}

TEST_F (MidiMapTest, ReadingRules)
{
    // A row is one element put into an otherwise empty map, with the slot to look at and the value
    // expected there. For an action the value is worked out with slotValue (actionTarget (n)), so
    // the rows do not depend on the bases used for actions.
    struct Case
    {
        const char* what;
        const char* link;
        int channel;
        int cc;
        int slot;   // 0: no link anywhere
    };

    // Some of the large numbers would become valid if cut to 32 bits: 4294967299 is 2^32 + 3 and
    // would turn into action 3, and -4294967296 would turn into action 0. Action 8 is the last one
    // taken and 9 the first refused. An action attribute decides alone once it is present: rate
    // with action 0 links the action, and rate with action 77 links nothing.
    const Case cases[] = {
        { "plain parameter", R"(<LINK channel="2" cc="7" param="kickLevel"/>)", 2, 7, 3 },
        { "pad axis", R"(<LINK channel="1" cc="1" param="padX"/>)", 1, 1, 4 },
        // Only a whole channel 1 to 16 and controller 0 to 127 is acted on; anything else is carried,
        // never played, and lands on no slot (the one shown is where it used to be clamped to).
        { "blanks around the numbers", R"(<LINK channel=" 3" cc="12 " param="rate"/>)", 3, 12, 2 },
        { "no channel", R"(<LINK cc="7" param="rate"/>)", 1, 7, 0 },
        { "no cc", R"(<LINK channel="4" param="rate"/>)", 4, 0, 0 },
        { "channel 0", R"(<LINK channel="0" cc="5" param="seqOn"/>)", 1, 5, 0 },
        { "channel 17", R"(<LINK channel="17" cc="5" param="seqOn"/>)", 16, 5, 0 },
        { "channel 40", R"(<LINK channel="40" cc="5" param="seqOn"/>)", 16, 5, 0 },
        { "cc 128", R"(<LINK channel="3" cc="128" param="seqOn"/>)", 3, 127, 0 },
        { "cc 200", R"(<LINK channel="3" cc="200" param="seqOn"/>)", 3, 127, 0 },
        { "cc -4", R"(<LINK channel="3" cc="-4" param="seqOn"/>)", 3, 0, 0 },
        { "huge channel", R"(<LINK channel="99999999999999999999" cc="3" param="seqOn"/>)", 16, 3, 0 },
        { "huge cc", R"(<LINK channel="2" cc="4294967302" param="seqOn"/>)", 2, 127, 0 },
        { "trailing text", R"(<LINK channel="3" cc="12abc" param="rate"/>)", 3, 12, 0 },
        { "a plus sign", R"(<LINK channel="+5" cc="+7" param="rate"/>)", 1, 0, 0 },
        { "a word", R"(<LINK channel="two" cc="7" param="rate"/>)", 1, 7, 0 },
        { "a fraction", R"(<LINK channel="2.9" cc="7.9" param="rate"/>)", 2, 7, 0 },
        { "another element", R"(<NOTE channel="2" cc="9" param="rate"/>)", 2, 9, 0 },
        { "action", R"(<LINK channel="5" cc="20" action="3"/>)", 5, 20, tesk::MidiMap::slotValue (tesk::MidiMap::actionTarget (3)) },
        { "last action", R"(<LINK channel="5" cc="20" action="8"/>)", 5, 20, tesk::MidiMap::slotValue (tesk::MidiMap::actionTarget (8)) },
        { "action wins over param", R"(<LINK channel="5" cc="20" param="rate" action="0"/>)", 5, 20, tesk::MidiMap::slotValue (tesk::MidiMap::actionTarget (0)) },
        { "unknown id", R"(<LINK channel="2" cc="7" param="nothing"/>)", 2, 7, 0 },
        { "ids are case-sensitive", R"(<LINK channel="2" cc="7" param="KICKLEVEL"/>)", 2, 7, 0 },
        { "neither param nor action", R"(<LINK channel="2" cc="7"/>)", 2, 7, 0 },
        // Action numbers that name no action never become links.
        { "action 9", R"(<LINK channel="6" cc="1" action="9"/>)", 6, 1, 0 },
        { "action -1", R"(<LINK channel="6" cc="1" action="-1"/>)", 6, 1, 0 },
        { "action -100000 would be SEQUENCER", R"(<LINK channel="6" cc="1" action="-100000"/>)", 6, 1, 0 },
        { "action -99999 would be RATE", R"(<LINK channel="6" cc="1" action="-99999"/>)", 6, 1, 0 },
        { "action past int", R"(<LINK channel="6" cc="1" action="2147483647"/>)", 6, 1, 0 },
        { "action far past int", R"(<LINK channel="6" cc="1" action="4294967299"/>)", 6, 1, 0 },
        { "action far below int", R"(<LINK channel="6" cc="1" action="-4294967296"/>)", 6, 1, 0 },
        { "action not a number", R"(<LINK channel="6" cc="1" action="PLAY"/>)", 6, 1, 0 },
        { "action +3 is no number", R"(<LINK channel="6" cc="1" action="+3"/>)", 6, 1, 0 },
        { "action empty", R"(<LINK channel="6" cc="1" action=""/>)", 6, 1, 0 },
        { "bad action does not fall back to param", R"(<LINK channel="6" cc="1" param="rate" action="77"/>)", 6, 1, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new map for each row keeps the rows apart. As the save flag below is false, no file
        // appears that the next map would read.
        auto map = makeMap();
        map->fromTree (parse (juce::String ("<MIDI_MAP>") + c.link + "</MIDI_MAP>"), false);

        EXPECT_EQ (slotOf (*map, c.channel, c.cc), c.slot);
        // The slot looked at is just one place where a bad number might land, so the total is
        // checked too. Controller 4294967302, cut to 32 bits, would fill controller 6 and leave
        // 127 empty.
        EXPECT_EQ (usedSlots (*map), c.slot != 0 ? 1 : 0);
    }
}

TEST_F (MidiMapTest, FromTreeReplacesEveryLinkAndLeavesTheMailboxes)
{
    auto map = makeMap();
    // The tree below does not mention this link. It has to be gone afterwards, since the tree
    // replaces the links and does not add to them.
    map->slot[(size_t) tesk::MidiMap::slotIndex (9, 9)].store (2);
    // The mailboxes get values that are not idle and differ from each other, so a reset or a
    // mix-up of two of them would show.
    map->learnTarget.store (5);
    map->learnedSlot.store (7);
    map->pendingAction.store (2);
    map->pendingProgram.store (3);
    map->lastValue[4] = 99;

    map->fromTree (parse (R"(<MIDI_MAP>
        <LINK channel="1" cc="1" param="rate"/>
        <LINK channel="1" cc="1" param="kickLevel"/>
        <LINK channel="1" cc="2" param="missing"/>
        <LINK channel="1" cc="3" param="seqOn"/>
      </MIDI_MAP>)"), false);

    EXPECT_EQ (slotOf (*map, 9, 9), 0);
    EXPECT_EQ (slotOf (*map, 1, 1), 3);   // the later link wins
    EXPECT_EQ (slotOf (*map, 1, 3), 1);   // the rest of the file loads after a dropped link
    EXPECT_EQ (usedSlots (*map), 2);
    EXPECT_EQ (map->learnTarget.load(), 5);
    EXPECT_EQ (map->learnedSlot.load(), 7);
    EXPECT_EQ (map->pendingAction.load(), 2);
    EXPECT_EQ (map->pendingProgram.load(), 3);
    EXPECT_EQ (map->lastValue[4], 99);
}

TEST_F (MidiMapTest, ForeignTreesAreIgnored)
{
    auto map = makeMap();
    // Gives the two calls below something to lose.
    map->slot[3].store (2);

    // The save flag is set, yet a foreign root name or an invalid tree ends the call before
    // anything changes: the link stays and no file appears.
    map->fromTree (parse (R"(<OTHER><LINK channel="1" cc="1" param="rate"/></OTHER>)"), true);
    map->fromTree (juce::ValueTree(), true);

    EXPECT_EQ (map->slot[3].load(), 2);
    EXPECT_EQ (usedSlots (*map), 1);
    EXPECT_FALSE (mapFile().exists());
}

TEST_F (MidiMapTest, WritesTheFileInSlotOrderAndReadsItBack)
{
    auto map = makeMap();
    // The links are stored starting with channel 16, while the file is expected in order of
    // channel and then controller.
    map->slot[(size_t) tesk::MidiMap::slotIndex (16, 127)].store (tesk::MidiMap::actionSlotBase + 8);
    map->slot[(size_t) tesk::MidiMap::slotIndex (2, 0)].store (4);
    map->slot[(size_t) tesk::MidiMap::slotIndex (1, 74)].store (1);
    // 150 means target 149, far past the four parameters. The link is still listed and written,
    // but with no param, and the next read drops it: four links in the file, three in the map read
    // from it.
    map->slot[(size_t) tesk::MidiMap::slotIndex (1, 75)].store (150);   // no parameter there

    map->saveDefault();
    ASSERT_TRUE (mapFile().existsAsFile());

    // The exact text is compared. Lines end in CR LF, the attributes stand as channel, cc and then
    // param or action, and a parameter is named by its id, so the file does not depend on the
    // parameter's position.
    const juce::String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<MIDI_MAP>\r\n"
        "  <LINK channel=\"1\" cc=\"74\" param=\"seqOn\"/>\r\n"
        "  <LINK channel=\"1\" cc=\"75\"/>\r\n"
        "  <LINK channel=\"2\" cc=\"0\" param=\"padX\"/>\r\n"
        "  <LINK channel=\"16\" cc=\"127\" action=\"8\"/>\r\n"
        "</MIDI_MAP>\r\n";
    EXPECT_EQ (mapFile().loadFileAsString(), expected);

    const auto links = map->getLinks();
    // The lines below index up to links[3], so a wrong count has to stop the test here.
    ASSERT_EQ (links.size(), 4u);
    EXPECT_EQ (links[0].channel, 1);
    EXPECT_EQ (links[0].cc, 74);
    EXPECT_EQ (links[0].target, 0);
    // Slots and links count actions from different bases: the slot value actionSlotBase + 8 comes
    // back as the target actionBase + 8.
    EXPECT_EQ (links[3].target, tesk::MidiMap::actionBase + 8);

    // A new map reads it at construction; the link with no parameter is gone.
    auto again = makeMap();
    EXPECT_EQ (slotOf (*again, 1, 74), 1);
    EXPECT_EQ (slotOf (*again, 2, 0), 4);
    EXPECT_EQ (slotOf (*again, 16, 127), tesk::MidiMap::actionSlotBase + 8);
    EXPECT_EQ (usedSlots (*again), 3);
}

TEST_F (MidiMapTest, EmptyMapWritesAnEmptyElement)
{
    auto map = makeMap();
    // With no file there yet, a save creates one even though the map has no links and no changes.
    map->saveDefault();
    auto xml = juce::parseXML (mapFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("MIDI_MAP"));
    EXPECT_EQ (xml->getNumChildElements(), 0);
    EXPECT_EQ (xml->getNumAttributes(), 0);
}

TEST_F (MidiMapTest, SaveFlagDecidesWhetherTheFileIsWritten)
{
    auto map = makeMap();
    map->fromTree (parse (R"(<MIDI_MAP><LINK channel="1" cc="1" param="rate"/></MIDI_MAP>)"), false);
    EXPECT_FALSE (mapFile().exists());

    // The link above was never saved and this tree replaces it, so the file made now holds no link
    // at all.
    map->fromTree (parse ("<MIDI_MAP/>"), true);
    EXPECT_EQ (usedSlots (*map), 0);
    ASSERT_TRUE (mapFile().existsAsFile());
    EXPECT_EQ (juce::parseXML (mapFile())->getNumChildElements(), 0);
}

TEST_F (MidiMapTest, BrokenFilesGiveAnEmptyMap)
{
    // The texts fail at different stages: no content, XML cut off inside an element, no XML at
    // all, and sound XML with a foreign root.
    for (const char* text : { "", "<MIDI_MAP><LINK channel=", "plain words", "<OTHER><LINK channel=\"1\" cc=\"1\" param=\"rate\"/></OTHER>" })
    {
        ASSERT_TRUE (mapFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (mapFile().replaceWithText (text));
        // The map has to be built after the file is replaced, because the constructor does the
        // reading.
        auto map = makeMap();
        EXPECT_EQ (usedSlots (*map), 0) << text;
    }
}

TEST_F (MidiMapTest, UnwritableFolderWritesNothing)
{
    // The folder's place is taken by a file, so the folder cannot be made.
    const auto blocker = folder.getChildFile ("Pavikor");
    ASSERT_TRUE (blocker.replaceWithText ("in the way"));

    auto map = makeMap();
    map->slot[0].store (1);
    // A failed save costs nothing: the link stays in its slot, and the file that stands in the way
    // keeps its text.
    EXPECT_TRUE (map->saveDefault().failed());

    EXPECT_FALSE (mapFile().exists());
    EXPECT_EQ (blocker.loadFileAsString(), "in the way");
    EXPECT_EQ (map->slot[0].load(), 1);
}

// What another instance wrote since this map read the file stays: a save writes only this
// map's own changes into the file as it is now.
TEST_F (MidiMapTest, SaveKeepsWhatWasWrittenSince)
{
    // Built before the file exists, so this map has read nothing, and the link on channel 3
    // written below counts as another instance's.
    auto map = makeMap();
    ASSERT_TRUE (mapFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (mapFile().replaceWithText (R"(<MIDI_MAP><!-- theirs --><LINK channel="3" cc="3" param="seqOn"/></MIDI_MAP>)"));

    map->slot[(size_t) tesk::MidiMap::slotIndex (1, 1)].store (2);
    EXPECT_TRUE (map->saveDefault().wasOk());
    const auto saved = mapFile().loadFileAsString();
    for (const auto* text : { "<!-- theirs -->", R"(<LINK channel="3" cc="3" param="seqOn"/>)", R"(<LINK channel="1" cc="1" param="rate"/>)" })
        EXPECT_TRUE (saved.contains (text)) << text << "\n" << saved;

    // Nothing changed since: the file is left as it is, not written again.
    const auto stamp = juce::Time (2001, 1, 1, 0, 0);
    // An old date makes a rewrite visible, since writing the file would set its time to now.
    ASSERT_TRUE (mapFile().setLastModificationTime (stamp));
    EXPECT_TRUE (map->saveDefault().wasOk());
    EXPECT_EQ (mapFile().getLastModificationTime(), stamp);
}

// Every instance shares the one file: a learn or a forget in one never undoes another's, and a
// learn moves its target in the file as it does in the map.
TEST_F (MidiMapTest, InstancesSharingTheFileKeepEachOthersChanges)
{
    // Learns as a player would: learnTarget is armed first, then one controller event goes through
    // read(), which puts the target into that controller's slot. The save follows at once, so the
    // next instance to act finds the result in the file.
    const auto learn = [] (tesk::MidiMap& map, int target, int channel, int cc)
    {
        map.learnTarget.store (target);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, cc, 64), 0);
        map.read (midi, 0, true);
        return map.saveDefault().wasOk();
    };

    // Reads through a fresh map, so the text shows the file and not what a or b hold in memory. An
    // entry is channel/controller>target, in slot order: 1/20>1 is channel 1, controller 20,
    // linked to rate.
    const auto fileLinks = [this]
    {
        juce::StringArray found;
        for (const auto& link : makeMap()->getLinks())
            found.add (juce::String (link.channel) + "/" + juce::String (link.cc) + ">" + juce::String (link.target));
        return found.joinIntoString (" ");
    };

    // Both open before any learn.
    auto a = makeMap();
    auto b = makeMap();

    ASSERT_TRUE (learn (*a, 1, 1, 20));
    ASSERT_TRUE (learn (*b, 2, 1, 21));
    EXPECT_EQ (fileLinks(), "1/20>1 1/21>2");

    // B moves A's target to a controller of its own: in the file it moves too.
    ASSERT_TRUE (learn (*b, 1, 1, 22));
    EXPECT_EQ (fileLinks(), "1/21>2 1/22>1");

    // A forgets what it linked: the link B made since for the same target stays.
    a->forget (1);
    ASSERT_TRUE (a->saveDefault().wasOk());
    EXPECT_EQ (fileLinks(), "1/21>2 1/22>1");

    // Forgetting all of one's links leaves the other's.
    ASSERT_TRUE (learn (*a, 3, 2, 5));
    // Clears B's own links, 1/21 and 1/22. A's 2/5 reached the file after B's last save, so it is
    // no change of B's and stays.
    b->forgetAll();
    ASSERT_TRUE (b->saveDefault().wasOk());
    EXPECT_EQ (fileLinks(), "2/5>3");
}

// A project restored plays its own links; the file takes those whose controller and target are
// both free in it, and keeps every link made there since the project was saved.
TEST_F (MidiMapTest, ARestoredProjectAddsItsLinksAndErasesNothingMadeSince)
{
    ASSERT_TRUE (mapFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (mapFile().replaceWithText (R"(<MIDI_MAP><LINK channel="1" cc="1" param="seqOn"/>)"
                                            R"(<LINK channel="1" cc="2" param="rate"/></MIDI_MAP>)"));
    auto map = makeMap();

    // The three links meet the file in different ways. 1/1 finds its controller taken by seqOn.
    // 1/3 finds its target taken, as rate is already on 1/2. 1/4 with padX is free on both sides
    // and is the one that gets in.
    ASSERT_TRUE (map->fromTree (parse (R"(<MIDI_MAP>
        <LINK channel="1" cc="1" param="kickLevel"/>
        <LINK channel="1" cc="3" param="rate"/>
        <LINK channel="1" cc="4" param="padX"/>
      </MIDI_MAP>)"), true).wasOk());

    // In memory the project wins outright: 1/1 plays kickLevel, and 1/2, which came from the file,
    // is gone because the project does not have it.
    EXPECT_EQ (slotOf (*map, 1, 1), 3);
    EXPECT_EQ (slotOf (*map, 1, 2), 0);
    EXPECT_EQ (slotOf (*map, 1, 3), 2);
    EXPECT_EQ (slotOf (*map, 1, 4), 4);
    EXPECT_EQ (usedSlots (*map), 3);

    auto inFile = makeMap();
    EXPECT_EQ (slotOf (*inFile, 1, 1), 1);
    EXPECT_EQ (slotOf (*inFile, 1, 2), 2);
    EXPECT_EQ (slotOf (*inFile, 1, 4), 4);
    EXPECT_EQ (usedSlots (*inFile), 3);

    // An empty project map erases nothing in the file.
    const auto before = mapFile().loadFileAsString();
    // The map goes from three links to none, but a restore is not a forget, so the loss is not
    // written out as deletions.
    ASSERT_TRUE (map->fromTree (parse ("<MIDI_MAP/>"), true).wasOk());
    EXPECT_EQ (usedSlots (*map), 0);
    EXPECT_EQ (mapFile().loadFileAsString(), before);

    // Nor does a learn after the restore take more than its own controller.
    map->slot[(size_t) tesk::MidiMap::slotIndex (1, 9)].store (3);
    ASSERT_TRUE (map->saveDefault().wasOk());
    auto after = makeMap();
    EXPECT_EQ (slotOf (*after, 1, 9), 3);
    EXPECT_EQ (usedSlots (*after), 4);
}

TEST_F (MidiMapTest, AFileThatCannotBeReadIsReportedAndNeverOverwritten)
{
    // These texts have content that cannot be read as a map, so they must be kept. The blank texts
    // in the second loop may be written over.
    auto cases = tesk::test::hostileXml ("MIDI_MAP");
    cases.push_back ({ "cut short", R"(<MIDI_MAP><LINK channel="1" cc="1" param="rate"/>)" });
    cases.push_back ({ "plain words", "my links: cc 7 is the kick" });
    cases.push_back ({ "another program's file of that name", R"(<CONTROLLERS><LINK channel="1" cc="1" param="rate"/></CONTROLLERS>)" });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (mapFile().getParentDirectory().createDirectory());
        // Written and compared as raw bytes, because a trip through text could change the encoding
        // or the line ends and hide a difference.
        ASSERT_TRUE (mapFile().replaceWithData (c.text.data(), c.text.size()));

        auto map = makeMap();
        EXPECT_EQ (usedSlots (*map), 0);
        EXPECT_TRUE (map->loadProblem().startsWith ("THE MIDI MAP FILE ")) << map->loadProblem();

        // Links still work in memory; the file keeps what it held.
        const auto restored = map->fromTree (parse (R"(<MIDI_MAP><LINK channel="2" cc="3" param="rate"/></MIDI_MAP>)"), true);
        EXPECT_EQ (slotOf (*map, 2, 3), 2);
        EXPECT_TRUE (restored.failed());
        EXPECT_TRUE (restored.getErrorMessage().endsWith ("  |  NOT OVERWRITTEN")) << restored.getErrorMessage();
        EXPECT_TRUE (map->saveDefault().failed());

        juce::MemoryBlock after;
        ASSERT_TRUE (mapFile().loadFileAsData (after));
        EXPECT_TRUE (after.matches (c.text.data(), c.text.size()));
    }

    // A missing or empty file is nothing to keep.
    for (const char* text : { "", " \r\n" })
    {
        // Blank content raises no load problem, and that is what lets the save below replace it.
        ASSERT_TRUE (mapFile().replaceWithText (text));
        auto map = makeMap();
        EXPECT_TRUE (map->loadProblem().isEmpty());
        map->slot[0].store (2);
        EXPECT_TRUE (map->saveDefault().wasOk());
        EXPECT_TRUE (mapFile().loadFileAsString().contains ("rate"));
    }
}

// Links a later version wrote, to a parameter or an action this one does not have, survive
// every save as they came, until a link of ours takes their controller or all are forgotten.
// A file another version, another program or a hand wrote: the map acts only on the links it
// understands and carries the rest of the file through every save as it came.
TEST_F (MidiMapTest, WhatTheMapDoesNotUnderstandStaysAndIsNeverPlayed)
{
    // A case puts its file on disk, opens a map, adds one link, saves, and searches the saved
    // text. With played at 1 nothing in the file was acted on; with 2, its link to rate was.
    struct Case
    {
        const char* what;
        const char* file;           // inside <MIDI_MAP ...>; a learn of ours on channel 1 cc 8 is added
        int played;                 // the links acted on, the learn included
        std::vector<const char*> kept;      // in the saved file
        // Signs of a wrong reading: a foreign element turned into a link, numbers clamped to 16
        // and 127, or a comment saved as an element.
        std::vector<const char*> gone;
    };
    const Case cases[] = {
        { "another element with a param", R"(<MIDI_MAP><NOTE channel="1" cc="30" param="rate"/></MIDI_MAP>)", 1,
          { R"(<NOTE channel="1" cc="30" param="rate"/>)" }, { R"(<LINK channel="1" cc="30")" } },
        { "a channel and controller no MIDI has", R"(<MIDI_MAP><LINK channel="17" cc="200" param="rate"/></MIDI_MAP>)", 1,
          { R"(<LINK channel="17" cc="200" param="rate"/>)" }, { R"(channel="16")", R"(cc="127")" } },
        { "the root's attributes", R"(<MIDI_MAP version="9" by="later"><LINK channel="2" cc="7" param="rate"/></MIDI_MAP>)", 2,
          { R"(<MIDI_MAP version="9" by="later">)", R"(<LINK channel="2" cc="7" param="rate"/>)" }, {} },
        { "a comment", R"(<MIDI_MAP><!-- my faders & "knobs" --><LINK channel="2" cc="7" param="rate"/></MIDI_MAP>)", 2,
          { R"(<!-- my faders & "knobs" -->)" }, { "xml-comment", "#comment" } },
        { "another element", R"(<MIDI_MAP><SETTINGS takeover="pickup"><CURVE/></SETTINGS></MIDI_MAP>)", 1,
          { R"(<SETTINGS takeover="pickup">)", "<CURVE/>" }, {} },
        { "a known link's newer attributes", R"(<MIDI_MAP><LINK channel="2" cc="7" param="rate" mode="relative" curve="log"/></MIDI_MAP>)", 2,
          { R"(<LINK channel="2" cc="7" param="rate" mode="relative" curve="log"/>)" }, {} },
        { "two newer links on one controller", R"(<MIDI_MAP><LINK channel="3" cc="4" param="futureA"/><LINK channel="3" cc="4" param="futureB"/></MIDI_MAP>)", 1,
          { R"(param="futureA")", R"(param="futureB")" }, {} },
        { "a link to an action to come", R"(<MIDI_MAP><LINK channel="3" cc="1" action="42"/></MIDI_MAP>)", 1,
          { R"(<LINK channel="3" cc="1" action="42"/>)" }, {} },
        { "a link to no target", R"(<MIDI_MAP><LINK channel="6" cc="3"/><LINK channel="5" cc="2" action="-1"/></MIDI_MAP>)", 1,
          { R"(<LINK channel="6" cc="3"/>)", R"(<LINK channel="5" cc="2" action="-1"/>)" }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (mapFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (mapFile().replaceWithText (c.file));

        auto map = makeMap();
        ASSERT_TRUE (map->loadProblem().isEmpty());
        // None of the files uses channel 1 with controller 8, so this link displaces nothing, yet
        // it gives the map a change that has to be written.
        map->slot[(size_t) tesk::MidiMap::slotIndex (1, 8)].store (3);
        EXPECT_EQ (usedSlots (*map), c.played);
        ASSERT_TRUE (map->saveDefault().wasOk());

        const auto saved = mapFile().loadFileAsString();
        EXPECT_TRUE (saved.contains (R"(<LINK channel="1" cc="8" param="kickLevel"/>)")) << saved;
        for (const auto* text : c.kept)
            EXPECT_TRUE (saved.contains (juce::CharPointer_UTF8 (text))) << text << "\n" << saved;
        for (const auto* text : c.gone)
            EXPECT_FALSE (saved.contains (juce::CharPointer_UTF8 (text))) << text << "\n" << saved;

        // Read again and saved again, nothing changes.
        ASSERT_TRUE (makeMap()->saveDefault().wasOk());
        EXPECT_EQ (mapFile().loadFileAsString(), saved);
    }
}

TEST_F (MidiMapTest, ALearnOrForgetAllEndsALaterVersionsLinksButKeepsTheRest)
{
    ASSERT_TRUE (mapFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (mapFile().replaceWithText (R"(<MIDI_MAP version="9"><!-- mine -->
        <LINK channel="2" cc="5" param="futureKnob" curve="log"/>
        <LINK channel="4" cc="9" param="laterStill"/>
        <SETTINGS takeover="pickup"/>
        </MIDI_MAP>)"));
    auto map = makeMap();

    // A learn of ours on the same controller replaces one for good.
    map->slot[(size_t) tesk::MidiMap::slotIndex (2, 5)].store (4);
    ASSERT_TRUE (map->saveDefault().wasOk());
    map->slot[(size_t) tesk::MidiMap::slotIndex (2, 5)].store (0);
    ASSERT_TRUE (map->saveDefault().wasOk());
    EXPECT_FALSE (mapFile().loadFileAsString().contains ("futureKnob"));
    EXPECT_TRUE (mapFile().loadFileAsString().contains ("laterStill"));

    // In the host's state too, and back from it.
    auto again = makeMap();
    // toTree() has to match between a map that went through the saves and one newly read from the
    // file, the links neither can play included.
    EXPECT_TRUE (again->toTree().isEquivalentTo (map->toTree()));

    // laterStill was never played, but it is a link, so it goes as well. The root's attribute, the
    // comment and SETTINGS are no links and stay.
    map->forgetAll();
    ASSERT_TRUE (map->saveDefault().wasOk());
    const auto saved = mapFile().loadFileAsString();
    EXPECT_FALSE (saved.contains ("LINK")) << saved;
    for (const auto* text : { R"(<MIDI_MAP version="9">)", "<!-- mine -->", R"(<SETTINGS takeover="pickup"/>)" })
        EXPECT_TRUE (saved.contains (text)) << text << "\n" << saved;
}

} // namespace
