#include "editor/SettingsFile.h"

#include "base/SafeSave.h"
#include "base/XmlGuard.h"

#include <map>
#include <set>
#include <optional>
#include <string_view>

namespace tesk::kaldro
{

namespace
{

const juce::String rootTag ("PROPERTIES"), valueTag ("VALUE"), nameKey ("name"), valueKey ("val");

// A value as JUCE's properties file reads it: a value that is XML is held as a child element.
juce::String valueIn (const juce::XmlElement& e)
{
    if (auto* child = e.getFirstChildElement(); child != nullptr && ! child->isTextElement())
        return child->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());

    return e.getStringAttribute (valueKey);
}

std::optional<juce::String> unescaped (std::string_view text)
{
    if (! juce::CharPointer_UTF8::isValidString (text.data(), (int) text.size()))
        return std::nullopt;

    return juce::String::fromUTF8 (text.data(), (int) text.size())
        .replace ("&quot;", "\"").replace ("&apos;", "'").replace ("&lt;", "<").replace ("&gt;", ">").replace ("&amp;", "&");
}

// Far more values than the instrument ever keeps (it has about ten): a file with more is not
// ours, and what is kept of one must write back as a file that reads.
constexpr size_t maxValues = 4096;
constexpr size_t maxSalvaged = maxValues / 2;      // room for the values set afterwards

std::map<juce::String, juce::String> salvaged (const juce::MemoryBlock& bytes)
{
    const std::string_view text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    std::map<juce::String, juce::String> found;

    for (auto at = text.find ("<VALUE"); at != std::string_view::npos && found.size() < maxSalvaged;
         at = text.find ("<VALUE", at + 6))
    {
        // A tag ends before the next one starts (a value holds no '<'), so no byte is looked at
        // twice, however the text was cut.
        const auto end = text.find_first_of ("<>", at + 1);

        if (end == std::string_view::npos)
            break;

        if (text[end] == '<')
            continue;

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
            found[*name] = *val;
    }

    return found;
}

// JUCE reads a value that starts like XML with its own parser (PropertySet::getXmlValue), which
// input made to hurt it can hang: such a value is kept only as the guarded reader reads it,
// written out again by JUCE, and dropped when that reader refuses it.
void guardXmlValues (std::map<juce::String, juce::String>& values)
{
    for (auto it = values.begin(); it != values.end();)
    {
        if (! it->second.trimStart().startsWithChar ('<'))
        {
            ++it;
            continue;
        }

        const auto text = it->second.toStdString();
        const auto doc = tesk::xml::parse (text.data(), text.size());

        if (doc.root == nullptr)
        {
            it = values.erase (it);
            continue;
        }

        it->second = doc.root->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
        ++it;
    }
}

} // namespace

juce::String keptNote (const SettingsFile& settings)
{
    const auto& kept = settings.getKeptFile();

    if (kept == juce::File())
        return {};

    // The editor and the standalone each keep a file of this name, in folders of their own.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto folder = kept.getParentDirectory();
    const auto where = folder == home ? juce::String ("~")
                     : folder.isAChildOf (home) ? "~/" + folder.getRelativePathFrom (home)
                     : folder.getFullPathName();

    return "SETTINGS  |  THE SETTINGS FILE " + settings.whyKept() + "  |  KEPT AS " + kept.getFileName() + "  |  IN " + where;
}

juce::StringPairArray salvageSettings (const juce::MemoryBlock& bytes)
{
    juce::StringPairArray result (false);
    result.addMap (salvaged (bytes));
    return result;
}

//==============================================================================
SettingsFile::SettingsFile (const juce::File& f) : juce::PropertySet (false), file (f)
{
    // Its folder may be shared with other programs: only this file's own leftovers go.
    tesk::files::removeLeftoversOf (file);
    auto present = tesk::xml::read (file);
    const bool ours = present.root != nullptr && present.root->hasTagName (rootTag);

    if (ours)
    {
        // Gathered in a map first: the property set looks through all its keys on every set.
        std::map<juce::String, juce::String> read;

        for (auto* e : present.root->getChildWithTagNameIterator (valueTag))
        {
            // A value without a name is no setting: it is carried as it came.
            if (const auto name = e->getStringAttribute (nameKey); name.isNotEmpty())
                read[name] = valueIn (*e);
        }

        if (read.size() <= maxValues)
        {
            guardXmlValues (read);
            getAllProperties().addMap (read);
            source = std::move (present.root);
            return;
        }
    }

    const bool tooMany = ours;
    const bool foreign = present.root != nullptr && ! ours;

    if (! tooMany && ! foreign && ! present.mustNotBeReplaced())
        return;

    keptBecause = tooMany ? juce::String ("HOLDS TOO MANY VALUES") : present.problemWithRoot (rootTag);

    // Keep what can still be read, and the file itself beside it under a name no earlier kept
    // file has, before anything is written over it.
    juce::MemoryBlock bytes;

    const bool salvageable = tooMany || present.outcome == tesk::xml::Outcome::refused || present.outcome == tesk::xml::Outcome::notOurs
                              || (present.outcome == tesk::xml::Outcome::tooBig && (juce::uint64) file.getSize() <= tesk::xml::maxBytes);

    if (salvageable && file.loadFileAsData (bytes))
    {
        auto values = salvaged (bytes);
        guardXmlValues (values);
        getAllProperties().addMap (values);
    }

    // Beside the file itself, where a link leads: the link stays, and the next save writes
    // through it.
    const auto real = tesk::files::linkedFile (file);
    kept = real.getSiblingFile (real.getFileName() + ".unreadable").getNonexistentSibling (false);

    if (! real.moveFileTo (kept))
        kept = juce::File();

    needsWriting = getAllProperties().size() > 0;
}

juce::Result SettingsFile::saveIfNeeded()
{
    if (! needsWriting)
        return juce::Result::ok();

    juce::XmlElement doc (rootTag);
    const auto& all = getAllProperties();
    std::vector<juce::XmlElement*> children;
    std::set<juce::String> done;

    const auto valueOf = [&all] (const juce::String& name, const juce::XmlElement* was)
    {
        auto* e = new juce::XmlElement (valueTag);
        e->setAttribute (nameKey, name);
        e->setAttribute (valueKey, all[name]);

        // What a later version wrote on a value stays with it.
        if (was != nullptr)
            for (int i = 0; i < was->getNumAttributes(); ++i)
                if (const auto key = was->getAttributeName (i); key != nameKey && key != valueKey)
                    e->setAttribute (key, was->getAttributeValue (i));
        return e;
    };

    // What the file held, in its order: the values as they are now, everything else as it came.
    if (source != nullptr)
    {
        for (int i = 0; i < source->getNumAttributes(); ++i)
            doc.setAttribute (source->getAttributeName (i), source->getAttributeValue (i));

        for (auto* e : source->getChildIterator())
        {
            const auto name = e->hasTagName (valueTag) ? e->getStringAttribute (nameKey) : juce::String();

            if (name.isEmpty())
            {
                children.push_back (new juce::XmlElement (*e));
                continue;
            }

            // A value that has not changed goes back as it came, whatever else it holds.
            if (all.containsKey (name) && done.insert (name).second)
                children.push_back (valueIn (*e) == all[name] ? new juce::XmlElement (*e) : valueOf (name, e));
        }
    }

    for (const auto& name : all.getAllKeys())
        if (done.insert (name).second)
            children.push_back (valueOf (name, nullptr));

    // From the last: JUCE's own append walks the whole list each time.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        doc.prependChildElement (*it);

    if (! tesk::files::makeFolderFor (file))
        return juce::Result::fail (tesk::files::whyNotWritten (tesk::files::Written::failed, "SETTINGS FILE"));

    if (const auto written = tesk::files::writeWhole (doc, file); written != tesk::files::Written::whole)
        return juce::Result::fail (tesk::files::whyNotWritten (written, "SETTINGS FILE"));

    needsWriting = false;
    return juce::Result::ok();
}

} // namespace tesk::kaldro
