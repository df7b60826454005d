// Writes the fuzz targets' seed corpus: what the instrument itself writes (a rich state, a
// preset, kit and sequence, a MIDI map, the templates, the settings) and the hostile shapes that
// once hung or crashed a reader. Usage: kaldro_fuzz_seeds <corpus folder>
#include "tests/plugin/HostStateTestKit.h"

#include "editor/SettingsFile.h"
#include "pad/PadTemplates.h"

namespace
{

void put (const juce::File& folder, const juce::String& name, const void* data, size_t size)
{
    folder.createDirectory();
    folder.getChildFile (name).replaceWithData (data, size);
}

void put (const juce::File& folder, const juce::String& name, const std::string& text)
{
    put (folder, name, text.data(), text.size());
}

// The shapes of hostile text found against earlier readers, under the given root.
std::vector<std::pair<juce::String, std::string>> hostile (const std::string& root)
{
    std::string deep;
    for (int i = 0; i < 60000; ++i)
        deep += "<a>";

    return {
        { "instruction-in-element", "<" + root + "><?x?>d</" + root + ">" },
        { "stray-quote-then-deep", "<" + root + "><r '>" + deep },
        { "closing-tags-in-leading-instruction", "<?x </a></a></a></a></a></a></a></a>?><" + root + ">" + deep },
        { "entity-naming-itself", "<!DOCTYPE " + root + " [<!ENTITY a \"&a;&a;\">]><" + root + " x=\"&a;\"/>" },
        { "invalid-utf8", "<" + root + " presetName=\"\xc3\x28\xf0\"><VALUE name=\"skin\" val=\"\xff\"/></" + root + ">\xf0" },
    };
}

std::string textOf (const juce::File& f)
{
    return f.loadFileAsString().toStdString();
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto corpus = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    tesk::test::TempFolder temp { "kaldro-seeds" };

    auto p = tesk::test::makeProcessor (temp.dir);
    juce::Random random (19);
    tesk::test::fillEverything (*p, random);

    // The host state: the text inside the block, and the block whole.
    const auto block = tesk::test::stateOf (*p);
    put (corpus.getChildFile ("HostState"), "rich-state-block", block.getData(), block.getSize());
    const std::string stateText (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
    put (corpus.getChildFile ("HostState"), "rich-state.xml", stateText);
    put (corpus.getChildFile ("Xml"), "rich-state.xml", stateText);

    // Values that are no number, as a host could leave them, and numbers whose exponent
    // overflows JUCE's reader.
    for (const auto& [name, value] : { std::pair { "values-nan", "nan" }, { "values-runaway-exponent", "1e-5619471420" } })
    {
        auto edited = stateText;
        for (size_t at = edited.find ("value=\""); at != std::string::npos; at = edited.find ("value=\"", at + 1))
            edited.replace (at + 7, edited.find ('"', at + 7) - at - 7, value);
        edited.replace (edited.find ("<PAD "), 5, "<PAD size=\"" + std::string (value) + "\" ");
        put (corpus.getChildFile ("HostState"), juce::String (name) + ".xml", edited);
        put (corpus.getChildFile ("StateFile"), juce::String (name) + ".kaldro", edited);
    }

    // Preset, kit and sequence files.
    for (const auto* holds : { "", "KIT", "SEQUENCE" })
    {
        const auto f = temp.dir.getChildFile (juce::String ("file-") + holds + ".kaldro");
        if (p->writeStateFile (f, "MINE", holds).failed())
            return 1;
        put (corpus.getChildFile ("StateFile"), f.getFileName(), textOf (f));
    }

    // The MIDI map, the templates and the settings.
    if (tesk::test::Probe::midiMap (*p).saveDefault().failed())
        return 1;
    put (corpus.getChildFile ("MidiMap"), "map.xml", textOf (tesk::test::mapFileIn (temp.dir)));

    const auto templates = temp.dir.getChildFile ("Pad Templates.xml");
    if (tesk::pad::writeTemplateFile (templates, tesk::pad::padTemplates()).failed())
        return 1;
    put (corpus.getChildFile ("PadTemplates"), "templates.xml", textOf (templates));

    const auto settingsFile = temp.dir.getChildFile ("TESK KALDRO.settings");
    {
        tesk::kaldro::SettingsFile settings (settingsFile);
        for (const auto& [key, value] : { std::pair { "skin", "1" }, { "scale", "1.25" }, { "edit", "2" }, { "song", "1" },
                                          { "skinFollowsBox", "0" }, { "boxesSeen", "1" }, { "randomDock", "40|kick snare groove" } })
            settings.setValue (key, value);
    }
    const auto settingsText = textOf (settingsFile);
    put (corpus.getChildFile ("Settings"), "settings.xml", settingsText);
    for (const auto& [name, value] : { std::pair { "scale-nan.xml", "nan" }, { "scale-runaway-exponent.xml", "1e5619471420" } })
    {
        auto edited = settingsText;
        edited.replace (edited.find ("1.25"), 4, value);
        put (corpus.getChildFile ("Settings"), name, edited);
    }

    // Every hostile shape, under each reader's own root.
    for (const auto& [target, root] : { std::pair { "Xml", "TESK_KALDRO" }, { "HostState", "TESK_KALDRO" }, { "StateFile", "TESK_KALDRO" },
                                        { "MidiMap", "MIDI_MAP" }, { "PadTemplates", "PADTEMPLATES" }, { "Settings", "PROPERTIES" } })
        for (const auto& [name, text] : hostile (root))
            put (corpus.getChildFile (target), "hostile-" + name, text);

    std::printf ("seeds written to %s\n", corpus.getFullPathName().toRawUTF8());
    return 0;
}
