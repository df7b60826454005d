#pragma once

#include "engine/EngineTypes.h"
#include "engine/Values.h"
#include "ui/PageCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>


namespace tesk::kaldro { class EditorModel; struct Palette; }

namespace tesk::kaldro::ui
{

/** The 8 x 16 step grid of the pattern in edit. A click cycles a step OFF, ON, ACCENT as one
    named undo step; a drag paints the press's new state over further steps in that same step;
    a click on a name plays the drum. The grid keeps no steps: it reads the parameters at every
    paint and press and writes only through the model. */
class StepGrid : public juce::Component
{
public:
    explicit StepGrid (EditorModel& model);
    ~StepGrid() override;

    std::function<void (const juce::String&)> onMessage;   // status line; the grid's own gestures post nothing

    /** What lies under the grid, drawn where the clip reaches within an area of it, and the key
        of that drawing. Given, the grid covers everything under it: its picture holds the page
        too, so the window copies one picture there, not two. */
    std::function<void (juce::Graphics&, juce::Rectangle<int>)> paintUnder;
    std::function<juce::uint64()> underKey;

    int editPattern = 0;        // 0..3 for A..D; anything else edits the nearest pattern
    View view;                  // the editor's last copy of the engine's snapshot

    /** Takes the engine's latest snapshot and repaints only what it moves: the two columns a
        running step leaves and enters, and the names whose flash changed. */
    void show (const View& next);

    juce::Rectangle<float> columnArea (int step) const;     // its number and its eight cells
    juce::Rectangle<float> nameArea (int voice) const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    struct Cell
    {
        int step = -1, voice = -1;
        bool operator== (const Cell&) const = default;
    };

    static constexpr float nameWidth = 66.0f;
    static constexpr float headerHeight = 14.0f;

    /** What a paint shows besides the steps: at rest, none of it. */
    struct Look
    {
        int playhead = -1;
        bool everyStepRuns = false;     // every column drawn as the running one
        std::array<float, numVoices> flash {};
        int hoverStep = -1, hoverVoice = -1, heldName = -1;
        bool fields = true, words = true, steps = true;     // the names' fields and words; the numbers and cells

        bool runs (int step) const { return everyStepRuns || step == playhead; }
    };
    // A name's flash below this is not drawn, and a change below it is not taken.
    static constexpr float flashSeen = 0.02f;

    void paintCells (juce::Graphics& g, const Values& values, const Look& look) const;
    void paintFlash (juce::Graphics& g, int voice, float flash) const;
    void findInk();     // where each name's words have ink in their picture
    juce::uint64 restKey (const Values& values, const Palette& pal) const;
    juce::Rectangle<int> cellArea (int step, int voice) const;
    juce::Rectangle<float> fieldOf (int step, int voice) const;     // a step's cell, or with step -1 the name's field

    float columnWidth() const;
    float rowHeight() const;
    Cell cellAt (juce::Point<int> p) const;     // step -1 over the names, both -1 over the header
    void repaintCell (int step, int voice);     // a cell, or a name with step -1, and its edge
    int pattern() const;
    bool sequencerRunning() const;

    EditorModel& model;
    int paintMode = -1;                     // state the current press paints: 0 OFF, 1 ON, 2 ACCENT
    int heldName = -1;                      // voice whose name is held down
    int hoverStep = -1, hoverVoice = -1;    // the cell under the mouse
    int lastStep = -1, lastVoice = -1;      // the cell last handled by the current press or drag
    // A picture holding the page under it is opaque and kept without alpha: the window sets its
    // pixels instead of blending them.
    PageCache atRest { juce::Image::ARGB };     // the grid with nothing running, flashing or under the mouse
    PageCache lit { juce::Image::RGB };         // every column running, and the names' fields without their words
    PageCache words { juce::Image::ARGB };      // the names' words alone, on clear
    std::array<juce::Rectangle<int>, numVoices> ink {};     // around each name's words in it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepGrid)
};

} // namespace tesk::kaldro::ui
