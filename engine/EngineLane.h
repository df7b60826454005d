#pragma once

// The two lane sets a part needs to be declared with (engine/Engine.h), apart from the vector
// sets (engine/EngineSimd.h): one lane, and eight at rest in memory.

namespace tesk::kaldro::simd
{

/** One lane: a plain float and double, so that what is written over a lane set also serves one
    drum (or one sample) by itself, with the library's own functions. */
struct One
{
    using Float = float;
    using Double = double;
    using FloatMask = bool;
    using DoubleMask = bool;

    static float splat (float x) noexcept   { return x; }
    static double splat (double x) noexcept { return x; }
    static bool widen (bool m) noexcept     { return m; }
    static bool narrowMask (bool m) noexcept { return m; }
    static float narrow (double x) noexcept { return (float) x; }
    static float load (const float* p) noexcept     { return *p; }
    static void store (float* p, float x) noexcept  { *p = x; }
};

/** Eight lanes at rest in memory, a drum's value in its lane: where a lane set's parts (filters,
    fades) stay between chunks, loaded into registers and stored back by the parts themselves. */
struct Rows
{
    template <typename T>
    struct alignas (32) Row
    {
        T lane[8] {};

        T& operator[] (int i) noexcept              { return lane[i]; }
        const T& operator[] (int i) const noexcept  { return lane[i]; }
    };

    using Float = Row<float>;
    using Double = Row<double>;
};

} // namespace tesk::kaldro::simd
