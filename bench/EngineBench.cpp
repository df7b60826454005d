// How fast the engine renders, as a real-time factor: seconds of audio per second of CPU.
// INIT is the table defaults; the full kit has all eight drums playing busy patterns.

#include "bench/FullKit.h"

#include <benchmark/benchmark.h>

namespace
{
    namespace tk = tesk::kaldro;

    constexpr double rate = 48000.0;

    void render (benchmark::State& state, const tk::Values& values)
    {
        const int n = (int) state.range (0);
        auto engine = kaldrotest::makeEngine (rate);
        juce::AudioBuffer<float> buffer (2, n);
        const auto transport = kaldrotest::ownClock (true, 122.0);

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
    void EngineFullKit (benchmark::State& state)  { render (state, kaldrobench::fullKit()); }
}

BENCHMARK (EngineInit)->Arg (16)->Arg (128)->Arg (1024);
BENCHMARK (EngineFullKit)->Arg (16)->Arg (128)->Arg (1024);
