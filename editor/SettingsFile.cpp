#include "editor/SettingsFile.h"

#include "base/XmlGuard.h"

#include <optional>
#include <string_view>

namespace tesk::kaldro
{

namespace
{

const juce::String rootTag ("PROPERTIES"), valueTag ("VALUE"), nameKey ("name"), valueKey ("val");

std::optional<juce::String> unescaped (std::string_view text)
{
    if (! juce::CharPointer_UTF8::isValidString (text.data(), (int) text.size()))
        return std::nullopt;

    return juce::String::fromUTF8 (text.data(), (int) text.size())
        .replace ("&quot;", "\"").replace ("&apos;", "'").replace ("&lt;", "<").replace ("&gt;", ">").replace ("&amp;", "&");
}

} // namespace

juce::StringPairArray salvageSettings (const juce::MemoryBlock& bytes)
{
    const std::string_view text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    juce::StringPairArray found;

    for (auto at = text.find ("<VALUE"); at != std::string_view::npos; at = text.find ("<VALUE", at + 6))
    {
        const auto end = text.find ('>', at);

        if (end == std::string_view::npos)
            break;

        const auto element = text.substr (at, end - at);
        const auto attribute = [element] (std::string_view key) -> std::optional<juce::String>
        {
            // Built by appending: GCC 12 takes `" " + std::string` for an overlapping copy.
            std::string lead (" ");
            lead.append (key).append ("=\"");
            const auto a = element.find (lead);

            if (a == std::string_view::npos)
                return std::nullopt;

            const auto from = a + lead.size();
            const auto to = element.find ('"', from);

            if (to == std::string_view::npos)
                return std::nullopt;

            return unescaped (element.substr (from, to - from));
        };

        const auto name = attribute ("name");
        const auto val = attribute ("val");

        if (name && val && name->isNotEmpty())
            found.set (*name, *val);
    }

    return found;
}

//==============================================================================
SettingsFile::SettingsFile (const juce::File& f) : juce::PropertySet (false), file (f)
{
    const auto present = tesk::xml::read (file);

    if (present.root != nullptr)
    {
        for (auto* e : present.root->getChildWithTagNameIterator (valueTag))
        {
            const auto name = e->getStringAttribute (nameKey);

            if (name.isEmpty())
                continue;

            // JUCE stores a value that is itself XML as a child element.
            if (auto* child = e->getFirstChildElement(); child != nullptr && ! child->isTextElement())
                getAllProperties().set (name, child->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()));
            else
                getAllProperties().set (name, e->getStringAttribute (valueKey));
        }

        return;
    }

    if (! present.mustNotBeReplaced())
        return;

    // Keep what can still be read, and the file itself beside it under a name no earlier kept
    // file has, before anything is written over it.
    juce::MemoryBlock bytes;

    if (present.outcome == tesk::xml::Outcome::refused && file.loadFileAsData (bytes))
    {
        const auto salvaged = salvageSettings (bytes);

        for (const auto& key : salvaged.getAllKeys())
            getAllProperties().set (key, salvaged[key]);
    }

    kept = file.getSiblingFile (file.getFileName() + ".unreadable").getNonexistentSibling (false);

    if (! file.moveFileTo (kept))
        kept = juce::File();

    needsWriting = getAllProperties().size() > 0;
}

bool SettingsFile::saveIfNeeded()
{
    if (! needsWriting)
        return true;

    juce::XmlElement doc (rootTag);
    const auto& all = getAllProperties();

    for (int i = 0; i < all.size(); ++i)
    {
        auto* e = doc.createNewChildElement (valueTag);
        e->setAttribute (nameKey, all.getAllKeys()[i]);
        e->setAttribute (valueKey, all.getAllValues()[i]);
    }

    if (! file.getParentDirectory().createDirectory().wasOk() || ! doc.writeTo (file, {}))
        return false;

    needsWriting = false;
    return true;
}

} // namespace tesk::kaldro
