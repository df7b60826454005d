// The engine in one scene at a time, for counting instructions rather than timing: run under
// callgrind (bench/callgrind.sh does), only the engine's measured blocks are collected, and the count over
// the samples rendered is the cost of a sample in that scene.
//
// Usage: kaldro_engine_profile SCENE BLOCK [SECONDS [LANES_FROM BUS_LANES_FROM]]
//   silence   nothing sounds, nothing has yet (callgrind runs without flush-to-zero, so a hit's
//             fading tail never settles there as it does on the machine: denormals go on)
//   one       one drum: the kick on every beat
//   sparse    a 1/16 note at 120 BPM cycling kick, snare, closed and open hat (outside hits)
//   eight     every drum busy, the benchmark's full kit

#include "bench/FullKit.h"

#include "engine/Values.h"

#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
#else
 #define CALLGRIND_TOGGLE_COLLECT
#endif

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
    namespace tk = tesk::kaldro;

    constexpr double rate = 48000.0;

    struct Scene
    {
        tk::Values values = tesk::test::emptyKit();
        tk::Transport transport = tesk::test::ownClock (false);
        bool notes = false;         // the 1/16 pattern as outside hits
    };

    bool sceneOf (const std::string& name, Scene& scene)
    {
        if (name == "silence")
            return true;

        if (name == "sparse")
        {
            scene.notes = true;
            return true;
        }

        if (name == "one")
        {
            tesk::test::setMask (scene.values, tk::kick, 0, 0x1111);
            scene.transport = tesk::test::ownClock (true, 120.0);
            return true;
        }

        if (name == "eight")
        {
            scene.values = kaldrobench::fullKit();
            scene.transport = tesk::test::ownClock (true, 122.0);
            return true;
        }

        return false;
    }
}

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: %s silence|one|sparse|eight BLOCK [SECONDS]\n", argv[0]);
        return 2;
    }

    Scene scene;
    const int n = std::atoi (argv[2]);
    const double seconds = argc > 3 ? std::atof (argv[3]) : 2.0;

    if (! sceneOf (argv[1], scene) || n <= 0)
    {
        std::fprintf (stderr, "unknown scene or block\n");
        return 2;
    }

    auto engine = tesk::test::makeEngine (rate);

    if (argc > 5)
    {
        auto how = engine->getRendering();
        how.lanesFrom = std::atoi (argv[4]);
        how.busLanesFrom = std::atoi (argv[5]);
        engine->setRendering (how);
    }
    juce::AudioBuffer<float> buffer (2, n);
    constexpr int stepLength = 6000;
    static const int drums[4] { tk::kick, tk::snare, tk::closedHat, tk::openHat };
    long long clock = 0;

    const auto run = [&] (bool measured)
    {
        tk::Hit hits[8];
        int count = 0;

        if (scene.notes)
            for (int i = 0; i < n; ++i)
                if ((clock + i) % stepLength == 0)
                    hits[count++] = { i, drums[((clock + i) / stepLength) % 4], 100.0f / 127.0f, 0.0f };

        if (measured)
            CALLGRIND_TOGGLE_COLLECT;

        engine->process (scene.values, buffer, scene.transport, hits, count, nullptr);

        if (measured)
            CALLGRIND_TOGGLE_COLLECT;

        clock += n;
    };

    for (int i = 0; i < (int) (2.0 * rate) / n; ++i)
        run (false);

    const int blocks = (int) (seconds * rate) / n;

    for (int i = 0; i < blocks; ++i)
        run (true);

    std::printf ("samples %lld\n", (long long) blocks * n);
    return 0;
}
