#pragma once

#include "engine/EngineTypes.h"
#include "processor/EditorModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>


namespace tesk::kaldro::ui
{

/** The song: sixteen slots in a row, each a pattern played so many times, of which the first
    "length" are played in order when PLAY is on SONG. It keeps no song of its own: it reads
    the parameters at every paint and click and changes them as named undo steps. */
class SongView : public juce::Component
{
public:
    /** What a gesture changes. */
    enum Part : int
    {
        songLength = 1,     // the row of slot numbers
        slotPattern = 2,    // a slot's letter
        slotRepeats = 3     // a slot's repeat count
    };

    explicit SongView (EditorModel& model);
    ~SongView() override;

    /** One change of the song as its own undo step: delta +1 or -1 (ignored for the length,
        which becomes slot + 1). A slot past the end of the song first extends the song to it. */
    void change (int slot, Part part, int delta);

    /** The summary line's two texts: the song in numbers (left) and where the playing song
        is, or why it is silent (right; empty when PLAY is on SONG and nothing plays). */
    juce::String summary() const;
    juce::String position() const;

    std::function<void (const juce::String&)> onMessage;
    std::function<void (int)> onPickPattern;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

private:
    EditorModel& model;

public:
    /** The editor's latest copy of the engine's snapshot; read by paint only. */
    tesk::kaldro::View view;

private:
    float wheelSum = 0.0f;

    /** The undo step a single click made, so the second click of a double-click can take back
        exactly that step: it is followed by a marker in its transaction that knows whether
        the step is done and whether anything joined it since. */
    std::shared_ptr<EditHistory::Mark> clickStep;     // the last click's step, which a double-click takes back

    int slotAt (float x) const;
    int partAt (float y) const;     // a Part, or 0 below the repeats band

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongView)
};

} // namespace tesk::kaldro::ui
