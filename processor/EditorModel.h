#pragma once

#include "engine/EngineTypes.h"
#include "engine/Values.h"
#include "processor/MidiTargets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace tesk::pad { class Controls; }

namespace tesk::kaldro
{

/** The names shown for the current sound; undo swaps them back. */
struct Names
{
    juce::String presetName;
    int factory = 0;
    juce::String kitName;
    juce::String sequenceName;

    bool operator== (const Names&) const = default;
};

/** The MIDI settings a state holds, as the audio thread reads them. */
struct MidiSettings
{
    int channel = 0;            // 0 = every channel
    bool programChange = true;
    bool thru = false;
    int outChannel = 1;
};

/** A controller learned for a target (a parameter, a pad axis or an action). */
using MidiLink = tesk::midi::Link;

/** The undo history as the editor and its views use it: named steps, undone and redone. */
class EditHistory
{
public:
    virtual ~EditHistory() = default;

    virtual bool undo() = 0;
    virtual bool redo() = 0;
    virtual bool canUndo() const = 0;
    virtual bool canRedo() const = 0;

    /** The names of the steps that can be undone, the latest first, and of those that can be
        redone, the next first. */
    virtual juce::StringArray undoNames() const = 0;
    virtual juce::StringArray redoNames() const = 0;
    /** The name of the step an undo would take back; empty when there is none. */
    virtual juce::String undoName() const = 0;

    /** The open step (the one beginEdit opened): whether it holds a change yet, its name, and
        taking it back alone when it turned out to change nothing. */
    virtual bool openStepHoldsChanges() const = 0;
    virtual void nameOpenStep (const juce::String& name) = 0;
    virtual void dropOpenStep() = 0;

    /** A step marked just after it was made, to be taken back later while it is still the
        latest one and nothing joined it (the first click of a double-click). */
    struct Mark;
    /** Marks the open step; null when it holds no change. */
    virtual std::shared_ptr<Mark> markOpenStep() = 0;
    /** Undoes the marked step if it is still the latest and untouched; else does nothing. */
    virtual void takeBack (std::shared_ptr<Mark> mark) = 0;
};

/** Whether the RANDOM dock has a sound from before its first roll, and which of the two plays. */
struct OriginalState
{
    bool kept = false;
    bool showing = false;
};

/** Where the user's files live: Music / "Pavikor" / "TESK KALDRO" / "Presets", and beside it
    "Kits" and "Sequences". */
juce::File userPresetFolder();
juce::File userKitFolder();
juce::File userSequenceFolder();

/** The names of the built-in beats, in the order loadBasic takes them. */
juce::StringArray basicBeatNames();

/** All the editor, its views and the pad panel may see of the instrument and ask of it. Each
    group says which thread may call it: "any thread" reads what the audio thread reads too;
    everything else belongs to the message thread, where the history, the names and the files
    live. */
class EditorModel
{
public:
    virtual ~EditorModel() = default;

    //==== The values (any thread) ===================================================
    /** Value `index` of the table (clamped into it), in its own units: the one read of a value.
        Inline, since a paint reads dozens of them. */
    float value (int index) const noexcept       { return raw[(size_t) clampValueIndex (index)]->load(); }

    /** The same value read as a switch, or as a choice's item: one rule for each kind. */
    bool on (int index) const noexcept           { return toggledOn (value (index)); }
    int choice (int index) const noexcept        { return (int) std::nearbyint (value (index)); }

    /** All 198 values at once. */
    Values values() const noexcept
    {
        Values v {};
        for (int k = 0; k < numValues; ++k)
            v[(size_t) k] = value (k);
        return v;
    }

    bool muted (int voice) const noexcept        { return on (voiceIndex (clampVoice (voice), slotMute)); }
    bool soloed (int voice) const noexcept       { return on (soloIndex (clampVoice (voice))); }
    int model (int voice) const noexcept         { return clampBox (choice (modelIndex (clampVoice (voice)))); }
    bool sequencerOn() const noexcept            { return on (seqOnIndex); }

    //==== What plays (any thread) ===================================================
    /** What the engine played last: levels, the running step, the scopes. */
    virtual View snapshot() const noexcept = 0;
    /** Plays drum `voice` once at the next block at `level` (0..1); nothing outside 0..7. */
    virtual void audition (int voice, float level) noexcept = 0;
    /** The standalone's own clock: whether it plays, and a start or stop that says which it did. */
    virtual bool ownClockPlaying() const noexcept = 0;
    virtual bool toggleOwnClock() noexcept = 0;
    /** The MIDI settings. */
    virtual MidiSettings midiSettings() const noexcept = 0;
    virtual void setMidiSettings (const MidiSettings&) noexcept = 0;
    /** The own outputs (bit v: drum v on its own out); setOwnOutputs changes them. */
    virtual int ownOutputs() const noexcept = 0;

    //==== Where it runs (message thread) ============================================
    virtual bool isStandalone() const = 0;
    /** The host opened drum `voice`'s own output bus (enabled, with channels). */
    virtual bool outputOpen (int voice) const = 0;

    //==== Words (message thread) ====================================================
    /** `value` of parameter `index` as the parameter shows it ("2.27 s", "ON"). */
    virtual juce::String describeValue (int index, float value) const = 0;
    virtual const Names& names() const = 0;
    /** The current sound was just saved as a preset called `name`. */
    virtual void nameSavedPreset (const juce::String& name) = 0;

    //==== Edit steps (message thread) ===============================================
    virtual EditHistory& history() = 0;
    /** Settles pending changes, then opens a new transaction called `name`. */
    virtual void beginEdit (const juce::String& name = {}) = 0;
    /** Hands pending parameter changes to the history. */
    virtual void settleUndo() = 0;

    /** The 198 table values, then the pad's four axes (0 to 1). */
    using HostValues = std::array<float, numValues + 4>;

    /** Opens the step of a press in the editor. The pressed control hears of a press before
        the editor does and may have moved its value already (a fader jumps to the pointer, the
        pad's dot to the hand): what it moved goes into this step, not the one before, and the
        values returned are those from before it. */
    virtual HostValues beginPress() = 0;
    /** Moves every value that differs from `values`, as the transaction `name`. */
    virtual void setValues (const Values& values, const juce::String& name) = 0;
    /** One cell of the step grid: 0 off, 1 hit, 2 accent, in the transaction already open. */
    virtual void paintStep (int voice, int pattern, int step, int state) = 0;
    /** The song's length, 1..16, as the step "SONG  n SLOT(S)". */
    virtual void setSongLength (int n) = 0;
    /** Rolls the named parts of the sound as the step "RANDOM  " + the parts. */
    virtual void roll (const juce::StringArray& parts, float amount) = 0;
    /** A new beat for `pattern` of `values`, from the instrument's own random generator. */
    virtual void rollBeat (Values& values, int pattern) = 0;
    /** ORIGINAL and BACK TO RANDOM: swaps the sound before the first roll with the rolled one. */
    virtual void swapOriginal() = 0;
    virtual OriginalState originalState() const = 0;
    /** A RANDOM asked for over MIDI since the last call. */
    virtual bool takeRandomRequest() = 0;
    /** The own outputs as the step `name`; nothing when the mask does not change. */
    virtual void setOwnOutputs (int mask, const juce::String& name) = 0;

    //==== Presets, kits, sequences (message thread) =================================
    virtual void loadFactoryPreset (int index) = 0;
    virtual bool loadPresetFile (const juce::File& file, juce::String* why = nullptr) = 0;
    virtual bool readPresetFile (const juce::File& file, Values& values, juce::String* why = nullptr) const = 0;
    virtual void applyKit (const Values& values, const juce::String& name) = 0;
    virtual void applySequence (const Values& values, const juce::String& name) = 0;
    virtual void loadBasic (int index) = 0;
    virtual juce::Result writeStateFile (const juce::File& file, const juce::String& name, const juce::String& holds = {}) = 0;

    //==== MIDI learn (message thread) ===============================================
    /** The target a learn waits for a controller for; -1 when none does. */
    virtual int learning() const noexcept = 0;
    /** Waits for the next controller to link it to `target`; -1, or anything no controller can
        move, cancels. True when a learn was waiting before. */
    virtual bool learn (int target) noexcept = 0;
    /** Every link (targets as in processor/MidiTargets.h), in the order of their channel and
        controller. */
    virtual std::vector<MidiLink> midiLinks() const = 0;
    /** Forgets the links of `target` (-1: every link) and saves the map; the result is the save's. */
    virtual juce::Result forgetMidi (int target) = 0;
    virtual juce::String describeMidiTarget (int target) const = 0;

    //==== What the views attach to (message thread) =================================
    /** A control joined both ways to the value at `index` of the table; a button's or a box's
        gestures open steps of the history, a slider's join the step the editor opened (a press, a
        run of wheel notches). The attachment goes before the control does. */
    virtual std::unique_ptr<juce::SliderParameterAttachment> attach (int index, juce::Slider& slider) = 0;
    virtual std::unique_ptr<juce::ButtonParameterAttachment> attach (int index, juce::Button& button) = 0;
    virtual std::unique_ptr<juce::ComboBoxParameterAttachment> attach (int index, juce::ComboBox& box) = 0;
    virtual tesk::pad::Controls& pad() = 0;
    /** Where the instrument's own messages (a map it could not save) go; empty: nowhere. */
    virtual void setStatusSink (std::function<void (const juce::String&)> sink) = 0;

protected:
    /** The parameters' own atomics, in table order; the implementation fills them once, before
        anything reads a value. */
    std::array<std::atomic<float>*, numValues> raw {};
};

} // namespace tesk::kaldro
