#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"
#include "realtime/RealtimeGuard.h"
#include "realtime/SystemCallSandbox.h"

#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

// processBlock on the audio thread: no allocation, no lock, no system call, for every model,
// quality and auto-gain setting, including the block in which a quality change is acted on, and
// with the host's bypass switched on and off between blocks (crossfades included).
// Parameters are changed between blocks, outside the guarded region, as a host would.

using namespace velmora::test;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int maximumBlockSize = 512;

    std::vector<Settings> everyCombination()
    {
        return everySetting (65.0f);
    }

    /** Blocks of the sizes a host may send, including a full one, a single sample, an empty one
        and one longer than prepared, all allocated before any guarded region starts. */
    struct HostBlocks
    {
        HostBlocks()
        {
            for (auto size : { maximumBlockSize, 1, 37, 0, 256, 3 * maximumBlockSize + 5 })
                blocks.emplace_back (2, size);

            refill();
        }

        void refill()
        {
            for (auto& block : blocks)
                for (int ch = 0; ch < block.getNumChannels(); ++ch)
                    block.copyFrom (ch, 0, programme, ch, 0, block.getNumSamples());
        }

        bool allFinite() const
        {
            for (const auto& block : blocks)
                if (! velmora::test::allFinite (block))
                    return false;

            return true;
        }

        juce::AudioBuffer<float> programme { makeProgramme (2, 4 * maximumBlockSize, sampleRate) };
        std::vector<juce::AudioBuffer<float>> blocks;
        juce::MidiBuffer midi;
    };

    // Every other block bypassed, starting with the first or the second, as a host's bypass
    // switch would call it.
    void processAsHost (VelmoraAudioProcessor& processor, HostBlocks& host, int firstBypassed)
    {
        for (size_t b = 0; b < host.blocks.size(); ++b)
        {
            if ((int) (b % 2) == firstBypassed)
                processor.processBlockBypassed (host.blocks[b], host.midi);
            else
                processor.processBlock (host.blocks[b], host.midi);
        }
    }

    // Volatile, so the compiler cannot drop an allocation whose memory is never used.
    int* volatile allocationSink = nullptr;
    void* volatile mallocSink = nullptr;
} // namespace

//==============================================================================
// The guard itself must see what it is meant to catch, or every result below means nothing.

TEST (RealtimeGuardSelfCheck, SeesAllocationsFreesAndLocks)
{
    if (! realtimeHooksInstalled())
        GTEST_SKIP() << "a sanitizer owns the allocator in this build";

    RealtimeGuard allocating;
    allocationSink = new int[64];
    delete[] allocationSink;
    const auto fromNew = allocating.stop();
    EXPECT_GE (fromNew.allocations, 1);
    EXPECT_GE (fromNew.deallocations, 1);

    RealtimeGuard mallocing;
    mallocSink = std::malloc (128); // the framework's buffers come from malloc, not new
    std::free (mallocSink);
    const auto fromMalloc = mallocing.stop();
    EXPECT_GE (fromMalloc.allocations, 1);
    EXPECT_GE (fromMalloc.deallocations, 1);

    std::mutex standardMutex;
    juce::CriticalSection frameworkLock;
    RealtimeGuard locking;
    {
        const std::scoped_lock standardLock (standardMutex);
        const juce::ScopedLock scopedFrameworkLock (frameworkLock);
    }
    EXPECT_EQ (locking.stop().locks, 2);

    RealtimeGuard quiet;
    const auto nothing = quiet.stop();
    EXPECT_TRUE (nothing.none());
}

TEST (SystemCallSandboxSelfCheck, CatchesASystemCall)
{
    const auto outcome = runWithoutSystemCalls ([]
    {
        return static_cast<int> (::syscall (SYS_getppid) == 0);
    });

    if (outcome.kind == SandboxOutcome::Kind::unavailable)
        GTEST_SKIP() << "system calls cannot be forbidden here";

    EXPECT_EQ (outcome.kind, SandboxOutcome::Kind::systemCall);
    EXPECT_EQ (outcome.systemCallNumber, SYS_getppid);

    const auto clean = runWithoutSystemCalls ([] { return 0; });
    EXPECT_EQ (clean.kind, SandboxOutcome::Kind::completed);
}

//==============================================================================

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks)
{
    if (! realtimeHooksInstalled())
        GTEST_SKIP() << "a sanitizer owns the allocator in this build";

    VelmoraAudioProcessor processor;
    processor.prepareToPlay (sampleRate, maximumBlockSize);
    HostBlocks host;

    // Twice round, so every combination is also reached from a different quality.
    for (int round = 0; round < 2; ++round)
    {
        for (const auto& settings : everyCombination())
        {
            applySettings (processor, settings);
            host.refill();

            RealtimeGuard guard;
            processAsHost (processor, host, round);
            const auto violations = guard.stop();

            EXPECT_TRUE (violations.none()) << describe (settings) << ": " << violations.allocations << " allocations, "
                                            << violations.deallocations << " frees, " << violations.locks << " locks";
            EXPECT_TRUE (host.allFinite()) << describe (settings);
        }
    }
}

TEST (RealtimeSafety, ProcessBlockMakesNoSystemCall)
{
    VelmoraAudioProcessor processor;
    processor.prepareToPlay (sampleRate, maximumBlockSize);
    HostBlocks host;

    // Each combination runs in a child forked from this prepared, never-run processor, so its
    // first block also acts on any quality change from the prepared MID.
    for (const auto& settings : everyCombination())
    {
        applySettings (processor, settings);
        host.refill();

        const auto outcome = runWithoutSystemCalls ([&]
        {
            processAsHost (processor, host, 1);
            return host.allFinite() ? 0 : 1;
        });

        if (outcome.kind == SandboxOutcome::Kind::unavailable)
            GTEST_SKIP() << "system calls cannot be forbidden here";

        EXPECT_EQ (outcome.kind, SandboxOutcome::Kind::completed)
            << describe (settings) << ": system call " << outcome.systemCallNumber << ", detail " << outcome.detail;
    }
}
