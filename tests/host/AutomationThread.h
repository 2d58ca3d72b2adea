#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <juce_core/juce_core.h>

namespace velmora::hosttest
{

// A host's automation thread, paced by an audio thread: for every block the audio thread
// finishes it runs one step of a script (typically setting parameters of the hosted instance)
// while the audio thread goes on with the next blocks, so the changes land mid-block, as they do
// in a host. The audio thread only waits when the automation falls more than a few blocks behind,
// which keeps every block's step in, however the cores are shared out.
class AutomationThread
{
public:
    // step counts from 0, one per finished block; samplesSoFar is how much audio the audio
    // thread had processed when the step became due.
    using Script = std::function<void (int step, juce::int64 samplesSoFar)>;

    explicit AutomationThread (Script script, int maximumLagInBlocks = 4);
    ~AutomationThread();

    // For the audio thread: after each block, and before the next one.
    void blockFinished (juce::int64 samplesSoFar);
    void waitUntilCaughtUp();

    // Ends after the current step, dropping any still due; releases a waiting audio thread.
    void stop();

    int stepsApplied() const;

private:
    void run();

    const Script script;
    const int maximumLag;

    mutable std::mutex mutex;
    std::condition_variable stepDue, caughtUp;
    int due = 0, applied = 0;
    juce::int64 samplesAtLastBlock = 0;
    bool stopping = false;

    std::thread thread; // last: starts once everything above exists
};

} // namespace velmora::hosttest
