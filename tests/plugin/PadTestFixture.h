/*
 * Wires a pad engine to a processor built from the parameter table, with time and values moved by
 * hand and the host's view counted. PadFixture's constructor only attaches the log; a test must
 * call makeEngine() before setAxis, axis or tick, which dereference engine. From then on each tick
 * moves the clock and runs the engine's timer callback, and the parameter changes and gestures
 * that reach the processor's listeners land in the log.
 */
#pragma once

// A stand-in processor with the instrument's 198 table parameters and the four pad axes, a
// hand-stepped clock, and a host listener that checks every change gesture the pad opens.

#include "engine/ParamTable.h"
#include "pad/PadEngine.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>
#include <set>

namespace tesk::test
{

using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

inline Layout instrumentLayout()
{
    Layout layout;

    // Table rows go in first, so a parameter's index equals its table row and the pad axes take
    // numValues to numValues + 3. The gesture log relies on this order to tell the two apart.
    for (int r = 0; r < tesk::kaldro::numValues; ++r)
    {
        const auto& row = tesk::kaldro::getParamSpec (r);
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { row.id, 1 }, row.name,
            juce::NormalisableRange<float> (row.min, row.max), row.def,
            juce::AudioParameterFloatAttributes().withLabel (row.unit)));
    }

    // The range is 0 to 1, so these are also the normalised values: axes 0 and 1 start in the
    // middle, 2 and 3 at the bottom.
    const float defaults[4] = { 0.5f, 0.5f, 0.0f, 0.0f };

    for (int k = 0; k < 4; ++k)
    {
        const auto letter = tesk::pad::axisLetter (k);
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { "pad" + letter, 1 }, "WXYZ " + letter,
            juce::NormalisableRange<float> (0.0f, 1.0f), defaults[k]));
    }

    return layout;
}

struct TestProcessor : juce::AudioProcessor
{
    explicit TestProcessor (Layout layout = instrumentLayout())
        : juce::AudioProcessor (BusesProperties()),
          apvts (*this, &undo, "TESK_KALDRO", std::move (layout))
    {
    }

    const juce::String getName() const override                    { return "TEST"; }
    void prepareToPlay (double, int) override                       {}
    void releaseResources() override                                {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override                    { return 0.0; }
    bool acceptsMidi() const override                               { return false; }
    bool producesMidi() const override                              { return false; }
    juce::AudioProcessorEditor* createEditor() override             { return nullptr; }
    bool hasEditor() const override                                 { return false; }
    int getNumPrograms() override                                   { return 1; }
    int getCurrentProgram() override                                { return 0; }
    void setCurrentProgram (int) override                           {}
    const juce::String getProgramName (int) override                { return {}; }
    void changeProgramName (int, const juce::String&) override      {}
    void getStateInformation (juce::MemoryBlock&) override          {}
    void setStateInformation (const void*, int) override            {}

    // Declared before apvts, which keeps its address: members die in reverse order, so the undo
    // manager outlives the state.
    juce::UndoManager undo;
    juce::AudioProcessorValueTreeState apvts;
};

struct ManualClock : tesk::pad::Clock
{
    // Going through a signed 64-bit integer drops the fraction and then wraps at 2^32, where a
    // direct cast from a larger double would be undefined. 10016.7 gives 10016; 4294967301.0 gives
    // 5.
    juce::uint32 millisecondCounter() const override  { return (juce::uint32) (juce::int64) now; }
    double millisecondCounterHiRes() const override   { return now; }
    void advance (double ms)                          { now += ms; }

    double now = 10000.0;
};

/** Plays the host: counts gestures per parameter and flags every fault of their pairing. */
struct ProcessorGestureLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        // Mutes value changes only; gesture begins and ends are counted even while recording is
        // off.
        if (! recording)
            return;

        ++writes[index];

        // Only table parameters need an open gesture; the pad axes, at numValues and above, may
        // change without one.
        if (index < tesk::kaldro::numValues && open.count (index) == 0)
            ++writesOutsideGesture;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        ++begins;

        // A set holds an index once, so begin, begin, end, end on one parameter counts one double
        // begin and, as the first end already closed it, one stray end.
        if (! open.insert (index).second)
            ++doubleBegins;
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ++ends;

        if (open.erase (index) == 0)
            ++strayEnds;
    }

    bool recording = true;  // off while the test itself sets a parameter

    // Judges pairing only. A gesture still open shows in open, and a write without one in
    // writesOutsideGesture.
    bool clean() const { return doubleBegins == 0 && strayEnds == 0; }

    std::set<int> open;
    std::map<int, int> writes;
    int begins = 0, ends = 0, doubleBegins = 0, strayEnds = 0, writesOutsideGesture = 0;
};

using tesk::test::TempFolder;

/** The pad engine on the stand-in processor, with the instrument's setup and a temporary
    templates file. Tests tick it by hand. */
struct PadFixture : ::testing::Test
{
    PadFixture()
    {
        proc.addListener (&log);
    }

    ~PadFixture() override
    {
        // The engine goes while the log is still attached, so host calls made during its
        // destruction are counted. The log must then be removed by hand, because it is destroyed
        // before proc.
        engine.reset();
        proc.removeListener (&log);
    }

    void makeEngine()
    {
        // On a second call the new engine is constructed while the old one still lives; reset
        // engine first if the two must not overlap.
        engine = std::make_unique<tesk::pad::Engine> (
            proc.apvts, tesk::pad::makeSetup (proc.apvts, templatesFile()), clock);
    }

    juce::File templatesFile() const { return temp.dir.getChildFile ("TESK KALDRO").getChildFile ("Pad Templates.xml"); }

    // The id must be in the layout: getParameter returns null for an unknown one, and this
    // dereferences it.
    juce::RangedAudioParameter& param (const juce::String& id) { return *proc.apvts.getParameter (id); }
    float norm (const juce::String& id)                  { return param (id).getValue(); }
    void setNorm (const juce::String& id, float v)
    {
        // Listeners are called inside setValueNotifyingHost, so the flag covers the whole change,
        // including other parameter writes made in response.
        log.recording = false;
        param (id).setValueNotifyingHost (v);
        log.recording = true;
    }
    int indexOf (const juce::String& id)                 { return param (id).getParameterIndex(); }

    void setAxis (int axis, float v)  { engine->padParameter (axis)->setValue (v); }
    float axis (int a)                { return engine->padParameter (a)->getValue(); }

    /** One timer tick after ms milliseconds. */
    void tick (double ms = 16.0)
    {
        // The clock moves first so the callback sees the new time: a first default tick runs at
        // 10016 ms. tick (0.0) runs the callback again at the same instant.
        clock.advance (ms);
        engine->timerCallback();
    }

    // The tree shares its data with the state, so edits to it change the state; it is invalid
    // while there is no such child.
    juce::ValueTree padTree() { return proc.apvts.state.getChildWithName ("PAD"); }

    TempFolder temp;
    TestProcessor proc;
    ManualClock clock;
    ProcessorGestureLog log;
    // Declared last so that it is destroyed before the clock and processor it was built on.
    std::unique_ptr<tesk::pad::Engine> engine;
};

} // namespace tesk::test
