/*
 * The mutex guards two counters, due and applied. blockFinished raises due and wakes the worker,
 * the worker runs one script step per due block and raises applied, and waitUntilCaughtUp blocks
 * the caller while more than maximumLag steps are still unapplied. stop wakes both waits and joins
 * the worker.
 */
#include "AutomationThread.h"

namespace velmora::hosttest
{

AutomationThread::AutomationThread (Script scriptIn, int maximumLagInBlocks)
    : script (std::move (scriptIn)), maximumLag (maximumLagInBlocks), thread ([this] { run(); })
{
}

AutomationThread::~AutomationThread()
{
    stop();
}

void AutomationThread::blockFinished (juce::int64 samplesSoFar)
{
    {
        const std::scoped_lock lock (mutex);
        ++due;
        samplesAtLastBlock = samplesSoFar;
    }

    stepDue.notify_one();
}

void AutomationThread::waitUntilCaughtUp()
{
    std::unique_lock lock (mutex);
    // With a lag of 4, the audio thread waits once 5 steps are outstanding.
    caughtUp.wait (lock, [this] { return stopping || due - applied <= maximumLag; });
}

void AutomationThread::stop()
{
    {
        const std::scoped_lock lock (mutex);
        stopping = true;
    }

    stepDue.notify_one();
    caughtUp.notify_all();

    if (thread.joinable())
        thread.join();
}

int AutomationThread::stepsApplied() const
{
    const std::scoped_lock lock (mutex);
    return applied;
}

void AutomationThread::run()
{
    std::unique_lock lock (mutex);

    for (;;)
    {
        stepDue.wait (lock, [this] { return stopping || applied < due; });

        // Steps still due are dropped once stop has been asked for.
        if (stopping)
            return;

        const auto step = applied;
        const auto samplesSoFar = samplesAtLastBlock;
        // The lock is released during the script, so blockFinished and waitUntilCaughtUp are not
        // held up by a slow step.
        lock.unlock();
        script (step, samplesSoFar);
        lock.lock();

        ++applied;
        caughtUp.notify_one();
    }
}

} // namespace velmora::hosttest
