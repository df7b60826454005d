// The user's "MIDI Map.xml", read when the instrument starts.
#include "FuzzKit.h"

#include "base/XmlGuard.h"
#include "processor/MidiMap.h"

#include <vector>

// A map file's root with what it holds beside the links at its top; text the links stood
// between reads as one.
static std::unique_ptr<juce::XmlElement> withoutLinks (const juce::XmlElement& root)
{
    auto kept = std::make_unique<juce::XmlElement> (root.getTagName());

    for (int i = 0; i < root.getNumAttributes(); ++i)
        kept->setAttribute (root.getAttributeName (i), root.getAttributeValue (i));

    std::vector<juce::XmlElement*> children;
    for (auto* child : root.getChildIterator())
    {
        if (child->hasTagName ("LINK"))
            continue;

        if (child->isTextElement() && ! children.empty() && children.back()->isTextElement())
            children.back()->setText (children.back()->getText() + child->getText());
        else
            children.push_back (new juce::XmlElement (*child));
    }

    // From the last: JUCE's own append walks the whole list each time.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        kept->prependChildElement (*it);

    return kept;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto parameters = []
    {
        std::vector<juce::RangedAudioParameter*> list;
        for (auto* param : tesk::fuzz::processor().getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
                list.push_back (ranged);
        return list;
    }();

    const auto file = tesk::fuzz::asFile (data, size, "MIDI Map.xml");
    tesk::MidiMap map (parameters, "TESK KALDRO", file);

    // What it took writes out and reads back the same.
    const auto tree = map.toTree();
    tesk::MidiMap again (parameters, "TESK KALDRO", tesk::fuzz::scratch().getChildFile ("none.xml"));
    again.fromTree (tree, false);

    if (! again.toTree().isEquivalentTo (tree))
        __builtin_trap();

    // A map file it took saves (unless written out it would be too big) with nothing changed in
    // it, its comments and text included, and reads back to the same links. A file holding no
    // map at all (empty, or white space) takes the links instead.
    if (map.loadProblem().isEmpty() && tesk::xml::read (file).root != nullptr)
    {
        juce::MemoryBlock before;
        file.loadFileAsData (before);
        const auto saved = map.saveDefault();

        if (saved.failed() && saved.getErrorMessage() != "THE MIDI MAP FILE WOULD BE TOO BIG")
            __builtin_trap();

        juce::MemoryBlock after;
        file.loadFileAsData (after);

        if (saved.wasOk() && (before != after || ! tesk::MidiMap (parameters, "TESK KALDRO", file).toTree().isEquivalentTo (map.toTree())))
            __builtin_trap();
    }

    // A learn in a file it took saves (unless written out it would be too big), and all the file
    // held beside the links comes back as it was, its comments and text included.
    if (map.loadProblem().isEmpty())
    {
        const auto before = tesk::xml::read (file);
        const int learned = tesk::MidiMap::slotIndex (16, 127);
        map.slot[(size_t) learned].store (map.slot[(size_t) learned].load() == 1 ? 2 : 1);
        const auto saved = map.saveDefault();

        if (saved.failed() && saved.getErrorMessage() != "THE MIDI MAP FILE WOULD BE TOO BIG")
            __builtin_trap();

        const auto after = tesk::xml::read (file);

        if (saved.wasOk() && (after.root == nullptr
                               || (before.root != nullptr && ! withoutLinks (*after.root)->isEquivalentTo (withoutLinks (*before.root).get(), false))))
            __builtin_trap();
    }

    return 0;
}
