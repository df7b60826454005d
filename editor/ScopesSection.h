#pragma once

#include "editor/ControlKit.h"
#include "engine/EngineTypes.h"
#include "engine/Values.h"
#include "ui/LookAndFeel.h"
#include "ui/ScopeBank.h"

#include <array>

namespace tesk::kaldro
{

/** THE SCOPES: each drum's last hits as they sound, and in the panel's head the transport line,
    or the hint that says why nothing is heard or moving. */
class ScopesSection : public Section
{
public:
    inline static const juce::Rectangle<int> zone { 24, 64, 952, 128 };

    explicit ScopesSection (const LookAndFeel& look);

    void layout();

    /** What a drum's scope says beside its trace. */
    struct Drum
    {
        int box = 0;
        bool solo = false, muted = false, ownOutput = false;
    };
    /** The traces of the engine's snapshot; a new hit moves the held trace behind it. */
    void refresh (const View& view, const std::array<Drum, numVoices>& drums, bool anySolo);

    /** The transport line (SEQUENCER off or on) or, when there is one, the hint. */
    void showTransport (const View& view, bool sequencerOn, const juce::String& hint);
    const juce::String& getHint() const noexcept { return hint; }

    void paint (juce::Graphics&) override;
    void paintStatic (juce::Graphics&) override;

    tesk::scope::Bank& bank() noexcept { return scopes; }

private:
    static juce::Rectangle<int> headArea();     // where the line or the hint shows
    void repaintHead();
    static juce::Rectangle<int> lineBox();                              // where the transport line is set
    static juce::Rectangle<int> lineReach (const juce::String& words);  // what those words cover
    juce::String transportLine() const;

    const LookAndFeel& look;
    View shown;
    bool sequencerOn = true;
    juce::String hint;
    juce::String line;          // the transport line as last shown
    tesk::scope::Bank scopes;

    JUCE_DECLARE_NON_COPYABLE (ScopesSection)
};

} // namespace tesk::kaldro
