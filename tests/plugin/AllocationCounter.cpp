#include "tests/plugin/AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

// The C allocator itself is wrapped: JUCE's containers take their memory from malloc and realloc,
// not from operator new, and operator new ends up here too.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}

namespace
{
thread_local bool counting = false;
std::atomic<int> allocations { 0 };

inline void note() noexcept
{
    if (counting)
        allocations.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

namespace tesk::test
{
CountAllocations::CountAllocations()  { allocations = 0; counting = true; }
CountAllocations::~CountAllocations() { counting = false; }
int CountAllocations::count() const   { return allocations.load(); }
} // namespace tesk::test

#if ! defined (__SANITIZE_ADDRESS__) && ! defined (__SANITIZE_THREAD__)
extern "C"
{
void* malloc (std::size_t size)                         { note(); return __libc_malloc (size); }
void* calloc (std::size_t n, std::size_t size)          { note(); return __libc_calloc (n, size); }
void* realloc (void* p, std::size_t size)               { note(); return __libc_realloc (p, size); }
void* memalign (std::size_t alignment, std::size_t size) { note(); return __libc_memalign (alignment, size); }
void* aligned_alloc (std::size_t alignment, std::size_t size) { note(); return __libc_memalign (alignment, size); }
void free (void* p)                                     { __libc_free (p); }

int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    note();

    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    void* p = __libc_memalign (alignment, size);

    if (p == nullptr)
        return ENOMEM;

    *out = p;
    return 0;
}
}
#endif
