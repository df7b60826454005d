// The engine runs on the audio thread: process() must never touch the heap. This file replaces the
// global allocation functions with counting ones; they count only while a Counting scope is open
// on the calling thread, and otherwise behave as usual.

#include "EngineTestKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
    // Replaces the plain, array, aligned and sized forms of new and delete so that a test can
    // count heap requests made by its own thread. The new operators go through two helpers, which
    // add to a shared counter only while this thread's flag is up. A Counting scope zeroes the
    // counter and raises the flag, and its end lowers it. The tests build all their data first,
    // open a scope, run the code and copy the counter out before asserting.
    thread_local bool counting = false;
    std::atomic<long> allocations { 0 };

    void* allocate (std::size_t size)
    {
        if (counting)
            ++allocations;

        // malloc may answer a zero-byte request with null, which would look like failure here, so
        // one byte is asked for instead.
        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        if (counting)
            ++allocations;

        // The size is rounded up to a multiple of the alignment, as aligned_alloc may demand: 20
        // bytes aligned to 16 become (20 + 15) / 16 * 16 = 32.
        const auto a = std::max ((std::size_t) alignment, sizeof (void*));
        const auto rounded = (size + a - 1) / a * a;

        if (void* p = std::aligned_alloc (a, rounded == 0 ? a : rounded))
            return p;

        throw std::bad_alloc();
    }

    // Scopes must not nest: an inner one would zero the outer one's count and, on closing, stop
    // its counting.
    struct Counting
    {
        Counting()  { allocations = 0; counting = true; }
        ~Counting() { counting = false; }
    };
}

void* operator new (std::size_t size)                                     { return allocate (size); }
void* operator new[] (std::size_t size)                                   { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept     { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept   { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t a)                 { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)               { return allocateAligned (size, a); }
// Both malloc and aligned_alloc memory goes back through free, so every form of delete can share
// it.
void operator delete (void* p) noexcept                                   { std::free (p); }
void operator delete[] (void* p) noexcept                                 { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                      { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                    { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept            { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept          { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept                 { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept               { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept    { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept  { std::free (p); }

using namespace tesk::test;
namespace tk = tesk::kaldro;

TEST (EngineAllocation, CountingSeesAnAllocation)
{
    // The counter itself works, so a zero below means something.
    long seen = 0;
    {
        Counting scope;
        auto* p = new int (3);
        delete p;
        seen = allocations;
    }
    EXPECT_EQ (seen, 1);
}

TEST (EngineAllocation, ProcessNeverAllocates)
{
    auto e = makeEngine();

    // Everything the calls need is made before counting starts.
    auto patterns = getDefaultValues();
    auto song = getDefaultValues();
    song[tk::playIndex] = 6.0f;
    song[tk::songLoopIndex] = 0.0f;
    song[tk::songLengthIndex] = 2.0f;
    auto boxes = getDefaultValues();

    for (int v = 0; v < 8; ++v)
        boxes[(size_t) tk::modelIndex (v)] = (float) v;

    auto broken = getDefaultValues();
    knob (broken, 2, tk::slotTune) = std::numeric_limits<float>::quiet_NaN();

    juce::AudioBuffer<float> stereo (2, 1024), mono (1, 1024), empty (2, 0);
    // The longest block is 1024 samples, so targets spaced 1024 apart never overlap.
    std::vector<float> own (16 * 1024, 0.0f);
    tesk::multiout::Targets targets;
    targets.ch[0] = own.data();
    targets.ch[8] = own.data() + 1024;
    targets.ch[5] = own.data() + 2048;    // mono
    std::vector<Hit> hits;

    // Frames run from -20 to 1079 and drums from 0 to 8, so some hits fall before the block, past
    // its end or on no drum.
    for (int h = 0; h < 600; ++h)
        hits.push_back ({ (h * 37) % 1100 - 20, h % 9, 0.3f + 0.001f * (float) (h % 500), (float) (h % 5) - 2.0f });

    auto host = hostAt (-2.0);
    host.looping = true;
    host.loopStart = 0.0;
    host.loopEnd = 4.0;

    long seen = -1;
    {
        Counting scope;

        for (int b = 0; b < 300; ++b)
        {
            const int n = (b % 3 == 0) ? 1024 : (b % 3 == 1 ? 128 : 17);
            // The last argument keeps the existing storage; without it a change of length could
            // allocate and spoil the count.
            stereo.setSize (2, n, false, false, true);
            mono.setSize (1, n, false, false, true);

            e->process (patterns, stereo, ownClock (true), nullptr, 0, nullptr);
            e->process (song, stereo, ownClock (true, 171.0), hits.data(), b % 4 == 0 ? 600 : 3, &targets);
            e->process (boxes, mono, host, hits.data() + (b % 50), 8, &targets);
            e->process (patterns, empty, ownClock (true), hits.data(), 5, &targets);

            // Hit 2 is for drum 2, the one whose tune is NaN. The same engine then plays on with
            // sound values.
            if (b % 50 == 25)
                e->process (broken, stereo, ownClock (true), hits.data() + 2, 1, &targets);

            host.ppq += 0.05;

            // The host starts two beats before the loop, enters it after about 40 blocks and then
            // wraps about every 80.
            if (host.ppq >= host.loopEnd)
                host.ppq -= 4.0;
        }

        // Copied while the scope is open, so nothing the assertion allocates can be included.
        seen = allocations;
    }

    EXPECT_EQ (seen, 0);
}
