/*
 * Counts heap allocations, releases and mutex locks made by one thread, by replacing the global
 * new and delete operators and, with glibc, the malloc family and pthread_mutex_lock. Each
 * replacement reports to note(), which counts only while the calling thread is armed. Arm, run the
 * code under test, disarm, then read the count, all but the reading on the same thread. Under
 * AddressSanitizer or ThreadSanitizer the replacements are left out and the count stays at zero.
 */
#include "AllocCounter.h"

#include <cstdlib>
#include <new>

#if defined(__GLIBC__)
#include <dlfcn.h>
#include <pthread.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers install their own allocator and lock hooks, which these definitions would
// displace.
#define TVL_NO_ALLOC_HOOKS 1
#endif

namespace
{
// Armed per thread, so other threads allocate without being counted. The total is shared, which
// lets any thread read it.
thread_local bool armed = false;
std::atomic<int64_t> counted { 0 };

inline void note()
{
    if (armed)
        counted.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

namespace testsupport
{
void armAllocCounter()
{
#if ! TVL_NO_ALLOC_HOOKS && defined(__GLIBC__)
    // The first lock runs dlsym, which may allocate or lock by itself and would be counted if it
    // ran while armed.
    pthread_mutex_t m; // resolves the real lock before arming
    pthread_mutex_init (&m, nullptr);
    pthread_mutex_lock (&m);
    pthread_mutex_unlock (&m);
    pthread_mutex_destroy (&m);
#endif
    counted.store (0);
    armed = true;
}

void disarmAllocCounter()
{
    armed = false;
}

int64_t allocationCount()
{
    return counted.load();
}
} // namespace testsupport

#if ! TVL_NO_ALLOC_HOOKS
void* operator new (std::size_t size)
{
    note();

    // A zero size still needs a valid pointer, so one byte is requested. With glibc this call
    // reaches the malloc below, so one new adds two to the count.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    // Counted in the operator it forwards to.
    return operator new (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    note();
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    note();
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new (std::size_t size, std::align_val_t align)
{
    note();
    const auto a = (std::size_t) align;
    // aligned_alloc wants a multiple of the alignment: 100 bytes at 64 become (163 / 64) * 64 =
    // 128.
    if (void* p = std::aligned_alloc (a, ((size + a - 1) / a) * a))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size, std::align_val_t align)
{
    return operator new (size, align);
}
void operator delete (void* p) noexcept
{
    // Memory from both malloc and aligned_alloc is released with free, so the delete operators
    // share this body.
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}

#if defined(__GLIBC__)
// malloc and friends, so C allocations on the rendering thread are seen too.
extern "C"
{
    // These reach glibc's allocator directly; calling malloc from its own replacement would
    // recurse without end.
    extern void* __libc_malloc (std::size_t);
    extern void* __libc_calloc (std::size_t, std::size_t);
    extern void* __libc_realloc (void*, std::size_t);
    extern void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        note();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t n, std::size_t size)
    {
        note();
        return __libc_calloc (n, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        note();
        return __libc_realloc (p, size);
    }

    // Every operator delete ends here, so a release on the rendering thread counts too.
    void free (void* p)
    {
        // Freeing null does nothing and is not counted.
        if (p != nullptr)
            note();
        __libc_free (p);
    }

    using MutexFn = int (*) (pthread_mutex_t*);

    static MutexFn realMutexLock()
    {
        // RTLD_NEXT skips the definition below and finds the library's own; the result is kept
        // after the first call.
        static MutexFn fn = (MutexFn) dlsym (RTLD_NEXT, "pthread_mutex_lock");
        return fn;
    }

    // A lock taken on the rendering thread counts like an allocation.
    int pthread_mutex_lock (pthread_mutex_t* m) noexcept
    {
        note();
        return realMutexLock() (m);
    }
}
#endif
#endif
