#pragma once

#include "editor/ControlKit.h"
#include "engine/EngineTypes.h"
#include "ui/LookAndFeel.h"

namespace tesk::kaldro
{

/** THE BELLOWS: the whole kit's HEAT, PRESS, TONE and OUT, the output meter, and the TEMPO of
    the app's own clock. */
class BellowsSection : public Section
{
public:
    inline static const juce::Rectangle<int> zone { 24, 772, 952, 68 };

    BellowsSection (EditorModel& model, juce::Component& page, const LookAndFeel& look, bool standalone);

    void layout();
    /** The meter follows the engine's peak. */
    void refresh (const View& view);
    void paint (juce::Graphics&) override;
    void paintStatic (juce::Graphics&) override;
    void writeStaticKey (juce::OutputStream&) const override;

    const ControlKit::Captions& getCaptions() const noexcept { return kit.getCaptions(); }
    juce::Slider& tempo() noexcept { return tempoKnob; }

private:
    juce::Rectangle<float> meterArea() const;

    const LookAndFeel& look;
    const bool standalone;
    float peak = 0.0f;
    ControlKit::Knob heatKnob, pressKnob, toneKnob, outKnob, tempoKnob;
    ControlKit kit;

    JUCE_DECLARE_NON_COPYABLE (BellowsSection)
};

} // namespace tesk::kaldro
