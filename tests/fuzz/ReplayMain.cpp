// Without libFuzzer: runs every file under the folders (or the files) it is given through the
// target once, so the corpus and its regression cases are checked on every test run.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

int main (int argc, char** argv)
{
    int count = 0;

    auto run = [&count] (const juce::File& f)
    {
        juce::MemoryBlock bytes;
        if (! f.loadFileAsData (bytes))
        {
            std::fprintf (stderr, "cannot read %s\n", f.getFullPathName().toRawUTF8());
            std::exit (2);
        }
        LLVMFuzzerTestOneInput (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());
        ++count;
    };

    for (int i = 1; i < argc; ++i)
    {
        const juce::File f (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]));

        if (f.isDirectory())
            for (const auto& entry : juce::RangedDirectoryIterator (f, true, "*", juce::File::findFiles))
                run (entry.getFile());
        else
            run (f);
    }

    std::printf ("%d inputs, all clean\n", count);
    return count > 0 ? 0 : 1;
}
