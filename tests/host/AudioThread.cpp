/*
 * The constructor starts a std::thread that runs run() until stop() or until the sample target is
 * reached. Each block copies the next stretch of the looping input into a reused buffer, waits for
 * the automation thread to catch up, processes it and audits it. It then bumps the atomic counters
 * and reports the new sample total to the automation thread. The counters are atomics, so other
 * threads may read them while it runs.
 */
#include "AudioThread.h"

#include <juce_events/juce_events.h>

namespace velmora::hosttest
{

AudioThread::AudioThread (host::HostedPlugin& pluginIn,
                          const juce::AudioBuffer<float>& inputIn,
                          std::vector<int> blockSizesIn,
                          juce::int64 samplesToProcessIn,
                          AutomationThread* automationIn)
    : plugin (pluginIn),
      input (inputIn),
      blockSizes (std::move (blockSizesIn)),
      samplesToProcess (samplesToProcessIn),
      automation (automationIn),
      thread ([this] { run(); })
{
}

AudioThread::~AudioThread()
{
    stop();
}

void AudioThread::stop()
{
    stopRequested = true;

    if (thread.joinable())
        thread.join();
}

void AudioThread::dispatchMessagesUntilFinished()
{
    while (! hasFinished())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);

    stop();
}

void AudioThread::run()
{
    // At least one block size and a non-empty input are required; otherwise max_element and the
    // modulo below would fail.
    jassert (! blockSizes.empty() && input.getNumSamples() > 0);

    const auto largestBlock = *std::max_element (blockSizes.begin(), blockSizes.end());
    // When the plug-in has more channels than the input, channel ch reads input channel ch %
    // inputs: a mono input feeds both sides of a stereo block.
    juce::AudioBuffer<float> block (std::max (plugin.getNumInputChannels(), plugin.getNumOutputChannels()), largestBlock);
    int inputPosition = 0;
    size_t nextSize = 0;

    while (! stopRequested.load() && (samplesToProcess == 0 || samples.load() < samplesToProcess))
    {
        auto length = blockSizes[nextSize];
        nextSize = (nextSize + 1) % blockSizes.size();

        // The last block is cut short so the total lands exactly on the target. Example: 1000
        // samples in blocks of 512 gives 512 and then 488.
        if (samplesToProcess > 0)
            length = (int) std::min<juce::int64> (length, samplesToProcess - samples.load());

        // Never grows past largestBlock, so with avoidReallocating set this does not allocate.
        block.setSize (block.getNumChannels(), length, false, false, true);

        // The input loops; a block may wrap around its end.
        for (int done = 0; done < length;)
        {
            // Example: a 1000-sample input at position 900 with length 256 copies 100 samples,
            // then 156 from the start.
            const auto run = std::min (length - done, input.getNumSamples() - inputPosition);

            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                block.copyFrom (ch, done, input, ch % input.getNumChannels(), inputPosition, run);

            done += run;
            inputPosition = (inputPosition + run) % input.getNumSamples();
        }

        // Waiting before process keeps the automation no more than maximumLag steps behind this
        // block.
        if (automation != nullptr)
            automation->waitUntilCaughtUp();

        plugin.process (block);
        audit.inspect (block);
        samples.fetch_add (length);
        blocks.fetch_add (1);

        if (automation != nullptr)
            automation->blockFinished (samples.load());
    }

    // Set after the last block's counters and report, so hasFinished implies that the audit and
    // the counts are complete.
    finished = true;
}

} // namespace velmora::hosttest
