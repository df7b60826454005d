// An editor nobody sees rests: hidden, or in a host's window that is hidden, its ticks paint
// nothing and the panels' timers stop. Shown again, the next tick paints what changed meanwhile
// and the timers run again. An editor in no window at all (pictures, tests) never rests.

#include "EditorKit.h"
#include "FakeX.h"
#include "RepaintRecorder.h"

#include <gtest/gtest.h>

using namespace tesk::test;

namespace
{

const juce::Rectangle<int> outMeter { 40, 806, 100, 3 };

class EditorRest : public ::testing::Test
{
protected:
    EditorRest()
    {
        ignoreXErrors();
        rig.processor->setRateAndBufferSizeDetails (48000.0, 512);
        rig.processor->prepareToPlay (48000.0, 512);
    }

    ~EditorRest() override
    {
        rig.editor->page().setCachedComponentImage (nullptr);
        rig.close();
        host.reset();
    }

    /** One block with a kick, then enough ticks for the editor to look whether it is seen. */
    void hitAndTick()
    {
        juce::AudioBuffer<float> buffer (rig.processor->getTotalNumOutputChannels(), 512);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 127), 0);
        rig.processor->processBlock (buffer, midi);
        ticks();
    }

    void ticks()
    {
        for (int i = 0; i < 10; ++i)
            rig.tick();
    }

    /** Opens the pad and puts a recorder on the page, the editor settled. */
    void watch()
    {
        rig.editor->toggleTeskPad();
        ticks();
        rig.editor->page().setCachedComponentImage (recorder);
        ticks();
        recorder->asked.clear();
    }

    /** Whether the editor works as when seen: a kick paints the OUT meter, the pad's timer runs. */
    void expectWorking()
    {
        recorder->asked.clear();
        hitAndTick();
        EXPECT_TRUE (recorder->asked.intersectsRectangle (outMeter)) << describe (recorder->asked);
        ASSERT_NE (rig.editor->padPanel(), nullptr);
        EXPECT_TRUE (rig.editor->padPanel()->isTimerRunning());
        EXPECT_EQ (rig.editor->getTimerInterval(), TeskKaldroEditor::tickMs);
    }

    EditorRig rig { {}, []
    {
        juce::StringPairArray s;
        s.set ("boxesSeen", "1");
        return s;
    }() };
    RepaintRecorder* recorder = new RepaintRecorder();     // the page owns it
    std::unique_ptr<juce::Component> host;
};

TEST_F (EditorRest, AnEditorInNoWindowNeverRests)
{
    watch();
    expectWorking();
}

// The editor's own window hidden, and a host's window around it hidden (the editor itself still
// visible inside it, as JUCE sees it).
TEST_F (EditorRest, HiddenItRestsAndShownItCatchesUpAtOnce)
{
    struct Case
    {
        const char* what;
        std::function<void (bool shown)> show;
    };
    auto& editor = *rig.editor;
    const Case cases[] {
        { "its own window", [&] (bool shown) { editor.setVisible (shown); } },
        { "a host's window around it", [&] (bool shown) { host->setVisible (shown); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.what == cases[0].what)
        {
            editor.addToDesktop (0);
        }
        else
        {
            editor.removeFromDesktop();
            host = std::make_unique<juce::Component>();
            host->setSize (editor.getWidth(), editor.getHeight());
            host->addToDesktop (0);
            host->setVisible (true);
            editor.addToDesktop (0, host->getPeer()->getNativeHandle());
        }
        editor.setVisible (true);
        runFor (100);
        if (editor.padPanel() == nullptr)
            watch();
        expectWorking();

        c.show (false);
        ticks();
        recorder->asked.clear();
        hitAndTick();
        EXPECT_TRUE (recorder->asked.isEmpty()) << describe (recorder->asked);
        EXPECT_FALSE (editor.padPanel()->isTimerRunning());
        EXPECT_GT (editor.getTimerInterval(), TeskKaldroEditor::tickMs);

        // One tick once shown paints what the kick moved meanwhile.
        c.show (true);
        rig.tick();
        EXPECT_TRUE (recorder->asked.intersectsRectangle (outMeter)) << describe (recorder->asked);
        EXPECT_TRUE (editor.padPanel()->isTimerRunning());
        expectWorking();
    }
}

} // namespace
