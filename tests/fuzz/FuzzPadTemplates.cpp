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

    if (saved.wasOk() != read.readable)
        __builtin_trap();

    if (read.readable && tesk::pad::readTemplateFile (file).list.size() < read.list.size())
        __builtin_trap();

    return 0;
}
