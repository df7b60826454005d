/*
 * Gives plugin tests a live processor for the length of each test, with ways to change it as a
 * host or as the editor would and to read back its values and undo labels. The fixture makes the
 * processor in SetUp and destroys it in TearDown, so objects built on it must be gone by then.
 * Whether a change is wrapped in a gesture is what sets turn() apart from automate(), and
 * GestureLog sees only the former.
 */
#pragma once

#include "processor/PluginProcessor.h"

#include "engine/ParamTable.h"
#include "ui/HistoryPanel.h"

#include "ProcessorKit.h"
#include "TempFolder.h"
#include "base/UndoNames.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace tesk::test
{

namespace tk = tesk::kaldro;

/** Counts the change gestures begun on each parameter: what an edit step really wrote. */
struct GestureLog : private juce::AudioProcessorParameter::Listener
{
    explicit GestureLog (TeskKaldroProcessor& p) : processor (p)
    {
        for (auto* param : processor.getParameters())
            param->addListener (this);
    }

    // Runs through the processor's parameters again, so the log has to be destroyed before the
    // processor.
    ~GestureLog() override
    {
        for (auto* param : processor.getParameters())
            param->removeListener (this);
    }

    // Indices of the parameters touched. Being a set, it holds one entry however many gestures a
    // parameter had.
    std::set<int> written;

private:
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override
    {
        // The callback comes at both ends of a gesture; only the start is noted.
        if (starting)
            written.insert (index);
    }

    TeskKaldroProcessor& processor;
};

/** A processor whose MIDI map lives in a folder of its own. */
class StepsTest : public tesk::test::ProcessorFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (folder.isDirectory());
        processor = make();
    }

    void TearDown() override
    {
        processor.reset();
    }

    TeskKaldroProcessor& proc() { return *processor; }

    // Returns a copy, so a result kept from before an edit can be compared with the values after
    // it.
    tk::Values now() { return processor->values(); }

    /** What a host or a learned controller does: a value change without a gesture. */
    void automate (int index, float value)
    {
        auto* p = processor->parameter (index);
        // The value comes in the parameter's own units, such as 9 for a LENGTH of nine steps, and
        // is converted to the host's 0..1.
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    /** What the editor does when the user turns a knob. */
    void turn (int index, float value)
    {
        auto* p = processor->parameter (index);
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        p->endChangeGesture();
    }

    // Keeps the order of the names and reduces each to its readable label.
    juce::StringArray labels (const juce::StringArray& names) const
    {
        juce::StringArray out;

        for (const auto& n : names)
            out.add (tesk::undo::labelOf (n));

        return out;
    }

    juce::StringArray undoLabels() const { return labels (processor->history().undoNames()); }
    juce::StringArray redoLabels() const { return labels (processor->history().redoNames()); }

    static void expectSameValues (const tk::Values& expected, const tk::Values& actual, const char* what)
    {
        // The tolerance is 0.0001 for values up to 1 and grows in proportion above that: 0.0016
        // for 16.
        for (int k = 0; k < tk::numValues; ++k)
            EXPECT_NEAR (expected[(size_t) k], actual[(size_t) k], 1.0e-4f * std::max (1.0f, std::abs (expected[(size_t) k])))
                << what << ": " << tk::getParamSpec (k).id;
    }

    static void expectNames (const TeskKaldroProcessor::Held& h, const char* preset, int factory,
                             const char* kit, const char* sequence)
    {
        EXPECT_EQ (juce::String (preset), h.presetName);
        EXPECT_EQ (factory, h.factory);
        EXPECT_EQ (juce::String (kit), h.kitName);
        EXPECT_EQ (juce::String (sequence), h.sequenceName);
    }

    std::unique_ptr<TeskKaldroProcessor> processor;
};

} // namespace tesk::test
