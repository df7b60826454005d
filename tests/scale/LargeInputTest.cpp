// Every reader of outside input at the size limit, in the shapes that make a careless reader take
// the square of its input's size. No timing is asserted: CTest's timeout for these tests is one a
// reader that grows faster than its input cannot meet, whatever the machine.

#include "LargeXml.h"

#include "base/XmlGuard.h"
#include "editor/SettingsFile.h"
#include "pad/PadTemplates.h"
#include "processor/PluginProcessor.h"

#include "../plugin/HostStateTestKit.h"
#include "../plugin/ProcessorKit.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{

using tesk::xml::Outcome;
namespace large = tesk::test::large;

float tempoOf (TeskKaldroProcessor& p)
{
    return p.parameters().getParameter ("tempo")->convertFrom0to1 (p.parameters().getParameter ("tempo")->getValue());
}

std::string timesOver (const std::string& item, size_t count)
{
    std::string text;
    text.reserve (item.size() * count);
    for (size_t i = 0; i < count; ++i)
        text += item;
    return text;
}

TEST (LargeInput, EveryShapeReadsWholeOrIsRefusedAsTooBig)
{
    const auto most = tesk::xml::maxElements;
    const auto sixtyFourAttributes = [] (int n)
    {
        std::string item = "<b";
        for (int i = 0; i < n; ++i)
            item += " a" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";
        return item + "/>";
    };

    struct Case
    {
        const char* what;
        std::string text;
        Outcome outcome;
        std::function<void (const juce::XmlElement&)> check = {};
    };

    const Case cases[] = {
        { "a million siblings", large::siblings ("a", 1000000), Outcome::tooBig },
        { "as many elements as allowed, in order", large::repeated ("a", "<b n=\"#\"/>", most - 1), Outcome::read,
          [most] (const juce::XmlElement& root)
          {
              EXPECT_EQ ((size_t) root.getNumChildElements(), most - 1);
              EXPECT_EQ (root.getChildElement (0)->getIntAttribute ("n"), 0);
              EXPECT_EQ (root.getChildElement (1)->getIntAttribute ("n"), 1);
              EXPECT_EQ ((size_t) root.getChildElement ((int) most - 2)->getIntAttribute ("n"), most - 2);
          } },
        { "one element more", large::siblings ("a", most), Outcome::tooBig },
        { "300,000 attributes on one element", large::attributes ("a", 300000), Outcome::tooBig },
        { "the most attributes on each of many elements", large::repeated ("a", sixtyFourAttributes (tesk::xml::maxAttributes), 7000),
          Outcome::read,
          [] (const juce::XmlElement& root)
          {
              EXPECT_EQ (root.getNumChildElements(), 7000);
              EXPECT_EQ (root.getChildElement (6999)->getNumAttributes(), tesk::xml::maxAttributes);
              EXPECT_EQ (root.getChildElement (6999)->getIntAttribute ("a63"), 63);
          } },
        { "one attribute more", "<a>" + sixtyFourAttributes (tesk::xml::maxAttributes + 1) + "</a>", Outcome::tooBig },
        { "200,000 names", large::names ("a", 200000), Outcome::tooBig },
        { "as many names as allowed", large::names ("a", tesk::xml::maxNames - 1), Outcome::read },
        { "one name more", large::names ("a", tesk::xml::maxNames), Outcome::tooBig },
        { "text between a million elements", large::repeated ("a", "x<b/>", 800000), Outcome::tooBig },
        { "800,000 character references", large::references ("a", 400000), Outcome::read,
          [] (const juce::XmlElement& root)
          {
              const auto attribute = root.getStringAttribute ("x");
              ASSERT_EQ (attribute.length(), 400000);
              EXPECT_EQ (attribute[0], 'A');
              EXPECT_EQ (attribute[399999], (juce::juce_wchar) 1);
              EXPECT_EQ (root.getAllSubText(), attribute);
          } },
        { "4 MB of text", "<a>" + timesOver ("\xc3\x84&#1;", 600000) + "</a>", Outcome::read,
          [] (const juce::XmlElement& root) { EXPECT_EQ (root.getAllSubText().length(), 1200000); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_LE (c.text.size(), tesk::xml::maxBytes);
        const auto doc = tesk::xml::parse (c.text.data(), c.text.size());
        EXPECT_EQ (doc.outcome, c.outcome);
        EXPECT_EQ (doc.root != nullptr, c.outcome == Outcome::read);

        if (c.outcome == Outcome::tooBig)
        {
            EXPECT_EQ (doc.problem(), "IS TOO BIG");
        }

        if (doc.root != nullptr && c.check)
            c.check (*doc.root);
    }
}

//==============================================================================
class LargeState : public tesk::test::ProcessorFixture
{
protected:
    /** A state with the tempo at 99 and a MIDI map of `links` links on channel 2, its root
        carrying `junkBytes` of an attribute this version does not know. */
    static std::string stateWithMapJunk (size_t junkBytes, size_t links)
    {
        return "<TESK_KALDRO><PARAM id=\"tempo\" value=\"99\"/>"
               + large::repeated ("MIDI_MAP", "<LINK channel=\"2\" cc=\"9\" param=\"tempo\"/>", links,
                                  " junk=\"" + std::string (junkBytes, 'x') + "\"")
               + "</TESK_KALDRO>";
    }

    /** A saved state of such a one reads back whole in a new instrument: the tempo and the link. */
    void expectReadsBack (const juce::MemoryBlock& saved)
    {
        EXPECT_LE (saved.getSize(), tesk::xml::maxBytes + 8);
        auto again = make();
        tesk::test::restore (*again, saved);
        tesk::test::runWaitingMessages();
        EXPECT_FLOAT_EQ (tempoOf (*again), 99.0f);
        ASSERT_EQ (tesk::test::Probe::midiMap (*again).getLinks().size(), 1u);
        EXPECT_EQ (tesk::test::Probe::midiMap (*again).getLinks()[0].channel, 2);
    }
};

// A state the instrument accepts is one it reads back from its own save, however much of it was
// not the instrument's: only the parameters (the first of each id) and the names are carried.
TEST_F (LargeState, WhatIsAcceptedReadsBackFromItsSave)
{
    const std::string huge (4 * 1024 * 1024 - 200, 'x');

    struct Case { const char* what; std::string text; };
    const Case cases[] = {
        { "one parameter over and over", large::sameParameter (tesk::xml::maxElements - 1) },
        { "a long unknown attribute on the root",
          large::repeated ("TESK_KALDRO", "<PARAM id=\"tempo\" value=\"99\"/>", 1, " junk=\"" + huge + "\"") },
        { "a long preset name",
          large::repeated ("TESK_KALDRO", "<PARAM id=\"tempo\" value=\"99\"/>", 1, " presetName=\"" + huge + "\"") },
        { "many unknown children", large::repeated ("TESK_KALDRO", "<PARAM id=\"tempo\" value=\"99\"/>"
                                                    + timesOver ("<JUNK a=\"1\"/>", 60000), 1) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_LE (c.text.size(), tesk::xml::maxBytes);

        auto p = make();
        tesk::test::restore (*p, tesk::test::blockOfText (c.text));
        tesk::test::runWaitingMessages();
        ASSERT_FLOAT_EQ (tempoOf (*p), 99.0f);

        const auto saved = tesk::test::stateOf (*p);
        EXPECT_LT (saved.getSize(), (size_t) 300000);

        auto again = make();
        tesk::test::restore (*again, saved);
        tesk::test::runWaitingMessages();
        EXPECT_FLOAT_EQ (tempoOf (*again), 99.0f);
        EXPECT_EQ (again->names().presetName, p->names().presetName);
        EXPECT_LE (p->names().presetName.length(), 1024);
    }
}

// A host may save while a restore waits for the message thread: that save reads back as well.
TEST_F (LargeState, ASaveWhileARestoreWaitsReadsBackToo)
{
    auto p = make();
    p->setStateHandOverMs (0);     // the message thread is held until the host's thread is done

    const auto text = stateWithMapJunk (3 * 1024 * 1024, 20000);
    ASSERT_LE (text.size(), tesk::xml::maxBytes);

    juce::MemoryBlock saved;
    std::thread host ([&] { tesk::test::restore (*p, tesk::test::blockOfText (text)); saved = tesk::test::stateOf (*p); });
    host.join();
    tesk::test::runWaitingMessages();
    expectReadsBack (saved);
}

// A map carries what it does not know into the saves, but never so much that a save could not be
// read back: then it keeps its own links alone.
TEST_F (LargeState, WhatAMapCarriesNeverMakesTheStateTooBigToReadBack)
{
    const auto text = stateWithMapJunk (tesk::xml::maxBytes - 4000, 1);
    ASSERT_LE (text.size(), tesk::xml::maxBytes);

    auto p = make();
    tesk::test::restore (*p, tesk::test::blockOfText (text));
    tesk::test::runWaitingMessages();
    expectReadsBack (tesk::test::stateOf (*p));
}

TEST_F (LargeState, MoreThanAnyStateOfOursChangesNothing)
{
    auto p = make();
    const auto before = tesk::test::stateOf (*p);

    for (const auto& text : { large::sameParameter (120000, "tempo", "99"), large::siblings ("TESK_KALDRO", 1000000),
                              large::attributes ("TESK_KALDRO", 300000) })
    {
        tesk::test::restore (*p, tesk::test::blockOfText (text));
        tesk::test::runWaitingMessages();
        EXPECT_EQ (tesk::test::stateOf (*p), before);
    }
}

//==============================================================================
class LargeFiles : public tesk::test::ProcessorFixture {};

TEST_F (LargeFiles, PresetKitAndSequenceFiles)
{
    auto p = make();
    auto values = tesk::kaldro::getDefaultValues();

    EXPECT_TRUE (p->readPresetFile (scratch.write ("SAME.kaldro", large::sameParameter (tesk::xml::maxElements - 1, "tempo", "99")), values));
    EXPECT_FLOAT_EQ (values[(size_t) tesk::kaldro::tempoIndex], 99.0f);

    for (const auto& text : { large::siblings ("TESK_KALDRO", 1000000), large::sameParameter (120000),
                              large::names ("TESK_KALDRO", 200000) })
        EXPECT_FALSE (p->readPresetFile (scratch.write ("BIG.kaldrokit", text), values));
}

TEST_F (LargeFiles, TheMidiMapFile)
{
    // Every controller of every channel learned, many times over: the last of each stands.
    const auto most = large::repeated ("MIDI_MAP", "<LINK channel=\"1\" cc=\"7\" param=\"tempo\"/>", tesk::xml::maxElements - 1);
    scratch.write ("MIDI Map.xml", most);
    {
        auto p = make();
        EXPECT_TRUE (tesk::test::Probe::midiMap (*p).loadProblem().isEmpty());
        ASSERT_EQ (tesk::test::Probe::midiMap (*p).getLinks().size(), 1u);
        EXPECT_EQ (tesk::test::Probe::midiMap (*p).getLinks()[0].cc, 7);
    }

    const auto tooMany = large::siblings ("MIDI_MAP", 1000000);
    const auto file = scratch.write ("MIDI Map.xml", tooMany);
    auto p = make();
    EXPECT_EQ (tesk::test::Probe::midiMap (*p).loadProblem(), "THE MIDI MAP FILE IS TOO BIG");
    EXPECT_EQ (file.getSize(), (juce::int64) tooMany.size());
}

TEST_F (LargeFiles, ThePadTemplatesFile)
{
    const auto most = tesk::xml::maxElements - 1;
    const auto file = scratch.write ("Pad Templates.xml", large::repeated ("PADTEMPLATES", "<TEMPLATE name=\"N#\" corners=\"1\" t0=\"kick_tune\"/>", most));
    const auto read = tesk::pad::readTemplateFile (file);
    ASSERT_TRUE (read.readable);
    ASSERT_EQ (read.list.size(), most);
    EXPECT_EQ (read.list.back().name, "N" + juce::String (most - 1));

    // Full: written out, they would make a file that no longer reads.
    tesk::pad::Template mine;
    mine.name = "MINE";
    const auto size = file.getSize();
    EXPECT_EQ (tesk::pad::saveTemplate (file, mine).getErrorMessage(), "THE TEMPLATES FILE IS FULL");
    EXPECT_EQ (file.getSize(), size);

    // Many, written back whole and in order.
    scratch.write ("Pad Templates.xml", large::repeated ("PADTEMPLATES", "<TEMPLATE name=\"N#\" corners=\"1\" t0=\"kick_tune\"/>", 20000));
    EXPECT_TRUE (tesk::pad::deleteTemplate (file, "N0").wasOk());
    EXPECT_TRUE (tesk::pad::saveTemplate (file, mine).wasOk());
    const auto again = tesk::pad::readTemplateFile (file);
    ASSERT_EQ (again.list.size(), 20000u);
    EXPECT_EQ (again.list.front().name, "N1");
    EXPECT_EQ (again.list.back().name, "MINE");

    // Elements of another kind are no templates: they cost their size, not a template each.
    const auto others = tesk::pad::readTemplateFile (scratch.write ("Pad Templates.xml", large::siblings ("PADTEMPLATES", most, "Z")));
    EXPECT_TRUE (others.readable);
    EXPECT_TRUE (others.list.empty());
    ASSERT_NE (others.source, nullptr);
    EXPECT_EQ ((size_t) others.source->getNumChildElements(), most);

    const auto tooMany = tesk::pad::readTemplateFile (scratch.write ("Pad Templates.xml", large::siblings ("PADTEMPLATES", 1000000)));
    EXPECT_FALSE (tooMany.readable);
    EXPECT_EQ (tooMany.error, "THE TEMPLATES FILE IS TOO BIG");
}

TEST_F (LargeFiles, TheSettingsFileAndItsSalvage)
{
    {
        tesk::kaldro::SettingsFile settings (scratch.write ("many.settings", large::settingsValues (4096)));
        EXPECT_EQ (settings.getAllProperties().size(), 4096);
        EXPECT_EQ (settings.getValue ("k4095"), "v");
        EXPECT_EQ (settings.getKeptFile(), juce::File());
    }

    // Far more values than ours, or damaged: kept aside, what reads of it carried over.
    struct Case { const char* what; std::string text; int salvaged; };
    const Case cases[] = {
        { "as many values as elements may be", large::settingsValues (tesk::xml::maxElements - 1), 2048 },
        { "130,000 values", large::settingsValues (130000), 2048 },
        { "a million tags that never end", large::unendedSettings (1000000).substr (0, 4000000), 0 },
        { "200,000 values, then cut", large::settingsValues (200000).substr (0, 4000000), 2048 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_LE (c.text.size(), tesk::xml::maxBytes);
        const auto file = scratch.write ("damaged.settings", c.text);
        {
            tesk::kaldro::SettingsFile settings (file);
            EXPECT_NE (settings.getKeptFile(), juce::File());
            EXPECT_EQ (settings.getAllProperties().size(), c.salvaged);
            settings.setValue ("skin", 1);
        }

        // What was kept and written reads back whole.
        tesk::kaldro::SettingsFile again (file);
        EXPECT_EQ (again.getKeptFile(), juce::File());
        EXPECT_EQ (again.getAllProperties().size(), c.salvaged + 1);
        EXPECT_EQ (again.getIntValue ("skin"), 1);
        for (const auto& f : scratch.temp.dir.findChildFiles (juce::File::findFiles, false, "*.unreadable*"))
            f.deleteFile();
    }
}

} // namespace
