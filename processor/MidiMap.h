#pragma once

#include "processor/MidiTargets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tesk
{
namespace xml { struct Document; }

/** Links MIDI controllers (channel and controller number) to learnable targets.

    Targets: 0..197 the table parameters, 198..201 the pad axes X, Y, Z, W, 100000 + n action n
    (n = 0..8). A slot holds 0 when free, otherwise target + 1.

    Shared without a lock: the audio callback captures learns, moves linked parameters and raises
    actions and program changes; the message thread arms and cancels learns, takes the mailboxes
    (learnedSlot, pendingAction, pendingProgram) with exchanges, hands the moves over to the
    parameters, reads and writes the file. */
class MidiMap
{
public:
    static constexpr int numChannels = 16;
    static constexpr int numControllers = 128;
    static constexpr int numSlots = numChannels * numControllers;
    static constexpr int actionBase = midi::actionBase;

    using Action = midi::Action;
    using enum midi::Action;

    static constexpr int numActions = midi::numActions;
    static constexpr int actionSlotBase = actionBase + 1;   // slot value of action 0

    static constexpr int actionTarget (int action) noexcept { return midi::actionTarget (action); }

    /** What a slot holds when it links `target`. */
    static constexpr int slotValue (int target) noexcept { return target + 1; }

    using Link = midi::Link;    // target: the slot's value - 1

    /** Builds an empty map over the given parameters (not owned; index = target) and loads it from
        `file` without writing it back. An empty file means the user's own map file.
        `played` holds, per target, the value the sound engine reads for that parameter (the
        parameter tree's own raw value), or null where the engine reads none; it may be short. */
    MidiMap (std::vector<juce::RangedAudioParameter*> parameters, const juce::String& productName,
             const juce::File& file = {}, std::vector<std::atomic<float>*> played = {});

    /** The user's map file: Music / "Pavikor" / productName / "MIDI Map.xml". */
    static juce::File getUserFile (const juce::String& productName);

    /** Where this map is read from and written to. */
    juce::File defaultFile() const;

    /** The links of ours in slot order, nothing else: what a host's state carries. */
    juce::ValueTree toTree() const;

    /** Replaces every link by those of a "MIDI_MAP" tree; any other tree is ignored whole. Only a
        LINK on channel 1 to 16 and controller 0 to 127 to a target of ours is acted on; nothing
        else of the tree is kept. With save (a host's state restored), the map file takes the
        tree's links whose controller and target are both free in it, and keeps all it holds:
        nothing made there since the state was saved is lost. The result is the save's. */
    juce::Result fromTree (const juce::ValueTree& tree, bool save);

    /** The "MIDI_MAP" tree of the links of ours in `tree`, nothing else; invalid for any other
        tree. */
    juce::ValueTree linksOnly (const juce::ValueTree& tree) const;

    /** Writes what this map changed since it last read or wrote the file (learns, forgets) into
        what the file holds now, creating its folder first. The file is shared by every instance:
        it is read again, changed and written under a lock that they all take, so no instance's
        change is lost, and all the file holds that this version does not act on stays as it
        came (the root's attributes, other elements, comments, a later version's links while no
        link of ours takes their controller). A file that is there but cannot be read, or holds
        something other than a map, may hold the user's work: it is never written over. A
        failure writes nothing and says why in capitals. */
    juce::Result saveDefault() const;

    /** What was wrong with the map file when it was loaded ("THE MIDI MAP FILE IS DAMAGED"),
        empty when nothing was. */
    const juce::String& loadProblem() const noexcept { return problem; }

    /** Whether an event gets through the MIDI filter: channel messages on `channel` (1..16; 0
        passes every channel), program changes only with `programs`, system messages always. */
    static bool passes (const juce::MidiMessageMetadata& event, int channel, bool programs) noexcept;

    /** Audio thread: the block's controllers and program changes that pass the filter. A
        controller captures an armed learn, or else moves its linked parameter (toggling the ones
        that toggle on a rising edge) or raises its linked action on a rising edge; a program
        change waits in pendingProgram. Never allocates, locks, waits or calls the system. */
    void read (const juce::MidiBuffer& midi, int channel, bool programs) noexcept;

    /** Frees every slot linked to `target`, each by one compare-and-swap, so a controller learned
        meanwhile stays linked. The file is not written. */
    void forget (int target) noexcept;

    /** Frees every slot; the next save drops the links to what this version does not have as
        well, and the rest of the file stays. An armed learn stays armed. The file is not
        written. */
    void forgetAll() noexcept;

    /** Audio thread: moves target `target` (a parameter) to `normalised` (0..1). What the engine
        reads of it changes at once; the parameter itself, and with it the host and the editor,
        follow on the message thread's next handOver(). Never allocates, locks, waits or calls
        the system. */
    void move (int target, float normalised) noexcept;

    /** Audio thread: where parameter target `target` stands now (0..1), a move not yet handed
        over included. */
    float position (int target) const noexcept;

    /** True for the targets a controller toggles on a rising edge instead of following. */
    bool toggles (int target) const noexcept;

    /** Sets a parameter to a handed-over move (normalised); none: setValueNotifyingHost. */
    using Give = std::function<void (juce::RangedAudioParameter&, float)>;

    /** Message thread: gives the parameters the moves made since the last call, notifying the
        host and the editor, in the order the targets first moved. A move that a later change
        (the host, the editor) has overtaken meanwhile is dropped: the later change stands.
        True when any move was waiting. */
    bool handOver (const Give& give = {});

    /** Every link, in slot order. */
    std::vector<Link> getLinks() const;

    /** Slot of a channel (1..16) and controller (0..127), both clamped. */
    static constexpr int slotIndex (int channel, int cc) noexcept
    {
        const int c = channel < 1 ? 1 : (channel > numChannels ? numChannels : channel);
        const int n = cc < 0 ? 0 : (cc > numControllers - 1 ? numControllers - 1 : cc);
        return (c - 1) * numControllers + n;
    }

    //==============================================================================
    const std::vector<juce::RangedAudioParameter*> params;
    const juce::String name;

    std::array<std::atomic<int32_t>, numSlots> slot {};
    std::array<uint8_t, numSlots> lastValue {};         // audio thread only: rising-edge test
    std::atomic<int32_t> learnTarget { -1 };
    std::atomic<int32_t> learnedSlot { 0 };             // slot index + 1 of the last learn
    std::atomic<int32_t> pendingAction { -1 };
    std::atomic<int32_t> pendingProgram { -1 };

private:
    using Slots = std::array<int32_t, numSlots>;

    // What one element of a map file is to this version: a link of ours to act on, a link a
    // later version wrote (to a parameter or an action this one does not have), or anything else.
    struct Reading
    {
        enum Kind { other, ours, later } kind = other;
        int slot = 0;
        int32_t value = 0;      // for ours: what the slot holds
    };

    Reading read (const juce::ValueTree& child) const;
    static std::vector<Link> linksOf (const Slots&);
    Slots slotsOf (const juce::ValueTree&) const;
    Slots slotsNow() const noexcept;
    juce::ValueTree linkOf (int index, int32_t value) const;
    juce::ValueTree linksTree (const Slots&) const;

    /** The file's tree with `now`'s changes since `base` made in it; with `restoring`, with the
        links of `now` added where the file has neither their controller nor their target. */
    juce::ValueTree changed (const juce::ValueTree& onDisk, const Slots& now, const Slots& base, bool restoring) const;
    juce::Result save (const Slots& now, bool restoring) const;
    juce::String problemOf (const xml::Document&) const;

    void loadFile();
    void controller (int index, int value) noexcept;

    const juce::File file;
    juce::String problem;

    // The links as this map and the file last agreed on them (read or written): what a save
    // finds changed against it is this instance's own change, and only that goes to the file.
    mutable std::mutex saveLock;        // the message thread and hosts' threads
    mutable Slots synced {};
    mutable std::atomic<bool> laterDropped { false };   // forgetAll since the last save

    // The moves on their way to the message thread: per target the latest value and what the
    // engine was given for it, and a queue of targets, each in it at most once (its `queued`
    // flag), so the queue can never fill up. One writer (the audio thread), one reader.
    struct Move
    {
        std::atomic<float> normalised { 0.0f };
        std::atomic<float> played { 0.0f };
        std::atomic<bool> queued { false };
    };

    const std::vector<std::atomic<float>*> playedValues;
    const std::unique_ptr<Move[]> moves;
    std::vector<int32_t> queue;
    juce::AbstractFifo fifo;

    JUCE_DECLARE_NON_COPYABLE (MidiMap)
};

} // namespace tesk
