#include "base/XmlGuard.h"

#include <expat.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tesk::xml
{

namespace
{

Document outcome (Outcome o)
{
    Document d;
    d.outcome = o;
    return d;
}

// JUCE writes control characters as character references, which XML 1.0 forbids and a strict
// parser refuses. Our own files may hold them (a name typed with one), so such references are
// carried through the parser as private-use characters and turned back afterwards.
constexpr juce::juce_wchar controlCarrier = 0xf0000;

bool isForbiddenReference (juce::uint32 c) noexcept
{
    return c < 0x20 && c != 0x9 && c != 0xa && c != 0xd && c != 0;
}

bool isCarrier (juce::uint32 c) noexcept
{
    return c >= (juce::uint32) controlCarrier && c < (juce::uint32) controlCarrier + 0x20;
}

bool startsWith (std::string_view text, size_t at, std::string_view head) noexcept
{
    return text.compare (at, head.size(), head) == 0;
}

// Where the markup that starts at `at` ends, for markup whose inside is no reference: a comment
// or a CDATA section. `at` itself for anything else.
size_t pastLiteral (std::string_view text, size_t at) noexcept
{
    for (const auto& [open, close] : { std::pair<std::string_view, std::string_view> { "<!--", "-->" },
                                      std::pair<std::string_view, std::string_view> { "<![CDATA[", "]]>" } })
    {
        if (startsWith (text, at, open))
        {
            const auto end = text.find (close, at + open.size());
            return end == std::string_view::npos ? text.size() : end + close.size();
        }
    }

    return at;
}

struct Carried
{
    std::string text;       // empty when there is nothing to carry, which is nearly always
    bool ambiguous = false; // the document holds a carrier of its own as well
};

// The text with every reference to a forbidden control character rewritten. Inside a comment
// or a CDATA section a reference is plain text and stays as written.
Carried carryControlReferences (std::string_view text)
{
    Carried out;
    size_t copied = 0;

    for (size_t at = text.find_first_of ("&<"); at != std::string_view::npos; at = text.find_first_of ("&<", at))
    {
        if (text[at] == '<')
        {
            const auto past = pastLiteral (text, at);
            at = past == at ? at + 1 : past;
            continue;
        }

        if (! startsWith (text, at, "&#"))
        {
            ++at;
            continue;
        }

        size_t i = at + 2;
        const bool hex = i < text.size() && (text[i] == 'x');
        i += hex ? 1 : 0;

        juce::uint32 value = 0;
        const size_t digitsFrom = i;

        for (; i < text.size() && i - digitsFrom < 8; ++i)
        {
            const char c = text[i];
            const int digit = (c >= '0' && c <= '9') ? c - '0'
                            : hex && (c >= 'a' && c <= 'f') ? c - 'a' + 10
                            : hex && (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (digit < 0)
                break;
            value = value * (hex ? 16u : 10u) + (juce::uint32) digit;
        }

        const auto from = at;
        at = i;

        if (i == digitsFrom || i >= text.size() || text[i] != ';')
            continue;

        out.ambiguous = out.ambiguous || isCarrier (value);

        if (! isForbiddenReference (value))
            continue;

        out.text.append (text.substr (copied, from - copied));
        out.text += "&#" + std::to_string (controlCarrier + value) + ";";
        copied = i + 1;
    }

    if (copied == 0)
        return {};

    out.text.append (text.substr (copied));

    // A carrier the text holds as it is would come back as a control character too.
    for (auto at = text.find ("\xf3\xb0\x80"); at != std::string_view::npos && ! out.ambiguous; at = text.find ("\xf3\xb0\x80", at + 1))
        out.ambiguous = at + 3 < text.size() && (unsigned char) text[at + 3] >= 0x80 && (unsigned char) text[at + 3] < 0xa0;

    return out;
}

// Private-use carriers back to the control characters they stand for, on the UTF-8 bytes in one
// pass: U+F0000 + c is F3 B0 80 (80 + c).
void uncarry (std::string& bytes)
{
    size_t to = 0;

    for (size_t from = 0; from < bytes.size();)
    {
        if (from + 3 < bytes.size() && (unsigned char) bytes[from] == 0xf3 && (unsigned char) bytes[from + 1] == 0xb0
             && (unsigned char) bytes[from + 2] == 0x80 && (unsigned char) bytes[from + 3] >= 0x80
             && (unsigned char) bytes[from + 3] < 0xa0)
        {
            bytes[to++] = (char) ((unsigned char) bytes[from + 3] - 0x80);
            from += 4;
        }
        else
        {
            bytes[to++] = bytes[from++];
        }
    }

    bytes.resize (to);
}

// Builds the element tree from expat's events, one level at a time on a stack of its own:
// nothing here recurses with the input, and nothing costs more than the input's size.
struct TreeBuilder
{
    XML_Parser parser = nullptr;
    std::unique_ptr<juce::XmlElement> root;
    std::vector<juce::XmlElement*> open;
    std::vector<size_t> firstChild;     // for each open element, where its children start in `children`

    // The children of every open element, in order. JUCE's own append walks the whole list,
    // so each element takes its children at once when it closes, by prepending from the back.
    std::vector<std::unique_ptr<juce::XmlElement>> children;

    // Every name seen, made into an identifier once: JUCE keeps identifiers in a global pool,
    // which a stream of new names would make large and slow.
    std::unordered_map<std::string, juce::Identifier> names;

    std::string text;           // character data of the innermost open element, not yet added
    bool carried = false;
    bool refused = false;
    bool tooMuch = false;
    bool notOurs = false;       // a kind of XML the instrument does not read
    std::string encoding;       // as the declaration names it
    size_t elements = 0;

    juce::String decode (const char* s, size_t n) const
    {
        if (! carried)
            return juce::String::fromUTF8 (s, (int) n);

        std::string bytes (s, n);
        uncarry (bytes);
        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    }

    const juce::Identifier* name (const XML_Char* s)
    {
        std::string key (s);

        if (auto found = names.find (key); found != names.end())
            return &found->second;

        if (names.size() >= maxNames)
            return nullptr;

        auto decoded = decode (key.data(), key.size());
        return &names.emplace (std::move (key), juce::Identifier (decoded)).first->second;
    }

    void refuse (bool becauseTooMuch = false, bool becauseNotOurs = false)
    {
        refused = true;
        tooMuch = tooMuch || becauseTooMuch;
        notOurs = notOurs || becauseNotOurs;
        XML_StopParser (parser, XML_FALSE);
    }

    bool countElement()
    {
        if (++elements <= maxElements)
            return true;

        refuse (true);
        return false;
    }

    // Text between elements becomes a text child, as JUCE's own parser makes it; blanks alone
    // are left out.
    void flushText()
    {
        if (text.empty())
            return;

        // A carriage return the text names by reference: JUCE writes it as it is, and every
        // reader takes that for a line end. It would not come back.
        if (text.find ('\r') != std::string::npos)
            return refuse();

        if (! open.empty() && text.find_first_not_of (" \t\r\n") != std::string::npos && countElement())
            children.emplace_back (juce::XmlElement::createTextElement (decode (text.data(), text.size())));

        text.clear();
    }

    void start (const XML_Char* tag, const XML_Char** attributes)
    {
        if (refused)
            return;

        flushText();

        if ((int) open.size() >= maxDepth || (root != nullptr && open.empty()))
            return refuse();

        if (! countElement())
            return;

        const auto* tagName = name (tag);

        if (tagName == nullptr)
            return refuse (true);

        auto element = std::make_unique<juce::XmlElement> (*tagName);
        int count = 0;

        for (auto** a = attributes; a[0] != nullptr; a += 2)
        {
            if (a[0][0] == 0)
                continue;

            const auto* attributeName = name (a[0]);

            if (attributeName == nullptr || ++count > maxAttributes)
                return refuse (true);

            element->setAttribute (*attributeName, decode (a[1], std::char_traits<char>::length (a[1])));
        }

        auto* raw = element.get();

        if (open.empty())
            root = std::move (element);
        else
            children.push_back (std::move (element));

        open.push_back (raw);
        firstChild.push_back (children.size());
    }

    void end()
    {
        if (refused || open.empty())
            return;

        flushText();

        auto* element = open.back();
        const auto first = firstChild.back();

        for (auto i = children.size(); i > first; --i)
            element->prependChildElement (children[i - 1].release());

        children.resize (first);
        open.pop_back();
        firstChild.pop_back();
    }

    static void onStart (void* self, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<TreeBuilder*> (self)->start (name, attributes);
    }

    static void onEnd (void* self, const XML_Char*)
    {
        static_cast<TreeBuilder*> (self)->end();
    }

    void comment (const XML_Char* data)
    {
        if (refused || open.empty())
            return;

        flushText();

        if (! countElement())
            return;

        children.push_back (makeComment (decode (data, std::char_traits<char>::length (data))));
    }

    static void onComment (void* self, const XML_Char* data)
    {
        static_cast<TreeBuilder*> (self)->comment (data);
    }

    static void onText (void* self, const XML_Char* s, int length)
    {
        auto& b = *static_cast<TreeBuilder*> (self);

        if (! b.open.empty() && length > 0)
            b.text.append (s, (size_t) length);
    }

    // A document type could declare entities, which would be expanded without limit; none of
    // our documents has one.
    static void onDoctype (void* self, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<TreeBuilder*> (self)->refuse (false, true);
    }

    // Nothing of ours writes one; a stray instruction marks a file that is not ours (and one
    // that hung JUCE's own parser).
    static void onInstruction (void* self, const XML_Char*, const XML_Char*)
    {
        static_cast<TreeBuilder*> (self)->refuse (false, true);
    }

    static void onEntity (void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                          const XML_Char*, const XML_Char*, const XML_Char*)
    {
        static_cast<TreeBuilder*> (self)->refuse (false, true);
    }

    static void onDeclaration (void* self, const XML_Char*, const XML_Char* encoding, int)
    {
        if (encoding != nullptr)
            static_cast<TreeBuilder*> (self)->encoding = encoding;
    }

    // Text that breaks as UTF-8 under a declaration of another encoding is that encoding's, not
    // damaged.
    bool declaresOtherEncoding() const
    {
        return ! encoding.empty() && ! juce::String (encoding).equalsIgnoreCase ("UTF-8");
    }
};

} // namespace

const char* const commentTag = "#comment";

std::unique_ptr<juce::XmlElement> makeComment (const juce::String& text)
{
    // JUCE checks every element's name as it makes one, and this one is no XML name on purpose:
    // it is made once, and copied.
    static const juce::XmlElement prototype { juce::Identifier (commentTag) };
    auto element = std::make_unique<juce::XmlElement> (prototype);
    element->setAttribute ("text", text);
    return element;
}

//==============================================================================
bool Document::mustNotBeReplaced() const noexcept
{
    return outcome == Outcome::unreadable || outcome == Outcome::tooBig || outcome == Outcome::refused
            || outcome == Outcome::notOurs;
}

juce::String Document::problemWithRoot (const juce::String& rootTag) const
{
    return root != nullptr && ! root->hasTagName (rootTag) ? juce::String ("HOLDS SOMETHING ELSE") : problem();
}

juce::String Document::problem() const
{
    switch (outcome)
    {
        case Outcome::unreadable:   return "CANNOT BE READ";
        case Outcome::tooBig:       return "IS TOO BIG";
        case Outcome::refused:      return "IS DAMAGED";
        case Outcome::notOurs:      return "HOLDS XML THE INSTRUMENT DOES NOT READ";
        case Outcome::read:
        case Outcome::missing:
        case Outcome::empty:
        default:                    return {};
    }
}

namespace
{

// UTF-16 after its byte-order mark to UTF-8, given up as soon as the text passes maxBytes (CJK
// text grows by half): no input costs more than its own size to refuse. A lone surrogate is
// no character; an odd last byte is dropped, as JUCE drops it.
Outcome utf16ToUtf8 (const juce::uint8* data, size_t size, std::string& out)
{
    const bool big = data[0] == 0xfe;
    const auto unitAt = [data, big] (size_t i) { return (juce::uint32) (big ? (data[i] << 8 | data[i + 1]) : (data[i] | data[i + 1] << 8)); };
    const size_t end = size & ~(size_t) 1;

    out.clear();
    out.reserve (std::min (end / 2 * 3, maxBytes + 4));

    for (size_t i = 2; i < end; i += 2)
    {
        auto c = unitAt (i);

        if (c >= 0xdc00 && c < 0xe000)
            return Outcome::refused;

        if (c >= 0xd800 && c < 0xdc00)
        {
            const auto low = i + 2 < end ? unitAt (i + 2) : 0u;

            if (low < 0xdc00 || low >= 0xe000)
                return Outcome::refused;

            c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
            i += 2;
        }

        if (c < 0x80)
        {
            out += (char) c;
        }
        else if (c < 0x800)
        {
            out += (char) (0xc0 | c >> 6);
            out += (char) (0x80 | (c & 0x3f));
        }
        else if (c < 0x10000)
        {
            out += (char) (0xe0 | c >> 12);
            out += (char) (0x80 | ((c >> 6) & 0x3f));
            out += (char) (0x80 | (c & 0x3f));
        }
        else
        {
            out += (char) (0xf0 | c >> 18);
            out += (char) (0x80 | ((c >> 12) & 0x3f));
            out += (char) (0x80 | ((c >> 6) & 0x3f));
            out += (char) (0x80 | (c & 0x3f));
        }

        if (out.size() > maxBytes)
            return Outcome::tooBig;
    }

    return Outcome::read;
}

} // namespace

Document parse (const char* utf8, size_t numBytes)
{
    if (utf8 == nullptr || numBytes == 0)
        return outcome (Outcome::empty);

    if (numBytes > maxBytes)
        return outcome (Outcome::tooBig);

    std::string_view text (utf8, numBytes);

    if (text.find_first_not_of (" \t\r\n") == std::string_view::npos)
        return outcome (Outcome::empty);

    TreeBuilder builder;
    const auto carried = carryControlReferences (text);
    builder.carried = ! carried.text.empty();

    // What the document would read as could not be told from what it holds: refused, rather
    // than changed by a save.
    if (builder.carried && carried.ambiguous)
        return outcome (Outcome::refused);

    if (builder.carried)
        text = carried.text;

    // The text is UTF-8 whatever its declaration says, as JUCE writes and reads it.
    builder.parser = XML_ParserCreate ("UTF-8");

    if (builder.parser == nullptr)
        return outcome (Outcome::refused);

    XML_SetUserData (builder.parser, &builder);
    XML_SetElementHandler (builder.parser, TreeBuilder::onStart, TreeBuilder::onEnd);
    XML_SetCharacterDataHandler (builder.parser, TreeBuilder::onText);
    XML_SetCommentHandler (builder.parser, TreeBuilder::onComment);
    XML_SetStartDoctypeDeclHandler (builder.parser, TreeBuilder::onDoctype);
    XML_SetEntityDeclHandler (builder.parser, TreeBuilder::onEntity);
    XML_SetProcessingInstructionHandler (builder.parser, TreeBuilder::onInstruction);
    XML_SetXmlDeclHandler (builder.parser, TreeBuilder::onDeclaration);
    XML_SetParamEntityParsing (builder.parser, XML_PARAM_ENTITY_PARSING_NEVER);

    const auto status = XML_Parse (builder.parser, text.data(), (int) text.size(), XML_TRUE);
    XML_ParserFree (builder.parser);

    if (builder.tooMuch)
        return outcome (Outcome::tooBig);

    if (builder.notOurs || (status != XML_STATUS_OK && builder.declaresOtherEncoding()))
        return outcome (Outcome::notOurs);

    if (status != XML_STATUS_OK || builder.refused || builder.root == nullptr || ! builder.open.empty())
        return outcome (Outcome::refused);

    auto d = outcome (Outcome::read);
    d.root = std::move (builder.root);
    return d;
}

bool hasRunawayExponent (const juce::String& text) noexcept
{
    auto p = text.getCharPointer().findEndOfWhitespace();

    if (*p == '-' || *p == '+')
        ++p;

    bool mantissa = false;

    for (; p.isDigit() || *p == '.'; ++p)
        mantissa = mantissa || p.isDigit();

    if (! mantissa || (*p != 'e' && *p != 'E'))
        return false;

    ++p;

    if (*p == '-' || *p == '+')
        ++p;

    while (*p == '0')
        ++p;

    int digits = 0;

    for (; p.isDigit(); ++p)
        if (++digits > 4)
            return true;

    return false;
}

double toDouble (const juce::var& value, double fallback) noexcept
{
    if (value.isString() && hasRunawayExponent (value.toString()))
        return fallback;

    return (double) value;
}

Document read (const juce::File& file)
{
    if (file == juce::File())
        return outcome (Outcome::missing);

    // One open file, read to its end: a file replaced whole (renamed over) meanwhile is read as
    // the one that was opened, never as the length of one and the bytes of the other. Opened
    // without waiting, so that a pipe of that name cannot hold the reader.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);

    if (fd < 0)
        return outcome (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG ? Outcome::missing : Outcome::unreadable);

    const struct Closer { int fd; ~Closer() { ::close (fd); } } closer { fd };
    struct stat st {};

    if (::fstat (fd, &st) != 0 || S_ISDIR (st.st_mode))
        return outcome (Outcome::unreadable);

    // Only a plain file holds a document; anything else of that name holds none to lose.
    if (! S_ISREG (st.st_mode) || st.st_size <= 0)
        return outcome (Outcome::empty);

    if ((juce::uint64) st.st_size > maxBytes)
        return outcome (Outcome::tooBig);

    // To the end, whatever the size said: a file that grew since is still read whole (and
    // refused once past the limit), one that shrank ends where it ends.
    std::string bytes;
    bytes.resize ((size_t) st.st_size + 1);
    size_t got = 0;

    for (;;)
    {
        if (got == bytes.size())
        {
            if (bytes.size() > maxBytes)
                return outcome (Outcome::tooBig);

            bytes.resize (std::min (bytes.size() * 2, maxBytes + 1));
        }

        const auto n = ::read (fd, bytes.data() + got, bytes.size() - got);

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0)
            return outcome (Outcome::unreadable);

        if (n == 0)
            break;

        got += (size_t) n;
    }

    if (got > maxBytes)
        return outcome (Outcome::tooBig);

    if (got == 0)
        return outcome (Outcome::empty);

    // Text saved as UTF-16 (with its byte-order mark) is read as such; anything else goes to the
    // parser as it is, which takes it as UTF-8 and refuses it when it is not.
    const auto* data = reinterpret_cast<const juce::uint8*> (bytes.data());
    const bool utf16 = got >= 2 && ((data[0] == 0xff && data[1] == 0xfe) || (data[0] == 0xfe && data[1] == 0xff));

    if (! utf16)
        return parse (bytes.data(), got);

    std::string utf8;

    if (const auto converted = utf16ToUtf8 (data, got, utf8); converted != Outcome::read)
        return outcome (converted);

    return parse (utf8.data(), utf8.size());
}

} // namespace tesk::xml
