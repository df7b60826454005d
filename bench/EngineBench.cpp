// How fast the engine renders, as a real-time factor: seconds of audio per second of CPU.
// INIT is the table defaults; the full kit has all eight drums playing busy patterns.

#include "tests/engine/EngineTestKit.h"

#include <benchmark/benchmark.h>

namespace
{
    namespace tk = tesk::kaldro;

    constexpr double rate = 48000.0;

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

        auto v = tk::getDefaultValues();
        v[tk::playIndex] = 3.0f;

        for (int voice = 0; voice < 8; ++voice)
            for (int p = 0; p < 4; ++p)
            {
                const auto m = tk::parseStepString (rows[(voice + p) % 8]);
                tesk::test::setMask (v, voice, p, m.hits, m.accents);
            }

        return v;
    }

    void render (benchmark::State& state, const tk::Values& values)
    {
        const int n = (int) state.range (0);
        auto engine = tesk::test::makeEngine (rate);
        juce::AudioBuffer<float> buffer (2, n);
        const auto transport = tesk::test::ownClock (true, 122.0);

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

    void EngineInit (benchmark::State& state)     { render (state, tk::getDefaultValues()); }
    void EngineFullKit (benchmark::State& state)  { render (state, fullKit()); }
}

BENCHMARK (EngineInit)->Arg (16)->Arg (128)->Arg (1024);
BENCHMARK (EngineFullKit)->Arg (16)->Arg (128)->Arg (1024);
