#pragma once

#include "engine/EngineTypes.h"
#include "engine/Values.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace tesk::kaldro::ui
{

/** The ten boxes side by side: a card per box to pick it for the whole kit, ONE OF EACH,
    KEEP MY KNOBS and BACK. The page only reports the choice; its owner changes the sound,
    names the undo step and hides the page. */
class BoxesView : public juce::Component,
                  public juce::SettableTooltipClient
{
public:
    BoxesView();
    ~BoxesView() override;

    /** A box is picked (0..9); circuitsOnly keeps the user's knobs. */
    std::function<void (int box, bool circuitsOnly)> onPick;
    std::function<void()> onOneOfEach, onClose;

    /** The engine's snapshot and the box of each voice (kick to metal, not clamped): stores both,
        lights the boxes with their drums' flashes and repaints while showing. */
    void setView (const View& snapshot, const std::array<int, numVoices>& models);

    /** What lies under a point of the page: 0..9 a box card, then these, or nowhere. */
    enum Area { oneOfEachKey = 10, keepKnobsKey = 11, backKey = 12, nowhere = -1 };
    int areaAt (juce::Point<float> p) const;

    bool keepsKnobs() const noexcept { return keepKnobs; }
    float glowOf (int box) const noexcept { return box >= 0 && box < numBoxes ? glow[(size_t) box] : 0.0f; }
    int hovered() const noexcept { return hover; }

    /** One box's face, drawn into `area` at the given glow (0..1). */
    static void drawBox (juce::Graphics& g, int box, juce::Rectangle<float> area, float glow);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    bool keepKnobs = false;
    View snapshot;
    std::array<int, numVoices> models {};
    std::array<float, numBoxes> glow {};
    int hover = nowhere;

    juce::Rectangle<float> areaBounds (int area) const;
    void pick (int box, bool shift);
    juce::String tooltipFor (int area) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoxesView)
};

} // namespace tesk::kaldro::ui
