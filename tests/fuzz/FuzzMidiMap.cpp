// The user's "MIDI Map.xml", read when the instrument starts.
#include "FuzzKit.h"

#include "processor/MidiMap.h"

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

    // A file it took saves (unless written out it would be too big), and reads back as it was
    // taken, the file's comments and text included.
    if (map.loadProblem().isEmpty())
    {
        const auto saved = map.saveDefault();

        if (saved.failed() && saved.getErrorMessage() != "THE MIDI MAP FILE WOULD BE TOO BIG")
            __builtin_trap();

        if (saved.wasOk() && ! tesk::MidiMap (parameters, "TESK KALDRO", file).toTree (true).isEquivalentTo (map.toTree (true)))
            __builtin_trap();
    }

    return 0;
}
