/*
 * Feeds well-formed, damaged and oversized XML to tesk::xml::parse, which takes bytes in memory,
 * and to tesk::xml::read, which takes a file, and checks the Outcome that comes back. Most tests
 * walk a table of cases and then look at the document's root, its problem text or whether it may
 * be replaced. Trees that are read are held against JUCE's own element trees, attribute order
 * included. The file tests work in a TempFolder of their own, and one of them reads while a second
 * thread keeps renaming other files over the path. Another test covers the guarded conversion of
 * text to numbers.
 */
#include "base/XmlGuard.h"

#include "HostileXml.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <iterator>
#include <thread>

#include <unistd.h>

namespace
{

using tesk::xml::Outcome;

// Opens all the elements first and closes them afterwards, so the depth is exactly the count: 2
// levels give "<a><a></a></a>". With 0 the text is empty.
std::string nested (int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i) text += "<a>";
    for (int i = 0; i < levels; ++i) text += "</a>";
    return text;
}

// The limits themselves: the deepest and the biggest document still read, one more is refused.
TEST (XmlGuard, LimitsAndWhatTheyRefuse)
{
    // The 7 bytes taken off are the tags, 3 for "<a>" and 4 for "</a>", so the whole text comes to
    // maxBytes exactly.
    std::string biggest = "<a>" + std::string (tesk::xml::maxBytes - 7, ' ') + "</a>";
    ASSERT_EQ (biggest.size(), tesk::xml::maxBytes);

    struct Case { const char* what; std::string text; Outcome outcome; };
    // The row one byte over the limit only adds a blank after the root, which is still good XML,
    // so nothing but its size can refuse it. The NUL row passes its length of 8 (3 + 1 + 4)
    // because a string built from the literal alone would stop at the NUL.
    std::vector<Case> cases = {
        { "a document", "<?xml version=\"1.0\"?><a x=\"1\"><b/></a>", Outcome::read },
        { "32 levels", nested (tesk::xml::maxDepth), Outcome::read },
        { "33 levels", nested (tesk::xml::maxDepth + 1), Outcome::refused },
        { "'>' inside quotes, tags inside comments and CDATA", "<a x=\"b>\"><!-- <c> --><![CDATA[<d>]]></a>", Outcome::read },
        { "'<' inside quotes", "<a x=\"<b>\"/>", Outcome::refused },
        { "the biggest", biggest, Outcome::read },
        { "one byte more", biggest + " ", Outcome::tooBig },
        { "nothing", "", Outcome::empty },
        { "blanks", " \r\n\t ", Outcome::empty },
        { "cut short", "<a><b></a>", Outcome::refused },
        { "no XML", "just words", Outcome::refused },
        { "a harmless document type", "<!DOCTYPE a><a/>", Outcome::notOurs },
        { "an instruction before the root", "<?xml-stylesheet href=\"x\"?><a/>", Outcome::notOurs },
        { "invalid UTF-8", "<a x=\"\xc3\x28\xff\"/>", Outcome::refused },
        { "a second root", "<a/><b/>", Outcome::refused },
        { "a NUL inside", std::string ("<a>\0</a>", 8), Outcome::refused },
        { "an undeclared entity", "<a x=\"&nope;\"/>", Outcome::refused },
    };

    const auto hostile = tesk::test::hostileXml ("a");
    // Matched by position to the list from hostileXml: a shape added or moved there needs its
    // outcome added or moved here.
    const Outcome hostileOutcomes[] = { Outcome::refused, Outcome::tooBig, Outcome::notOurs, Outcome::notOurs,
                                        Outcome::refused, Outcome::notOurs, Outcome::refused };
    // Fatal, because the loop below indexes both lists with the same i.
    ASSERT_EQ (hostile.size(), std::size (hostileOutcomes));

    for (size_t i = 0; i < hostile.size(); ++i)
        cases.push_back ({ hostile[i].what, hostile[i].text, hostileOutcomes[i] });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto doc = tesk::xml::parse (c.text.data(), c.text.size());
        EXPECT_EQ (doc.outcome, c.outcome);
        // A root exists exactly when the outcome is read, so a caller may test either one.
        EXPECT_EQ (doc.root != nullptr, c.outcome == Outcome::read);

        // These are the outcomes where the text holds something that was not taken in. Empty text
        // has nothing to lose, so it may be replaced and reports no problem.
        const bool keep = c.outcome == Outcome::refused || c.outcome == Outcome::tooBig || c.outcome == Outcome::notOurs;
        EXPECT_EQ (doc.mustNotBeReplaced(), keep);
        EXPECT_EQ (doc.problem().isNotEmpty(), keep);
    }
}

// What JUCE writes reads back as the same tree: awkward characters, control characters (which
// JUCE writes as references a strict parser refuses), text, blanks and the declaration.
TEST (XmlGuard, ReadsWhatJuceWrites)
{
    // The blank after \x1f is needed: a hex escape takes in all the hex digits that follow, and
    // the "e" of "end" is one.
    const juce::String awkward (juce::CharPointer_UTF8 ("q\"uo'te <tag> & amp\nline\ttab\r \xc3\x84 \xf0\x9f\xa5\x81 \x01\x1f end"));

    juce::XmlElement root ("TESK_KALDRO");
    root.setAttribute ("name", awkward);
    auto* child = root.createNewChildElement ("PARAM");
    child->setAttribute ("id", "kick_tune");
    child->setAttribute ("value", 0.25);
    child->addTextElement ("some text");
    root.createNewChildElement ("EMPTY");

    // The default format puts elements on lines of their own with indentation, the other writes
    // one line. Both must give the same tree, so blanks between elements may not turn up as text
    // elements.
    for (const auto& format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine() })
    {
        const auto text = root.toString (format).toStdString();
        const auto doc = tesk::xml::parse (text.data(), text.size());
        ASSERT_EQ (doc.outcome, Outcome::read) << text;
        // The false keeps attribute order in the comparison: the same attributes in another order
        // would fail.
        EXPECT_TRUE (doc.root->isEquivalentTo (&root, false)) << doc.root->toString();
        EXPECT_EQ (doc.root->getStringAttribute ("name"), awkward);
    }

    // A declaration that names another encoding: the text is still read as UTF-8.
    const std::string latin = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a x=\"\xc3\x84\"/>";
    // The bytes C3 84 are one character in UTF-8 but two in ISO-8859-1, so the attribute's value
    // shows which encoding was used.
    const auto doc = tesk::xml::parse (latin.data(), latin.size());
    ASSERT_EQ (doc.outcome, Outcome::read);
    EXPECT_EQ (doc.root->getStringAttribute ("x"), juce::String (juce::CharPointer_UTF8 ("\xc3\x84")));
}

// Files as the instrument writes them (the seed corpus: a state, a preset, kit and sequence, a
// MIDI map, the templates, the settings) read into the very tree JUCE's own parser gives.
TEST (XmlGuard, TheInstrumentsOwnFilesReadAsBefore)
{
    // Counts the files really compared. Without the check at the end, an empty corpus folder would
    // let the test pass having compared nothing.
    int compared = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File (KALDRO_FUZZ_CORPUS), true, "*", juce::File::findFiles))
    {
        const auto f = entry.getFile();
        // Hostile shapes, and what the fuzzers found, are not the instrument's own.
        const auto name = f.getFileName();
        if (name.startsWith ("hostile-") || name.startsWith ("found-") || name.endsWith ("-block"))
            continue;

        SCOPED_TRACE (f.getFullPathName());
        const auto juces = juce::parseXML (f);
        ASSERT_NE (juces, nullptr);
        const auto ours = tesk::xml::read (f);
        ASSERT_EQ (ours.outcome, Outcome::read);
        EXPECT_TRUE (ours.root->isEquivalentTo (juces.get(), false));
        ++compared;
    }
    EXPECT_GE (compared, 9);
}

TEST (XmlGuard, NumbersWithRunawayExponentsNeverReachJucesReader)
{
    // Leading zeros of the exponent do not count: 000000000009999 is as harmless as 9999, while
    // 00000123456 is still a runaway. An "e" with no number before it, as in "Tree123456", starts
    // no exponent.
    struct Case { const char* text; bool runaway; };
    for (const auto& c : { Case { "1e5619471420", true }, Case { " -2.5E+12345", true }, Case { ".5e-00000123456", true },
                           Case { "1e9999", false }, Case { "1e000000000009999", false }, Case { "12345678901234567890", false },
                           Case { "e123456", false }, Case { "Tree123456", false }, Case { "0.7", false }, Case { "", false } })
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (tesk::xml::hasRunawayExponent (c.text), c.runaway);
        // The -1.0 is the fallback and comes back only for a runaway exponent. Text that is no
        // number gives what JUCE gives, so "" yields 0 and not -1.
        EXPECT_EQ (tesk::xml::toDouble (juce::var (c.text), -1.0), c.runaway ? -1.0 : juce::String (c.text).getDoubleValue());
    }

    // A var that already holds a double keeps its value.
    EXPECT_EQ (tesk::xml::toDouble (juce::var (0.25), -1.0), 0.25);
}

TEST (XmlGuard, FilesAreReadWholeOrNotAtAll)
{
    tesk::test::TempFolder temp;
    const auto file = temp.dir.getChildFile ("doc.xml");

    EXPECT_EQ (tesk::xml::read (file).outcome, Outcome::missing);
    EXPECT_EQ (tesk::xml::read (juce::File()).outcome, Outcome::missing);
    // A folder exists but has no bytes to read, so it is told apart from a missing file.
    EXPECT_EQ (tesk::xml::read (temp.dir).outcome, Outcome::unreadable);
    EXPECT_EQ (tesk::xml::read (temp.dir).problem(), "CANNOT BE READ");

    ASSERT_TRUE (file.create().wasOk());
    EXPECT_EQ (tesk::xml::read (file).outcome, Outcome::empty);

    // UTF-16 with its byte-order mark reads like its text.
    juce::MemoryOutputStream wide;
    // FF FE marks little-endian, which is also the order writeShort uses, so the code units below
    // match the mark.
    wide.writeByte ((char) 0xff);
    wide.writeByte ((char) 0xfe);
    for (auto c : juce::String (juce::CharPointer_UTF8 ("<a x=\"\xc3\x84\"/>")))
        wide.writeShort ((short) c);

    ASSERT_TRUE (file.replaceWithData (wide.getData(), wide.getDataSize()));
    const auto doc = tesk::xml::read (file);
    ASSERT_NE (doc.root, nullptr);
    EXPECT_EQ (doc.root->getStringAttribute ("x"), juce::String (juce::CharPointer_UTF8 ("\xc3\x84")));

    // UTF-8 with its byte-order mark reads too; bytes that are no UTF-8 are refused, a cut
    // sequence at the very end included.
    struct Bytes { const char* what; std::string bytes; Outcome outcome; };
    for (const auto& c : { Bytes { "a UTF-8 mark", "\xef\xbb\xbf<a x=\"1\"/>", Outcome::read },
                           Bytes { "a cut sequence at the end", "<a x=\"1\"/>\xf0", Outcome::refused },
                           Bytes { "a stray byte", "<a x=\"\xff\"/>", Outcome::refused } })
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        EXPECT_EQ (tesk::xml::read (file).outcome, c.outcome);
    }

    // A file over the limit is refused by its size, before it is loaded.
    {
        // A FileOutputStream opens an existing file at its end, hence the rewind and truncate. The
        // inner scope closes the stream, so all the bytes are in the file before it is read.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        out.setPosition (0);
        out.truncate();
        out << "<a>";
        // Writes 5,242,880 blanks between two good tags, so only the size is wrong with this file.
        for (int i = 0; i < 5 * 1024; ++i)
            out << juce::String::repeatedString (" ", 1024);
        out << "</a>";
    }
    EXPECT_EQ (tesk::xml::read (file).outcome, Outcome::tooBig);
    EXPECT_EQ (tesk::xml::read (file).problem(), "IS TOO BIG");
}

// A file replaced whole (renamed over, as every save does) while it is read is read as the one
// or the other, whole: never the length of one with the bytes of the other.
TEST (XmlGuard, AFileRenamedOverWhileItIsReadIsReadWhole)
{
    tesk::test::TempFolder temp;
    const auto file = temp.dir.getChildFile ("doc.xml");
    const auto small = temp.dir.getChildFile ("small"), big = temp.dir.getChildFile ("big");
    ASSERT_TRUE (small.replaceWithText ("<small/>"));
    ASSERT_TRUE (big.replaceWithText ("<big>" + juce::String::repeatedString ("<b x=\"1\"/>", 4000) + "</big>"));
    // The file must exist before the renamer starts, or an early read would find nothing and count
    // as torn.
    ASSERT_TRUE (small.copyFileTo (file));

    constexpr int renames = 10000;
    std::atomic<bool> done { false };
    std::thread renamer ([&]
    {
        const auto next = temp.dir.getChildFile ("next").getFullPathName();

        // Each round hard-links one of the two sources as "next" and renames that over the file,
        // so the sources stay in place and the path never goes without a file. The unlink clears
        // the name first, because link fails on a name that exists.
        for (int i = 0; i < renames; ++i)
        {
            ::unlink (next.toRawUTF8());
            ::link (((i % 2) == 0 ? big : small).getFullPathName().toRawUTF8(), next.toRawUTF8());
            ::rename (next.toRawUTF8(), file.getFullPathName().toRawUTF8());
        }

        done = true;
    });

    int reads = 0, torn = 0;

    // Nothing in this loop may leave the test early: destroying a thread that has not been joined
    // ends the process. So it counts, and the checks wait until after the join.
    while (! done)
    {
        const auto doc = tesk::xml::read (file);
        ++reads;
        // Adds 0 for a whole document, either the small root or one with all 4000 children, and 1
        // for anything else, a read without a root included.
        torn += doc.root != nullptr && (doc.root->hasTagName ("small") || doc.root->getNumChildElements() == 4000) ? 0 : 1;
    }

    renamer.join();
    std::cout << "reads during " << renames << " renames: " << reads << ", torn: " << torn << std::endl;
    EXPECT_EQ (torn, 0);
    EXPECT_GT (reads, 0);
}

// UTF-16 in either byte order, held to the same limit as the UTF-8 it becomes: text that would
// pass it is refused before more than the limit is converted.
TEST (XmlGuard, Utf16ReadsInBothOrdersAndIsBoundedByItsUtf8)
{
    // Code units as given, after the mark of the order.
    const auto utf16 = [] (const std::u16string& text, bool bigEndian, bool oddByte = false)
    {
        std::string bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";
        for (auto unit : text)
        {
            // For U+00C4, hi is 00 and lo is C4: big-endian writes 00 C4, little-endian C4 00.
            const char hi = (char) (unit >> 8), lo = (char) (unit & 0xff);
            bytes += bigEndian ? hi : lo;
            bytes += bigEndian ? lo : hi;
        }
        return oddByte ? bytes + "\n" : bytes;
    };

    // This character takes two bytes in UTF-16 and three in UTF-8, so a file well under the limit
    // can pass it once converted.
    const auto cjk = [] (size_t n) { return u"<a>" + std::u16string (n, u'\x9f13') + u"</a>"; };
    // The division rounds down, so the text ends at most two bytes short of the limit and one more
    // character always passes it.
    const auto most = (tesk::xml::maxBytes - 7) / 3;    // "<a>" + n three-byte characters + "</a>"

    struct Case { const char* what; std::string bytes; Outcome outcome; const char* x; };
    // In the last row the mark's 2 bytes and the units fill maxBytes, and the UTF-8 would be about
    // one and a half times that. It has no tags either, so tooBig rather than refused shows that
    // the size is judged first.
    const Case cases[] = {
        { "little-endian", utf16 (u"<a x=\"\x00c4\"/>", false), Outcome::read, "\xc3\x84" },
        { "big-endian", utf16 (u"<a x=\"\x00c4\"/>", true), Outcome::read, "\xc3\x84" },
        { "a character past 16 bits", utf16 (u"<a x=\"\xd83e\xdd41\"/>", true), Outcome::read, "\xf0\x9f\xa5\x81" },
        { "an odd byte at the end", utf16 (u"<a x=\"1\"/>", false, true), Outcome::read, "1" },
        { "a lone low surrogate", utf16 (u"<a x=\"\xdd41\"/>", false), Outcome::refused, nullptr },
        { "a high surrogate with no low one", utf16 (u"<a x=\"\xd83e\"/>", false), Outcome::refused, nullptr },
        { "a high surrogate last", utf16 (u"<a/>\xd83e", false), Outcome::refused, nullptr },
        { "CJK text exactly at the limit in UTF-8", utf16 (cjk (most), false), Outcome::read, nullptr },
        { "one character more", utf16 (cjk (most + 1), false), Outcome::tooBig, nullptr },
        { "a file of the largest size, half as long again in UTF-8",
          utf16 (std::u16string (tesk::xml::maxBytes / 2 - 1, u'\x9f13'), false), Outcome::tooBig, nullptr },
    };

    tesk::test::TempFolder temp;
    const auto file = temp.dir.getChildFile ("wide.xml");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        const auto doc = tesk::xml::read (file);
        EXPECT_EQ (doc.outcome, c.outcome);
        // A null x means there is no attribute to compare. The root is tested too, so a wrong
        // outcome is reported above instead of crashing here.
        if (c.x != nullptr && doc.root != nullptr)
        {
            EXPECT_EQ (doc.root->getStringAttribute ("x"), juce::String (juce::CharPointer_UTF8 (c.x)));
        }
    }
}

} // namespace
