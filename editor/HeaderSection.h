#pragma once

#include "editor/ControlKit.h"
#include "ui/Credits.h"
#include "ui/LookAndFeel.h"

namespace tesk::kaldro
{

/** The header: the name (the way to the thanks), the preset row (< PRESET > SAVE KIT SEQ) and the
    row of icon keys up to the skin key. What the keys do is the editor's to wire. */
class HeaderSection : public Section
{
public:
    using Key = ControlKit::Key;
    using IconKey = ui::IconKey;
    using LearnableIconKey = ui::Learnable<ui::IconKey>;

    explicit HeaderSection (const LookAndFeel& look);

    /** The preset row starts where the name ends, so it follows the title's face. */
    void layout();

    /** What the header shows of the instrument at each tick. */
    struct State
    {
        juce::String preset, kit, sequence;
        bool learning = false;      // a MIDI learn is waiting for a controller
        bool ownOutputs = false;    // some drum is on an out of its own
        float peak = 0.0f;          // the name glows with the output
    };
    void refresh (const State& state);

    void paint (juce::Graphics&) override;
    void paintStatic (juce::Graphics&) override;
    void writeStaticKey (juce::OutputStream&) const override;

    tesk::thanks::NameSpot& nameSpot() noexcept { return name; }
    Key& previousKey() noexcept { return previous; }
    Key& nextKey() noexcept { return next; }
    juce::TextButton& presetKey() noexcept { return preset; }
    juce::TextButton& saveKey() noexcept { return save; }
    juce::TextButton& kitKey() noexcept { return kit; }
    juce::TextButton& seqKey() noexcept { return seq; }
    IconKey& midiKey() noexcept { return midi; }
    IconKey& outsKey() noexcept { return outs; }
    ui::SkinButton& skinKey() noexcept { return skin; }
    LearnableIconKey& randomKey() noexcept { return random; }
    LearnableIconKey& undoKey() noexcept { return undo; }
    LearnableIconKey& redoKey() noexcept { return redo; }
    LearnableIconKey& historyKey() noexcept { return history; }
    LearnableIconKey& resetKey() noexcept { return reset; }
    IconKey& boxesKey() noexcept { return boxes; }
    IconKey& padKey() noexcept { return pad; }

private:
    const LookAndFeel& look;
    float glow = 0.0f;
    tesk::thanks::NameSpot name;
    Key previous { "<" }, next { ">" };
    juce::TextButton preset, save { "SAVE" }, kit { "KIT" }, seq { "SEQ" };
    IconKey midi, outs;
    ui::SkinButton skin { "skin" };
    LearnableIconKey random, undo, redo, history, reset;
    IconKey boxes, pad;

    JUCE_DECLARE_NON_COPYABLE (HeaderSection)
};

} // namespace tesk::kaldro
