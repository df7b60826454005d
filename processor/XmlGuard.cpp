#include "processor/XmlGuard.h"

#include <algorithm>
#include <string_view>

namespace tesk::xml
{

namespace
{

bool startsWith (std::string_view text, size_t at, std::string_view prefix) noexcept
{
    return text.compare (at, prefix.size(), prefix) == 0;
}

// Deepest element nesting of an XML text. It never counts fewer levels than the parser would
// descend: comments, CDATA and declarations are skipped the way the parser skips them, and an
// opening tag is any other '<' (quotes inside the tag respected).
int deepestNesting (std::string_view text) noexcept
{
    int depth = 0, deepest = 0;
    size_t i = 0;
    const auto n = text.size();

    auto skipPast = [&] (std::string_view end)
    {
        const auto found = text.find (end, i);
        i = found == std::string_view::npos ? n : found + end.size();
    };

    while (i < n)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        if (startsWith (text, i, "<!--"))
            skipPast ("-->");
        else if (startsWith (text, i, "<![CDATA["))
            skipPast ("]]>");
        else if (startsWith (text, i, "<?") || startsWith (text, i, "<!"))
            skipPast (">");
        else if (startsWith (text, i, "</"))
        {
            --depth;
            skipPast (">");
        }
        else
        {
            char quote = 0;
            size_t j = i + 1;

            for (; j < n; ++j)
            {
                const char c = text[j];

                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }

            if (! (j < n && text[j - 1] == '/'))
                deepest = std::max (deepest, ++depth);

            i = j + 1;
        }
    }

    return deepest;
}

Document outcome (Outcome o)
{
    Document d;
    d.outcome = o;
    return d;
}

} // namespace

//==============================================================================
bool Document::mustNotBeReplaced() const noexcept
{
    return outcome == Outcome::unreadable || outcome == Outcome::tooBig || outcome == Outcome::refused;
}

juce::String Document::problem() const
{
    switch (outcome)
    {
        case Outcome::unreadable:   return "CANNOT BE READ";
        case Outcome::tooBig:       return "IS TOO BIG";
        case Outcome::refused:      return "IS DAMAGED";
        case Outcome::read:
        case Outcome::missing:
        case Outcome::empty:
        default:                    return {};
    }
}

Document parse (const char* utf8, size_t numBytes)
{
    if (utf8 == nullptr || numBytes == 0)
        return outcome (Outcome::empty);

    if (numBytes > maxBytes)
        return outcome (Outcome::tooBig);

    const std::string_view text (utf8, numBytes);

    if (text.find_first_not_of (" \t\r\n") == std::string_view::npos)
        return outcome (Outcome::empty);

    if (deepestNesting (text) > maxDepth)
        return outcome (Outcome::refused);

    const auto decoded = juce::String::fromUTF8 (utf8, (int) numBytes);

    // A document type's entities would be expanded without limit, or forever when one names
    // itself; none of our documents has one.
    if (decoded.containsIgnoreCase ("<!DOCTYPE"))
        return outcome (Outcome::refused);

    auto d = outcome (Outcome::read);
    d.root = juce::parseXML (decoded);

    if (d.root == nullptr)
        d.outcome = Outcome::refused;

    return d;
}

Document read (const juce::File& file)
{
    if (file == juce::File() || ! file.exists())
        return outcome (Outcome::missing);

    if (file.isDirectory())
        return outcome (Outcome::unreadable);

    const auto size = file.getSize();

    if (size <= 0)
        return outcome (Outcome::empty);

    if ((juce::uint64) size > maxBytes)
        return outcome (Outcome::tooBig);

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return outcome (Outcome::unreadable);

    // Text saved as UTF-16 (with its byte-order mark) is read as such, like the parser would.
    const auto text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
    const auto utf8 = text.toStdString();
    return parse (utf8.data(), utf8.size());
}

} // namespace tesk::xml
