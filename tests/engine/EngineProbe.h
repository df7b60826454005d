#pragma once

// The one way white-box tests reach the engine's state: its parts (the sequencer, the master
// bus, the scopes' captures), the drums and their gates, the noise and the sample rate.

#include "engine/Engine.h"

namespace tesk::kaldro
{

struct EngineProbe
{
    template <typename E> static auto& sequencer (E& e)   { return e.sequencer; }
    template <typename E> static auto& master (E& e)      { return e.master; }
    template <typename E> static auto& drums (E& e)       { return e.drums; }
    template <typename E> static auto& captures (E& e)    { return e.editorView.captures; }
    template <typename E> static auto& gates (E& e)       { return e.gates; }
    template <typename E> static auto& noise (E& e)       { return e.noise; }
    template <typename E> static auto& sampleRate (E& e)  { return e.sampleRate; }
};

} // namespace tesk::kaldro
