// What the MIDI map, the pad templates and the settings carry of their files goes back as it
// came, or the file is refused when it is read: never half. And a file that is refused says why
// in words that fit it.

#include "HostStateTestKit.h"
#include "ProcessorKit.h"
#include "ProcessorProbe.h"
#include "TempFolder.h"

#include "base/SafeSave.h"
#include "base/XmlGuard.h"
#include "editor/SettingsFile.h"
#include "pad/PadTemplates.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tesk::test;
using tesk::xml::Outcome;

namespace
{

// One of the three files the instrument carries parts of, with a save that changes something of
// ours in it; the save's failure words, empty when it went through.
struct Carrier
{
    const char* what;
    const char* root;
    std::function<juce::File (const juce::File& folder)> fileIn;
    std::function<juce::String (const juce::File& file, const juce::File& folder)> save;
};

const Carrier carriers[] = {
    { "the MIDI map", "MIDI_MAP", [] (const juce::File& folder) { return mapFileIn (folder); },
      [] (const juce::File&, const juce::File& folder)
      {
          auto processor = makeProcessor (folder);
          auto& map = Probe::midiMap (*processor);
          map.slot[5].store (1);
          return map.saveDefault().getErrorMessage();
      } },
    { "the pad templates", "PADTEMPLATES", [] (const juce::File& folder) { return folder.getChildFile ("Pad Templates.xml"); },
      [] (const juce::File& file, const juce::File&)
      {
          tesk::pad::Template mine;
          mine.name = "MINE";
          return tesk::pad::saveTemplate (file, mine).getErrorMessage();
      } },
    { "the settings", "PROPERTIES", [] (const juce::File& folder) { return folder.getChildFile ("TESK KALDRO.settings"); },
      [] (const juce::File& file, const juce::File&)
      {
          tesk::kaldro::SettingsFile settings (file);
          settings.setValue ("edit", 3);
          return settings.saveIfNeeded().getErrorMessage();
      } },
};

juce::String inside (const char* root, const juce::String& parts)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<" + juce::String (root) + ">" + parts + "</" + root + ">\r\n";
}

} // namespace

// What a file holds beside the instrument's own parts, read and saved through each of the three
// files: it comes back as the user wrote it, and the save goes through.
TEST (CarriedParts, ElementsCommentsAndCdataComeBackAsWritten)
{
    struct Case
    {
        const char* what;
        const char* parts;                  // in the file, inside its root
        std::vector<const char*> written;   // in the saved file
        std::vector<const char*> never;     // nowhere in it
    };
    const Case cases[] = {
        { "an element named as comments once were, with a control character",
          R"(<xml-comment text="bell&#7;"/>)", { R"(<xml-comment text="bell&#7;"/>)" }, { "<!--" } },
        { "one with a second attribute, before a real comment",
          R"(<xml-comment text="a" b="c"/><!-- mine -->)", { R"(<xml-comment text="a" b="c"/>)", "<!-- mine -->" }, {} },
        { "one with text of its own", "<xml-comment>plain</xml-comment>", { "<xml-comment>plain</xml-comment>" }, { "<!--" } },
        { "references in a comment stay text", "<!-- &#1; &#x7; &amp; -->", { "<!-- &#1; &#x7; &amp; -->" }, { "983041" } },
        { "a comment over lines", "<!-- one\r\n  two -->", { "<!-- one\r\n  two -->" }, {} },
        { "references in CDATA stay text", "<X><![CDATA[&#1; <b>]]></X>", { "<X>&amp;#1; &lt;b&gt;</X>" }, { "983041" } },
        { "a reference in an attribute beside a comment's", R"(<X v="&#1;"/><!--&#1;-->)", { R"(<X v="&#1;"/>)", "<!--&#1;-->" }, {} },
    };

    for (const auto& carrier : carriers)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (carrier.what) + ": " + c.what);
            TempFolder folder;
            const auto file = carrier.fileIn (folder.dir);
            ASSERT_TRUE (file.replaceWithText (inside (carrier.root, c.parts)));

            EXPECT_EQ (carrier.save (file, folder.dir), "");

            const auto written = file.loadFileAsString();
            for (const auto* text : c.written)
                EXPECT_TRUE (written.contains (text)) << text << "\n" << written;
            for (const auto* text : c.never)
                EXPECT_FALSE (written.contains (text)) << text << "\n" << written;

            // And again: what was saved saves the same.
            EXPECT_EQ (carrier.save (file, folder.dir), "");
            EXPECT_EQ (file.loadFileAsString(), written);
        }
    }
}

// The map file's comments and text are no elements: they stay in the file, and a host state,
// which holds elements alone, leaves them out and restores.
TEST (CarriedParts, TheMapFilesCommentsAndTextStayInItsFileAndOutOfAHostState)
{
    TempFolder folder, elsewhere;
    ASSERT_TRUE (mapFileIn (folder.dir).replaceWithText (
        R"(<MIDI_MAP><!-- mine --><NOTES>my <b>faders</b></NOTES><LINK channel="2" cc="7" param="rate"/></MIDI_MAP>)"));
    auto p = makeProcessor (folder.dir);
    ASSERT_EQ (Probe::midiMap (*p).getLinks().size(), 1u);

    const auto block = stateOf (*p);
    const std::string state (static_cast<const char*> (block.getData()), block.getSize());
    EXPECT_EQ (state.find ("#"), std::string::npos);

    auto again = makeProcessor (elsewhere.dir);
    restore (*again, block);
    runWaitingMessages();
    EXPECT_EQ (Probe::midiMap (*again).getLinks().size(), 1u);

    // A learn rewrites the file: what it held beside the links comes back.
    Probe::midiMap (*p).slot[9].store (1);
    ASSERT_TRUE (Probe::midiMap (*p).saveDefault().wasOk());
    const auto written = mapFileIn (folder.dir).loadFileAsString();
    EXPECT_TRUE (written.contains ("<!-- mine -->")) << written;
    EXPECT_TRUE (written.contains ("<NOTES>my <b>faders</b>")) << written;
    EXPECT_EQ (Probe::midiMap (*makeProcessor (folder.dir)).getLinks().size(), 2u);
}

// The reader hands a comment on as it was written, and nothing a document holds passes for one.
TEST (CarriedParts, OnlyARealCommentReadsAsOne)
{
    const std::string text = R"(<a><!--&#1; x--><xml-comment text="y"/><![CDATA[&#2;]]></a>)";
    const auto doc = tesk::xml::parse (text.data(), text.size());
    ASSERT_NE (doc.root, nullptr);
    ASSERT_EQ (doc.root->getNumChildElements(), 3);

    const auto* comment = doc.root->getChildElement (0);
    EXPECT_EQ (comment->getTagName(), tesk::xml::commentTag);
    EXPECT_EQ (comment->getStringAttribute ("text"), "&#1; x");
    EXPECT_NE (doc.root->getChildElement (1)->getTagName(), tesk::xml::commentTag);
    EXPECT_EQ (doc.root->getChildElement (2)->getText(), "&#2;");

    // A document cannot name an element so.
    const std::string forged = std::string ("<a><") + tesk::xml::commentTag + " text=\"z\"/></a>";
    EXPECT_EQ (tesk::xml::parse (forged.data(), forged.size()).outcome, Outcome::refused);
}

// What would not come back as it was is refused when read: a character of the range the reader
// carries control characters through, in a document that has control characters to carry.
TEST (CarriedParts, WhatCouldNotComeBackIsRefusedWhenRead)
{
    struct Case { const char* what; std::string text; Outcome outcome; };
    const Case cases[] = {
        { "a carrier as it is, beside a control character", "<a v=\"&#1;\">\xf3\xb0\x80\x87</a>", Outcome::refused },
        { "a carrier by reference, beside one", "<a v=\"&#1;\">&#983047;</a>", Outcome::refused },
        { "a carrier alone", "<a>\xf3\xb0\x80\x87</a>", Outcome::read },
        { "a control character alone", "<a v=\"&#1;\"/>", Outcome::read },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto doc = tesk::xml::parse (c.text.data(), c.text.size());
        EXPECT_EQ (doc.outcome, c.outcome);

        if (doc.root != nullptr)
        {
            // What is read is written back so that it reads the same.
            TempFolder folder;
            const auto file = folder.dir.getChildFile ("a.xml");
            ASSERT_EQ (tesk::files::writeWhole (*doc.root, file), tesk::files::Written::whole);
            const auto again = tesk::xml::read (file);
            ASSERT_NE (again.root, nullptr);
            EXPECT_TRUE (again.root->isEquivalentTo (doc.root.get(), false));
        }
    }
}

// A save that cannot be written as text that reads back says so, not that the file is full.
TEST (CarriedParts, TextThatWouldNotReadBackIsSaidSo)
{
    TempFolder folder;
    const auto file = folder.dir.getChildFile ("Pad Templates.xml");
    tesk::pad::Template odd;
    odd.name = juce::String::charToString ((juce::juce_wchar) 0xffff);
    EXPECT_EQ (tesk::pad::saveTemplate (file, odd).getErrorMessage(), "THE TEMPLATES FILE WOULD NOT READ BACK");
    EXPECT_FALSE (file.exists());

    EXPECT_EQ (tesk::files::whyNotWritten (tesk::files::Written::wouldNotRead, "MIDI MAP FILE"), "THE MIDI MAP FILE WOULD NOT READ BACK");
}

// Well-formed XML of a kind the instrument does not read is kept and said to be that, not
// damaged; a damaged file is still said to be damaged.
TEST (CarriedParts, XmlTheInstrumentDoesNotReadIsToldApartFromDamage)
{
    struct Case { const char* what; std::string head; std::string parts; const char* problem; };
    const Case cases[] = {
        { "a document type", "<!DOCTYPE R>", "", "HOLDS XML THE INSTRUMENT DOES NOT READ" },
        { "a processing instruction", "<?xml-stylesheet href=\"x.css\"?>", "", "HOLDS XML THE INSTRUMENT DOES NOT READ" },
        { "an instruction inside the root", "", "<?mine x?>", "HOLDS XML THE INSTRUMENT DOES NOT READ" },
        { "text in its declared ISO-8859-1", "", "<!-- caf\xe9 -->", "HOLDS XML THE INSTRUMENT DOES NOT READ" },
        { "damaged", "", "<open>", "IS DAMAGED" },
        { "invalid UTF-8 under no other encoding", "", "<!-- caf\xe9 -->", "IS DAMAGED" },
    };

    const juce::String said[] = { "THE MIDI MAP FILE ", "THE TEMPLATES FILE ", "SETTINGS  |  THE SETTINGS FILE " };

    for (const auto& c : cases)
    {
        for (size_t i = 0; i < std::size (carriers); ++i)
        {
            const auto& carrier = carriers[i];
            SCOPED_TRACE (juce::String (carrier.what) + ": " + c.what);
            TempFolder folder;
            const auto file = carrier.fileIn (folder.dir);
            const bool latin = juce::String (c.what).contains ("ISO");
            const std::string text = std::string ("<?xml version=\"1.0\" encoding=\"") + (latin ? "ISO-8859-1" : "UTF-8") + "\"?>"
                                     + c.head + "<" + carrier.root + ">" + c.parts + "</" + carrier.root + ">";
            ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

            EXPECT_EQ (tesk::xml::read (file).problem(), c.problem);

            if (i == 2)
            {
                // The editor's settings: kept aside and told.
                tesk::kaldro::SettingsFile settings (file);
                EXPECT_TRUE (keptNote (settings).startsWith (said[i] + c.problem + "  |  KEPT AS ")) << keptNote (settings);
                juce::MemoryBlock kept;
                ASSERT_TRUE (settings.getKeptFile().loadFileAsData (kept));
                EXPECT_EQ (std::string (static_cast<const char*> (kept.getData()), kept.getSize()), text);
                continue;
            }

            // The map and the templates: never written over.
            EXPECT_EQ (carrier.save (file, folder.dir), said[i] + c.problem + "  |  NOT OVERWRITTEN");
            juce::MemoryBlock after;
            ASSERT_TRUE (file.loadFileAsData (after));
            EXPECT_EQ (std::string (static_cast<const char*> (after.getData()), after.getSize()), text);
        }
    }
}
