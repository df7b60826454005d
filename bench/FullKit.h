#pragma once

// The benchmarks' full kit: every drum busy in every pattern, playing A A A B.

#include "tests/engine/EngineTestKit.h"

#include "engine/Values.h"

namespace kaldrobench
{

inline tesk::kaldro::Values fullKit()
{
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

    auto v = tesk::kaldro::getDefaultValues();
    v[tesk::kaldro::playIndex] = 3.0f;

    for (int voice = 0; voice < 8; ++voice)
        for (int p = 0; p < 4; ++p)
        {
            const auto m = tesk::kaldro::parseStepString (rows[(voice + p) % 8]);
            kaldrotest::setMask (v, voice, p, m.hits, m.accents);
        }

    return v;
}

} // namespace kaldrobench
