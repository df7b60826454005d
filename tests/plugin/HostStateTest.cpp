/*
 * Saves processors to the host's state block, restores blocks into them and reads preset files,
 * then checks what the processor holds afterwards. Most tests fill a processor with content away
 * from its defaults, take its block, change it as a tree or as raw text and restore it, usually
 * into another processor. The checks look at names, MIDI settings, outputs, links, parameter
 * values, history and the next save, because a restore has to leave these in agreement. A second
 * group runs saves and restores on a host thread, where the message thread must either dispatch
 * messages or be held on purpose. The preset file tests reuse the same fixture and compare against
 * a sentinel to tell read values from untouched ones.
 */
#include "tests/plugin/HostStateTestKit.h"

#include "engine/ParamTable.h"
#include "tests/plugin/HostileXml.h"
#include "tests/LargeXml.h"
#include "base/XmlGuard.h"
#include "ProcessorProbe.h"

#include <limits>
#include <thread>

using namespace tesk::test;

namespace
{

class HostStateTest : public tesk::test::ProcessorFixture
{
protected:
    /** A rich state: every kind of content away from its default. */
    juce::MemoryBlock richState (int seed = 7)
    {
        // The processor ends with this call, so the block is all that is left of it. Tests that
        // expect fixed figures, such as channel 10 or factory 12, rely on what fillEverything puts
        // in.
        auto p = make();
        juce::Random random (seed);
        fillEverything (*p, random);
        return stateOf (*p);
    }

    /** The rich state's tree with `edit` applied, as a block. */
    template <typename Edit>
    juce::MemoryBlock editedState (Edit&& edit)
    {
        // A ValueTree is a handle to shared data, so what the edit does through its reference is
        // in the tree that blockOf then packs.
        auto tree = treeOf (richState());
        edit (tree);
        return blockOf (tree);
    }

    // Gives the first child with that id, as a handle: setting a property on the result changes
    // the tree passed in. With no match the result is an invalid tree, whose properties read as
    // empty.
    static juce::ValueTree paramChild (juce::ValueTree& tree, const juce::String& id)
    {
        return tree.getChildWithProperty ("id", id);
    }

    static float paramValue (TeskKaldroProcessor& p, const juce::String& id)
    {
        // The id has to exist, since the pointer is used unchecked. The parameter holds a 0..1
        // position, which the conversion turns into the units of its range, so a tempo at position
        // 1 reads as 240.
        auto* param = p.parameters().getParameter (id);
        return param->convertFrom0to1 (param->getValue());
    }
};

//==============================================================================
TEST_F (HostStateTest, RoundTripKeepsEveryKindOfContent)
{
    auto source = make();
    juce::Random random (3);
    fillEverything (*source, random);
    const auto block = stateOf (*source);

    // A fresh processor, so that any agreement with the source can only have come through the
    // block.
    auto target = make();
    restore (*target, block);

    EXPECT_EQ (describe (*target), describe (*source));
    EXPECT_EQ (target->parameters().state.getChildWithName ("PAD")["testMark"].toString(), "kept");

    // Saved again, the state is the same block, byte for byte.
    const auto again = stateOf (*target);
    // Equal bytes also pin the order of attributes and children and the way numbers are written,
    // which a comparison of values would miss.
    EXPECT_TRUE (again == block);
}

TEST_F (HostStateTest, BlockIsJucesLayoutOfTheStateTree)
{
    // The layout is a four-byte mark, a four-byte text length, the text and one closing zero byte.
    // Both numbers are little-endian, so a text of 100 bytes makes a block of 109.
    const auto block = richState();
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);

    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    // This has to stop the test on failure: the next check reads the byte at 8 + length, which
    // lies inside the block only if the size is right.
    ASSERT_EQ (block.getSize(), 8 + length + 1);
    EXPECT_EQ (bytes[8 + length], 0);

    const std::string text (reinterpret_cast<const char*> (bytes + 8), length);
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);   // one line
    EXPECT_NE (text.find ("<TESK_KALDRO "), std::string::npos);

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
    ASSERT_NE (xml, nullptr);

    // Names and order are both checked, since the attributes are compared by position.
    const char* rootAttributes[] = { "presetName", "factory", "version", "kitName", "sequenceName" };

    ASSERT_EQ (xml->getNumAttributes(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (xml->getAttributeName (i), rootAttributes[i]);

    EXPECT_EQ (xml->getStringAttribute ("version"), "0.3.7");
    EXPECT_EQ (xml->getStringAttribute ("factory"), "12");

    // 202 PARAM children with "id" and "value", the PAD child, then the three host-only children.
    juce::StringArray ids, tail;
    // Sorts the children in document order: parameter ids into one list, the tags of everything
    // else into the other.
    for (auto* child : xml->getChildIterator())
    {
        if (child->hasTagName ("PARAM"))
        {
            EXPECT_EQ (child->getNumAttributes(), 2);
            ids.add (child->getStringAttribute ("id"));
            EXPECT_TRUE (child->hasAttribute ("value"));
        }
        else
        {
            tail.add (child->getTagName());
        }
    }

    // The count together with the lookups below shows that the table's parameters and the four pad
    // axes are there.
    ASSERT_EQ (ids.size(), TeskKaldroProcessor::numHostParams);
    for (int k = 0; k < tesk::kaldro::numValues; ++k)
        EXPECT_TRUE (ids.contains (tesk::kaldro::getParamSpec (k).id)) << k;
    for (auto* id : { "padX", "padY", "padZ", "padW" })
        EXPECT_TRUE (ids.contains (id));

    // The tree may hold other children besides PAD, so this is a lower bound: PAD and the three
    // host-only ones.
    ASSERT_GE (tail.size(), 4);
    EXPECT_TRUE (tail.contains ("PAD"));
    // Takes what follows the last "PAD," in the joined tags. "PAD,MIDI_MAP,MIDI_SETTINGS,OUTS"
    // leaves exactly the expected text, so nothing may stand between PAD and the three, or after
    // them.
    EXPECT_EQ (tail.joinIntoString (",").fromLastOccurrenceOf ("PAD,", false, false), "MIDI_MAP,MIDI_SETTINGS,OUTS");

    const auto* settings = xml->getChildByName ("MIDI_SETTINGS");
    ASSERT_NE (settings, nullptr);
    const char* settingNames[] = { "channel", "programChange", "thru", "outChannel" };
    const char* settingValues[] = { "10", "0", "1", "4" };
    ASSERT_EQ (settings->getNumAttributes(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (settings->getAttributeName (i), settingNames[i]);
        EXPECT_EQ (settings->getAttributeValue (i), settingValues[i]);
    }

    // The outputs are stored as one decimal number of eight bits: 165 is 0xa5, with bits 0, 2, 5
    // and 7 set.
    EXPECT_EQ (xml->getChildByName ("OUTS")->getStringAttribute ("own"), "165");
    EXPECT_EQ (xml->getChildByName ("MIDI_MAP")->getNumChildElements(), 3);
}

TEST_F (HostStateTest, MakeStateTreeCarriesTheNamesButNoHostOnlyChildren)
{
    auto p = make();
    // These names are there to be replaced: the expectations below are the restored ones, so a
    // restore that kept the old names would show.
    tesk::test::nameSound (*p, "BOOM", 3, "KIT", "SEQ");
    restore (*p, richState());   // a restore puts nothing host-only into the tree

    const auto tree = p->makeStateTree();

    EXPECT_TRUE (tree.hasType ("TESK_KALDRO"));
    // The name mixes a two-byte UTF-8 character with the characters XML has to escape. The
    // CharPointer_UTF8 is needed because JUCE takes a plain char pointer as ASCII.
    EXPECT_EQ (tree["presetName"].toString(), juce::CharPointer_UTF8 ("MY SOUND \xc3\x84 & <ONE> \"TWO\""));
    EXPECT_EQ ((int) tree["factory"], 12);
    EXPECT_EQ (tree["version"].toString(), "0.3.7");
    for (auto* type : { "MIDI_MAP", "MIDI_SETTINGS", "OUTS" })
        EXPECT_FALSE (tree.getChildWithName (type).isValid()) << type;

    // A copy: changing it leaves the processor's tree alone.
    auto copy = tree;
    // Assigning a ValueTree shares its data, so this write also reaches the tree that
    // makeStateTree returned. What matters is that it does not reach the processor's own tree.
    copy.setProperty ("holds", "KIT", nullptr);
    EXPECT_FALSE (p->parameters().state.hasProperty ("holds"));
}

TEST_F (HostStateTest, DuplicatedHostOnlyChildrenNeverStayInTheTree)
{
    // The extra children go in behind the real ones. A restore that took out just the first of
    // each type would leave these in the tree.
    const auto block = editedState ([] (juce::ValueTree& tree)
    {
        for (auto* type : { "MIDI_MAP", "MIDI_SETTINGS", "OUTS" })
        {
            juce::ValueTree extra (type);
            // Channel 2 differs from the 10 of the real settings, which tells the two apart after
            // the restore.
            extra.setProperty ("channel", 2, nullptr);
            tree.appendChild (extra, nullptr);
        }
    });

    auto p = make();
    restore (*p, block);

    EXPECT_EQ (p->midiSettings().channel, 10);   // the first "MIDI_SETTINGS" counts
    for (auto* type : { "MIDI_MAP", "MIDI_SETTINGS", "OUTS" })
        EXPECT_FALSE (p->makeStateTree().getChildWithName (type).isValid()) << type;
}

//==============================================================================
TEST_F (HostStateTest, RestoredSettingsAreClamped)
{
    // One restored text and what the processor must hold afterwards. The two flags are kept as int
    // so that they compare and print like the other columns.
    struct Case
    {
        const char* settings;   // attributes of MIDI_SETTINGS, or null for no child
        const char* outs;       // attributes of OUTS, or null
        const char* root;       // extra root attributes replacing the names
        int channel, programChange, thru, outChannel, own, factory;
        const char *presetName, *kitName;
    };

    // The MIDI channel is held to 0..16, the output channel to 1..16 and the factory number to
    // 0..49, so 80 becomes 49. Of the outputs the low eight bits count: 511 is 0x1ff and gives
    // 255, and so does -1. Text that is no number reads as 0 and is then clamped, which makes an
    // output channel of "abc" kind come out as 1.
    const Case cases[] = {
        { nullptr, nullptr, "", 0, 1, 0, 1, 0, 0, "INIT", "" },
        { "", "", "factory=\"7\"", 0, 1, 0, 1, 0, 7, "INIT", "" },
        { "channel=\"20\" outChannel=\"0\"", "own=\"511\"", "factory=\"80\" presetName=\"X\"", 16, 1, 0, 1, 255, 49, "X", "" },
        { "channel=\"-3\" outChannel=\"17\"", "own=\"-1\"", "factory=\"-2\" kitName=\"K\"", 0, 1, 0, 16, 255, 0, "INIT", "K" },
        { "channel=\"16\" programChange=\"0\" thru=\"1\" outChannel=\"16\"", "own=\"3\"", "factory=\"49\"", 16, 0, 1, 16, 3, 49, "INIT", "" },
        { "channel=\"abc\" outChannel=\"\"", "own=\"nan\"", "factory=\"inf\"", 0, 1, 0, 1, 0, 0, "INIT", "" },
    };

    for (const auto& c : cases)
    {
        std::string text = "<TESK_KALDRO " + std::string (c.root) + ">";
        if (c.settings != nullptr) text += "<MIDI_SETTINGS " + std::string (c.settings) + "/>";
        if (c.outs != nullptr)     text += "<OUTS " + std::string (c.outs) + "/>";
        text += "</TESK_KALDRO>";

        // The processor is filled first, so an attribute absent from the text must go back to its
        // default. Were the old value kept, the first case would show channel 10 where 0 is
        // expected.
        auto p = make();
        juce::Random random (1);
        fillEverything (*p, random);
        restore (*p, blockOfText (text));

        SCOPED_TRACE (text);
        EXPECT_EQ (p->midiSettings().channel, c.channel);
        EXPECT_EQ ((int) p->midiSettings().programChange, c.programChange);
        EXPECT_EQ ((int) p->midiSettings().thru, c.thru);
        EXPECT_EQ (p->midiSettings().outChannel, c.outChannel);
        EXPECT_EQ (p->ownOutputs(), c.own);
        EXPECT_EQ (p->names().factory, c.factory);
        EXPECT_EQ (p->names().presetName, c.presetName);
        EXPECT_EQ (p->names().kitName, c.kitName);
        // No case has a sequence name, so the one from the filling must be gone each time.
        EXPECT_EQ (p->names().sequenceName, "");
    }
}

TEST_F (HostStateTest, ParameterValuesThatAreNoNumbersTakeTheirDefaults)
{
    // id, stored text (null: no "value" at all), expected value
    struct Case { const char* id; const char* value; float expected; };

    // Row 7 of the table is the tempo. Row 8 stands in for a parameter with a range of its own,
    // whose lower end is read from the table.
    const auto tempoDefault = tesk::kaldro::getParamSpec (7).def;
    const auto& tune = tesk::kaldro::getParamSpec (8);

    // The line runs between no number and a number out of range. "1e999" is too big even for a
    // double and takes the default, while "1e39" is a finite double beyond float and is clamped to
    // 240. "1.3e00002" is 1.3 times 100, so 130. Whole-number rows round, which turns a length of
    // 3.4 into 3.
    const Case cases[] = {
        { "tempo", "nan", tempoDefault },
        { "tempo", "inf", tempoDefault },
        { "tempo", "-inf", tempoDefault },
        { "tempo", "1e999", tempoDefault },
        { "tempo", "1e5619471420", tempoDefault },     // an exponent JUCE's reader overflows on
        { "tempo", "1e-5619471420", tempoDefault },
        { "tempo", "1.3e00002", 130.0f },               // leading zeros are no digits of it
        { "tempo", "abc", tempoDefault },
        { "tempo", "12abc", tempoDefault },
        { "tempo", "", tempoDefault },
        { "tempo", nullptr, tempoDefault },
        { "tempo", " 130.5 ", 130.5f },
        { "tempo", "1e39", 240.0f },    // out of range, and of the float range: clamped
        { "tempo", "-5", 40.0f },
        { tune.id.toRawUTF8(), "-1e30", tune.min },
        { "length", "99", 16.0f },      // an int row
        { "length", "3.4", 3.0f },
        { "seqOn", "7", 1.0f },         // a bool row
        { "rate", "-2", 0.0f },         // a choice row
        { "padZ", "nan", 0.0f },        // a pad axis
        { "padX", "2", 1.0f },
    };

    for (const auto& c : cases)
    {
        // Each case starts from the same rich state and changes one parameter in it.
        const auto block = editedState ([&] (juce::ValueTree& tree)
        {
            auto child = paramChild (tree, c.id);
            // Inside a lambda this leaves just the lambda, so a wrong id is reported and the case
            // still runs on.
            ASSERT_TRUE (child.isValid());

            // No "value" attribute and an empty one are separate cases, since the reader meets
            // them differently.
            if (c.value == nullptr)
                child.removeProperty ("value", nullptr);
            else
                child.setProperty ("value", c.value, nullptr);
        });

        auto p = make();
        restore (*p, block);

        SCOPED_TRACE (juce::String (c.id) + " = " + (c.value == nullptr ? "(none)" : c.value));
        EXPECT_FLOAT_EQ (paramValue (*p, c.id), c.expected);
        EXPECT_TRUE (allFinite (*p));

        // What is saved next is what plays.
        auto saved = treeOf (stateOf (*p));
        // The check above asks the parameter, this one the tree as saved. They could part company
        // if the restore corrected one and left the other with the stored text.
        EXPECT_FLOAT_EQ ((float) paramChild (saved, c.id)["value"], c.expected);
    }
}

TEST_F (HostStateTest, MissingParameterTakesItsDefault)
{
    const auto block = editedState ([] (juce::ValueTree& tree)
    {
        // The whole PARAM element goes, where the test before removed or changed just its value.
        tree.removeChild (paramChild (tree, "tempo"), nullptr);
        tree.removeChild (paramChild (tree, "padY"), nullptr);
    });

    auto p = make();
    juce::Random random (9);
    // Filled before the restore, so that a default found afterwards was set by the restore and is
    // not simply what a new processor starts with.
    fillEverything (*p, random);
    restore (*p, block);

    EXPECT_FLOAT_EQ (paramValue (*p, "tempo"), tesk::kaldro::getParamSpec (7).def);
    EXPECT_FLOAT_EQ (paramValue (*p, "padY"), 0.5f);

    // The saved tree has a tempo child again, although the restored block had none.
    auto saved = treeOf (stateOf (*p));
    EXPECT_FLOAT_EQ ((float) paramChild (saved, "tempo")["value"], tesk::kaldro::getParamSpec (7).def);
}

TEST_F (HostStateTest, RestoredValuesInRangeSaveBackUnmoved)
{
    // A parameter holds its value through a 0..1 position; on a skewed range that round trip
    // can move a float by an ulp or two (rimTune 457.25305 came back as 457.25311). Every legal
    // value of every parameter must come back from a restore exactly as it went in.
    auto p = make();
    auto tree = treeOf (stateOf (*p));
    juce::Random random (17);
    // Writes values into the tree and returns them by id, so the checks compare with what was
    // written and not with something read back.
    const auto written = writeLegalValues (*p, tree, random);

    // The second pass restores what the first one saved. A value that moved a little on each trip
    // would show here even if one trip went unnoticed.
    for (int cycle = 0; cycle < 2; ++cycle)
    {
        SCOPED_TRACE (cycle);
        restore (*p, blockOf (tree));
        auto saved = treeOf (stateOf (*p));

        for (const auto& [id, value] : written)
        {
            // Compared exactly on purpose: EXPECT_FLOAT_EQ accepts a distance of four ulps and
            // would hide the very drift this test is about.
            EXPECT_EQ ((float) paramChild (saved, id)["value"], value) << id;
            EXPECT_EQ (p->parameters().getRawParameterValue (id)->load(), value) << id;   // what plays
        }

        // Feeds the saved tree into the next pass, while the expected values stay the ones first
        // written.
        tree = saved;
    }
}

TEST_F (HostStateTest, RestoreStartsAFreshHistoryWithoutSnapshots)
{
    auto p = make();
    p->beginEdit ("EDIT");
    // The value is a 0..1 position, not a tempo.
    p->parameter (tesk::kaldro::tempoIndex)->setValueNotifyingHost (0.9f);
    p->parameters().copyState();   // the flush records the change
    ASSERT_TRUE (p->history().canUndo());

    // RANDOM rolled, then ORIGINAL: the sound before the roll is kept and showing.
    p->roll ({ "KICK" }, 0.5f);
    p->swapOriginal();
    // Both flags must be set before the restore, or finding them cleared afterwards would prove
    // nothing.
    ASSERT_TRUE (p->originalState().kept && p->originalState().showing);

    restore (*p, richState());

    // Nothing that runs later adds to the fresh history: not the tree's own flush (whose timer
    // the processor has stopped, and which has nothing left to flush), nor our ticks.
    auto& treeTimer = (juce::Timer&) p->parameters();
    EXPECT_FALSE (treeTimer.isTimerRunning());
    // Called by hand in place of waiting for a real tick. If the flush still had a change to
    // write, it would land in the history as a new undo step.
    treeTimer.timerCallback();
    p->timerCallback();
    tesk::test::Probe::padEngine (*p).timerCallback();
    // Also lets calls that were posted during the restore run before the history is looked at.
    runWaitingMessages();

    EXPECT_FALSE (p->history().canUndo());
    EXPECT_FALSE (p->history().canRedo());
    EXPECT_FALSE (p->originalState().kept);
    EXPECT_FALSE (p->originalState().showing);
}

TEST_F (HostStateTest, ForeignTreeAppliesOnlyMidiSettingsOutputsAndMap)
{
    auto p = make();
    tesk::test::nameSound (*p, "MINE", 4, "K", "S");
    // Makes an undo step and a tempo of its own, so that the test can see whether the restore left
    // both alone.
    p->beginEdit ("EDIT");
    p->parameter (tesk::kaldro::tempoIndex)->setValueNotifyingHost (0.9f);
    p->parameters().copyState();
    // Taken after the edit, as the values that must still be there at the end.
    const auto paramsBefore = parameterValues (*p);

    auto tree = treeOf (richState());
    tree = tree.createCopy();
    // The foreign tree gets the same properties and children and differs in its root type alone,
    // so the root type is what decides between a full and a partial restore.
    juce::ValueTree foreign ("OTHER_SYNTH");
    foreign.copyPropertiesAndChildrenFrom (tree, nullptr);

    restore (*p, blockOf (foreign));

    EXPECT_EQ (parameterValues (*p), paramsBefore);
    EXPECT_EQ (p->names().presetName, "MINE");
    EXPECT_EQ (p->names().factory, 4);
    // The sound was not replaced, so its history stays as well, unlike after a restore of the
    // instrument's own state.
    EXPECT_TRUE (p->history().canUndo());
    EXPECT_EQ (p->midiSettings().channel, 10);
    EXPECT_EQ (p->midiSettings().outChannel, 4);
    EXPECT_EQ (p->ownOutputs(), 0xa5);
    // A slot holds the parameter number plus one, with 0 for no link. Here controller 127 on
    // channel 16 is linked to parameter 200.
    EXPECT_EQ (tesk::test::Probe::midiMap (*p).slot[(size_t) tesk::MidiMap::slotIndex (16, 127)].load(), 201);
    EXPECT_TRUE (scratch.mapFile().existsAsFile());
    EXPECT_FALSE (p->parameters().state.getChildWithName ("MIDI_SETTINGS").isValid());
}

TEST_F (HostStateTest, MidiMapInTheStateReplacesTheLinksAndErasesNothingInTheMapFile)
{
    // A map file and its links from before.
    const std::string before = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<MIDI_MAP>\r\n"
                               "  <LINK channel=\"2\" cc=\"5\" param=\"tempo\"/>\r\n</MIDI_MAP>\r\n";
    // Written before the processor is made, because it takes its links from this file when it
    // starts.
    scratch.write ("MIDI Map.xml", before);
    // An old time makes any rewrite visible, even one that would put back the same text.
    const auto stamp = juce::Time (2001, 1, 1, 0, 0);
    scratch.mapFile().setLastModificationTime (stamp);

    auto p = make();
    const auto linked = (size_t) tesk::MidiMap::slotIndex (2, 5);
    // Tempo is parameter 7, so its link is stored as 8. This also shows that the file was read,
    // which the steps below depend on.
    ASSERT_EQ (tesk::test::Probe::midiMap (*p).slot[linked].load(), 8);

    // Without a map: links and file stay as they are.
    restore (*p, editedState ([] (juce::ValueTree& tree) { tree.removeChild (tree.getChildWithName ("MIDI_MAP"), nullptr); }));
    EXPECT_EQ (tesk::test::Probe::midiMap (*p).slot[linked].load(), 8);
    EXPECT_EQ (scratch.mapFile().loadFileAsString().toStdString(), before);
    EXPECT_EQ (scratch.mapFile().getLastModificationTime(), stamp);

    // An empty map clears every link; the file keeps the links made in it, which may be newer
    // than the project.
    restore (*p, editedState ([] (juce::ValueTree& tree) { tree.getChildWithName ("MIDI_MAP").removeAllChildren (nullptr); }));
    // Stops at the first slot still in use, so one failure does not turn into a report for every
    // slot.
    for (const auto& slot : tesk::test::Probe::midiMap (*p).slot)
        ASSERT_EQ (slot.load(), 0);

    EXPECT_EQ (scratch.mapFile().loadFileAsString().toStdString(), before);
}

// The fullest map file the reader takes, carried parts at every limit, never keeps a project
// from reopening: the state holds the map's own links, reads back whole through the reader, and
// the carried parts stay in the user's file.
TEST_F (HostStateTest, AProjectReopensWholeBesideTheFullestMapFile)
{
    // The map file needs real parameter ids. The processor that lists them is gone before the file
    // is written, so nothing it does on leaving can touch that file.
    std::vector<std::string> ids;
    {
        auto lister = make();
        for (auto* param : lister->getParameters())
            ids.push_back (dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID().toStdString());
    }

    scratch.write ("MIDI Map.xml", tesk::test::large::fullestMap (ids, tesk::xml::maxDepth, tesk::xml::maxNames, tesk::xml::maxElements));
    auto p = make();
    // The file must have been accepted. With a refused one the rest would pass without testing a
    // full map.
    ASSERT_TRUE (tesk::test::Probe::midiMap (*p).loadProblem().isEmpty());
    juce::Random random (5);
    fillEverything (*p, random);
    // Read after the filling, so the comparison at the end covers the save and the restore and
    // nothing earlier.
    const auto file = scratch.mapFile().loadFileAsString();

    const auto state = stateOf (*p);
    // Header and closing zero take 9 bytes. Without this check the subtraction below could wrap
    // round to a huge length.
    ASSERT_GT (state.getSize(), 9u);
    // The saved text has to fit the same limits the reader applies, or the project could be saved
    // but not opened again.
    EXPECT_EQ (tesk::xml::parse (static_cast<const char*> (state.getData()) + 8, state.getSize() - 9).outcome, tesk::xml::Outcome::read);

    auto q = make();
    std::vector<juce::String> said;
    q->setStatusSink ([&said] (const juce::String& text) { said.push_back (text); });
    restore (*q, state);
    EXPECT_EQ (describe (*q), describe (*p));
    // The message is built just when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE (said.empty()) << said.front();
    EXPECT_EQ (scratch.mapFile().loadFileAsString(), file);
}

// A state the reader refuses leaves the instrument as it was, and the user is told so on the
// status line: at once, or as soon as the editor opens.
TEST_F (HostStateTest, AStateTheReaderRefusesIsToldWhereTheUserSeesIt)
{
    auto p = make();
    std::vector<juce::String> said;

    // The root counts as a level too: with maxDepth elements inside it, the nesting is exactly one
    // deeper than allowed.
    std::string deep = "<TESK_KALDRO>";
    for (int i = 0; i < tesk::xml::maxDepth; ++i) deep += "<n>";
    for (int i = 0; i < tesk::xml::maxDepth; ++i) deep += "</n>";
    deep += "</TESK_KALDRO>";

    const auto before = describe (*p);
    restore (*p, blockOfText (deep));
    EXPECT_EQ (describe (*p), before);

    // The sink is set after the restore was refused, so the message must have been kept until
    // there was someone to tell.
    p->setStatusSink ([&said] (const juce::String& text) { said.push_back (text); });
    p->runMidi();
    // A second tick must not repeat the message.
    p->runMidi();
    ASSERT_EQ (said.size(), 1u);
    EXPECT_EQ (said[0], "THE PROJECT'S STATE IS DAMAGED  |  THE RESTORE DID NOT TAKE");

    // One name over the limit. The message is expected straight after the restore, without a tick,
    // as the sink is already there.
    restore (*p, blockOfText (tesk::test::large::names ("TESK_KALDRO", tesk::xml::maxNames + 1)));
    ASSERT_EQ (said.size(), 2u);
    EXPECT_EQ (said[1], "THE PROJECT'S STATE IS TOO BIG  |  THE RESTORE DID NOT TAKE");

    // No state at all (a host that has none to give) is nothing to tell.
    restore (*p, juce::MemoryBlock());
    // Unlike the empty block before it, this one is a block with a header whose text has no
    // length.
    restore (*p, blockOfText (""));
    p->runMidi();
    EXPECT_EQ (said.size(), 2u);
}

TEST_F (HostStateTest, HostileMapFileIsRefusedReportedAndNeverOverwritten)
{
    const auto cases = tesk::test::hostileXml ("MIDI_MAP");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Written anew for each case and before the processor is made, since the file is read at
        // the start.
        scratch.write ("MIDI Map.xml", c.text);

        auto p = make();
        std::vector<juce::String> said;
        p->setStatusSink ([&said] (const juce::String& text) { said.push_back (text); });

        // The refusal is told once, on the first tick that has someone to tell.
        p->runMidi();
        p->runMidi();
        // The later counts build on this one: the refusal comes first, then the learn adds two
        // messages and the restore one.
        ASSERT_EQ (said.size(), 1u);
        EXPECT_TRUE (said[0].startsWith ("THE MIDI MAP FILE ")) << said[0];

        // A learn links the controller but leaves the file alone, and says so.
        tesk::test::learnOverMidi (*p, 14, 1, 7);
        p->runMidi();
        ASSERT_EQ (said.size(), 3u);
        EXPECT_TRUE (said[1].startsWith ("MIDI  |  ")) << said[1];
        EXPECT_TRUE (said[2].endsWith ("  |  NOT OVERWRITTEN")) << said[2];

        // So does a host state carrying a map.
        restore (*p, richState());
        // The restored links are in use even though they are not written to the refused file.
        EXPECT_EQ (tesk::test::Probe::midiMap (*p).slot[(size_t) tesk::MidiMap::slotIndex (16, 127)].load(), 201);
        ASSERT_EQ (said.size(), 4u);
        EXPECT_EQ (said[3], said[2]);

        juce::MemoryBlock after;
        // Compared as raw bytes, because some texts may not survive being loaded as a string.
        ASSERT_TRUE (scratch.mapFile().loadFileAsData (after));
        EXPECT_TRUE (after.matches (c.text.data(), c.text.size()));
    }
}

//==============================================================================
TEST_F (HostStateTest, BlocksThatAreNoStateChangeNothing)
{
    // Opened 100000 times and never closed. A reader that calls itself for each level could run
    // out of stack here.
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>";

    // The entity refers to itself twice, so expanding it would never come to an end.
    const std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE TESK_KALDRO [<!ENTITY a \"&a;&a;\">]>"
                               "<TESK_KALDRO presetName=\"&a;\"><MIDI_SETTINGS channel=\"3\"/></TESK_KALDRO>";

    const auto good = richState();
    // The bare XML text: without the 8 header bytes in front and the zero byte at the end.
    const std::string goodText (static_cast<const char*> (good.getData()) + 8, good.getSize() - 9);

    std::string junk;
    juce::Random random (5);
    for (int i = 0; i < 4096; ++i) junk += (char) random.nextInt (256);

    // Well-formed, with 5 MB of spaces inside, so its size is the reason to refuse it. Channel 3
    // would show if it were applied.
    std::string huge = "<TESK_KALDRO><MIDI_SETTINGS channel=\"3\"/>";
    huge += std::string (5 * 1024 * 1024, ' ');
    huge += "</TESK_KALDRO>";

    auto wrongMagic = blockOfText (goodText);
    // Changes the first byte from 0x56 to 0x57 and leaves the text intact, so the mark alone is
    // wrong.
    static_cast<char*> (wrongMagic.getData())[0] ^= 1;

    auto zeroLength = blockOfText (goodText);
    // The second 32-bit word of the header is the text length.
    static_cast<juce::int32*> (zeroLength.getData())[1] = 0;

    auto negativeLength = blockOfText (goodText);
    // Read as an unsigned number, -5 would be 4294967291, far more than the block holds.
    static_cast<juce::int32*> (negativeLength.getData())[1] = -5;

    struct Case { const char* name; juce::MemoryBlock block; };
    // Several cases carry content that could be applied in part. The truncated one announces a
    // longer text than it has, and the unclosed root has a readable channel 3 before the error.
    // The restore has to see the whole text as valid before it changes anything.
    const Case cases[] = {
        { "empty", {} },
        { "header only", juce::MemoryBlock (good.getData(), 8) },
        { "wrong magic", wrongMagic },
        { "zero length", zeroLength },
        { "negative length", negativeLength },
        { "truncated", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "not xml", blockOfText ("TESK_KALDRO channel=3") },
        { "empty text", blockOfText ("") },
        { "unclosed root", blockOfText ("<TESK_KALDRO><MIDI_SETTINGS channel=\"3\"/>") },
        { "deep nesting", blockOfText (deep) },
        { "entity expansion", blockOfText (laughs) },
        { "binary junk", blockOfText (junk) },
        { "raw junk", juce::MemoryBlock (junk.data(), junk.size()) },
        { "huge", blockOfText (huge) },
    };

    auto p = make();
    juce::Random fill (2);
    fillEverything (*p, fill);
    // Gives the history a step that can be undone, since a restore that took would clear it.
    p->beginEdit ("EDIT");
    p->parameter (tesk::kaldro::tempoIndex)->setValueNotifyingHost (0.25f);
    p->parameters().copyState();

    const auto before = describe (*p);
    // The saved block is compared as well as the description, so content that describe may not
    // list is covered too.
    const auto stateBefore = stateOf (*p);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // One processor goes through all the cases, so a change made by one of them would also
        // fail those after it.
        restore (*p, c.block);
        EXPECT_EQ (describe (*p), before);
        EXPECT_TRUE (stateOf (*p) == stateBefore);
        EXPECT_TRUE (p->history().canUndo());
    }

    p->setStateInformation (nullptr, 0);
    // A null pointer with a size: the size alone must not lead to a read.
    p->setStateInformation (nullptr, 100);
    EXPECT_EQ (describe (*p), before);
}

//==============================================================================
// A host may save and restore on a thread of its own while the message thread is at work.

TEST_F (HostStateTest, RestoreFromAHostThreadIsDoneWhenItReturns)
{
    auto p = make();
    p->setStateHandOverMs (-1);   // however long the message thread takes
    // Built before the thread starts, so the restore and the save are what runs on the host
    // thread.
    const auto block = richState();

    // Written by the host thread and read here once it has finished.
    juce::String namesSeen, namesSaved;

    HostThread host ([&]
    {
        restore (*p, block);
        namesSeen = p->names().presetName;   // applied on the message thread before the return
        namesSaved = treeOf (stateOf (*p))["presetName"].toString();
    });

    // The restore waits for this thread to do the work. Joining without dispatching messages would
    // leave both waiting for each other.
    host.pumpUntilFinished();

    EXPECT_EQ (namesSeen, juce::CharPointer_UTF8 ("MY SOUND \xc3\x84 & <ONE> \"TWO\""));
    EXPECT_EQ (namesSaved, namesSeen);
    EXPECT_EQ (p->midiSettings().channel, 10);
    EXPECT_FALSE (p->history().canUndo());
}

TEST_F (HostStateTest, HostThreadHoldingTheMessageManagerLockRestoresAtOnce)
{
    auto p = make();
    const auto block = richState();

    // The message thread is stopped for the lock's holder: a hand-over could only run out, and
    // a restore that ran out would not be applied before it returned.
    juce::String namesSeen;

    HostThread host ([&]
    {
        // The lock is granted by the message thread, which then stands still until it is released.
        // The pumping below is what lets it be granted.
        const juce::MessageManagerLock lock;
        restore (*p, block);
        namesSeen = p->names().presetName;
    });

    host.pumpUntilFinished();

    EXPECT_EQ (namesSeen, juce::CharPointer_UTF8 ("MY SOUND \xc3\x84 & <ONE> \"TWO\""));
}

TEST_F (HostStateTest, HostThreadsAndTheMessageThreadDoNotRace)
{
    auto p = make();
    // Two different states in turn, so successive restores have something to change.
    const juce::MemoryBlock states[] = { richState (11), richState (12) };
    const juce::String names[] = { treeOf (states[0])["presetName"].toString(), "EDITED" };

    // Counted on the host thread and checked after the join, which keeps the assertion out of the
    // loop that runs beside the edits.
    std::atomic<int> badSaves { 0 };

    HostThread host ([&]
    {
        for (int i = 0; i < 120; ++i)
        {
            restore (*p, states[i % 2]);

            const auto saved = treeOf (stateOf (*p));
            int params = 0;
            for (const auto& child : saved)
                params += child.hasType ("PARAM") ? 1 : 0;

            // A save that caught the tree halfway through a restore would lack the root type or
            // some of its parameters.
            if (! saved.hasType ("TESK_KALDRO") || params != TeskKaldroProcessor::numHostParams)
                ++badSaves;
        }
    });

    // Meanwhile the message thread edits, undoes, writes pad settings, renames and saves.
    juce::Random random (4);
    // This loop does the pumping itself, between its edits. Each pass lets handed-over restores in
    // at a different point of the work.
    while (! host.isFinished())
    {
        p->beginEdit ("EDIT");
        const int k = random.nextInt (TeskKaldroProcessor::numTableParams);
        p->parameter (k)->setValueNotifyingHost (random.nextFloat());
        // Goes through the undo manager, so undo also takes back changes of the tree's structure
        // and not just of parameter values.
        p->parameters().state.getOrCreateChildWithName ("PAD", &tesk::test::Probe::undoManager (*p))
            .setProperty ("testMark", random.nextInt (100), &tesk::test::Probe::undoManager (*p));
        p->nameSavedPreset (names[1]);
        p->makeStateTree();

        if (random.nextBool())
            p->history().undo();

        // Without this the host thread would wait for a message thread that never gets to its
        // restores.
        runWaitingMessages();
    }

    host.join();

    // What the processor ends up with depends on the timing, so just the rules that hold in any
    // order are checked.
    EXPECT_EQ (badSaves.load(), 0);
    EXPECT_TRUE (allFinite (*p));
    for (auto* type : { "MIDI_MAP", "MIDI_SETTINGS", "OUTS" })
        EXPECT_FALSE (p->parameters().state.getChildWithName (type).isValid()) << type;
}

TEST_F (HostStateTest, HeldMessageThreadGetsTheRestoreLaterAndOnlyTheNewest)
{
    auto p = make();
    // With a wait of 0 the restore returns to the host thread at once and leaves its work queued.
    p->setStateHandOverMs (0);   // the message thread below is held for as long as it takes

    const auto first = editedState ([] (juce::ValueTree& tree) { tree.setProperty ("presetName", "FIRST", nullptr); });
    // The second state differs in its channel as well, so the end result shows that more than the
    // name was taken from it.
    const auto second = editedState ([] (juce::ValueTree& tree)
    {
        tree.setProperty ("presetName", "SECOND", nullptr);
        tree.getChildWithName ("MIDI_SETTINGS").setProperty ("channel", 5, nullptr);
    });

    // The message thread is busy: the restore returns after the wait with nothing of it
    // applied, and a save in between gets all of it: what a save after it will get.
    const auto before = p->midiSettings().channel;
    juce::MemoryBlock saved;
    // A plain thread joined at once: nothing is dispatched until the join is over, so the queued
    // restore cannot run in between.
    std::thread host ([&] { restore (*p, first); saved = stateOf (*p); });
    host.join();

    EXPECT_EQ (p->midiSettings().channel, before);
    EXPECT_EQ (p->names().presetName, "INIT");

    runWaitingMessages();
    EXPECT_EQ (p->names().presetName, "FIRST");
    EXPECT_EQ (p->midiSettings().channel, 10);
    // The block saved while the restore was still waiting must have the same content as one saved
    // after it. The trees are compared by content, since they are separate objects.
    EXPECT_TRUE (treeOf (saved).isEquivalentTo (treeOf (stateOf (*p))));

    // A queued restore overtaken by a newer one is dropped.
    std::thread again ([&] { restore (*p, first); });
    again.join();
    // Called on the message thread, so it is applied before it returns, while the older one is
    // still in the queue.
    restore (*p, second);
    EXPECT_EQ (p->names().presetName, "SECOND");

    // The older call gets its turn now and must leave the newer state alone.
    runWaitingMessages();
    EXPECT_EQ (p->names().presetName, "SECOND");
    EXPECT_EQ (p->midiSettings().channel, 5);
}

TEST_F (HostStateTest, QueuedRestoreOutlivingTheProcessorIsNotLost)
{
    auto p = make();
    p->setStateHandOverMs (0);
    const auto block = richState();

    std::thread host ([&] { restore (*p, block); });
    host.join();
    // The restored map must not be in use yet. Otherwise the check at the end would pass without
    // the queued restore mattering.
    ASSERT_FALSE (tesk::test::Probe::midiMap (*p).toTree().isEquivalentTo (treeOf (block).getChildWithName ("MIDI_MAP")));

    p.reset();          // the map the restore brought is written as the processor goes ...
    runWaitingMessages();    // ... and the queued call finds the processor gone

    // The new processor reads the map file in the same folder, which is how the links come back.
    auto again = make();
    EXPECT_TRUE (tesk::test::Probe::midiMap (*again).toTree().isEquivalentTo (treeOf (block).getChildWithName ("MIDI_MAP")));
}

//==============================================================================
class PresetFileTest : public HostStateTest
{
protected:
    /** Reads `text` as a file into values that start as a sentinel. */
    bool read (const std::string& text, tesk::kaldro::Values& values)
    {
        // A number no test expects as a result, so a value the reader did not write can be
        // recognised.
        values.fill (-12345.0f);
        return processor->readPresetFile (scratch.write ("test.kaldro", text), values);
    }

    // Wraps the children in a complete file. Another root name makes one that is well-formed but
    // no preset.
    static std::string file (const std::string& children, const std::string& root = "TESK_KALDRO")
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<" + root + " presetName=\"X\">\r\n" + children
               + "</" + root + ">\r\n";
    }

    static bool untouched (const tesk::kaldro::Values& values)
    {
        for (auto v : values)
            if (v != -12345.0f)
                return false;

        return true;
    }

    // Set up after the base class, so the scratch folder is ready by then. Each test gets a
    // fixture, and with it a processor, of its own.
    std::unique_ptr<TeskKaldroProcessor> processor = make();
};

TEST_F (PresetFileTest, SavedStateTreeReadsBackItsValues)
{
    juce::Random random (8);
    fillEverything (*processor, random);
    processor->nameSavedPreset ("MINE");

    // As the editor saves: the tree, JUCE's default text format.
    const auto xml = processor->makeStateTree().createXml();
    const auto f = scratch.file ("MINE.kaldro");
    ASSERT_TRUE (xml->writeTo (f));

    const auto text = f.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    // With the CRLF pairs taken out, no newline may be left, so there is no single LF anywhere in
    // the file.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

    tesk::kaldro::Values values {};
    ASSERT_TRUE (processor->readPresetFile (f, values));

    // An exact comparison, so the text has to carry enough digits to give back the same float.
    for (int k = 0; k < tesk::kaldro::numValues; ++k)
        EXPECT_EQ (values[(size_t) k], processor->value (k)) << k;
}

TEST_F (PresetFileTest, ReadingRules)
{
    const auto& spec = [] (int k) -> const tesk::kaldro::ParamSpec& { return tesk::kaldro::getParamSpec (k); };

    struct Case
    {
        const char* name;
        std::string text;
        // Each case checks one row of the table: 7 is the tempo, 8 a row the file does not
        // mention.
        int index;        // the value checked
        float expected;
    };

    // A file is read onto the defaults, so what it leaves out does not keep its old value. A later
    // entry replaces an earlier one even when it is no number: 133 followed by "nan" gives the
    // default. Range limits are not applied here, so a tempo of 1000 stays, where a host restore
    // would clamp it to 240. A finite number beyond float, such as 1e300, becomes the largest
    // float.
    const Case cases[] = {
        { "no children: all defaults", file (""), 7, spec (7).def },
        { "one value", file ("<PARAM id=\"tempo\" value=\"133\"/>"), 7, 133.0f },
        { "later child wins", file ("<PARAM id=\"tempo\" value=\"133\"/><PARAM id=\"tempo\" value=\"99\"/>"), 7, 99.0f },
        { "any element type counts", file ("<WHATEVER id=\"tempo\" value=\"101\"/>"), 7, 101.0f },
        { "unknown id skipped", file ("<PARAM id=\"tempoo\" value=\"101\"/>"), 7, spec (7).def },
        { "id without value skipped", file ("<PARAM id=\"tempo\"/>"), 7, spec (7).def },
        { "others keep defaults", file ("<PARAM id=\"tempo\" value=\"133\"/>"), 8, spec (8).def },
        { "nested child not read", file ("<PAD><PARAM id=\"tempo\" value=\"101\"/></PAD>"), 7, spec (7).def },
        { "pad and root attributes ignored", file ("<PARAM id=\"padX\" value=\"0.9\"/>"), 7, spec (7).def },
        { "nan takes the default", file ("<PARAM id=\"tempo\" value=\"nan\"/>"), 7, spec (7).def },
        { "inf takes the default", file ("<PARAM id=\"tempo\" value=\"-inf\"/>"), 7, spec (7).def },
        { "text takes the default", file ("<PARAM id=\"tempo\" value=\"fast\"/>"), 7, spec (7).def },
        { "later nan wins too", file ("<PARAM id=\"tempo\" value=\"133\"/><PARAM id=\"tempo\" value=\"nan\"/>"), 7, spec (7).def },
        { "out of range kept for the parameter to clamp", file ("<PARAM id=\"tempo\" value=\"1000\"/>"), 7, 1000.0f },
        { "beyond float range", file ("<PARAM id=\"tempo\" value=\"1e300\"/>"), 7, std::numeric_limits<float>::max() },
        { "kit file", "<TESK_KALDRO holds=\"KIT\" version=\"9\"><PARAM id=\"tempo\" value=\"90\"/></TESK_KALDRO>", 7, 90.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        tesk::kaldro::Values values;
        ASSERT_TRUE (read (c.text, values));
        EXPECT_EQ (values[(size_t) c.index], c.expected);

        // Looks at the whole table, because a bad entry must not leave a value that is not finite
        // in another row.
        for (auto v : values)
            EXPECT_TRUE (std::isfinite (v));
    }
}

TEST_F (PresetFileTest, UnreadableFilesReadAsFalseAndLeaveTheValues)
{
    std::string deep = "<TESK_KALDRO>";
    for (int i = 0; i < 100000; ++i) deep += "<a>";

    std::string junk;
    juce::Random random (6);
    for (int i = 0; i < 2048; ++i) junk += (char) random.nextInt (256);

    const auto good = file ("<PARAM id=\"tempo\" value=\"133\"/>");

    struct Case { const char* name; std::string text; };
    // The case with another root holds a readable tempo, and the truncated one is a good file cut
    // in half. In neither may a value get through.
    const Case cases[] = {
        { "empty", "" },
        { "whitespace", "  \r\n " },
        { "other root", file ("<PARAM id=\"tempo\" value=\"133\"/>", "MIDI_MAP") },
        { "truncated", good.substr (0, good.size() / 2) },
        { "deep nesting", deep },
        { "entity expansion", "<?xml version=\"1.0\"?><!DOCTYPE TESK_KALDRO [<!ENTITY a \"&a;&a;\">]>"
                              "<TESK_KALDRO><PARAM id=\"tempo\" value=\"&a;\"/></TESK_KALDRO>" },
        { "binary junk", junk },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        tesk::kaldro::Values values;
        EXPECT_FALSE (read (c.text, values));
        EXPECT_TRUE (untouched (values));
    }

    tesk::kaldro::Values values;
    values.fill (-12345.0f);
    EXPECT_FALSE (processor->readPresetFile (scratch.file ("missing.kaldro"), values));
    // A folder exists but is no file, and the File without a path names nothing at all. Both have
    // to read as false like the missing file before them.
    EXPECT_FALSE (processor->readPresetFile (scratch.folder, values));
    EXPECT_FALSE (processor->readPresetFile (juce::File(), values));

    // Far bigger than any preset: not read into memory at all.
    {
        // The inner scope closes the stream, so the file is complete on disk before it is read.
        juce::FileOutputStream out (scratch.file ("huge.kaldro"));
        // The last 16 characters are the closing tag, 14 long, and its CRLF. They are cut here and
        // the tag is written again after the padding, so the file stays well-formed and differs in
        // size alone.
        out << juce::String (good.substr (0, good.size() - 16));
        // 5120 lines of 1024 bytes each make 5 MB.
        for (int i = 0; i < 5 * 1024; ++i)
            out << juce::String::repeatedString (" ", 1023) << "\n";
        out << "</TESK_KALDRO>";
    }
    EXPECT_FALSE (processor->readPresetFile (scratch.file ("huge.kaldro"), values));
    EXPECT_TRUE (untouched (values));
}

TEST_F (PresetFileTest, Utf16FileIsReadLikeItsText)
{
    const auto text = juce::String (file ("<PARAM id=\"tempo\" value=\"133\"/>"));
    juce::MemoryOutputStream out;
    // FF FE is the byte order mark of little-endian UTF-16.
    out.writeByte ((char) 0xff);
    out.writeByte ((char) 0xfe);
    // The text is plain ASCII, so one 16-bit unit per character is enough. writeShort puts the low
    // byte first, which turns "<" into 3C 00.
    for (auto c : text)
        out.writeShort ((short) c);

    tesk::kaldro::Values values {};
    // The size is passed along because the data is full of zero bytes, at which a C string would
    // end.
    const auto f = scratch.write ("wide.kaldro", out.getData(), out.getDataSize());
    ASSERT_TRUE (processor->readPresetFile (f, values));
    EXPECT_EQ (values[tesk::kaldro::tempoIndex], 133.0f);
}

TEST (UserFolders, PresetsKitsAndSequencesSitTogether)
{
    const auto presets = tesk::kaldro::userPresetFolder();

    EXPECT_EQ (presets.getFileName(), "Presets");
    EXPECT_EQ (presets.getParentDirectory().getFileName(), "TESK KALDRO");
    EXPECT_EQ (presets.getParentDirectory().getParentDirectory().getFileName(), "Pavikor");
    EXPECT_EQ (presets.getParentDirectory().getParentDirectory().getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::userMusicDirectory));
    // Kits and sequences are expected next to the presets, so they share the parent folders
    // checked above.
    EXPECT_EQ (tesk::kaldro::userKitFolder(), presets.getSiblingFile ("Kits"));
    EXPECT_EQ (tesk::kaldro::userSequenceFolder(), presets.getSiblingFile ("Sequences"));
}

} // namespace
