#pragma once

// Counts heap allocations (malloc, calloc, realloc and the aligned ones, which operator new and
// JUCE's containers both end in) made on the calling thread while one of these is alive. The
// plug-in test binary's C allocator is wrapped in AllocationCounter.cpp.
namespace tesk::test
{

// The sanitizers bring their own allocators; the wrapper stands aside there and counts nothing.
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
constexpr bool allocationCountingAvailable = false;
#else
constexpr bool allocationCountingAvailable = true;
#endif

class CountAllocations
{
public:
    CountAllocations();
    ~CountAllocations();

    int count() const;

    CountAllocations (const CountAllocations&) = delete;
    CountAllocations& operator= (const CountAllocations&) = delete;
};

} // namespace tesk::test
