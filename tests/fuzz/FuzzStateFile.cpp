// A preset, kit or sequence file: read for its values, then loaded as the sound.
#include "FuzzKit.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = tesk::fuzz::processor();
    const auto file = tesk::fuzz::asFile (data, size, "fuzz.kaldro");

    tesk::kaldro::Values values {};
    if (p.readPresetFile (file, values))
        for (auto v : values)
            if (! std::isfinite (v))
                __builtin_trap();

    p.loadPresetFile (file);
    tesk::fuzz::play (p);
    return 0;
}
