// The editor's settings file. A file that cannot be read is kept whole beside it.
#include "FuzzKit.h"

#include "editor/SettingsFile.h"
#include "base/XmlGuard.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    tesk::fuzz::setUpJuce();
    const auto folder = tesk::fuzz::scratch().getChildFile ("settings");
    folder.deleteRecursively();
    folder.createDirectory();
    const auto file = folder.getChildFile ("TESK KALDRO.settings");
    file.replaceWithData (data, size);

    {
        tesk::kaldro::SettingsFile settings (file);
        // The reads the editor makes.
        tesk::xml::toDouble (settings.getValue ("scale", "1.0"), 1.0);
        for (const auto* key : { "skin", "edit", "skinFollowsBox", "song", "boxesSeen" })
            juce::ignoreUnused (settings.getIntValue (key), settings.getBoolValue (key));
        settings.setValue ("skin", 1);

        if (settings.getKeptFile() != juce::File()
             && settings.getKeptFile().getSize() != (juce::int64) size)
            __builtin_trap();
    }

    // What it wrote reads back cleanly.
    tesk::kaldro::SettingsFile again (file);
    if (again.getKeptFile() != juce::File() || again.getIntValue ("skin") != 1)
        __builtin_trap();

    return 0;
}
