#pragma once

#include <functional>

namespace velmora::test
{
    struct SandboxOutcome
    {
        enum class Kind
        {
            completed,   // the guarded code ran to its end and returned 0
            systemCall,  // the guarded code made a system call: systemCallNumber tells which
            failed,      // the guarded code returned non-zero or the child died otherwise
            unavailable  // this kernel or build cannot forbid system calls
        };

        Kind kind = Kind::unavailable;
        long systemCallNumber = -1;
        int detail = 0; // the guarded code's result, or the signal that ended the child
    };

    /** Runs code with every system call forbidden.

        A child process is forked; it installs a seccomp filter that lets only exit and
        exit_group through and turns any other system call into a trap, then runs guarded.
        Nothing of the child's state comes back to the caller, only the outcome. guarded
        returns 0 for success. Everything the code needs must be set up before the call.
    */
    SandboxOutcome runWithoutSystemCalls (const std::function<int()>& guarded);
} // namespace velmora::test
