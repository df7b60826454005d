/*
 * Replaces the C library's allocation functions, and many of its locking, waiting and input/output
 * functions, with wrappers that raise a counter and then forward the call. The counters are shared
 * by the whole process, but a thread adds to them only while its own flag is set, which a
 * CountAllocations object does for the thread that constructs it. Allocation wrappers forward to
 * glibc's internal entry points; the others find the next definition of the same name with dlsym
 * and keep its address. Constructing the object zeroes the counters, so results are read from it
 * before another one is made.
 */
#include "tests/plugin/AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstddef>

#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

// The C allocator itself is wrapped: JUCE's containers take their memory from malloc and realloc,
// not from operator new, and operator new ends up here too.
extern "C"
{
// glibc's own names for the allocator. Forwarding to malloc by its usual name would come straight
// back into the wrapper, and dlsym is no way round that because it may itself allocate.
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}

namespace
{
// Per thread, so allocations and locks on threads that did not start a count are left out. The
// constant initial value matters: malloc can be called before this file's dynamic initialisation
// has run.
thread_local bool counting = false;
std::atomic<int> allocations { 0 };
std::atomic<int> lockCalls { 0 };
std::atomic<int> tryLockCalls { 0 };
std::atomic<int> callCount { 0 };

// Runs inside malloc and free, so it must not allocate or lock. Relaxed order is enough because
// the counter is a bare tally that publishes no other data.
inline void note() noexcept
{
    if (counting)
        allocations.fetch_add (1, std::memory_order_relaxed);
}

inline void noteLock() noexcept
{
    if (counting)
        lockCalls.fetch_add (1, std::memory_order_relaxed);
}

// A try-lock is a lock call that never waits.
inline void noteTryLock() noexcept
{
    // Raises both counters, which lets waits() find the calls that may block by subtraction.
    noteLock();

    if (counting)
        tryLockCalls.fetch_add (1, std::memory_order_relaxed);
}

inline void noteCall() noexcept
{
    if (counting)
        callCount.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

namespace tesk::test
{
// The flag goes up last, after all four counters are zeroed. Objects must not overlap: a second
// one wipes the first one's counts, and whichever is destroyed first stops the counting on its
// thread.
CountAllocations::CountAllocations()  { allocations = 0; lockCalls = 0; tryLockCalls = 0; callCount = 0; counting = true; }
// Clears the flag of the thread it runs on, so the object has to be destroyed on the thread that
// constructed it.
CountAllocations::~CountAllocations() { counting = false; }
// Counts calls into the allocator rather than blocks held: one malloc followed by its free gives
// 2.
int CountAllocations::count() const       { return allocations.load(); }
int CountAllocations::locks() const       { return lockCalls.load(); }
// Unlocks are tallied as try-locks too. Three pthread_mutex_lock calls, two trylocks and five
// unlocks give locks() 10, of which 7 never wait, so waits() is 3.
int CountAllocations::waits() const       { return lockCalls.load() - tryLockCalls.load(); }
int CountAllocations::systemCalls() const { return callCount.load(); }
} // namespace tesk::test

#if ! defined (KALDRO_SANITIZED) && ! defined (__SANITIZE_ADDRESS__) && ! defined (__SANITIZE_THREAD__)
// With a sanitizer, which puts its own functions in place of these, the wrappers are left out and
// every counter stays at 0.
extern "C"
{
void* malloc (std::size_t size)                         { note(); return __libc_malloc (size); }
void* calloc (std::size_t n, std::size_t size)          { note(); return __libc_calloc (n, size); }
void* realloc (void* p, std::size_t size)               { note(); return __libc_realloc (p, size); }
void* memalign (std::size_t alignment, std::size_t size) { note(); return __libc_memalign (alignment, size); }
void* aligned_alloc (std::size_t alignment, std::size_t size) { note(); return __libc_memalign (alignment, size); }
void free (void* p)                                     { note(); __libc_free (p); }     // a call into the allocator, null or not

// Reports failure through its return value and leaves `out` untouched then. The call is counted
// before the arguments are checked, so a rejected one counts as well.
int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    note();

    // The alignment must be a power of two no smaller than a pointer. With 8-byte pointers 4 is
    // too small, 24 fails because 24 & 23 is 16, and 64 passes because 64 & 63 is 0.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    void* p = __libc_memalign (alignment, size);

    if (p == nullptr)
        return ENOMEM;

    *out = p;
    return 0;
}
}

//==============================================================================
// Locks, waits and system calls: each wrapper counts, then calls the C library's own function,
// found once with dlsym (no lock of ours, no function-local static, so the wrappers never call
// themselves). Calls from the plug-in's code and from the shared libraries it uses both land here.
namespace
{
template <typename Function>
Function real (std::atomic<Function>& cached, const char* name) noexcept
{
    // Two threads may both find the cache empty; each then looks up the same address and stores
    // the same value, so no lock or stronger order is needed.
    auto f = cached.load (std::memory_order_relaxed);

    if (f == nullptr)
    {
        // RTLD_NEXT searches the libraries after the one holding this code, so it passes over the
        // wrapper of the same name.
        f = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
        cached.store (f, std::memory_order_relaxed);
    }

    return f;
}
} // namespace

// `spec` repeats the C library's own declaration: noexcept where it promises not to throw.
#define KALDRO_FORWARD(counter, spec, result, name, params, args)                  \
    namespace { std::atomic<result (*) params> real_##name { nullptr }; }          \
    extern "C" result name params spec                                            \
    {                                                                             \
        counter();                                                                \
        return real (real_##name, #name) args;                                    \
    }

// The first argument of each line picks the tally: noteLock for calls that may block, noteTryLock
// for those that return at once, noteCall for those counted as system calls.
KALDRO_FORWARD (noteLock, noexcept, int, pthread_mutex_lock, (pthread_mutex_t* m), (m))
KALDRO_FORWARD (noteTryLock, noexcept, int, pthread_mutex_trylock, (pthread_mutex_t* m), (m))
KALDRO_FORWARD (noteTryLock, noexcept, int, pthread_mutex_unlock, (pthread_mutex_t* m), (m))
KALDRO_FORWARD (noteLock, noexcept, int, pthread_mutex_timedlock, (pthread_mutex_t* m, const timespec* t), (m, t))
KALDRO_FORWARD (noteLock, noexcept, int, pthread_rwlock_rdlock, (pthread_rwlock_t* l), (l))
KALDRO_FORWARD (noteLock, noexcept, int, pthread_rwlock_wrlock, (pthread_rwlock_t* l), (l))
KALDRO_FORWARD (noteTryLock, noexcept, int, pthread_rwlock_tryrdlock, (pthread_rwlock_t* l), (l))
KALDRO_FORWARD (noteTryLock, noexcept, int, pthread_rwlock_trywrlock, (pthread_rwlock_t* l), (l))
KALDRO_FORWARD (noteLock, noexcept, int, pthread_spin_lock, (pthread_spinlock_t* l), (l))
KALDRO_FORWARD (noteTryLock, noexcept, int, pthread_spin_trylock, (pthread_spinlock_t* l), (l))
KALDRO_FORWARD (noteLock,  , int, pthread_cond_wait, (pthread_cond_t* c, pthread_mutex_t* m), (c, m))
KALDRO_FORWARD (noteLock,  , int, pthread_cond_timedwait, (pthread_cond_t* c, pthread_mutex_t* m, const timespec* t), (c, m, t))
KALDRO_FORWARD (noteLock,  , int, pthread_cond_clockwait, (pthread_cond_t* c, pthread_mutex_t* m, clockid_t k, const timespec* t), (c, m, k, t))
KALDRO_FORWARD (noteLock,  , int, sem_wait, (sem_t* s), (s))
KALDRO_FORWARD (noteTryLock, noexcept, int, sem_trywait, (sem_t* s), (s))
KALDRO_FORWARD (noteLock,  , int, sem_timedwait, (sem_t* s, const timespec* t), (s, t))

// Waking a waiting thread is a futex call.
KALDRO_FORWARD (noteCall, noexcept, int, pthread_cond_signal, (pthread_cond_t* c), (c))
KALDRO_FORWARD (noteCall, noexcept, int, pthread_cond_broadcast, (pthread_cond_t* c), (c))
KALDRO_FORWARD (noteCall, noexcept, int, sem_post, (sem_t* s), (s))
KALDRO_FORWARD (noteCall,  , ssize_t, read, (int f, void* b, size_t n), (f, b, n))
KALDRO_FORWARD (noteCall,  , ssize_t, write, (int f, const void* b, size_t n), (f, b, n))
KALDRO_FORWARD (noteCall,  , ssize_t, readv, (int f, const iovec* v, int n), (f, v, n))
KALDRO_FORWARD (noteCall,  , ssize_t, writev, (int f, const iovec* v, int n), (f, v, n))
KALDRO_FORWARD (noteCall,  , ssize_t, send, (int f, const void* b, size_t n, int o), (f, b, n, o))
KALDRO_FORWARD (noteCall,  , ssize_t, sendto, (int f, const void* b, size_t n, int o, const sockaddr* a, socklen_t l), (f, b, n, o, a, l))
KALDRO_FORWARD (noteCall,  , ssize_t, sendmsg, (int f, const msghdr* m, int o), (f, m, o))
KALDRO_FORWARD (noteCall,  , ssize_t, recv, (int f, void* b, size_t n, int o), (f, b, n, o))
KALDRO_FORWARD (noteCall,  , ssize_t, recvmsg, (int f, msghdr* m, int o), (f, m, o))
KALDRO_FORWARD (noteCall,  , int, poll, (pollfd* p, nfds_t n, int t), (p, n, t))
KALDRO_FORWARD (noteCall,  , int, select, (int n, fd_set* r, fd_set* w, fd_set* e, timeval* t), (n, r, w, e, t))
KALDRO_FORWARD (noteCall,  , int, nanosleep, (const timespec* t, timespec* r), (t, r))
KALDRO_FORWARD (noteCall,  , int, clock_nanosleep, (clockid_t c, int f, const timespec* t, timespec* r), (c, f, t, r))
KALDRO_FORWARD (noteCall,  , int, usleep, (useconds_t u), (u))
KALDRO_FORWARD (noteCall, noexcept, int, sched_yield, (), ())
KALDRO_FORWARD (noteCall,  , int, close, (int f), (f))

#undef KALDRO_FORWARD

namespace { std::atomic<long (*) (long, ...)> real_syscall { nullptr }; }

// Futexes (std::atomic's wait and notify among them) and anything else called by number.
extern "C" long syscall (long number, ...) noexcept
{
    noteCall();
    va_list list;
    va_start (list, number);
    // Linux system calls take at most six arguments. The wrapper does not work out from `number`
    // how many were given, so it forwards six each time.
    long a[6];

    for (auto& x : a)
        x = va_arg (list, long);

    va_end (list);
    return real (real_syscall, "syscall") (number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

// Found before any test counts, so dlsym never runs inside a counted stretch.
namespace
{
// Initialising this constant is what runs the lookups, during static initialisation; its value is
// not used. The pointers real() returns are dropped, as the calls are made to fill the caches.
[[maybe_unused]] const bool resolved = []
{
    real (real_pthread_mutex_lock, "pthread_mutex_lock");
    real (real_pthread_mutex_trylock, "pthread_mutex_trylock");
    real (real_pthread_mutex_unlock, "pthread_mutex_unlock");
    real (real_pthread_cond_wait, "pthread_cond_wait");
    real (real_pthread_cond_clockwait, "pthread_cond_clockwait");
    real (real_pthread_cond_signal, "pthread_cond_signal");
    real (real_pthread_cond_broadcast, "pthread_cond_broadcast");
    real (real_sem_wait, "sem_wait");
    real (real_sem_post, "sem_post");
    real (real_read, "read");
    real (real_write, "write");
    real (real_poll, "poll");
    real (real_sched_yield, "sched_yield");
    real (real_syscall, "syscall");
    return true;
}();
} // namespace
#endif
