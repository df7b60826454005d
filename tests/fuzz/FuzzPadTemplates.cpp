// The user's "Pad Templates.xml".
#include "FuzzKit.h"

#include "pad/PadTemplates.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    tesk::fuzz::setUpJuce();
    const auto file = tesk::fuzz::asFile (data, size, "Pad Templates.xml");
    const auto read = tesk::pad::readTemplateFile (file);

    // A file that could not be read is never written over; one that could takes a template and
    // keeps the ones it had.
    tesk::pad::Template mine;
    mine.name = "MINE";
    const auto saved = tesk::pad::saveTemplate (file, mine);

    // ... unless it is full: written out, its templates would make a file too big to read back.
    const bool full = saved.getErrorMessage() == "THE TEMPLATES FILE IS FULL";

    if (saved.wasOk() != (read.readable && ! full) || (full && ! read.readable))
        __builtin_trap();

    if (read.readable && tesk::pad::readTemplateFile (file).list.size() < read.list.size())
        __builtin_trap();

    return 0;
}
