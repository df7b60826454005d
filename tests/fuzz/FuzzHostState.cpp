// A host's state block: the input is the text inside JUCE's block (and, now and then, the whole
// block as it is). Whatever it holds, the processor plays and saves, and its save restores to
// the same save.
#include "FuzzKit.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = tesk::fuzz::processor();

    juce::MemoryBlock block;
    if (size > 0 && data[0] == 0x56)
    {
        block.append (data, size);     // the raw block, header and all
    }
    else
    {
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) size);
        out.write (data, size);
        out.writeByte (0);
    }

    p.setStateInformation (block.getData(), (int) block.getSize());
    tesk::fuzz::play (p);

    juce::MemoryBlock saved, again;
    p.getStateInformation (saved);
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    p.getStateInformation (again);

    if (saved != again)
        __builtin_trap();

    return 0;
}
