#pragma once

// Counts what a real-time thread must never do, on the calling thread while one of these is alive:
// calls into the allocator (malloc, calloc, realloc and the aligned ones, which operator new and
// JUCE's containers both end in, and free, of a null pointer too), lock and wait calls (mutexes,
// their releases included, read-write locks, condition variables, semaphores, spin locks) and system calls made through the C library (reads, writes, polls,
// sleeps, yields, futexes and the like). The plug-in test binary's C library functions are
// wrapped in AllocationCounter.cpp.
namespace tesk::test
{

// The sanitizers bring their own allocators and wrap the same functions; the wrappers stand aside
// there and count nothing.
#if defined (KALDRO_SANITIZED) || defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
constexpr bool allocationCountingAvailable = false;
#else
constexpr bool allocationCountingAvailable = true;
#endif

class CountAllocations
{
public:
    CountAllocations();
    ~CountAllocations();

    int count() const;          // calls into the allocator
    int locks() const;          // lock and wait calls
    int waits() const;          // those of them that may wait (all but the try-locks and releases)
    int systemCalls() const;

    CountAllocations (const CountAllocations&) = delete;
    CountAllocations& operator= (const CountAllocations&) = delete;
};

} // namespace tesk::test
