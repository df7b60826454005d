// The pad engine as the instrument builds it: its setup, its settings in the host state, and
// its gestures when the instrument goes away.

#include "PadTestFixture.h"

#include "processor/PluginProcessor.h"

using namespace padtest;

class PadInProcessor : public ::testing::Test
{
protected:
    std::unique_ptr<TeskKaldroProcessor> make() const
    {
        return std::make_unique<TeskKaldroProcessor> (temp.dir.getChildFile ("MIDI Map.xml"));
    }

    TempFolder temp;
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
    GestureLog log;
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
