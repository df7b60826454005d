// Saves every file the instrument writes, round after round, until it is killed; a test kills it
// in the middle of its saves. Run with "start" it only starts, as the instrument does, and quits;
// with "write FILE" it saves one small file there, says how that went and quits; with
// "learn WHO COUNT" it learns COUNT controllers one after the other, as the user does (each
// saved at once), on channels and targets of its own (WHO 0 or 1), then writes its links, one
// "channel cc target" a line, and whatever a save said that was not the learn.
// It writes into the folders of the HOME it is given.

#include "editor/PluginEditor.h"
#include "base/SafeSave.h"
#include "editor/SettingsFile.h"
#include "pad/PadTemplates.h"
#include "processor/PluginProcessor.h"
#include "tests/plugin/ProcessorProbe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main (int argc, char** argv)
{
    if (argc > 2 && std::strcmp (argv[1], "write") == 0)
    {
        const auto written = tesk::files::writeWhole (juce::XmlElement ("MINE"), juce::File (juce::CharPointer_UTF8 (argv[2])));
        std::puts (written == tesk::files::Written::whole ? "SAVED" : tesk::files::whyNotWritten (written, "FILE").toRawUTF8());
        return 0;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    TeskKaldroProcessor p;
    tesk::kaldro::SettingsFile settings (TeskKaldroEditor::defaultSettingsFile());

    if (argc > 1 && std::strcmp (argv[1], "start") == 0)
        return 0;

    if (argc > 3 && std::strcmp (argv[1], "learn") == 0)
    {
        const int who = std::atoi (argv[2]), count = std::atoi (argv[3]);
        juce::StringArray said;
        p.setStatusSink ([&said] (const juce::String& news) { if (! news.startsWith ("MIDI  |")) said.add (news); });

        for (int k = 0; k < count; ++k)
        {
            p.learn (who * 101 + k % 101);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::controllerEvent (who * 8 + (k / 128) % 8 + 1, k % 128, 64), 0);
            tesk::test::Probe::midiMap (p).read (midi, 0, true);
            p.runMidi();
        }

        for (const auto& link : p.midiLinks())
            std::printf ("%d %d %d\n", link.channel, link.cc, link.target);

        for (const auto& news : said)
            std::printf ("SAID %s\n", news.toRawUTF8());

        return 0;
    }

    const auto presets = tesk::kaldro::userPresetFolder();
    const auto templates = presets.getParentDirectory().getChildFile ("Pad Templates.xml");

    // Each save is announced by its letter before it starts; a round ends with a dot.
    const auto saving = [] (char what) { std::fputc (what, stdout); std::fflush (stdout); };

    for (int round = 0;; ++round)
    {
        saving ('p');
        p.writeStateFile (presets.getChildFile ("MINE.kaldro"), "MINE");
        saving ('k');
        p.writeStateFile (tesk::kaldro::userKitFolder().getChildFile ("MINE.kaldrokit"), "MINE", "KIT");
        saving ('s');
        p.writeStateFile (tesk::kaldro::userSequenceFolder().getChildFile ("MINE.kaldroseq"), "MINE", "SEQUENCE");
        saving ('m');
        tesk::test::Probe::midiMap (p).slot[(size_t) (round % 100)].store (1 + round % 50);
        tesk::test::Probe::midiMap (p).saveDefault();
        saving ('t');
        tesk::pad::Template tpl;
        tpl.name = "T" + juce::String (round % 20);
        tesk::pad::saveTemplate (templates, tpl);
        saving ('c');
        settings.setValue ("round", round);
        settings.saveIfNeeded();
        saving ('.');
    }
}
