#pragma once

// The one way white-box tests reach the processor's private state: the engine and the values
// the audio thread copied, the auditions waiting for a block, the MIDI map the audio thread
// reads, the undo manager and the pad engine underneath the editor's calls, and what the RANDOM
// dock keeps.
// Tests that act as the editor or the host use the processor's public side and its EditorModel.

#include "processor/PluginProcessor.h"
#include "tests/engine/EngineProbe.h"

struct TeskKaldroProcessorProbe
{
    template <typename Q> static auto& engine (Q& p)          { return p.engine; }
    template <typename Q> static auto& heard (Q& p)           { return p.heard; }
    template <typename Q> static auto& raw (Q& p)             { return p.raw; }
    template <typename Q> static auto& auditions (Q& p)       { return p.auditions; }
    template <typename Q> static auto& playing (Q& p)         { return p.playing; }
    template <typename Q> static auto& targets (Q& p)         { return p.targets; }
    template <typename Q> static auto& rng (Q& p)             { return p.rng; }
    template <typename Q> static auto& original (Q& p)        { return p.original; }
    template <typename Q> static auto& originalHeld (Q& p)    { return p.originalHeld; }
    template <typename Q> static auto& rolled (Q& p)          { return p.rolled; }
    template <typename Q> static auto& rolledHeld (Q& p)      { return p.rolledHeld; }
    template <typename Q> static auto& showingOriginal (Q& p) { return p.showingOriginal; }
    template <typename Q> static auto& randomRequest (Q& p)   { return p.randomRequest; }
    template <typename Q> static auto& onStatus (Q& p)        { return p.onStatus; }
    template <typename Q> static auto& midiMap (Q& p)         { return *p.links; }
    template <typename Q> static auto& undoManager (Q& p)     { return p.undoManager; }
    template <typename Q> static auto& padEngine (Q& p)       { return *p.padEngine; }
    template <typename Q> static auto valueMoves (Q& p)       { return p.valueWatch.moves.load(); }
};

namespace tesk::test
{

using Probe = TeskKaldroProcessorProbe;

/** Changes the MIDI settings as the editor's MIDI menu does: read, change, write back whole. */
template <typename Change>
void changeMidi (tesk::kaldro::EditorModel& model, Change&& change)
{
    auto m = model.midiSettings();
    change (m);
    model.setMidiSettings (m);
}

/** A RANDOM asked for over MIDI: the action in the map's mailbox, as the audio thread leaves
    it, followed up on the message thread. */
inline void askRandomOverMidi (TeskKaldroProcessor& p)
{
    Probe::midiMap (p).pendingAction.store (tesk::midi::actionRandom);
    p.runMidi();
}

} // namespace tesk::test
