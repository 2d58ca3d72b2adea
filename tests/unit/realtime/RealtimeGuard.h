#pragma once

// Catches real-time violations on the calling thread.
//
// RealtimeGuard.cpp replaces the global operator new and delete (every form), interposes the C
// allocator (malloc, calloc, realloc, free and the aligned variants) and the pthread mutex and
// rwlock acquisition functions. While a RealtimeGuard is alive, each of those calls made on its
// thread is counted; other threads and calls outside a guard pass straight through.
namespace velmora::test
{
    struct RealtimeViolations
    {
        int allocations = 0;
        int deallocations = 0;
        int locks = 0;

        bool none() const noexcept { return allocations == 0 && deallocations == 0 && locks == 0; }
    };

    class RealtimeGuard
    {
    public:
        RealtimeGuard() noexcept;
        ~RealtimeGuard();

        RealtimeGuard (const RealtimeGuard&) = delete;
        RealtimeGuard& operator= (const RealtimeGuard&) = delete;

        /** Ends the guarded region and returns what happened in it. */
        RealtimeViolations stop() noexcept;

    private:
        bool active = true;
    };

    /** False in builds where a sanitizer owns the allocator, which the hooks then leave alone. */
    bool realtimeHooksInstalled() noexcept;
} // namespace velmora::test
