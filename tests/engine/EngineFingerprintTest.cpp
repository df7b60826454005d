// Fingerprints of whole renders: every sample of the main mix and the own outputs, and the editor's
// snapshot after every block, bit for bit. A kit or a song must sound exactly the same after any
// rework of the engine's arithmetic, on any machine; a change that moves one bit anywhere in these
// scenarios shows here, with the scenario's name.

#include "EngineTestKit.h"
#include "PatternKit.h"

#include "engine/FactoryPresets.h"
#include "engine/ParamTable.h"
#include "engine/Randomiser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>

using namespace tesk::test;
namespace tk = tesk::kaldro;

namespace
{
    /** FNV-1a over the bits of what the engine gave out. */
    struct Fingerprint
    {
        uint64_t value = 1469598103934665603ull;

        void addBytes (const void* data, size_t size)
        {
            const auto* bytes = static_cast<const unsigned char*> (data);

            for (size_t i = 0; i < size; ++i)
                value = (value ^ bytes[i]) * 1099511628211ull;
        }

        void add (const float* x, int n) { addBytes (x, sizeof (float) * (size_t) n); }
    };

    /** What one scenario plays: a kit, a clock and, block by block, what changes. */
    struct Session
    {
        double rate = 48000.0;
        int blocks = 0;
        int mainChannels = 2;
        uint32_t stereoOwn = 0;     // drums with their own stereo output
        uint32_t monoOwn = 0;       // drums with their own mono output
        Values values = getDefaultValues();
        Transport transport = ownClock (true, 120.0);

        /** Block b's length; it may also change the values, the clock and add outside hits. */
        std::function<int (int b, Values&, Transport&, std::vector<Hit>&)> each;
    };

    /** How the engine under test renders: which lanes, and from how many drums and how long a
        chunk it takes them (0: as it comes, choosing for itself). */
    struct Rendering
    {
        tk::Engine::Lanes lanes;
        int from = 0;
    };

    /** How the engine is left to render silence, and what it tells of it. */
    struct Quietly
    {
        bool rest = true;           // the bus left alone once it settles
        bool busToo = false;        // the bus's own state after every block into the fingerprint
        int64_t rested = 0;         // samples the bus was left alone
    };

    uint64_t play (Session s, Rendering rendering, Quietly* quietly = nullptr)
    {
        auto e = makeEngine (s.rate);
        auto how = e->getRendering();
        how.lanes = rendering.lanes;
        how.restWhenQuiet = quietly == nullptr || quietly->rest;

        if (rendering.from > 0)
            how.lanesFrom = how.busLanesFrom = rendering.from;

        e->setRendering (how);

        Fingerprint print;
        std::vector<float> own[16];

        for (int b = 0; b < s.blocks; ++b)
        {
            std::vector<Hit> hits;
            const int n = s.each (b, s.values, s.transport, hits);
            tesk::multiout::Targets targets;

            for (int v = 0; v < 8; ++v)
            {
                own[v].assign ((size_t) n, 0.0f);
                own[v + 8].assign ((size_t) n, 0.0f);

                if (((s.stereoOwn | s.monoOwn) >> v) & 1)
                    targets.ch[v] = own[v].data();

                if ((s.stereoOwn >> v) & 1)
                    targets.ch[v + 8] = own[v + 8].data();
            }

            const auto out = block (*e, s.values, s.transport, n, hits, &targets, s.mainChannels);

            for (int c = 0; c < s.mainChannels; ++c)
                print.add (out.getReadPointer (c), n);

            for (auto& channel : own)
                print.add (channel.data(), n);

            const auto view = snapshot (*e);
            print.add (view.level, 8);
            print.add (view.flash, 8);
            print.add (&view.peak, 1);
            print.add (&view.reduction, 1);

            for (const auto& trace : view.scopes)
            {
                print.add (trace.min, 128);
                print.add (trace.max, 128);
                print.addBytes (&trace.columns, sizeof (trace.columns));
                print.add (&trace.peak, 1);
            }

            if (quietly != nullptr && quietly->busToo)
            {
                const auto m = tesk::kaldro::EngineProbe::master (*e).state();
                const auto left = m.left.state(), right = m.right.state();
                const float bus[] { left[0], left[1], right[0], right[1], m.press.env, m.press.gain,
                                    m.dc.in[0], m.dc.in[1], m.dc.out[0], m.dc.out[1], m.level };
                print.add (bus, (int) std::size (bus));
            }
        }

        if (quietly != nullptr)
            quietly->rested = tesk::kaldro::EngineProbe::master (*e).samplesLeftAlone();

        return print.value;
    }

    /** Blocks of one length. */
    auto fixed (int n)
    {
        return [n] (int, Values&, Transport&, std::vector<Hit>&) { return n; };
    }

    /** Every drum busy in every pattern, playing A A A B (as the benchmark's full kit). */
    Values busyKit()
    {
        static const char* rows[8] {
            "X.x.X..xX.x.X.xx", "..x.X.x...x.X.xX", "....X..x....X.x.", ".x..x.x..x.xx..x",
            "x..x..x.x..x.xx.", "xxXxxxXxxxXxxxXx", "..X...X...X...X.", "X..x..X...x.X..x",
        };

        auto v = getDefaultValues();
        v[tk::playIndex] = 3.0f;

        for (int voice = 0; voice < 8; ++voice)
            for (int p = 0; p < 4; ++p)
            {
                const auto m = tk::parseStepString (rows[(voice + p) % 8]);
                setMask (v, voice, p, m.hits, m.accents);
            }

        return v;
    }

    Session busySession (int blockSize, double seconds, double rate = 48000.0)
    {
        Session s;
        s.rate = rate;
        s.values = busyKit();
        s.transport = ownClock (true, 122.0);
        s.blocks = (int) (seconds * rate / blockSize);
        s.each = fixed (blockSize);
        return s;
    }

    /** Every knob of every drum drawn anywhere in its range, with a random box, bus and routing;
        outside hits with any velocity and tune on top of the patterns, blocks of any length. */
    Session randomSession (unsigned seed)
    {
        juce::Random random (spread (seed + 1));
        static const double rates[] { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };

        Session s;
        s.rate = rates[random.nextInt (6)];
        s.values = busyKit();
        tk::rollRandom (s.values, { "KICK", "SNARE", "CLAP", "RIM", "TOM", "HATS", "METAL", "GROOVE", "BELLOWS", "PATTERN" },
                        1.0f, random);

        for (int index = 0; index < tk::numValues; ++index)
        {
            const auto& spec = tk::getParamSpec (index);
            const bool knobRow = index >= tk::voiceBase && index < tk::heatIndex
                                 && (index - tk::voiceBase) % tk::voiceStride <= tk::slotPan;

            if (knobRow || (index >= tk::heatIndex && index <= tk::outputIndex))
                s.values[(size_t) index] = spec.min + random.nextFloat() * (spec.max - spec.min);
        }

        for (int v = 0; v < 8; ++v)
            s.values[(size_t) tk::modelIndex (v)] = (float) random.nextInt (tk::numBoxes);

        s.values[tk::seqOnIndex] = 1.0f;
        s.stereoOwn = (uint32_t) random.nextInt (256);
        s.monoOwn = (uint32_t) random.nextInt (256) & ~s.stereoOwn;
        s.mainChannels = random.nextInt (3);
        s.transport = ownClock (true, 60.0 + 200.0 * random.nextDouble());
        s.blocks = 120;

        s.each = [seed] (int b, Values&, Transport&, std::vector<Hit>& hits)
        {
            juce::Random r (spread (seed * 1000u + (unsigned) b + 7u));
            const int n = 1 + r.nextInt (1500);

            for (int h = r.nextInt (4); h > 0; --h)
                hits.push_back ({ r.nextInt (n), r.nextInt (8), r.nextFloat(), -36.0f + 72.0f * r.nextFloat() });

            return n;
        };

        return s;
    }

    using Scenarios = std::map<std::string, std::function<Session()>>;

    Scenarios scenarios()
    {
        Scenarios all;

        all["init kit 128"] = []
        {
            Session s;
            s.blocks = 1500;
            s.each = fixed (128);
            return s;
        };

        for (const int n : { 1, 16, 37, 128, 1024, 4096 })
            all["busy kit " + std::to_string (n)] = [n] { return busySession (n, n == 1 ? 0.4 : 3.0); };

        for (const double rate : { 22050.0, 44100.0, 96000.0, 192000.0 })
            all["busy kit at " + std::to_string ((int) rate)] = [rate] { return busySession (256, 2.0, rate); };

        for (int box = 0; box < tk::numBoxes; ++box)
            all["box " + std::to_string (box)] = [box]
            {
                auto s = busySession (128, 2.5);

                for (int v = 0; v < 8; ++v)
                    s.values[(size_t) tk::modelIndex (v)] = (float) box;

                return s;
            };

        for (int p = 0; p < (int) tk::getFactoryPresets().size(); ++p)
            all["preset " + std::to_string (p)] = [p]
            {
                Session s;
                s.values = tk::getFactoryPresets()[(size_t) p].values;
                s.transport = ownClock (true, s.values[tk::tempoIndex]);
                s.blocks = 200;
                s.each = fixed (480);
                return s;
            };

        for (unsigned seed = 0; seed < 24; ++seed)
            all["random " + std::to_string (seed)] = [seed] { return randomSession (seed); };

        // Every knob at one end of its range, each drum hit again and again (tails, chokes),
        // with tunes far off.
        for (const bool top : { false, true })
            all[top ? "knobs at maximum" : "knobs at minimum"] = [top]
            {
                Session s;
                s.values = emptyKit();

                for (int v = 0; v < 8; ++v)
                    for (int slot = tk::slotTune; slot <= tk::slotDrive; ++slot)
                    {
                        const auto& spec = tk::getParamSpec (tk::voiceIndex (v, slot));
                        knob (s.values, v, slot) = top ? spec.max : spec.min;
                    }

                s.blocks = 300;
                s.each = [] (int b, Values&, Transport&, std::vector<Hit>& hits)
                {
                    for (int v = 0; v < 8; ++v)
                        if ((b + v) % 9 == 0)
                            hits.push_back ({ (b * 37 + v * 11) % 256, v, 0.3f + 0.1f * (float) v, b % 2 == 0 ? 48.0f : -48.0f });

                    return 256;
                };
                return s;
            };

        // Solo and mute switched while drums ring: the gates glide; one drum per own output.
        all["gates and routing"] = []
        {
            auto s = busySession (200, 3.0);
            s.stereoOwn = 0x05;
            s.monoOwn = 0x48;
            s.each = [] (int b, Values& v, Transport&, std::vector<Hit>&)
            {
                for (int d = 0; d < 8; ++d)
                {
                    v[(size_t) tk::soloIndex (d)] = (b / 60) % 4 == 1 && d == 3 ? 1.0f : 0.0f;
                    knob (v, d, tk::slotMute) = (b / 40 + d) % 5 == 0 ? 1.0f : 0.0f;
                }

                return 200;
            };
            return s;
        };

        // The host's clock: pre-roll, a loop, a jump, swing and other rates, mono main.
        all["host clock"] = []
        {
            auto s = busySession (333, 0.0, 44100.0);
            s.blocks = 400;
            s.mainChannels = 1;
            s.values[tk::swingIndex] = 0.6f;
            s.each = [] (int b, Values& v, Transport& t, std::vector<Hit>&)
            {
                v[tk::rateIndex] = (float) ((b / 100) % 4);
                const double beatsPerBlock = 333.0 * 126.0 / 60.0 / 44100.0;
                double ppq = -2.0 + b * beatsPerBlock;

                if (ppq >= 6.0)
                    ppq = 2.0 + std::fmod (ppq - 6.0, 4.0);

                t = hostAt (b == 250 ? 17.0 : ppq, true, 126.0);
                t.looping = true;
                t.loopStart = 2.0;
                t.loopEnd = 6.0;
                return 333;
            };
            return s;
        };

        // Drums far past the knobs' ranges: decays so long that only the 12 s limit stops them,
        // tunes so high that a partial runs a period or more a sample. Two at a time, so the
        // lanes take them too.
        all["past the ranges"] = []
        {
            Session s;
            s.values = emptyKit();

            for (int v = 0; v < 8; ++v)
                knob (s.values, v, tk::slotDecay) = v % 2 == 0 ? 1.0e6f : 2.0e5f;

            s.blocks = 700;
            s.each = [] (int b, Values&, Transport&, std::vector<Hit>& hits)
            {
                if (b == 0)
                    for (const int v : { tk::kick, tk::metal, tk::snare })
                        hits.push_back ({ 100, v, 1.0f, 0.0f });

                if (b == 20)
                    hits.push_back ({ 3, tk::closedHat, 1.0f, 96.0f });

                return 1024;
            };
            return s;
        };

        // A broken level, then a broken pan, then sane again: the block is silenced and the
        // engine starts over.
        all["broken values"] = []
        {
            auto s = busySession (256, 0.0);
            s.blocks = 300;
            s.stereoOwn = 0x02;
            s.each = [] (int b, Values& v, Transport&, std::vector<Hit>&)
            {
                knob (v, 0, tk::slotLevel) = b >= 60 && b < 70 ? std::numeric_limits<float>::quiet_NaN() : 0.85f;
                knob (v, 1, tk::slotPan) = b >= 150 && b < 152 ? std::numeric_limits<float>::infinity() : 0.0f;
                v[tk::outputIndex] = b == 200 ? 4000.0f : -2.0f;
                return 256;
            };
            return s;
        };

        return all;
    }

    /** The fingerprints of the engine as it sounds. */
    const std::map<std::string, uint64_t> expected {
        { "box 0", 0x58e396429809bdf7ull },
        { "box 1", 0x832e73050edc553eull },
        { "box 2", 0x2942dd29b5255e33ull },
        { "box 3", 0xd140a817d085bfdeull },
        { "box 4", 0x4735dd501a82fff3ull },
        { "box 5", 0xe1b333d79092ceccull },
        { "box 6", 0xb17413772f73ee6aull },
        { "box 7", 0x3f38de587229ca23ull },
        { "box 8", 0xf1fe33b6f34694c8ull },
        { "box 9", 0x40e364544679bde6ull },
        { "broken values", 0x7599573486169beaull },
        { "busy kit 1", 0x2e56a13738a7f509ull },
        { "busy kit 1024", 0x6047c41fcb3cdaa3ull },
        { "busy kit 128", 0xbe4a7336434e69d4ull },
        { "busy kit 16", 0x96ad13256c03f7cfull },
        { "busy kit 37", 0xc1aacd9abead0bf5ull },
        { "busy kit 4096", 0xeda89495bf1fefull },
        { "busy kit at 192000", 0xe3a8786bdb16e6b8ull },
        { "busy kit at 22050", 0x50fefeba5ac583fdull },
        { "busy kit at 44100", 0x9af5475c856516b9ull },
        { "busy kit at 96000", 0x732fd76ff9c9b815ull },
        { "gates and routing", 0x6bc15708ca253fe9ull },
        { "host clock", 0x12cba8cf78869956ull },
        { "init kit 128", 0xfbda1205af51828ull },
        { "knobs at maximum", 0xe15ab8fa5819600dull },
        { "knobs at minimum", 0x277a8f427f26509aull },
        { "past the ranges", 0xd58f3d5d7a2af9d4ull },
        { "preset 0", 0xa74330c4325b8d03ull },
        { "preset 1", 0x854c46add0fdbe5ull },
        { "preset 10", 0x911079848bb3bce6ull },
        { "preset 11", 0x7ce5f5b213412766ull },
        { "preset 12", 0xf15e923a8996afeull },
        { "preset 13", 0xfed9fb309cc4896aull },
        { "preset 14", 0xc2938b4bd63b8fcull },
        { "preset 15", 0xa8f0370ae26a1b5cull },
        { "preset 16", 0x3a6d1370e08aba9full },
        { "preset 17", 0x732f6bf8f367e5fcull },
        { "preset 18", 0x39af7ec3a3e9b8f2ull },
        { "preset 19", 0x871972f4cb008569ull },
        { "preset 2", 0x32a941713909f4b5ull },
        { "preset 20", 0x755280c6712d8704ull },
        { "preset 21", 0xb311fda9a849d116ull },
        { "preset 22", 0xe8794561dfcecd60ull },
        { "preset 23", 0x6481980230cafe1cull },
        { "preset 24", 0x4c6b82ad4f38a9a0ull },
        { "preset 25", 0xf13cb9fa0ead4ab5ull },
        { "preset 26", 0xb51ab4963eff789dull },
        { "preset 27", 0xb34a9a2bc01e1635ull },
        { "preset 28", 0x9b269dc4fb29997eull },
        { "preset 29", 0x844351470f5cb94full },
        { "preset 3", 0xeb4058f05f3bc6f6ull },
        { "preset 30", 0x2b6af1d43d4f442aull },
        { "preset 31", 0x3e2f038b5aa8bce2ull },
        { "preset 32", 0x898e0478a767e93dull },
        { "preset 33", 0x817455c150a78126ull },
        { "preset 34", 0x2fdfb764ca50e777ull },
        { "preset 35", 0x6443fadcce6e01dbull },
        { "preset 36", 0x5179fe955bc2668dull },
        { "preset 37", 0x11e98ad3eae6ebf3ull },
        { "preset 38", 0x21ed9a5b90c0f5f3ull },
        { "preset 39", 0xb40df1f36b9db9fdull },
        { "preset 4", 0xc8dad37fc117c09ull },
        { "preset 40", 0xd942f1d9b1b3b0f7ull },
        { "preset 41", 0x63b9a993a078545ull },
        { "preset 42", 0x6c4bab807d8f67b3ull },
        { "preset 43", 0xd427bb04a8e4820eull },
        { "preset 44", 0xeee818bc723ee369ull },
        { "preset 45", 0x32e5d6307a2e7cb9ull },
        { "preset 46", 0x362e5af467d41772ull },
        { "preset 47", 0x35dfa3cf81dfb6bfull },
        { "preset 48", 0xbb10ef5f065b79f8ull },
        { "preset 49", 0x7f8d20aa3d3ab292ull },
        { "preset 5", 0xcce25fb1be8f8e0aull },
        { "preset 6", 0x1222e641248e3c2full },
        { "preset 7", 0x32e37ca2fad67598ull },
        { "preset 8", 0x607677db93a4e01bull },
        { "preset 9", 0x2a6900a46a8b90edull },
        { "random 0", 0x2674619c685a677bull },
        { "random 1", 0x218d09d7a11d2522ull },
        { "random 10", 0x48e992db2c377e77ull },
        { "random 11", 0xeeb1132c6cdbc574ull },
        { "random 12", 0x84c5d696f2ad08c3ull },
        { "random 13", 0x87fc7c8216179ac9ull },
        { "random 14", 0x59f5536687da4663ull },
        { "random 15", 0xd2ca1e61448acd21ull },
        { "random 16", 0xd078cc50c355a166ull },
        { "random 17", 0x8d5d50b4659e4875ull },
        { "random 18", 0xbd642a140f3f4177ull },
        { "random 19", 0xe04840067cdf04ecull },
        { "random 2", 0xf0331207cd367b2eull },
        { "random 20", 0xa37d158d83be6e3eull },
        { "random 21", 0x84c9524e5a7d84e4ull },
        { "random 22", 0xff2ea581e9f7802cull },
        { "random 23", 0x622ca623c7a57208ull },
        { "random 3", 0xaf8d46634ca6104cull },
        { "random 4", 0xfdff6fe9303fb9f6ull },
        { "random 5", 0xb2ecd971e73aa38eull },
        { "random 6", 0xf1947d3f30b2ccc5ull },
        { "random 7", 0xbf400edd27a235f4ull },
        { "random 8", 0xcb27fa3f32da75full },
        { "random 9", 0x21cdde9540b43b96ull },
    };
}

namespace
{
    using Change = std::function<void (int b, Values&, Transport&)>;

    /** Every drum hit, then a silence long enough for the whole bus to settle (PRESS's detector
        falls for about 12 s), then the drums again one by one, with `change` applied on top. */
    Session hitSilenceHit (double rate, int blockSize, double silence, Change change)
    {
        Session s;
        s.rate = rate;
        s.values = emptyKit();
        s.transport = ownClock (true, 120.0);
        const int gap = (int) (silence * s.rate / blockSize);
        s.blocks = gap + (int) (1.0 * s.rate / blockSize);
        // Late in the silence the closed hat chokes the open hat: the open hat's scope runs on
        // while nothing sounds.
        const int late = gap - (int) (0.8 * s.rate / blockSize);
        const int choke = late + std::max (1, (int) (0.005 * s.rate / blockSize));
        s.each = [blockSize, gap, late, choke, change] (int b, Values& v, Transport& t, std::vector<Hit>& hits)
        {
            if (b == 0)
                for (int d = 0; d < 8; ++d)
                    hits.push_back ({ (d * 13) % blockSize, d, 0.9f, 0.0f });

            if (b == late)
                hits.push_back ({ 0, tk::openHat, 0.7f, 0.0f });

            if (b == choke)
                hits.push_back ({ 0, tk::closedHat, 0.7f, 0.0f });

            // Again after the gap, one drum every few blocks (some while the others ring).
            if (b >= gap && (b - gap) % 7 == 0 && (b - gap) / 7 < 8)
                hits.push_back ({ blockSize / 2, (b - gap) / 7, 1.0f, 3.0f });

            if (change)
                change (b, v, t);

            return blockSize;
        };
        return s;
    }

    struct Quiet
    {
        const char* name;
        double rate;
        int blockSize;
        double silence;
        Change change;
        int mainChannels = 2;
        uint32_t stereoOwn = 0, monoOwn = 0;
    };

    std::vector<Quiet> quietCases()
    {
        const Change noPress = [] (int, Values& v, Transport&) { v[tk::pressIndex] = 0.0f; };

        return {
            { "defaults", 22050.0, 127, 15.0, {} },
            { "TONE all the way up, HEAT full", 22050.0, 37, 15.0, [] (int, Values& v, Transport&) { v[tk::tiltIndex] = 1.0f; v[tk::heatIndex] = 1.0f; } },
            { "TONE all the way down, PRESS full", 22050.0, 1024, 15.0, [] (int, Values& v, Transport&) { v[tk::tiltIndex] = -1.0f; v[tk::pressIndex] = 1.0f; } },
            { "no PRESS", 44100.0, 16, 6.0, noPress },
            { "OUT at the bottom, mono", 44100.0, 100, 6.0, [] (int, Values& v, Transport&) { v[tk::pressIndex] = 0.0f; v[tk::outputIndex] = -24.0f; }, 1 },
            { "no main output, own outputs", 48000.0, 64, 6.0, noPress, 0, 0x0f, 0x30 },
            { "own outputs", 22050.0, 200, 15.0, {}, 2, 0x81, 0x06 },
            // Knobs moved in the silence: TONE, OUT and PRESS glide or start again from where
            // they are; solo and mute move the gates while nothing sounds.
            { "knobs moved in the silence", 44100.0, 128, 9.0, [] (int b, Values& v, Transport&)
              {
                  v[tk::tiltIndex] = b > 400 && b < 500 ? 0.5f : 0.0f;
                  v[tk::outputIndex] = b > 1600 ? 3.0f : -2.0f;
                  v[tk::pressIndex] = b > 1800 ? 0.6f : 0.0f;
                  v[(size_t) tk::soloIndex (3)] = b > 1500 && b < 2100 ? 1.0f : 0.0f;
                  knob (v, 5, tk::slotMute) = b > 1900 ? 1.0f : 0.0f;
              } },
            // Broken values in the silence: the block is silenced and the engine starts over there
            // too, and settles again.
            { "broken values in the silence", 44100.0, 128, 7.0, [] (int b, Values& v, Transport&)
              {
                  v[tk::pressIndex] = 0.0f;
                  v[tk::outputIndex] = b == 1500 ? 4000.0f : -2.0f;
                  knob (v, 2, tk::slotLevel) = b >= 1700 && b < 1710 ? std::numeric_limits<float>::quiet_NaN() : 0.8f;
              } },
            // The clock stops and starts again in the silence; the steps come back on time.
            { "clock stopped in the silence", 44100.0, 128, 6.0, [] (int b, Values& v, Transport& t)
              {
                  v[tk::pressIndex] = 0.0f;
                  t.playing = b < 600 || b > 900;
                  setMask (v, tk::rim, 0, b > 1900 ? 0x0101 : 0);
              } },
        };
    }
}

// Silence is left alone once the bus settles: the same output, scopes, meters, clock and bus
// state, bit for bit, as working every silent sample through, drum by drum and in lanes.
TEST (EngineSilence, LeftAloneSoundsAsWorkedThrough)
{
    for (const auto& q : quietCases())
        for (const auto rendering : { Rendering { tk::Engine::Lanes::none }, Rendering { tk::Engine::Lanes::widest } })
        {
            auto s = hitSilenceHit (q.rate, q.blockSize, q.silence, q.change);
            s.mainChannels = q.mainChannels;
            s.stereoOwn = q.stereoOwn;
            s.monoOwn = q.monoOwn;

            Quietly resting { true, true }, working { false, true };
            EXPECT_EQ (play (s, rendering, &resting), play (s, rendering, &working)) << q.name;
            EXPECT_GT (resting.rested, 0) << q.name << ": the bus never came to rest";
            EXPECT_EQ (working.rested, 0) << q.name;
        }
}

// Drum by drum; side by side in lanes of each width, every drum in lanes however few sound; and
// as the engine comes, lanes where they pay and drum by drum where they do not.
class EngineFingerprint : public ::testing::TestWithParam<Rendering> {};

INSTANTIATE_TEST_SUITE_P (Lanes, EngineFingerprint,
                          ::testing::Values (Rendering { tk::Engine::Lanes::none }, Rendering { tk::Engine::Lanes::narrow, 1 },
                                             Rendering { tk::Engine::Lanes::widest, 1 }, Rendering { tk::Engine::Lanes::narrow },
                                             Rendering { tk::Engine::Lanes::widest }));

TEST_P (EngineFingerprint, EveryScenarioRendersBitForBitAsBefore)
{
    int missing = 0;

    for (const auto& [name, make] : scenarios())
    {
        const auto print = play (make(), GetParam());
        const auto found = expected.find (name);

        if (found == expected.end())
        {
            ++missing;
            ADD_FAILURE() << "no fingerprint for \"" << name << "\": " << std::hex << "0x" << print << "ull";
            continue;
        }

        EXPECT_EQ (print, found->second) << name << ": " << std::hex << "0x" << print << "ull";
    }

    EXPECT_EQ (missing, 0);
}

// The lanes keep what each drum's hit starts with (its knobs, box, pitch, filters, envelopes) and
// each drum's pan law laid out lane by lane between changes, and the drums' running state between
// chunks. Knobs turned while the kit plays must reach the next hit in lanes exactly as drum by
// drum, which reads the drums afresh every sample; and so must the state, as drums come and go
// and the engine moves between lanes and drum by drum.
TEST (EngineLanes, KnobsTurnedWhilePlayingSoundAsDrumByDrum)
{
    using Change = std::function<void (int b, Values&)>;

    struct Case
    {
        const char* name;
        Change change;
    };

    // Every drum's knob of `slot` stepped through its range, a step every 23 blocks.
    const auto sweep = [] (int slot)
    {
        return [slot] (int b, Values& v)
        {
            for (int d = 0; d < 8; ++d)
            {
                const auto& spec = tk::getParamSpec (tk::voiceIndex (d, slot));
                knob (v, d, slot) = spec.min + (spec.max - spec.min) * (float) ((b / 23 + 3 * d) % 7) / 6.0f;
            }
        };
    };

    const Case cases[] {
        { "tune", sweep (tk::slotTune) },
        { "decay", sweep (tk::slotDecay) },
        { "tone", sweep (tk::slotTone) },
        { "shape A", sweep (tk::slotShapeA) },
        { "shape B", sweep (tk::slotShapeB) },
        { "drive", sweep (tk::slotDrive) },
        { "level (the meters)", sweep (tk::slotLevel) },
        { "pan (the meters)", sweep (tk::slotPan) },
        { "boxes", [] (int b, Values& v)
          {
              for (int d = 0; d < 8; ++d)
                  v[(size_t) tk::modelIndex (d)] = (float) ((b / 31 + d) % tk::numBoxes);
          } },
        // A broken output starts the engine over in the middle of the kit.
        { "started over", [] (int b, Values& v) { v[tk::outputIndex] = b % 97 == 50 ? 4000.0f : -2.0f; } },
    };

    for (const auto& c : cases)
    {
        auto s = busySession (64, 2.0);
        s.each = [change = c.change] (int b, Values& v, Transport&, std::vector<Hit>&)
        {
            change (b, v);
            return b % 3 == 0 ? 32 : 64;
        };

        const auto drumByDrum = play (s, { tk::Engine::Lanes::none });
        EXPECT_EQ (play (s, { tk::Engine::Lanes::widest, 1 }), drumByDrum) << c.name << ", wide lanes";
        EXPECT_EQ (play (s, { tk::Engine::Lanes::narrow, 1 }), drumByDrum) << c.name << ", narrow lanes";
        EXPECT_EQ (play (s, { tk::Engine::Lanes::widest }), drumByDrum) << c.name << ", lanes where they pay";
    }
}
