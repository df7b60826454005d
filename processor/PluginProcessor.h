#pragma once

#include "engine/Engine.h"
#include "engine/EngineTypes.h"
#include "engine/ParamTable.h"
#include "engine/Values.h"
#include "pad/PadEngine.h"
#include "processor/AudioThreadParameters.h"
#include "processor/Beats.h"
#include "processor/EditorModel.h"
#include "processor/MidiMap.h"
#include "processor/UndoHistory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

/** The instrument as the host or the standalone shell sees it: buses, the 202 host parameters,
    the 50 programs, the audio and MIDI callback and the owner of everything that lives as long
    as the instrument. The editor sees it only through the EditorModel it implements. */
class TeskKaldroProcessor : public juce::AudioProcessor,
                            public juce::Timer,
                            public tesk::AudioThreadParameters,
                            public tesk::kaldro::EditorModel
{
public:
    static constexpr int numTableParams = tesk::kaldro::numValues;     // 198
    static constexpr int numPadParams = 4;                              // padX, padY, padZ, padW
    static constexpr int numHostParams = numTableParams + numPadParams; // 202
    static constexpr int maxHits = 512;
    static constexpr int numDrumOutputs = 8;

    /** The host parameter of pad axis 0..3 (X, Y, Z, W): after the table's. */
    static constexpr int padParamIndex (int axis) noexcept { return numTableParams + axis; }

    using Held = tesk::kaldro::Names;

    /** Uses the user's own "MIDI Map.xml". */
    TeskKaldroProcessor();
    /** Reads and writes the MIDI map at the given file instead (an empty file: the user's own). */
    explicit TeskKaldroProcessor (const juce::File& midiMapFile);
    ~TeskKaldroProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    /** A host's value takes the MIDI map's way: the engine hears it in this block. */
    bool setFromAudioThread (juce::AudioProcessorParameter& parameter, float normalised) noexcept override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;
    void timerCallback() override;

    //==============================================================================
    /** The 198 table parameters in table order, then padX, padY, padZ, padW; version hint 1. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    /** Value to text of a float parameter, chosen by its row's unit. */
    static juce::String formatValue (const tesk::kaldro::ParamSpec& row, float value, int maximumLength);

    /** Text to value of a float parameter, the reverse of formatValue: the number with or without
        the unit it is shown in, in any case and spacing ("2.27 s", "2270", "1.2 kHz", "x 1.5",
        "+3 dB", "12 L", "C", "50 %"). A bare number is in the row's own unit, percent for "%"
        and the unitless rows. A text that is no number gives the row's default. */
    static float parseValue (const tesk::kaldro::ParamSpec& row, const juce::String& text);

    /** Text to item of a choice parameter: its name in any case; the default item for any
        other text. */
    static int parseChoice (const tesk::kaldro::ParamSpec& row, const juce::String& text);

    /** "RANDOM", "NEXT PRESET", ... "PLAY SONG" for the MIDI map's actions; empty otherwise. */
    static juce::String getMidiActionName (int n);

    /** The message-thread follow-up of what MIDI asked for: learns, program changes, actions. */
    void runMidi();

    /** Hands pending parameter changes to the history: changes made inside a change gesture
        (the editor, the edit steps, the pad) join the open transaction; changes that came
        without one (host automation, learned controllers) are written without undo, since
        they are no edit of the user's. A transaction that grows past maxActionsPerStep is
        closed, so long motion cannot grow one step without limit. Message thread only. */
    void settleUndo() override;

    static constexpr int maxActionsPerStep = 1000;

    /** The host parameter of table row `index` (clamped into the table). */
    juce::RangedAudioParameter* parameter (int index) const noexcept { return params[(size_t) tesk::kaldro::clampValueIndex (index)]; }

    //==== The editor's door (see EditorModel for the threads) =========================
    tesk::kaldro::View snapshot() const noexcept override;
    void audition (int voice, float level) noexcept override;
    bool ownClockPlaying() const noexcept override;
    bool toggleOwnClock() noexcept override;
    tesk::kaldro::MidiSettings midiSettings() const noexcept override;
    void setMidiSettings (const tesk::kaldro::MidiSettings&) noexcept override;
    int ownOutputs() const noexcept override { return own.load() & 0xff; }

    bool isStandalone() const override;
    bool outputOpen (int voice) const override;

    juce::String describeValue (int index, float value) const override;
    const tesk::kaldro::Names& names() const override { return current; }
    void nameSavedPreset (const juce::String& name) override;

    tesk::kaldro::EditHistory& history() override { return editHistory; }

    /** Settles pending parameter changes, then opens a new transaction: what follows lands in
        it and nothing from before does. */
    void beginEdit (const juce::String& name = {}) override;
    HostValues beginPress() override;

    /** Opens the transaction `name` and moves every parameter that differs from `values`, each
        inside its own change gesture. The transaction holds exactly these changes. */
    void setValues (const tesk::kaldro::Values& values, const juce::String& name) override;

    /** One cell of the step grid: 0 off, 1 hit, 2 accent; voice, pattern and step are clamped.
        The caller opens the transaction (beginEdit). */
    void paintStep (int voice, int pattern, int step, int state) override;

    /** Sets the song length (limited to 1..16) as the step "SONG  n SLOT(S)". */
    void setSongLength (int n) override;

    /** Rolls the named parts of the sound as the step "RANDOM  " + the parts. */
    void roll (const juce::StringArray& parts, float amount) override;
    void rollBeat (tesk::kaldro::Values& values, int pattern) override;
    void swapOriginal() override;
    tesk::kaldro::OriginalState originalState() const override { return { original.has_value(), showingOriginal }; }
    bool takeRandomRequest() override { return std::exchange (randomRequest, false); }
    void setOwnOutputs (int mask, const juce::String& name) override;

    /** Applies factory preset `index` as one undo step and shows its name; an index outside the
        factory list does nothing. */
    void loadFactoryPreset (int index) override;

    /** Loads a user preset file as one undo step "PRESET  " + its name, keeping the performer
        values; names it after the file (factory 0, no kit or sequence name). False, changing
        nothing, when readPresetFile refuses the file (and says why in `why`, when given). */
    bool loadPresetFile (const juce::File& file, juce::String* why = nullptr) override;

    /** Reads the 198 table values of a preset, kit or sequence file: table defaults, then every
        root child with an "id" and a "value" (a later one wins). False, with `values` untouched,
        for a file that is missing, too big, not well-formed or not of this instrument; then `why`,
        when given, says why in capitals, to follow the file's name. */
    bool readPresetFile (const juce::File& file, tesk::kaldro::Values& values, juce::String* why = nullptr) const override;

    /** Takes the kit set (or the sequence set) of `values` as the step "KIT  " (or
        "SEQUENCE  ") + name. */
    void applyKit (const tesk::kaldro::Values& values, const juce::String& name) override;
    void applySequence (const tesk::kaldro::Values& values, const juce::String& name) override;

    /** Loads built-in beat `index` (0..11) as a sequence; any other index does nothing. */
    void loadBasic (int index) override;

    /** Writes the current state as a preset, kit or sequence file: the state tree with
        "presetName" = name and, when given, "holds" (KIT or SEQUENCE). Creates the folder; an
        existing file is replaced whole or left as it was. Says why in capitals when it fails. */
    juce::Result writeStateFile (const juce::File& file, const juce::String& name, const juce::String& holds = {}) override;

    int learning() const noexcept override;
    bool learn (int target) noexcept override;
    std::vector<tesk::kaldro::MidiLink> midiLinks() const override;
    juce::Result forgetMidi (int target) override;

    /** Display name of a MIDI target: the parameter's name in capitals, "WXYZ X".."WXYZ W" for the
        pad axes, the action's name; empty for anything else. */
    juce::String describeMidiTarget (int target) const override;

    std::unique_ptr<juce::SliderParameterAttachment> attach (int index, juce::Slider& slider) override;
    std::unique_ptr<juce::ButtonParameterAttachment> attach (int index, juce::Button& button) override;
    std::unique_ptr<juce::ComboBoxParameterAttachment> attach (int index, juce::ComboBox& box) override;
    tesk::pad::Controls& pad() override { return *padEngine; }
    void setStatusSink (std::function<void (const juce::String&)> sink) override { onStatus = std::move (sink); }
    //==== end of the editor's door ====================================================

    /** The parameter tree: the pad's setup and the host's side (not the editor's). */
    juce::AudioProcessorValueTreeState& parameters() noexcept { return apvts; }

    //==== Host state and files ======================================================
    /** A deep copy of the parameter tree's state with "presetName", "factory", "version",
        "kitName" and "sequenceName" set on it: what preset, kit and sequence files hold. */
    juce::ValueTree makeStateTree();

    /** How long a host thread waits for the message thread to take a state or a program over
        (ms; a negative time waits for as long as it takes). */
    void setStateHandOverMs (int ms) noexcept { stateHandOverMs = ms; }

    //==============================================================================
private:
    // A host may build or take down the instrument on a thread of its own while the message
    // thread runs timers (ours, the tree's, the pad's) on it. Declared first: held from the start
    // of construction to its end, and from the start of destruction to the very end.
    class MessageThreadLock
    {
    public:
        MessageThreadLock() { lock(); }
        void lock();
        void unlock() noexcept { held.reset(); }

    private:
        std::optional<juce::MessageManagerLock> held;
    };

    MessageThreadLock buildLock;

    std::function<void (const juce::String&)> onStatus;
    juce::UndoManager undoManager { 30000, 50 };
    tesk::kaldro::UndoHistory editHistory { undoManager };

    /** Counts the moves of the table parameters' raw values (told after each has moved), so that
        a block copies them only after one: reading 198 values scattered over the heap is a
        block's dearest bookkeeping. Made before the tree that tells it, so it outlives it. */
    struct ValueWatch : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged (const juce::String& id, float) override
        {
            // A learned controller's move the message thread is handing to its parameter is no
            // move: the engine plays that value already (the block that brought it read it). A
            // host's move of the same parameter meanwhile, on its own thread, still counts. (No
            // thread_local: in a plug-in loaded at run time its first use on a thread allocates.)
            if (const auto* h = handing.load (std::memory_order_relaxed);
                h != nullptr && h->paramID == id && juce::MessageManager::existsAndIsCurrentThread())
                return;
            moved();
        }

        void moved() noexcept { moves.fetch_add (1, std::memory_order_release); }

        std::atomic<uint32_t> moves { 1 };
        std::atomic<const juce::RangedAudioParameter*> handing { nullptr };   // message thread writes
    };

    ValueWatch valueWatch;
    uint32_t valuesTaken = 0;   // the count of moves the values were last copied at
    juce::AudioProcessorValueTreeState apvts;
    std::array<juce::RangedAudioParameter*, numTableParams> params {};
    tesk::kaldro::Values heard {};             // the values as the engine has them, copied on the audio thread
    tesk::kaldro::Engine engine;
    std::atomic<int32_t> own { 0 };             // bit v: drum v plays on its own output bus v + 1
    tesk::multiout::Targets targets;
    juce::AudioBuffer<float> mainOut;           // the main bus of the block in hand (audio thread)
    std::atomic<bool> playing { false };        // the own clock's PLAY (standalone)
    std::array<std::atomic<float>, numDrumOutputs> auditions {};
    tesk::kaldro::Hit hits[maxHits] {};
    Held current { "INIT", 0, {}, {} };
    std::optional<tesk::kaldro::Values> original;
    std::optional<Held> originalHeld;
    tesk::kaldro::Values rolled {};
    Held rolledHeld { "INIT", 0, {}, {} };
    bool showingOriginal = false;
    juce::Random rng;
    std::unique_ptr<tesk::MidiMap> links;      // the MIDI map: learned controllers and actions
    // The MIDI settings in one word, so that a read never mixes two writes: the input channel
    // (1..16, 0 = every channel) in bits 0-4, the output channel in 5-9, program changes in bit
    // 10, thru in bit 11.
    static constexpr uint32_t packMidi (const tesk::kaldro::MidiSettings& m) noexcept
    {
        return (uint32_t) std::clamp (m.channel, 0, 16) | (uint32_t) std::clamp (m.outChannel, 1, 16) << 5
             | (m.programChange ? 1u << 10 : 0u) | (m.thru ? 1u << 11 : 0u);
    }
    static constexpr tesk::kaldro::MidiSettings unpackMidi (uint32_t word) noexcept
    {
        return { (int) (word & 31u), (word >> 10 & 1u) != 0, (word >> 11 & 1u) != 0, (int) (word >> 5 & 31u) };
    }
    std::atomic<uint32_t> midiWord { packMidi ({}) };

    //==== pad engine ==============================================================
    std::unique_ptr<tesk::pad::Engine> padEngine;

    bool randomRequest = false;

    //==== pad engine seams ========================================================
    void makePadEngine();
    void sendClockToPad (double bpm, double ppq, bool sync) noexcept;
    //==============================================================================

    static BusesProperties makeBuses();
    void addDrumOutputs (juce::AudioBuffer<float>& buffer) noexcept;
    tesk::kaldro::Transport readTransport() noexcept;
    tesk::beats::HostGrid hostGrid;     // audio thread only

    //==== Named edit steps and actions ============================================
    class UndoGuard;
    struct UndoGuardDeleter { void operator() (UndoGuard*) const noexcept; };
    std::unique_ptr<UndoGuard, UndoGuardDeleter> undoGuard;   // made by the first settleUndo
    UndoGuard* guard();     // null off the message thread

    bool mapProblemReported = false;

    // News for the status line that came while nobody listened (a restore before the editor
    // opened), told as soon as someone does. Message thread.
    juce::String heldNews;
    void tell (const juce::String& news);

    // Learned controllers' moves reach the host and the editor on the message thread: the tick
    // finds the first, then this follows them closely while they keep coming and stops once they
    // have settled, so it never wakes while no controller moves.
    class MoveFollower : public juce::Timer
    {
    public:
        explicit MoveFollower (TeskKaldroProcessor& p) : processor (p) {}
        void follow();
        void timerCallback() override;

    private:
        static constexpr int followMs = 15;     // about a frame of the editor
        static constexpr int settledMs = 500;

        TeskKaldroProcessor& processor;
        int quietTicks = 0;
    };

    MoveFollower moveFollower { *this };

    /** Hands the learned controllers' moves to their parameters (MidiMap::handOver). */
    bool handOverControllers();

    /** Records the names changing from `before` to `current` in the open transaction. */
    void addHeldStep (const Held& before);

    /** Overwrites in `values` what a load keeps from the current sound: tempo, the sequencer
        switch, the pattern lock and the solos, and with the pattern lock on the whole sequence. */
    void keepPerformer (tesk::kaldro::Values& values) const;

    void runMidiProgram (int program);
    void runMidiAction (int action);
    void setParameterInGesture (int index, float value);
    void takeValueSet (const tesk::kaldro::Values& from, bool kit, const juce::String& name);
    //==== end of named edit steps and actions =====================================

    //==== Host state and files ====================================================
    int stateHandOverMs = 3000;

    using MidiSettings = tesk::kaldro::MidiSettings;

    // What a host state holds beside the sound: the MIDI settings and the own outputs.
    struct StateMidi
    {
        MidiSettings settings;
        int own = 0;
    };

    static StateMidi midiSettingsFromTrees (const juce::ValueTree& settings, const juce::ValueTree& outs);
    static void appendMidiSettings (const StateMidi&, juce::ValueTree& state);

    // A restored state on its way to the message thread, applied there whole.
    struct PendingRestore
    {
        juce::ValueTree tree;       // the parameters and names; only when `ours`
        juce::ValueTree map;        // none: the map stays as it is
        StateMidi midi;
        bool ours = false;
        int program = 0;            // the factory program the names say (when `ours`)
    };

    // A host may save or restore on a thread of its own while the timers and the editor work on
    // the tree, the names and the undo history: that part is handed to the message thread.
    // A hand-over still queued when the processor goes finds the gate closed.
    struct StateGate
    {
        juce::CriticalSection lock;
        bool open = true;
        std::shared_ptr<const PendingRestore> pending;      // the newest restore not yet applied
    };

    struct StateGateCloser
    {
        std::shared_ptr<StateGate> gate = std::make_shared<StateGate>();
        StateGateCloser() = default;
        ~StateGateCloser();
        JUCE_DECLARE_NON_COPYABLE (StateGateCloser)
    };

    // What a save gets while the message thread cannot answer: the state as of its last tick.
    struct Snapshot;
    struct SnapshotDeleter { void operator() (Snapshot*) const noexcept; };
    std::unique_ptr<Snapshot, SnapshotDeleter> lastTick;

    void restoreTree (const juce::ValueTree& tree);
    void applyRestore (const PendingRestore&);
    void applyPendingRestore();
    void keepSnapshot();

    /** Runs `job` on the message thread and waits up to stateHandOverMs for it. When that runs
        out, `instead` (if given) takes the job's place here; without it the job stays queued. */
    void onMessageThread (std::function<void()> job, std::function<void()> instead = {});

    /** The names' program as a host thread may read it; the message thread keeps it. */
    std::atomic<int> hostProgram { 0 };

    // A host's program change and a restored state are taken in the order the host asked for
    // them: a program the host asks for is waiting in `requestedProgram` until the message thread
    // loads it, and a restore asked for after it takes its place (hosts reopening a session set
    // the program they remember first, then restore the state that holds the user's edits).
    std::atomic<int> requestedProgram { -1 };
    std::atomic<int> arrivingProgram { -1 };        // the program of a restore on its way
    std::atomic<juce::uint32> restoresAsked { 0 };

    // From prepareToPlay to the first block the host is still setting up (reopening a session):
    // a program it asks for from its own thread is held until that block, and a restore drops it.
    std::atomic<bool> settingUp { false };
    std::atomic<int> heldProgram { -1 };
    void releaseHeldProgram();

    StateGateCloser stateGate;
    //==== end of host state and files =============================================

    // White-box tests of the audio side reach its private state through this one peer.
    friend struct TeskKaldroProcessorProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TeskKaldroProcessor)
};
