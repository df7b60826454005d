// The lanes' exponential, 2^x and power must give the library's own float for every input, on
// both register widths: the drums' drive, bend and PRESS go through them, and the sound may not
// move by a bit.

#include "engine/EngineSimd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace simd = tesk::kaldro::simd;

namespace
{
    enum class Function
    {
        exp,
        exp2,
        pow
    };

    template <class S>
    void apply (Function f, float e, const float* in, float* out, int n)
    {
        // (The lanes load and store whole aligned rows, as the engine's are.)
        alignas (32) float lanes[8];

        for (int i = 0; i < n; i += 8)
        {
            std::copy (in + i, in + i + 8, lanes);
            const auto x = S::load (lanes);
            S::store (lanes, f == Function::exp ? simd::exp<S> (x) : f == Function::exp2 ? simd::exp2<S> (x) : simd::pow<S> (x, e));
            std::copy (lanes, lanes + 8, out + i);
        }
    }

   #if KALDRO_WIDE_INTRINSICS
    __attribute__ ((target ("arch=x86-64-v3"), flatten))
    void applyWide (Function f, float e, const float* in, float* out, int n) { apply<simd::Wide> (f, e, in, out, n); }
   #endif

    __attribute__ ((flatten))
    void applyNarrow (Function f, float e, const float* in, float* out, int n) { apply<simd::Narrow> (f, e, in, out, n); }

    float library (Function f, float e, float x)
    {
        return f == Function::exp ? std::exp (x) : f == Function::exp2 ? std::exp2 (x) : std::pow (x, e);
    }

    /** Floats from all over the line (every sign and exponent, a stride through the bits), the
        edges of the plain paths and the values that are no numbers. */
    std::vector<float> inputs()
    {
        std::vector<float> x;

        for (uint64_t bits = 0; bits < (1ull << 32); bits += 2053)
        {
            const auto u = (uint32_t) bits;
            float f;
            std::memcpy (&f, &u, sizeof (f));
            x.push_back (f);
        }

        constexpr float inf = std::numeric_limits<float>::infinity();

        for (const float edge : { 0.0f, -0.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(),
                                  std::numeric_limits<float>::min(), std::numeric_limits<float>::max(), 87.0f, 88.0f, 88.7f, 89.0f,
                                  -87.0f, -88.0f, -103.0f, -104.0f, 126.0f, 127.0f, 128.0f, 129.0f, -126.0f, -127.0f, -149.0f, -150.0f })
            for (const float f : { edge, std::nextafter (edge, inf), std::nextafter (edge, -inf) })
                x.push_back (f);

        while (x.size() % 8 != 0)
            x.push_back (1.0f);

        return x;
    }

    /** How many lanes differ from the library (NaN matching NaN). */
    int mismatches ([[maybe_unused]] bool wide, Function f, float e, const std::vector<float>& in)
    {
        std::vector<float> out (in.size());

       #if KALDRO_WIDE_INTRINSICS
        if (wide)
            applyWide (f, e, in.data(), out.data(), (int) in.size());
        else
       #endif
            applyNarrow (f, e, in.data(), out.data(), (int) in.size());

        int bad = 0;

        for (size_t i = 0; i < in.size(); ++i)
        {
            const float want = library (f, e, in[i]);

            if (std::isnan (want) && std::isnan (out[i]))
                continue;

            if (std::memcmp (&want, &out[i], sizeof (float)) != 0)
            {
                if (bad < 5)
                {
                    ADD_FAILURE() << "x = " << in[i] << ": " << out[i] << " instead of " << want;
                }

                ++bad;
            }
        }

        return bad;
    }
}

class EngineSimd : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
       #if KALDRO_WIDE_INTRINSICS
        __builtin_cpu_init();

        if (GetParam() && ! __builtin_cpu_supports ("x86-64-v3"))
        {
            GTEST_SKIP() << "no wide lanes on this machine";
        }
       #else
        if (GetParam())
        {
            GTEST_SKIP() << "no wide lanes in this build";
        }
       #endif
    }
};

INSTANTIATE_TEST_SUITE_P (Widths, EngineSimd, ::testing::Values (false, true),
                          [] (const auto& width) { return width.param ? std::string ("Wide") : std::string ("Narrow"); });

TEST_P (EngineSimd, ExponentialsAreTheLibrarys)
{
    const auto in = inputs();
    EXPECT_EQ (mismatches (GetParam(), Function::exp, 0.0f, in), 0);
    EXPECT_EQ (mismatches (GetParam(), Function::exp2, 0.0f, in), 0);
}

TEST_P (EngineSimd, PowerIsTheLibrarys)
{
    // PRESS's exponents lie between -0.87 and -0.33; the others go through the library's own
    // special cases (and 0 and the non-finite ones through the library itself).
    const auto in = inputs();

    for (const float e : { -0.8666667f, -0.5f, -0.3333333f, 0.7f, 2.5f, -3.0f, 0.0f, std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN() })
    {
        SCOPED_TRACE (e);
        EXPECT_EQ (mismatches (GetParam(), Function::pow, e, in), 0);
    }
}
