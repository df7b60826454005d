#pragma once

// What every fuzz target shares: JUCE set up once, a processor whose MIDI map lives in a folder
// of the run's own, and the input written to a file for the readers that take one.

#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tesk::fuzz
{

/** A folder of this run's own (in memory where the system has one), removed at exit. */
inline const juce::File& scratch()
{
    struct Folder
    {
        juce::File dir;
        Folder()
        {
            const juce::File shm ("/dev/shm");
            const auto base = shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
            dir = base.getChildFile ("kaldro-fuzz-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
            dir.createDirectory();
        }
        ~Folder() { dir.deleteRecursively(); }
    };

    static const Folder folder;
    return folder.dir;
}

// JUCE and the processor live until the process ends: torn down among the other statics at
// exit, in no order of ours, they would fall over each other.

/** JUCE's message manager on this thread: the processor's hand-overs then run in place. */
inline void setUpJuce()
{
    static const auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
}

/** One processor for the whole run; each input is read into it. */
inline TeskKaldroProcessor& processor()
{
    setUpJuce();
    static auto* p = []
    {
        auto* made = new TeskKaldroProcessor (scratch().getChildFile ("MIDI Map.xml"));
        made->prepareToPlay (48000.0, 256);
        return made;
    }();
    return *p;
}

/** The input as a file of the given name in the scratch folder. */
inline juce::File asFile (const uint8_t* data, size_t size, const juce::String& name)
{
    const auto file = scratch().getChildFile (name);
    file.replaceWithData (data, size);
    return file;
}

/** A few blocks of sound from the processor: what was read must play. */
inline void play (TeskKaldroProcessor& p)
{
    juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (10, 38, (juce::uint8) 100), 64);

    for (int i = 0; i < 4; ++i)
    {
        p.processBlock (buffer, midi);
        midi.clear();

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int s = 0; s < buffer.getNumSamples(); ++s)
                if (! std::isfinite (buffer.getSample (ch, s)))
                    __builtin_trap();
    }
}

} // namespace tesk::fuzz
