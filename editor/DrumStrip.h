#pragma once

#include "editor/ControlKit.h"
#include "engine/Values.h"
#include "ui/LookAndFeel.h"

namespace tesk::kaldro
{

/** One drum's strip in THE VOICES: its name key (a click plays it), MODEL chip, the eight
    controls of its block, MUTE, SOLO and LEVEL. What the keys do is the editor's to wire. */
class DrumStrip : public Section
{
public:
    /** The panel the eight strips share, a column each. */
    inline static const juce::Rectangle<int> zone { 24, 200, 952, 300 };

    DrumStrip (int voice, EditorModel& editorModel, juce::Component& page, const LookAndFeel& look);

    void layout();
    /** The MODEL chip shows the drum's box. */
    void refresh (int box);
    void paintStatic (juce::Graphics&) override;
    void writeStaticKey (juce::OutputStream&) const override;

    /** One of the block's knobs and faders: slotTune .. slotPan. */
    ControlKit::Knob& knob (VoiceSlot slot) noexcept;
    ControlKit::Key& muteKey() noexcept { return mute; }
    ui::SoloKey& soloKey() noexcept { return solo; }
    ui::ModelChip& modelChip() noexcept { return model; }
    juce::TextButton& nameKey() noexcept { return namePad; }
    const ControlKit::Captions& getCaptions() const noexcept { return kit.getCaptions(); }

private:
    const int voice;
    const LookAndFeel& look;
    juce::TextButton namePad;
    ControlKit::Knob tune, decay, knob1, knob2, knob3, drive, pan, level;
    ControlKit::Key mute { "MUTE" };
    ui::SoloKey solo { "SOLO" };
    ui::ModelChip model;
    ControlKit kit;

    JUCE_DECLARE_NON_COPYABLE (DrumStrip)
};

} // namespace tesk::kaldro
