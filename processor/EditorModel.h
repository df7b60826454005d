#pragma once

#include "engine/EngineTypes.h"
#include "engine/Values.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cmath>
#include <functional>

namespace tesk
{
class MidiMap;
namespace pad { class Engine; }
}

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

/** The MIDI settings and own outputs a state holds, as the audio thread reads them. */
struct MidiSettings
{
    int channel = 0;            // 0 = every channel
    bool programChange = true;
    bool thru = false;
    int outChannel = 1;
    int own = 0;                // bit v: drum v plays on its own output bus v + 1
};

/** Whether the RANDOM dock has a sound from before its first roll, and which of the two plays. */
struct OriginalState
{
    bool kept = false;
    bool showing = false;
};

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

    /** `value` of parameter `index` as the parameter shows it ("2.27 s", "ON"). */
    virtual juce::String describeValue (int index, float value) const = 0;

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
    /** The MIDI settings and the own outputs (bit v: drum v on its own out). */
    virtual MidiSettings midiSettings() const noexcept = 0;
    virtual void setMidiSettings (const MidiSettings&) noexcept = 0;

    //==== Where it runs (message thread) ============================================
    virtual bool isStandalone() const = 0;
    /** The host opened drum `voice`'s own output bus (enabled, with channels). */
    virtual bool outputOpen (int voice) const = 0;

    //==== Names (message thread) ====================================================
    virtual const Names& names() const = 0;
    /** The current sound was just saved as a preset called `name`. */
    virtual void nameSavedPreset (const juce::String& name) = 0;

    //==== Edit steps (message thread) ===============================================
    virtual juce::UndoManager& history() = 0;
    /** Settles pending changes, then opens a new transaction called `name`. */
    virtual void beginEdit (const juce::String& name = {}) = 0;
    /** Hands pending parameter changes to the history. */
    virtual void settleUndo() = 0;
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
    virtual tesk::MidiMap& midiMap() = 0;
    virtual juce::String describeMidiTarget (int target) const = 0;

    //==== What the views attach to (message thread) =================================
    virtual juce::AudioProcessorValueTreeState& parameters() = 0;
    virtual tesk::pad::Engine& pad() = 0;
    /** Where the instrument's own messages (a map it could not save) go; empty: nowhere. */
    virtual void setStatusSink (std::function<void (const juce::String&)> sink) = 0;

protected:
    /** The parameters' own atomics, in table order; the implementation fills them once, before
        anything reads a value. */
    std::array<std::atomic<float>*, numValues> raw {};
};

} // namespace tesk::kaldro
