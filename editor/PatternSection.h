#pragma once

#include "editor/ControlKit.h"
#include "engine/EngineTypes.h"
#include "processor/EditorModel.h"
#include "ui/LookAndFeel.h"
#include "ui/SongView.h"
#include "ui/StepGrid.h"

#include <array>
#include <functional>

namespace tesk::kaldro
{

/** THE PATTERN: SEQUENCER, PLAY / STOP, the pattern keys, PLAY and RATE, LENGTH, SWING and ACCENT,
    LOCK, CLEAR, BEAT and COPY, and the step grid or the song view under the STEPS / SONG tabs.
    What the keys do is the editor's to wire. */
class PatternSection : public Section
{
public:
    inline static const juce::Rectangle<int> zone { 24, 508, 952, 256 };

    /** `picked` runs when PLAY's or RATE's pop-up answers, with the box it answered for. */
    PatternSection (EditorModel& model, juce::Component& page, const LookAndFeel& look,
                    std::function<void (juce::Component&)> picked);

    void layout();
    /** The pattern keys, the grid or the song view, and the tabs, for the pattern in edit. */
    void showEditPattern (int pattern, bool song);
    /** The grid, the song view, the pattern keys and PLAY / STOP follow the engine's snapshot;
        `previous` is the one before it. */
    void refresh (const View& view, const View& previous);
    void paintStatic (juce::Graphics&) override;
    void writeStaticKey (juce::OutputStream&) const override;

    const ControlKit::Captions& getCaptions() const noexcept { return kit.getCaptions(); }

    ui::StepGrid& grid() noexcept { return steps; }
    ui::SongView& songView() noexcept { return song; }
    juce::TextButton& playKey() noexcept { return play; }
    ui::PatternKey& patternKey (int pattern) noexcept { return patternKeys[(size_t) clampPattern (pattern)]; }
    juce::TextButton& stepsTab() noexcept { return stepsTabKey; }
    juce::TextButton& songTab() noexcept { return songTabKey; }
    ControlKit::Key& loopKey() noexcept { return loop; }
    juce::TextButton& copyKey() noexcept { return copy; }
    juce::TextButton& clearKey() noexcept { return clear; }
    juce::TextButton& beatKey() noexcept { return beat; }
    juce::ComboBox& playMode() noexcept { return playBox; }
    juce::ComboBox& rateBox() noexcept { return rate; }
    juce::Slider& swingKnob() noexcept { return swing; }

private:
    EditorModel& model;
    const LookAndFeel& look;
    const bool standalone;
    ui::StepGrid steps;
    ControlKit::Key sequencerKey { "SEQUENCER" }, lockKey { "LOCK" };
    juce::TextButton play { "PLAY" };
    juce::TextButton copy { "COPY" }, clear { "CLEAR" }, beat { "BEAT" };
    std::array<ui::PatternKey, numPatterns> patternKeys;
    juce::TextButton stepsTabKey { "STEPS" }, songTabKey { "SONG" };
    ControlKit::Key loop { "LOOP" };
    ui::SongView song;
    juce::ComboBox playBox, rate;
    ControlKit::Knob length, swing, accent;
    ControlKit kit;

    JUCE_DECLARE_NON_COPYABLE (PatternSection)
};

} // namespace tesk::kaldro
