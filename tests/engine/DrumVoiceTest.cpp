// Each drum's formulas are written once and run two ways: on one drum's floats, and on the eight
// drums side by side in lanes, where each lane must keep exactly its own drum's result. Held here
// formula by formula, on inputs that reach every branch (a strike at 0 included).

#include "engine/DrumVoice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <type_traits>

namespace tk = tesk::kaldro;
namespace voice = tk::voice;
namespace simd = tk::simd;

namespace
{
    using S = simd::Narrow;     // every x86-64 machine has it
    using F = S::Float;

    // One set of inputs for the eight drums, with index v belonging to drum v. The signals in one,
    // two, three and held are drawn at random instead of being worked out by the earlier formulas,
    // so each formula is tested on its own and a fault in one does not show up as a fault in the
    // next.
    struct Inputs
    {
        voice::Moment<float> moment[8];
        voice::Settings<float> settings[8];
        float one[8];
        tk::Taps<float> two[8], three[8];
        float held[8];
    };

    // The seed alone decides the inputs, so a failing round can be repeated.
    Inputs randomInputs (unsigned seed, bool struck)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> signal (-1.0f, 1.0f), level (0.0f, 1.0f);
        Inputs in;

        for (int v = 0; v < 8; ++v)
        {
            auto& m = in.moment[v];
            // The values go in by position, and the fourth is e2, which is 0 when struck is false.
            // That case also draws one number less per drum, so the values after it differ from
            // those the same seed gives when struck.
            m = { signal (random), level (random), level (random), struck ? level (random) : 0.0f, level (random),
                  signal (random), signal (random), signal (random), signal (random) };
            // The fourth value, clickGain, runs from 1 to 2; the others run from 0 to 1.
            in.settings[v] = { level (random), level (random), level (random), 1.0f + level (random), level (random) };
            in.one[v] = signal (random);
            in.two[v] = { signal (random), signal (random), signal (random) };
            in.three[v] = { signal (random), signal (random), signal (random) };
            in.held[v] = signal (random);
        }

        return in;
    }

    /** One field of each drum's inputs, as a lane each. */
    template <typename Field>
    F lanes (Field field)
    {
        alignas (32) float x[8];

        // Drum v goes to lane v. expectLanesAsAlone relies on this order when it reads result[v]
        // back.
        for (int v = 0; v < 8; ++v)
            x[v] = field (v);

        return S::load (x);
    }

    // The same inputs turned round: in Inputs each drum has a full set of fields, here each field
    // holds the values of all eight drums.
    struct Lanes
    {
        voice::Moment<F> moment;
        voice::Settings<F> settings;
        F one;
        tk::Taps<F> two, three;
        F held;
    };

    Lanes inLanes (const Inputs& in)
    {
        Lanes l;
        const auto& m = in.moment;
        // Filled by position, and each field has the same type F, so two swapped lines would still
        // compile and feed a formula the wrong signal. The order has to follow the fields of
        // voice::Moment.
        l.moment = { lanes ([&] (int v) { return m[v].noise; }), lanes ([&] (int v) { return m[v].e0; }),
                     lanes ([&] (int v) { return m[v].e1; }), lanes ([&] (int v) { return m[v].e2; }),
                     lanes ([&] (int v) { return m[v].ramp; }), lanes ([&] (int v) { return m[v].partials; }),
                     lanes ([&] (int v) { return m[v].upper; }), lanes ([&] (int v) { return m[v].sine1; }),
                     lanes ([&] (int v) { return m[v].sine2; }) };
        const auto& c = in.settings;
        l.settings = { lanes ([&] (int v) { return c[v].tone; }), lanes ([&] (int v) { return c[v].shapeA; }),
                       lanes ([&] (int v) { return c[v].shapeB; }), lanes ([&] (int v) { return c[v].clickGain; }),
                       lanes ([&] (int v) { return c[v].clickAmount; }) };
        l.one = lanes ([&] (int v) { return in.one[v]; });
        l.two = { lanes ([&] (int v) { return in.two[v].low; }), lanes ([&] (int v) { return in.two[v].band; }),
                  lanes ([&] (int v) { return in.two[v].high; }) };
        l.three = { lanes ([&] (int v) { return in.three[v].low; }), lanes ([&] (int v) { return in.three[v].band; }),
                    lanes ([&] (int v) { return in.three[v].high; }) };
        l.held = lanes ([&] (int v) { return in.held[v]; });
        return l;
    }

    uint32_t bitsOf (float x)
    {
        // Comparing bits is stricter than ==, which takes 0.0f and -0.0f as equal, and it lets a
        // NaN match the same NaN. memcpy is the defined way to read a float's bits.
        uint32_t b;
        std::memcpy (&b, &x, sizeof (b));
        return b;
    }

    /** Every drum's lane of `inLanes` against `alone` worked on that drum's floats (a drum
        without the formula is left out). */
    template <typename Alone, typename Together>
    void expectLanesAsAlone (const char* name, const Inputs& in, Alone alone, Together together)
    {
        alignas (32) float result[8];
        // The eight lanes are worked out once, together; the drums then follow one at a time on
        // their own floats.
        S::store (result, together (inLanes (in)));

        // The drum is a template argument of the formulas, so an ordinary loop variable cannot
        // select it. The pack 0 to 7 is expanded instead, and the inner lambda is made and called
        // once for each number.
        [&]<int... v> (std::integer_sequence<int, v...>)
        {
            ([&]
            {
                const auto own = alone (voice::Drum<v> {}, in, v);

                // own is const, so its decltype is too; remove_cv_t gives voice::has the plain
                // type. For a drum without the formula the comparison is dropped at compile time,
                // since there is no float to cast to.
                if constexpr (voice::has<std::remove_cv_t<decltype (own)>>)
                {
                    EXPECT_EQ (bitsOf (result[v]), bitsOf ((float) own)) << name << ", drum " << v;
                }
            }(), ...);
        } (std::make_integer_sequence<int, 8> {});
    }
}

TEST (DrumVoice, EachLaneGivesItsOwnDrumsFormula)
{
    // Fifty seeds, each with e2 drawn and with e2 at 0, make 100 rounds for every formula.
    for (const bool struck : { true, false })
        for (unsigned seed = 1; seed <= 50; ++seed)
        {
            const auto in = randomInputs (seed, struck);
            using In = const Inputs&;

            // Each check hands over the same formula twice: the first lambda runs it on the floats
            // of drum v, the second lets byDrum run it on the lanes. Both must pass the same
            // inputs in the same order, or the results differ for a reason outside the formula.
            expectLanesAsAlone ("secondEnvelope", in,
                [] (auto d, In i, int v) { return voice::secondEnvelope<d> (i.moment[v].e1, i.moment[v].e2); },
                [] (const Lanes& l) { return voice::byDrum<S> ([&] (auto d) { return voice::secondEnvelope<d> (l.moment.e1, l.moment.e2); }); });
            // e2 is not among the inputs here, so the rounds without a strike only add more random
            // values.
            expectLanesAsAlone ("endEnvelope", in,
                [] (auto d, In i, int v) { return voice::endEnvelope<d> (i.moment[v].e0, i.moment[v].e1, i.settings[v]); },
                [] (const Lanes& l) { return voice::byDrum<S> ([&] (auto d) { return voice::endEnvelope<d> (l.moment.e0, l.moment.e1, l.settings); }); });
            expectLanesAsAlone ("firstIn", in,
                [] (auto d, In i, int v) { return voice::firstIn<d> (i.moment[v], i.settings[v]); },
                [] (const Lanes& l) { return voice::byDrum<S> ([&] (auto d) { return voice::firstIn<d> (l.moment, l.settings); }); });
            expectLanesAsAlone ("firstOut", in,
                [] (auto d, In i, int v) { return voice::firstOut<d> (i.two[v]); },
                [] (const Lanes& l) { return voice::byDrum<S> ([&] (auto d) { return voice::firstOut<d> (l.two); }); });
            expectLanesAsAlone ("secondIn", in,
                [] (auto d, In i, int v) { return voice::secondIn<d> (i.moment[v], i.one[v], i.settings[v]); },
                [] (const Lanes& l) { return voice::byDrum<S> ([&] (auto d) { return voice::secondIn<d> (l.moment, l.one, l.settings); }); });
            expectLanesAsAlone ("lastIn", in,
                [] (auto d, In i, int v) { return voice::lastIn<d> (i.moment[v], i.one[v], i.two[v], i.settings[v]); },
                [] (const Lanes& l) { return voice::byDrum<S> ([&] (auto d) { return voice::lastIn<d> (l.moment, l.one, l.two, l.settings); }); });
            expectLanesAsAlone ("held", in,
                [] (auto d, In i, int v) { return voice::held<d> (i.moment[v], i.one[v], i.two[v], i.settings[v]); },
                [] (const Lanes& l) { return voice::byDrum<S> ([&] (auto d) { return voice::held<d> (l.moment, l.one, l.two, l.settings); }); });
            expectLanesAsAlone ("voiceOut", in,
                [] (auto d, In i, int v) { return voice::voiceOut<d> (i.moment[v], i.held[v], i.three[v], i.settings[v]); },
                [] (const Lanes& l) { return voice::byDrum<S> ([&] (auto d) { return voice::voiceOut<d> (l.moment, l.held, l.three, l.settings); }); });
        }
}

// Tests byDrum by itself, with constants in place of a drum formula, so that the value in a lane
// shows which branch it was taken from.
TEST (DrumVoice, DrumsOnOneBranchShareItAndTheOthersKeepTheirOwn)
{
    // A made-up formula: the hats share a branch, the metal has one of its own, the rest another,
    // the clap none.
    const auto formula = [] (auto d)
    {
        // Read from the type, so the number is known at compile time and each drum's call may
        // return a type of its own: branch 0, 1 or 2, or None.
        constexpr int v = decltype (d)::value;

        if constexpr (voice::isHat (v))
            return voice::branch<0> (S::splat (10.0f));
        else if constexpr (v == tk::metal)
            return voice::branch<1> (S::splat (20.0f));
        else if constexpr (v == tk::clap)
            return voice::None {};
        else
            return voice::branch<2> (S::splat (30.0f));
    };

    alignas (32) float result[8];
    // splat puts its number in all eight lanes, so each branch offers a value for every drum and
    // byDrum has to take only the lanes of the drums that are on it.
    S::store (result, voice::byDrum<S> (formula));

    // The clap is left out because its formula returned None, so nothing is expected of its lane.
    for (int v : { tk::kick, tk::snare, tk::rim, tk::tom })
        EXPECT_EQ (result[v], 30.0f) << v;

    // Both hats must read 10; 20 or 30 would mean a lane taken from the branch of another drum.
    EXPECT_EQ (result[tk::closedHat], 10.0f);
    EXPECT_EQ (result[tk::openHat], 10.0f);
    EXPECT_EQ (result[tk::metal], 20.0f);
}
