#pragma once

// Helpers for the host state and preset file tests: a scratch folder for the MIDI map and the
// files, state blocks made from trees or raw text, the message queue and a host's own thread.

#include "processor/PluginProcessor.h"
#include "ProcessorKit.h"
#include "TempFolder.h"
#include "ProcessorProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace juce
{
// Runs one message of the queue (JUCE's Linux message loop); false when none was waiting.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace tesk::test
{

/** Runs every message waiting in the queue (timers due, asynchronous calls) and returns as
    soon as none is left; it never waits for one. */
inline void runWaitingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

/** A host's own thread: runs its work, then wakes the message loop, so the test's thread can
    keep that loop going exactly until the work is done, however long that takes. */
class HostThread
{
public:
    template <typename Work>
    explicit HostThread (Work work)
        : thread ([this, work]
          {
              work();
              finished = true;
              juce::MessageManager::callAsync ([] {});
          })
    {
    }

    ~HostThread() { join(); }

    bool isFinished() const noexcept { return finished.load(); }

    /** Runs the message loop (waiting for messages, not for time) until the work is done. */
    void pumpUntilFinished()
    {
        while (! finished)
            juce::dispatchNextMessageOnSystemQueue (false);

        join();
    }

    void join()
    {
        if (thread.joinable())
            thread.join();
    }

private:
    std::atomic<bool> finished { false };
    std::thread thread;
};

/** A state block as JUCE lays it out: magic number, text length, the text, a zero byte. */
inline juce::MemoryBlock blockOfText (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock blockOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;

    if (auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, block);

    return block;
}

inline juce::MemoryBlock stateOf (TeskKaldroProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline juce::ValueTree treeOf (const juce::MemoryBlock& block)
{
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
        return juce::ValueTree::fromXml (*xml);

    return {};
}

inline void restore (TeskKaldroProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

/** The current value of every host parameter, in its own units. */
inline std::vector<float> parameterValues (TeskKaldroProcessor& p)
{
    std::vector<float> result;

    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            result.push_back (ranged->convertFrom0to1 (ranged->getValue()));

    return result;
}

/** A legal value anywhere in each parameter's range, by id; rimTune gets 457.25305, a value a
    host was seen to move by a few ulps. Written into a state tree's PARAM children. */
inline std::map<juce::String, float> writeLegalValues (TeskKaldroProcessor& p, juce::ValueTree& state, juce::Random& random)
{
    std::map<juce::String, float> written;

    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        const auto& range = ranged->getNormalisableRange();
        const auto id = ranged->getParameterID();
        const float value = id == "rimTune" ? 457.25305f
                                            : range.snapToLegalValue (range.start + random.nextFloat() * (range.end - range.start));

        state.getChildWithProperty ("id", id).setProperty ("value", value, nullptr);
        written[id] = value;
    }

    return written;
}

/** Everything that must survive a restore and nothing that may not, in one comparable text. */
inline juce::String describe (TeskKaldroProcessor& p)
{
    juce::String s;
    s << p.names().presetName << "|" << p.names().factory << "|" << p.names().kitName << "|"
      << p.names().sequenceName << "|" << (int) p.midiSettings().channel << "|" << (int) p.midiSettings().programChange << "|"
      << (int) p.midiSettings().thru << "|" << (int) p.midiSettings().outChannel << "|" << p.ownOutputs() << "|";

    for (auto v : parameterValues (p))
        s << juce::String (v, 7) << ",";

    for (int i = 0; i < tesk::MidiMap::numSlots; ++i)
        if (const auto slot = tesk::test::Probe::midiMap (p).slot[(size_t) i].load())
            s << i << "=" << slot << ";";

    s << "|" << p.parameters().state.getChildWithName ("PAD").toXmlString();
    return s;
}

/** Moves every kind of content away from its default: all 202 parameters (floats, ints, bools,
    choices, step masks, the pad axes), a pad setting, the names, MIDI links of each kind, the
    MIDI settings and the output mask. */
inline void fillEverything (TeskKaldroProcessor& p, juce::Random& random)
{
    tesk::test::nameSound (p, juce::CharPointer_UTF8 ("MY SOUND \xc3\x84 & <ONE> \"TWO\""), 12, "MY KIT", "MY SEQUENCE");
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (random.nextFloat());

    p.parameters().state.getOrCreateChildWithName ("PAD", nullptr).setProperty ("testMark", "kept", nullptr);

    tesk::test::learnOverMidi (p, 14, 1, 7);                                  // a table parameter
    tesk::test::learnOverMidi (p, TeskKaldroProcessor::padParamIndex (2), 16, 127);   // pad axis Z
    tesk::test::learnOverMidi (p, tesk::MidiMap::actionTarget (3), 3, 64);    // an action

    tesk::test::changeMidi (p, [&] (auto& m) { m.channel = 10; });
    tesk::test::changeMidi (p, [&] (auto& m) { m.programChange = false; });
    tesk::test::changeMidi (p, [&] (auto& m) { m.thru = true; });
    tesk::test::changeMidi (p, [&] (auto& m) { m.outChannel = 4; });
    p.setOwnOutputs (0xa5, "OUTS");
}

inline bool allFinite (const TeskKaldroProcessor& p)
{
    for (auto* r : tesk::test::Probe::raw (p))
        if (! std::isfinite (r->load()))
            return false;

    return true;
}

} // namespace tesk::test
