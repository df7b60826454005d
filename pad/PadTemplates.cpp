/*
 * Builds the factory pad templates from rows of the parameter table and keeps the user's own in an
 * XML file. Saving, deleting and replacing the list end in one routine, which takes a lock, reads
 * the file afresh, changes the list in memory and writes it back. The XML tree that was read
 * travels beside the list, so the writer can carry over what the list does not hold. A file that
 * cannot be read stops the work before the change is made.
 */
#include "pad/PadTemplates.h"

#include "engine/ParamTable.h"
#include "engine/Values.h"
#include "base/Capitals.h"
#include "base/SafeSave.h"
#include "base/XmlGuard.h"

#include <algorithm>
#include <thread>

namespace tesk::pad
{

namespace
{
    juce::String idOfRow (int row)
    {
        return kaldro::getParamSpec (row).id;
    }

    // Targets go in as X, Y, Z, W; `corners` stays false and the corner arrays keep their
    // defaults.
    Template axes (const juce::String& name, int x, int y, int z, int w)
    {
        Template tpl;
        tpl.name = name;
        const int rows[4] = { x, y, z, w };

        for (int i = 0; i < 4; ++i)
            tpl.t[(size_t) i] = idOfRow (rows[i]);

        return tpl;
    }

    struct Corner
    {
        int row;
        bool down;
    };

    // W comes first here, whereas axes() takes it last, so a set of rows moved from one kind to
    // the other has to be reordered.
    Template corners (const juce::String& name, Corner w, Corner x, Corner y, Corner z)
    {
        Template tpl;
        tpl.name = name;
        tpl.corners = true;
        const Corner all[4] = { w, x, y, z };

        for (int i = 0; i < 4; ++i)
        {
            tpl.c[(size_t) i] = idOfRow (all[i].row);
            tpl.d[(size_t) i] = all[i].down;
        }

        return tpl;
    }

    // Reading checks the root against this tag and writing creates it, so a new spelling would
    // shut out files saved before.
    const juce::Identifier rootTag ("PADTEMPLATES");
    const juce::Identifier templateTag ("TEMPLATE");

    juce::Result notOverwritten (const UserTemplates& file)
    {
        return juce::Result::fail (file.error + "  |  NOT OVERWRITTEN");
    }

    // A missing attribute reads as empty or false, so an absent target means none. Attributes it
    // does not know are lost here, which is why writeList copies an unchanged element instead of
    // rebuilding it.
    Template templateOf (const juce::XmlElement& e)
    {
        Template tpl;
        tpl.name = e.getStringAttribute ("name");
        tpl.corners = e.getBoolAttribute ("corners");

        for (int i = 0; i < 4; ++i)
        {
            const auto n = juce::String (i);
            tpl.t[(size_t) i] = e.getStringAttribute ("t" + n);
            tpl.c[(size_t) i] = e.getStringAttribute ("c" + n);
            tpl.d[(size_t) i] = e.getBoolAttribute ("d" + n);
        }

        return tpl;
    }

    // The caller owns the new element until the root takes it as a child. A field written here
    // must be read in templateOf too, or it is lost at the next load.
    juce::XmlElement* elementOf (const Template& tpl)
    {
        auto* e = new juce::XmlElement (templateTag);
        e->setAttribute ("name", tpl.name);
        e->setAttribute ("corners", tpl.corners ? 1 : 0);

        for (int i = 0; i < 4; ++i)
        {
            const auto n = juce::String (i);
            e->setAttribute ("t" + n, tpl.t[(size_t) i]);
            e->setAttribute ("c" + n, tpl.c[(size_t) i]);
            e->setAttribute ("d" + n, tpl.d[(size_t) i] ? 1 : 0);
        }

        return e;
    }

    // The list is written as it stands, over what the file held: everything else of it stays in
    // its place, and a template the list keeps unchanged stays as it came (with what a later
    // version added to it). Callers have made sure the file may be replaced.
    juce::Result writeList (const juce::File& file, const std::vector<Template>& list, const juce::XmlElement* source)
    {
        juce::XmlElement root (rootTag);
        std::vector<juce::XmlElement*> children;
        // Index of the first list entry not yet matched to an element of the file.
        size_t next = 0;

        if (source != nullptr)
        {
            for (int i = 0; i < source->getNumAttributes(); ++i)
                root.setAttribute (source->getAttributeName (i), source->getAttributeValue (i));

            for (auto* e : source->getChildIterator())
            {
                const bool isTemplate = ! e->isTextElement() && e->hasTagName (templateTag.toString());

                // Both lists are walked once, in step. With A, B, C in the file and A, C wanted, A
                // matches, B differs from C and is dropped, then C matches. If the order changes
                // from A, B to B, A, only B matches; A is dropped here and built anew below.
                if (isTemplate && (next >= list.size() || ! (templateOf (*e) == list[next])))
                    continue;

                next += isTemplate ? 1 : 0;
                // A deep copy, because the source tree keeps its own children and the new root
                // will delete the ones it is given.
                children.push_back (new juce::XmlElement (*e));
            }
        }

        // Entries without a match, such as a template just saved, go after everything kept from
        // the file.
        for (; next < list.size(); ++next)
            children.push_back (elementOf (list[next]));

        // From the last: JUCE's own append walks the whole list each time.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            root.prependChildElement (*it);

        const auto written = files::writeWhole (root, file);

        if (written == files::Written::tooBig)
            return juce::Result::fail ("THE TEMPLATES FILE IS FULL");

        if (written != files::Written::whole)
            return juce::Result::fail (files::whyNotWritten (written, "TEMPLATES FILE"));

        return juce::Result::ok();
    }

    // Reads the file, changes its list and writes it back under the lock every instance takes
    // to save it, so a template another instance saved meanwhile stays. The file is left alone
    // when it cannot be read (read again a few times first: a writer that takes no lock may be
    // in the middle of it).
    template <typename Change>
    juce::Result update (const juce::File& file, Change&& change)
    {
        if (! files::makeFolderFor (file))
            return juce::Result::fail ("CANNOT CREATE THE FOLDER OF THE TEMPLATES FILE");

        // Held until the function returns, so the read, the change and the write are one step to
        // others that take this lock.
        const files::SharedFileLock shared (file);
        auto current = readTemplateFile (file);

        // Up to three more reads, four in all, ending at the first that succeeds.
        for (int again = 0; again < 3 && ! current.readable; ++again)
        {
            std::this_thread::yield();
            current = readTemplateFile (file);
        }

        if (! current.readable)
            return notOverwritten (current);

        // Only the list changes; the source stays as read, so writeList can tell which elements
        // are still wanted.
        change (current.list);
        return writeList (file, current.list, current.source.get());
    }

    // Drops every template of the name, appends `added` when given, and writes the rest back.
    juce::Result replaceNamed (const juce::File& file, const juce::String& name, Template* added)
    {
        return update (file, [&] (std::vector<Template>& list)
        {
            list.erase (std::remove_if (list.begin(), list.end(),
                                        [&] (const Template& t) { return t.name == name; }),
                        list.end());

            // The erase has to come first: saveTemplate passes a name that lives inside `added`,
            // and moving from it earlier would spoil the comparison.
            if (added != nullptr)
                list.push_back (std::move (*added));
        });
    }
}

std::vector<Template> padTemplates()
{
    using namespace kaldro;

    // Turns a voice and one of its slots into a parameter row, the same kind of number as
    // heatIndex and the other plain indices below.
    const auto at = [] (Voice v, VoiceSlot s) { return voiceIndex (v, s); };

    return {
        axes ("THE HAMMER", at (kick, slotDecay), at (kick, slotShapeA), at (kick, slotDrive), at (kick, slotTone)),
        axes ("THE ANVIL", at (snare, slotTune), at (snare, slotShapeA), at (snare, slotDecay), at (snare, slotTone)),
        axes ("THE HATS", at (closedHat, slotDecay), at (closedHat, slotTone), at (openHat, slotDecay), at (closedHat, slotShapeB)),
        axes ("THE METAL", at (metal, slotShapeA), at (metal, slotShapeB), at (metal, slotDecay), at (metal, slotTune)),
        axes ("THE HANDS", at (clap, slotShapeA), at (clap, slotShapeB), at (clap, slotDecay), at (clap, slotTune)),
        axes ("THE TOM", at (tom, slotTune), at (tom, slotShapeA), at (tom, slotDecay), at (tom, slotTone)),
        axes ("THE FIRE", heatIndex, pressIndex, tiltIndex, at (kick, slotDrive)),
        axes ("ALL THE DECAYS", at (kick, slotDecay), at (snare, slotDecay), at (openHat, slotDecay), at (clap, slotDecay)),
        axes ("GROOVE", swingIndex, accentIndex, at (closedHat, slotDecay), at (kick, slotDecay)),
        corners ("SHORT AND LONG", { at (kick, slotDecay), false }, { at (snare, slotDecay), false },
                                   { at (openHat, slotDecay), false }, { at (metal, slotDecay), false }),
        corners ("INTO THE FIRE", { heatIndex, false }, { at (kick, slotDrive), false },
                                  { at (snare, slotDrive), false }, { tiltIndex, false }),
        corners ("DARK FORGE", { tiltIndex, true }, { at (closedHat, slotTone), true },
                               { at (kick, slotTone), true }, { pressIndex, false }),
    };
}

//==============================================================================
UserTemplates readTemplateFile (const juce::File& file)
{
    UserTemplates result;
    auto doc = xml::read (file);

    if (const auto problem = doc.problemWithRoot (rootTag.toString()); problem.isNotEmpty())
    {
        // This flag is what makes update() refuse to write; an empty list alone would look like a
        // file with no templates.
        result.readable = false;
        result.error = "THE TEMPLATES FILE " + problem;
        return result;
    }

    // A missing or empty file holds nothing that a write could lose.
    if (doc.root == nullptr)
        return result;

    // Stray text between them is no template, and nothing else is either.
    for (auto* e : doc.root->getChildIterator())
        if (! e->isTextElement() && e->hasTagName (templateTag.toString()))
            result.list.push_back (templateOf (*e));

    // Ownership passes from the document to the result, and copies of the result share one tree
    // that none of them can alter.
    result.source = std::shared_ptr<const juce::XmlElement> (doc.root.release());
    return result;
}

// The list on disk is replaced whole, so a template found only there goes. The file is still read
// first, for its other contents and to learn whether it may be replaced.
juce::Result writeTemplateFile (const juce::File& file, const std::vector<Template>& list)
{
    return update (file, [&list] (std::vector<Template>& onDisk) { onDisk = list; });
}

// Trimming turns a name of spaces into an empty one, which saveTemplate then rejects.
juce::String templateNameFor (const juce::String& typed)
{
    return tesk::capitals (typed.trim());
}

// Takes its own copy, since the name is rewritten and the template is later moved into the list.
juce::Result saveTemplate (const juce::File& file, Template tpl)
{
    tpl.name = templateNameFor (tpl.name);

    if (tpl.name.isEmpty())
        return juce::Result::fail ("A TEMPLATE NEEDS A NAME");

    return replaceNamed (file, tpl.name, &tpl);
}

// The name is compared as given, not put in capitals, so it must be spelled as in the list. One
// that matches nothing still writes the file back.
juce::Result deleteTemplate (const juce::File& file, const juce::String& name)
{
    return replaceNamed (file, name, nullptr);
}

} // namespace tesk::pad
