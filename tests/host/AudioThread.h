#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include "AutomationThread.h"
#include "HostedPlugin.h"
#include "SampleAudit.h"

namespace velmora::hosttest
{

// A host's audio thread: feeds a prepared plug-in block after block of a looping input signal,
// with block sizes taken in turn from a repeating list, and audits every output block. It runs
// until it has processed the given number of samples per channel, or, given 0, until stopped.
// An automation thread, if given, is told of every block and kept within its allowed lag.
// Meanwhile the creating thread stays the framework's message thread, free to save and restore
// state or to run its message loop as a host's UI thread does.
class AudioThread
{
public:
    AudioThread (host::HostedPlugin& plugin,
                 const juce::AudioBuffer<float>& input,
                 std::vector<int> blockSizes,
                 juce::int64 samplesToProcess = 0,
                 AutomationThread* automation = nullptr);
    ~AudioThread();

    // Asks the thread to end after its current block and waits for it.
    void stop();

    // Runs the calling thread's message loop until the thread has finished by itself. The plug-in
    // and the framework's VST3 host pass some news (a new latency, parameter changes for the
    // edit controller) through that loop, as they would in a host.
    void dispatchMessagesUntilFinished();

    bool hasFinished() const noexcept { return finished.load(); }
    juce::int64 blocksProcessed() const noexcept { return blocks.load(); }
    juce::int64 samplesProcessed() const noexcept { return samples.load(); }

    // Complete once the thread has finished.
    const SampleAudit& getAudit() const noexcept { return audit; }

private:
    void run();

    host::HostedPlugin& plugin;
    const juce::AudioBuffer<float>& input;
    const std::vector<int> blockSizes;
    const juce::int64 samplesToProcess;
    AutomationThread* const automation;

    SampleAudit audit;
    std::atomic<juce::int64> blocks { 0 };
    std::atomic<juce::int64> samples { 0 };
    std::atomic<bool> stopRequested { false };
    std::atomic<bool> finished { false };
    std::thread thread; // last: starts once everything above exists
};

} // namespace velmora::hosttest
