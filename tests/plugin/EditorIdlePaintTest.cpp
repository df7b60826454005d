// A quiet editor paints nothing: ticks with nothing changed ask for no part of the page to be
// painted again, and a hit that moves the OUT meter and the title's glow asks for both.

#include "EditorKit.h"

#include <gtest/gtest.h>

using namespace tesk::test;

namespace
{

// Stands in for the page's image cache: every repaint of the page or of anything on it passes
// here first, so the areas asked for can be read back without a window.
struct RepaintRecorder : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { asked.add ({ 0, 0, 1 << 20, 1 << 20 }); return false; }
    bool invalidate (const juce::Rectangle<int>& area) override { asked.add (area); return false; }
    void releaseResources() override {}

    juce::RectangleList<int> asked;
};

TEST (EditorIdlePaint, TicksWithNothingChangedPaintNothingAndAHitPaintsTheMeter)
{
    EditorRig rig ({}, [] { juce::StringPairArray s; s.set ("boxesSeen", "1"); return s; }());
    auto& e = *rig.editor;
    auto& p = *rig.processor;
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);

    auto* recorder = new RepaintRecorder();
    e.content.setCachedComponentImage (recorder);

    for (int i = 0; i < 3; ++i)
        rig.tick();

    recorder->asked.clear();
    for (int i = 0; i < 10; ++i)
        rig.tick();
    EXPECT_TRUE (recorder->asked.isEmpty()) << recorder->asked.getBounds().toString();

    // A hit: the peak moves, and the title and the OUT meter show it.
    juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 127), 0);
    p.processBlock (buffer, midi);
    rig.tick();
    EXPECT_TRUE (recorder->asked.intersectsRectangle ({ 100, 20, 40, 20 }));     // "KALDRO"
    EXPECT_TRUE (recorder->asked.intersectsRectangle ({ 40, 806, 100, 3 }));     // the OUT meter

    e.content.setCachedComponentImage (nullptr);
}

// A hit of one drum paints its own scope again, not its neighbours'.
TEST (EditorIdlePaint, AHitPaintsOnlyItsOwnScope)
{
    EditorRig rig ({}, [] { juce::StringPairArray s; s.set ("boxesSeen", "1"); return s; }());
    auto& e = *rig.editor;
    auto& p = *rig.processor;
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);

    auto* recorder = new RepaintRecorder();
    e.content.setCachedComponentImage (recorder);
    for (int i = 0; i < 3; ++i)
        rig.tick();

    auto& bank = e.scopes.bank();
    const auto onPage = [&] (int column) { return e.content.getLocalArea (&bank, bank.columnArea (column)); };

    recorder->asked.clear();
    juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (10, 38, (juce::uint8) 127), 0);     // the snare
    p.processBlock (buffer, midi);
    rig.tick();

    EXPECT_TRUE (recorder->asked.intersectsRectangle (onPage (tesk::kaldro::snare).reduced (4)));
    for (const int other : { tesk::kaldro::kick, tesk::kaldro::clap, tesk::kaldro::metal })
        EXPECT_FALSE (recorder->asked.intersectsRectangle (onPage (other).reduced (4))) << other;

    e.content.setCachedComponentImage (nullptr);
}

} // namespace
