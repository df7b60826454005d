// How fast the engine renders, as a real-time factor: seconds of audio per second of CPU.
// INIT is the table defaults; the full kit has all eight drums playing busy patterns.

#include "engine/Engine.h"
#include "engine/ParamTable.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
    namespace tk = tesk::kaldro;

    constexpr double rate = 48000.0;

    tk::Values initValues()
    {
        tk::Values v {};

        for (int k = 0; k < tk::numValues; ++k)
            v[(size_t) k] = tk::getParamSpec (k).def;

        return v;
    }

    tk::Values fullKit()
    {
        // Every drum busy in every pattern, playing A A A B.
        static const char* rows[8] {
            "X.x.X..xX.x.X.xx",   // kick
            "..x.X.x...x.X.xX",   // snare
            "....X..x....X.x.",   // clap
            ".x..x.x..x.xx..x",   // rim
            "x..x..x.x..x.xx.",   // tom
            "xxXxxxXxxxXxxxXx",   // closed hat
            "..X...X...X...X.",   // open hat
            "X..x..X...x.X..x",   // metal
        };

        auto v = initValues();
        v[tk::playIndex] = 3.0f;

        for (int voice = 0; voice < 8; ++voice)
            for (int p = 0; p < 4; ++p)
            {
                const auto m = tk::parseStepString (rows[(voice + p) % 8]);
                v[(size_t) tk::hitMaskIndex (voice, p)] = (float) m.hits;
                v[(size_t) tk::accentMaskIndex (voice, p)] = (float) m.accents;
            }

        return v;
    }

    /** The engine as the processor prepares it before playback. */
    std::unique_ptr<tk::Engine> prepared()
    {
        auto e = std::make_unique<tk::Engine>();
        e->sampleRate = rate;
        const auto fs = (float) rate;
        const float g = (float) std::tan (juce::MathConstants<double>::pi * std::min (0.45f * fs, 700.0f) / fs);

        for (auto* f : { &e->tiltL, &e->tiltR })
        {
            f->g = g;
            f->k = 1.4144272f;
            f->a1 = 1.0f / (1.0f + g * (g + f->k));
            f->a2 = g * f->a1;
            f->a3 = g * f->a2;
        }

        for (auto& gate : e->gates)
            gate.coeff = 1.0f - std::exp (-1.0f / (0.004f * fs));

        e->reset();
        return e;
    }

    void render (benchmark::State& state, const tk::Values& values)
    {
        const int n = (int) state.range (0);
        auto engine = prepared();
        juce::AudioBuffer<float> buffer (2, n);
        tk::Transport transport;
        transport.playing = true;
        transport.bpm = 122.0;

        // Two seconds in, so every drum is already ringing.
        for (int i = 0; i < (int) (2.0 * rate) / n; ++i)
            engine->process (values, buffer, transport, nullptr, 0, nullptr);

        for (auto _ : state)
        {
            engine->process (values, buffer, transport, nullptr, 0, nullptr);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.counters["realtime"] = benchmark::Counter (n / rate, benchmark::Counter::kIsIterationInvariantRate);
    }

    void EngineInit (benchmark::State& state)     { render (state, initValues()); }
    void EngineFullKit (benchmark::State& state)  { render (state, fullKit()); }
}

BENCHMARK (EngineInit)->Arg (16)->Arg (128)->Arg (1024);
BENCHMARK (EngineFullKit)->Arg (16)->Arg (128)->Arg (1024);
