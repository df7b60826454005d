// The pad engine as the instrument builds it: its setup, its settings in the host state, and
// its gestures when the instrument goes away.

#include "PadTestFixture.h"
#include "ProcessorKit.h"

#include "processor/PluginProcessor.h"

using namespace tesk::test;

class PadInProcessor : public tesk::test::ProcessorFixture
{
protected:
};

TEST_F (PadInProcessor, EngineIsBuiltWithTheInstrumentSetup)
{
    const auto p = make();
    ASSERT_NE (p->padEngine, nullptr);

    const auto& setup = p->padEngine->getSetup();
    EXPECT_EQ (setup.targets.size(), 70u);
    EXPECT_EQ (setup.factory.size(), 12u);
    EXPECT_EQ (setup.groupOf (66), "THE BELLOWS");
    EXPECT_TRUE (setup.offerRandom);

    // Only the path: nothing reads or writes the file at start-up.
    const juce::File file (setup.userFile);
    EXPECT_EQ (file.getFileName(), "Pad Templates.xml");
    EXPECT_EQ (file.getParentDirectory(), TeskKaldroProcessor::getUserPresetFolder().getParentDirectory());

    for (int k = 0; k < 4; ++k)
    {
        ASSERT_NE (p->padEngine->padParameter (k), nullptr);
        EXPECT_EQ (p->padEngine->padParameter (k)->paramID, "pad" + tesk::pad::axisLetter (k));
    }

    EXPECT_EQ (p->padEngine->templateName(), "THE HAMMER");
    EXPECT_FALSE (p->undoManager.canUndo());
}

TEST_F (PadInProcessor, PadSettingsTravelWithTheHostState)
{
    juce::MemoryBlock state;
    {
        const auto p = make();
        p->padEngine->applyTemplate (p->padEngine->getSetup().factory[11], true);
        p->padEngine->set ("shape", 4);
        p->getStateInformation (state);
    }

    const auto q = make();
    q->setStateInformation (state.getData(), (int) state.getSize());
    q->padEngine->timerCallback();

    EXPECT_TRUE (q->padEngine->isCorners());
    EXPECT_EQ (q->padEngine->templateName(), "DARK FORGE");
    EXPECT_EQ (q->padEngine->driveShape(), 4);
    EXPECT_TRUE (q->padEngine->cornerDown (0));
}

TEST_F (PadInProcessor, AnOpenTouchEndsWithTheInstrument)
{
    ProcessorGestureLog log;
    auto p = make();
    p->addListener (&log);

    p->padEngine->setHeld (true);
    p->padEngine->padParameter (0)->setValueNotifyingHost (0.9f);
    p->padEngine->timerCallback();
    ASSERT_EQ (log.open.size(), 4u);

    p.reset();
    EXPECT_TRUE (log.open.empty());
    EXPECT_EQ (log.begins, log.ends);
    EXPECT_TRUE (log.clean());
}

TEST_F (PadInProcessor, EachBlockHandsThePadTheHostClock)
{
    struct Head : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return info; }
        PositionInfo info;
    };

    auto p = make();
    p->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (p->getTotalNumOutputChannels(), 256);
    juce::MidiBuffer midi;

    Head head;
    head.info.setIsPlaying (true);
    head.info.setBpm (90.0);
    head.info.setPpqPosition (1.0);
    p->setPlayHead (&head);

    auto& pad = *p->padEngine;
    pad.set ("size", 1.0);
    pad.set ("rate", 2);        // a cycle a bar: a quarter of a circle per beat
    pad.setDrive (true);

    const auto blockThenTick = [&]
    {
        buffer.clear();
        p->processBlock (buffer, midi);
        pad.timerCallback();
        return juce::Point<float> (pad.padParameter (0)->getValue(), pad.padParameter (1)->getValue());
    };

    // A playing host decides the phase.
    EXPECT_LT (blockThenTick().getDistanceFrom ({ 0.5f, 1.0f }), 1.0e-6f);
    head.info.setPpqPosition (2.0);
    EXPECT_LT (blockThenTick().getDistanceFrom ({ 0.0f, 0.5f }), 1.0e-6f);

    // Stopped, the drive runs on its own from where its phase stood (0 since switched on),
    // nowhere near the host's beat 3 at the bottom.
    head.info.setIsPlaying (false);
    head.info.setPpqPosition (3.0);
    const auto own = blockThenTick();
    EXPECT_GT (own.x, 0.75f);
    EXPECT_GT (own.y, 0.45f);

    p->setPlayHead (nullptr);
}
