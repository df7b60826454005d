#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace tesk::xml
{

/** Every XML text the instrument reads (host states, preset, kit and sequence files, the MIDI map,
    the pad templates) goes through here: JUCE's parser recurses once per level of nesting and
    expands a document type's entities without limit, so input that would hurt it is refused
    before it gets there. */

// A whole state with a full MIDI map is about 150 kB; anything far bigger is not ours, and a
// file picked by mistake must not be read into memory whole.
constexpr size_t maxBytes = 4 * 1024 * 1024;

// Our documents are three levels deep; this leaves room and keeps the parser's stack small.
constexpr int maxDepth = 32;

// The largest document the instrument writes (a state with every controller of every channel
// learned) has about 2,300 elements of 14 attributes at most, under some 40 names. Far more than
// that is not ours, and is refused as too big before it costs more than its size.
constexpr size_t maxElements = 65536;
constexpr int maxAttributes = 64;           // on one element
constexpr size_t maxNames = 1024;           // distinct element and attribute names in a document

/** A comment inside an element reads as a child element of this name, its text (exactly as
    written between the markers) in the attribute "text": a reader carries it as it carries any
    element it does not know, and files::writeWhole writes it back as the comment it was. The
    name is no XML name, so no document can hold an element of its own that passes for one. */
extern const char* const commentTag;

/** A comment as the reader hands it on, for code that builds elements of its own. */
std::unique_ptr<juce::XmlElement> makeComment (const juce::String& text);

/** What reading found. */
enum class Outcome
{
    read,           // a document
    missing,        // no such file
    empty,          // nothing but blanks: holds nothing a write could lose
    unreadable,     // a folder, or a file that cannot be opened
    tooBig,         // over maxBytes, or more elements, attributes or names than any of ours
    refused,        // not well-formed, or nested deeper than maxDepth
    notOurs         // XML of a kind the instrument does not read: a document type, a processing
                    // instruction, or text in the encoding it declares other than UTF-8
};

struct Document
{
    std::unique_ptr<juce::XmlElement> root;     // set only when the outcome is `read`
    Outcome outcome = Outcome::missing;

    /** A file that is there and may hold the user's work, but could not be read: never
        written over. */
    bool mustNotBeReplaced() const noexcept;

    /** Why there is no document, for a status line after the file's name: "CANNOT BE READ",
        "IS TOO BIG", "IS DAMAGED" or "HOLDS XML THE INSTRUMENT DOES NOT READ"; empty when there
        is nothing to report. */
    juce::String problem() const;

    /** The same for a file whose root must be `rootTag`: "HOLDS SOMETHING ELSE" for a document
        with another root, which is another program's and never written over either. */
    juce::String problemWithRoot (const juce::String& rootTag) const;
};

/** Parses a whole document from UTF-8 text after the checks. */
Document parse (const char* utf8, size_t numBytes);

/** Reads a whole file (UTF-8, or UTF-16 with its byte-order mark) and parses it after the
    checks; a file over maxBytes is not loaded at all. */
Document read (const juce::File& file);

/** JUCE reads a number's exponent into an int that a long run of digits overflows (undefined,
    and a wrong value after it). True when `text`, read as JUCE reads a number, has an exponent
    of more than four digits: such text from outside must not reach JUCE's reader. */
bool hasRunawayExponent (const juce::String& text) noexcept;

/** A value from outside as a number, as JUCE reads it; `fallback` for text with a runaway
    exponent. */
double toDouble (const juce::var& value, double fallback) noexcept;

} // namespace tesk::xml
