#pragma once

#include <juce_core/juce_core.h>

namespace tesk::test
{

/** A fresh folder for one test, removed afterwards. Test processes run side by side, so each
    folder gets a name of its own: a shared name would let one test delete another's files. */
struct TempFolder
{
    explicit TempFolder (const juce::String& prefix = "kaldro-test")
        : dir (juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile (prefix + "-" + juce::Uuid().toString()))
    {
        dir.createDirectory();
    }

    ~TempFolder() { dir.deleteRecursively(); }

    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    const juce::File dir;
};

} // namespace tesk::test
