// The pad engine as the instrument builds it: its setup, its settings in the host state, and
// its gestures when the instrument goes away.

#include "PadTestFixture.h"
#include "ProcessorKit.h"

#include "processor/PluginProcessor.h"

#include <cmath>
#include <functional>
#include <thread>

using namespace tesk::test;

class PadInProcessor : public tesk::test::ProcessorFixture
{
protected:
};

TEST_F (PadInProcessor, EngineIsBuiltWithTheInstrumentSetup)
{
    const auto p = make();
    const auto& setup = p->pad().getSetup();
    EXPECT_EQ (setup.targets.size(), 70u);
    EXPECT_EQ (setup.factory.size(), 12u);
    EXPECT_EQ (setup.groupOf (66), "THE BELLOWS");
    EXPECT_TRUE (setup.offerRandom);

    // Only the path: nothing reads or writes the file at start-up.
    const juce::File file (setup.userFile);
    EXPECT_EQ (file.getFileName(), "Pad Templates.xml");
    EXPECT_EQ (file.getParentDirectory(), tesk::kaldro::userPresetFolder().getParentDirectory());

    for (int k = 0; k < 4; ++k)
    {
        // Axis k is the host's parameter "pad" + its letter.
        auto* axis = p->pad().padParameter (k);
        auto* param = p->parameters().getParameter ("pad" + tesk::pad::axisLetter (k));
        ASSERT_NE (axis, nullptr);
        ASSERT_NE (param, nullptr);
        param->setValueNotifyingHost (0.1f * (float) (k + 1));
        EXPECT_FLOAT_EQ (axis->getValue(), 0.1f * (float) (k + 1));
    }

    EXPECT_EQ (p->pad().templateName(), "THE HAMMER");
    EXPECT_FALSE (p->history().canUndo());
}

TEST_F (PadInProcessor, PadSettingsTravelWithTheHostState)
{
    juce::MemoryBlock state;
    {
        const auto p = make();
        p->pad().applyTemplate (p->pad().getSetup().factory[11], true);
        p->pad().set ("shape", 4);
        p->getStateInformation (state);
    }

    const auto q = make();
    q->setStateInformation (state.getData(), (int) state.getSize());
    tesk::test::Probe::padEngine (*q).timerCallback();

    EXPECT_TRUE (q->pad().isCorners());
    EXPECT_EQ (q->pad().templateName(), "DARK FORGE");
    EXPECT_EQ (q->pad().driveShape(), 4);
    EXPECT_TRUE (q->pad().cornerDown (0));
}

TEST_F (PadInProcessor, AnOpenTouchEndsWithTheInstrument)
{
    ProcessorGestureLog log;
    auto p = make();
    p->addListener (&log);

    p->pad().setHeld (true);
    p->pad().padParameter (0)->setValue (0.9f);
    tesk::test::Probe::padEngine (*p).timerCallback();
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

    auto& pad = tesk::test::Probe::padEngine (*p);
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

//==============================================================================
// Whoever moves the pad, its targets follow and the host is told; but only the user's own
// moves of the pad are edits the history keeps. A host's automation leaves it alone, however
// long it plays.
TEST_F (PadInProcessor, OnlyTheUsersOwnPadMovesAreUndoSteps)
{
    using Move = std::function<void (TeskKaldroProcessor&, float)>;

    struct Case
    {
        const char* name;
        Move move;
        bool edit;
    };

    const Move hostThread = [] (TeskKaldroProcessor& p, float v)
    {
        std::thread host ([&] { p.parameters().getParameter ("padX")->setValueNotifyingHost (v); });
        host.join();
    };

    const Move drag = [] (TeskKaldroProcessor& p, float v)
    {
        auto& pad = tesk::test::Probe::padEngine (p);
        auto* x = pad.padParameter (0);
        pad.setHeld (true);
        pad.beginTouch();
        x->beginChangeGesture();
        x->setValue (v);
        pad.timerCallback();
        x->endChangeGesture();
        pad.setHeld (false);
        pad.releaseTouch (true);
    };

    const Case cases[] = {
        { "a host's automation", hostThread, false },
        { "the user's drag", drag, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = make();
        ProcessorGestureLog host;
        p->addListener (&host);

        auto* target = p->parameter (tesk::kaldro::voiceIndex (tesk::kaldro::kick, tesk::kaldro::slotDecay));
        const float start = target->getValue();
        ASSERT_EQ (p->pad().getSetup().targets[(size_t) p->pad().axisTarget (0)], target);

        // Half a minute of moves, 40 a second, the pad's tick and the history's after each.
        for (int i = 1; i <= 1200; ++i)
        {
            const float v = 0.5f + 0.4f * std::sin ((float) i * 0.05f);
            c.move (*p, v);
            tesk::test::Probe::padEngine (*p).timerCallback();
            p->settleUndo();
        }

        p->removeListener (&host);
        EXPECT_NE (target->getValue(), start);          // the target followed the pad
        EXPECT_GT (host.begins, 0);                      // within gestures the host saw
        EXPECT_TRUE (host.clean());
        EXPECT_EQ (p->history().canUndo(), c.edit);

        if (c.edit)
        {
            while (p->history().undo()) {}
            EXPECT_FLOAT_EQ (target->getValue(), start);
        }
    }
}
