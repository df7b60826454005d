// The engine's own sine, tanh and per-sample fades stand in for the library functions; they must
// agree with them to float precision, or the drums would drift from their curves.

#include "engine/EngineDsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace tk = tesk::kaldro;

TEST (EngineDsp, SineMatchesTheLibrary)
{
    double worst = 0.0;

    for (int i = 0; i < 200000; ++i)
    {
        const double p = i / 200000.0;
        worst = std::max (worst, std::abs ((double) tk::dsp::sine (p) - std::sin (juce::MathConstants<double>::twoPi * (double) (float) p)));
    }

    EXPECT_LT (worst, 3.0e-7);
}

TEST (EngineDsp, TanhMatchesTheLibrary)
{
    double worst = 0.0;

    for (int i = -240000; i <= 240000; ++i)
    {
        const float x = (float) i / 20000.0f;   // -12 .. 12, through the series and the exponential
        worst = std::max (worst, std::abs ((double) tk::dsp::tanh (x) - std::tanh ((double) x)));
    }

    EXPECT_LT (worst, 2.0e-7);
    EXPECT_EQ (tk::dsp::tanh (std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_EQ (tk::dsp::tanh (-std::numeric_limits<float>::infinity()), -1.0f);
    EXPECT_TRUE (std::isnan (tk::dsp::tanh (std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ (tk::dsp::tanh (1.0e-30f), 1.0e-30f);
}

TEST (EngineDsp, FadesFollowTheirExponentials)
{
    // Twelve seconds of a 650 ms fall at 48 kHz, read once per sample.
    const double rate = 48000.0, T = 0.65;
    auto fade = tk::Engine::Fade<>::byRatio (std::exp (-6.9 / (T * rate)));

    for (int n = 0; n <= 12 * 48000; ++n)
    {
        const float value = fade.next();

        if (n % 4801 == 0)
        {
            const double exact = std::exp (-6.9 * n / rate / T);
            ASSERT_NEAR (value, exact, exact * 2.0e-7 + 1.0e-37) << "sample " << n;
        }
    }
}

TEST (EngineDsp, PhasesWrapAndSquaresSwing)
{
    double phase = 0.999;
    tk::dsp::advance (phase, 0.002f);
    EXPECT_NEAR (phase, 0.001, 1.0e-9);

    phase = 0.5;
    tk::dsp::advance (phase, 2.75f);   // more than a cycle a sample: the integer part goes
    EXPECT_NEAR (phase, 0.25, 1.0e-9);

    // Away from its edges a square partial is +1 then -1; across an edge it passes in between.
    phase = 0.25;
    EXPECT_EQ (tk::dsp::square (phase, 0.01f), 1.0f);
    phase = 0.75;
    EXPECT_EQ (tk::dsp::square (phase, 0.01f), -1.0f);
    phase = 0.004;
    const float edge = tk::dsp::square (phase, 0.01f);
    EXPECT_GT (edge, -1.0f);
    EXPECT_LT (edge, 1.0f);
}

TEST (EngineDsp, SixSquaresAtOnceAreTheSquaresOneByOne)
{
    // The hats and the metal run their six partials side by side: every value and every phase
    // must be the same bits as square() gives, across edges, wraps, increments of more than a
    // cycle and broken increments.
    struct Case
    {
        const char* what;
        float inc[6];
    };

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] {
        { "the hats' partials",  { 0.0043f, 0.0063f, 0.0077f, 0.0109f, 0.0113f, 0.0167f } },
        { "high and uneven",     { 0.31f, 0.05f, 0.499f, 0.5f, 0.77f, 0.93f } },
        { "past a cycle",        { 1.0f, 2.75f, 0.2f, 13.5f, 1.0e6f, 0.0f } },
        { "broken",              { nan, 0.01f, std::numeric_limits<float>::infinity(), 0.02f, -0.01f, nan } },
    };

    for (const auto& c : cases)
    {
        double together[6], apart[6];

        for (int j = 0; j < 6; ++j)
            together[j] = apart[j] = 0.137 * j;

        for (int s = 0; s < 3000; ++s)
        {
            float q[6];
            tk::dsp::squares (together, c.inc, q);

            for (int j = 0; j < 6; ++j)
            {
                const float one = tk::dsp::square (apart[j], c.inc[j]);
                ASSERT_EQ (std::memcmp (&q[j], &one, sizeof (float)), 0) << c.what << ", partial " << j << ", sample " << s;
                ASSERT_EQ (std::memcmp (&together[j], &apart[j], sizeof (double)), 0) << c.what << ", partial " << j << ", sample " << s;
            }
        }
    }
}
