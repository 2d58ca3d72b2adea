/*
 * Counts the heap allocations, frees and lock calls made on the current thread while a guard is
 * running, so tests can check that code runs without allocating or locking. It replaces the C
 * allocator, four pthread lock functions and every form of operator new and delete with versions
 * that update a thread-local counter and then forward to glibc's own entry points. Constructing a
 * guard zeroes the counters and starts counting. stop ends counting and returns the totals, and
 * the destructor calls stop. The hooks are compiled only for non-sanitizer glibc builds on x86-64,
 * and realtimeHooksInstalled tells tests whether counting happens at all.
 */
#include "RealtimeGuard.h"
#include "SanitizerBuild.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#include <pthread.h>

#if VELMORA_SANITIZER_BUILD || ! defined(__GLIBC__) || ! defined(__x86_64__)
 // Forwarding relies on glibc's internal entry points and symbol versions, so the hooks stay off
 // wherever those cannot be assumed.
 #define VELMORA_REALTIME_HOOKS 0
#else
 #define VELMORA_REALTIME_HOOKS 1
#endif

namespace velmora::test
{
    namespace
    {
        // Constant-initialised, so reading it from inside malloc never needs an allocation.
        struct GuardState
        {
            // Counting happens only while this is set; outside a guard the hooks just forward.
            bool active;
            int allocations;
            int deallocations;
            int locks;
        };

        // Thread-local, so calls on other threads are never counted, and each thread needs its own
        // guard.
        thread_local GuardState guardState { false, 0, 0, 0 };

        void noteAllocation() noexcept
        {
            if (guardState.active)
                ++guardState.allocations;
        }

        void noteDeallocation (const void* pointer) noexcept
        {
            // Freeing null releases nothing, so it is not counted.
            if (guardState.active && pointer != nullptr)
                ++guardState.deallocations;
        }

        void noteLock() noexcept
        {
            if (guardState.active)
                ++guardState.locks;
        }
    } // namespace

    RealtimeGuard::RealtimeGuard() noexcept
    {
        // Zeroes whatever an earlier guard on this thread left behind; a second guard on the same
        // thread starts the count again.
        guardState = { true, 0, 0, 0 };
    }

    RealtimeGuard::~RealtimeGuard()
    {
        stop();
    }

    RealtimeViolations RealtimeGuard::stop() noexcept
    {
        // After the first stop the counters no longer move, so later calls return the same totals.
        if (active)
        {
            guardState.active = false;
            active = false;
        }

        return { guardState.allocations, guardState.deallocations, guardState.locks };
    }

    bool realtimeHooksInstalled() noexcept
    {
        // With the hooks off, every count stays zero whatever the code under test does.
        return VELMORA_REALTIME_HOOKS != 0;
    }
} // namespace velmora::test

#if VELMORA_REALTIME_HOOKS

using velmora::test::noteAllocation;
using velmora::test::noteDeallocation;
using velmora::test::noteLock;

//==============================================================================
// The C allocator, forwarded to glibc's own entry points.

extern "C"
{
    // Calling these instead of malloc and its kin keeps the replacements below from calling
    // themselves.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    void* malloc (size_t size) noexcept
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size) noexcept
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, size_t size) noexcept
    {
        // Counted as one allocation whatever pointer and size it is given.
        noteAllocation();
        return __libc_realloc (pointer, size);
    }

    void free (void* pointer) noexcept
    {
        noteDeallocation (pointer);
        __libc_free (pointer);
    }

    void* aligned_alloc (size_t alignment, size_t size) noexcept
    {
        noteAllocation();
        // glibc's memalign takes the same arguments in the same order.
        return __libc_memalign (alignment, size);
    }

    void* memalign (size_t alignment, size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size) noexcept
    {
        noteAllocation();

        // The alignment must be a power of two that is a multiple of the pointer size: with 8-byte
        // pointers, 16 passes, 12 fails the first test and 24 fails the second.
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return 22; // EINVAL

        *result = __libc_memalign (alignment, size);
        // A null result is success only for a zero size.
        return *result != nullptr || size == 0 ? 0 : 12; // ENOMEM
    }
}

//==============================================================================
// Locks, forwarded to glibc's internal aliases of the same functions. Those aliases are
// exported only under a fixed symbol version, so they are bound by name and version.

extern "C"
{
    // Declared here and bound by the directives below to glibc's versioned symbols, so calling
    // them reaches the real locks and not these wrappers.
    int velmoraLibcMutexLock (pthread_mutex_t*);
    int velmoraLibcMutexTryLock (pthread_mutex_t*);
    int velmoraLibcRwLockRead (pthread_rwlock_t*);
    int velmoraLibcRwLockWrite (pthread_rwlock_t*);

    __asm__ (".symver velmoraLibcMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
    __asm__ (".symver velmoraLibcMutexTryLock, __pthread_mutex_trylock@GLIBC_2.2.5");
    __asm__ (".symver velmoraLibcRwLockRead, __pthread_rwlock_rdlock@GLIBC_2.2.5");
    __asm__ (".symver velmoraLibcRwLockWrite, __pthread_rwlock_wrlock@GLIBC_2.2.5");

    int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
    {
        noteLock();
        return velmoraLibcMutexLock (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
    {
        noteLock();
        // Counted as a lock call even when the lock is not acquired.
        return velmoraLibcMutexTryLock (mutex);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock) noexcept
    {
        noteLock();
        return velmoraLibcRwLockRead (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock) noexcept
    {
        noteLock();
        return velmoraLibcRwLockWrite (lock);
    }
}

//==============================================================================
// operator new and delete in every form.

namespace
{
    void* allocateOrThrow (std::size_t size)
    {
        noteAllocation();

        // A zero-size request still asks for one byte, so each new returns a distinct non-null
        // pointer.
        if (auto* pointer = __libc_malloc (size == 0 ? 1 : size))
            return pointer;

        // The throwing forms of new must report failure with bad_alloc.
        throw std::bad_alloc();
    }

    void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
    {
        noteAllocation();

        // The align_val_t value is the alignment in bytes.
        if (auto* pointer = __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size))
            return pointer;

        throw std::bad_alloc();
    }

    void release (void* pointer) noexcept
    {
        noteDeallocation (pointer);
        __libc_free (pointer);
    }
} // namespace

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    // The nothrow forms return null on failure instead of throwing.
    return __libc_malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}

void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size);
}

// Every form of delete ends in release; the size and alignment arguments are ignored because
// glibc's free needs neither.
void operator delete (void* pointer) noexcept { release (pointer); }
void operator delete[] (void* pointer) noexcept { release (pointer); }
void operator delete (void* pointer, std::size_t) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::size_t) noexcept { release (pointer); }
void operator delete (void* pointer, std::align_val_t) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::align_val_t) noexcept { release (pointer); }
void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept { release (pointer); }
void operator delete (void* pointer, const std::nothrow_t&) noexcept { release (pointer); }
void operator delete[] (void* pointer, const std::nothrow_t&) noexcept { release (pointer); }
void operator delete (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { release (pointer); }

#endif
