/*
 * Runs a callable in a forked child under a seccomp filter that traps every system call except
 * exit and exit_group, then reports how the child ended. runWithoutSystemCalls maps one shared
 * long and forks. The child installs a SIGSYS handler and then the filter, and only then runs the
 * callable. If a trap fires, the handler stores the call's number in the shared long and exits
 * with a reserved code. The parent turns the wait status into a SandboxOutcome and reads the
 * shared long. Builds that are not Linux x86-64, or that run a sanitizer, compile a version that
 * always reports unavailable.
 */
#include "SystemCallSandbox.h"
#include "SanitizerBuild.h"

// The sanitizers' runtimes make system calls of their own (and a seccomp trap inside them
// crashes rather than reports), so the sandbox is only offered in plain builds.
#if defined(__linux__) && defined(__x86_64__) && ! VELMORA_SANITIZER_BUILD
 #include <csignal>
 #include <cstddef>
 #include <linux/audit.h>
 #include <linux/filter.h>
 #include <linux/seccomp.h>
 #include <sys/mman.h>
 #include <sys/prctl.h>
 #include <sys/syscall.h>
 #include <sys/wait.h>
 #include <unistd.h>
 #define VELMORA_SYSCALL_SANDBOX 1
#else
 #define VELMORA_SYSCALL_SANDBOX 0
#endif

namespace velmora::test
{
#if VELMORA_SYSCALL_SANDBOX
    namespace
    {
        // Reserved child exit codes that the parent tells apart from the guarded code's own
        // result; a guarded result equal to either is read as that outcome.
        constexpr int exitAfterSystemCall = 71;
        constexpr int exitWithoutSandbox = 72;

        // Shared with the parent, so the trap handler can say which call it caught.
        volatile long* caughtSystemCall = nullptr;

        // Runs in the child when the filter traps a call; SA_SIGINFO makes si_syscall carry the
        // trapped call's number. _exit ends the process through exit_group, which the filter lets
        // through, so the handler cannot trap again.
        void onForbiddenSystemCall (int, siginfo_t* info, void*)
        {
            *caughtSystemCall = info->si_syscall;
            _exit (exitAfterSystemCall);
        }

        bool forbidSystemCalls()
        {
            struct sigaction action {};
            action.sa_sigaction = onForbiddenSystemCall;
            action.sa_flags = SA_SIGINFO;

            // The handler must be in place before the filter, because sigaction is itself a system
            // call the filter would trap.
            if (sigaction (SIGSYS, &action, nullptr) != 0)
                return false;

            // The filter first loads the architecture and kills the process unless it is x86-64,
            // since the call numbers below are only valid there. It then loads the call number,
            // allows exit_group and exit, and traps everything else. Each jump's two offsets count
            // the instructions skipped when the test is true or false.
            sock_filter filter[] {
                BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, arch)),
                BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
                BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
                BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, nr)),
                BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_exit_group, 0, 1),
                BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
                BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_exit, 0, 1),
                BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
                BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_TRAP),
            };

            sock_fprog program { static_cast<unsigned short> (sizeof (filter) / sizeof (filter[0])), filter };

            // The kernel only accepts a filter from an unprivileged process once no_new_privs is
            // set; either failure makes the child exit with exitWithoutSandbox.
            return prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
                && prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
        }
    } // namespace

    SandboxOutcome runWithoutSystemCalls (const std::function<int()>& guarded)
    {
        // A shared anonymous mapping stays shared across fork, so the child's write from the
        // signal handler reaches the parent; -1 marks that no call was caught.
        auto* shared = mmap (nullptr, sizeof (long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);

        if (shared == MAP_FAILED)
            return {};

        caughtSystemCall = static_cast<volatile long*> (shared);
        *caughtSystemCall = -1;

        const auto child = fork();

        if (child == 0)
        {
            if (! forbidSystemCalls())
                _exit (exitWithoutSandbox);

            // _exit skips atexit handlers and stdio flushing, which would make system calls; the
            // guarded result becomes the exit status.
            _exit (guarded());
        }

        SandboxOutcome outcome;
        int status = 0;

        // A failed fork or wait leaves nothing to judge, so it counts as unavailable rather than
        // failed.
        if (child < 0 || waitpid (child, &status, 0) != child)
        {
            outcome.kind = SandboxOutcome::Kind::unavailable;
        }
        else if (WIFEXITED (status))
        {
            const auto code = WEXITSTATUS (status);

            if (code == 0)
                outcome.kind = SandboxOutcome::Kind::completed;
            else if (code == exitAfterSystemCall)
                outcome.kind = SandboxOutcome::Kind::systemCall;
            else if (code == exitWithoutSandbox)
                outcome.kind = SandboxOutcome::Kind::unavailable;
            else
                outcome.kind = SandboxOutcome::Kind::failed;

            outcome.detail = code;
        }
        else
        {
            outcome.kind = SandboxOutcome::Kind::failed;
            // A child ended by a signal, for example SIGSYS from the filter's kill-process action
            // on a foreign architecture, reports that signal number.
            outcome.detail = WIFSIGNALED (status) ? WTERMSIG (status) : -1;
        }

        // Read before unmapping; the value stays -1 unless the handler ran.
        outcome.systemCallNumber = *caughtSystemCall;
        munmap (shared, sizeof (long));
        caughtSystemCall = nullptr;
        return outcome;
    }
#else
    // With no sandbox in this build, guarded is never run.
    SandboxOutcome runWithoutSystemCalls (const std::function<int()>&)
    {
        SandboxOutcome outcome;
        outcome.kind = SandboxOutcome::Kind::unavailable;
        return outcome;
    }
#endif
} // namespace velmora::test
