/*
 * Plays a sine through a hosted plug-in on a thread that the constructor starts and the destructor
 * stops and joins. On that thread each block runs the step, fills the buffer, processes it and
 * checks that it is finite, in that order. Atomics carry the block count and the finiteness flag
 * to the test's thread.
 */
#include "AudioRunner.h"

#include <chrono>
#include <cmath>

namespace velmora::editortest
{

namespace
{
    constexpr double sineHz = 220.0;
    constexpr double nominalSampleRate = 48000.0;
} // namespace

void fillWithSine (juce::AudioBuffer<float>& buffer, float amplitude, double cyclesPerSample, double& phase)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto value = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * phase);
        // Wrapping keeps the phase in [0, 1), so precision does not drift on long runs; at 220 Hz
        // and 48 kHz it advances about 0.00458 cycles a sample.
        phase = std::fmod (phase + cyclesPerSample, 1.0);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, i, value);
    }
}

AudioRunner::AudioRunner (host::HostedPlugin& p, float amplitude, BlockStep beforeEachBlock)
    : plugin (p),
      thread ([this, amplitude, step = std::move (beforeEachBlock)] { run (amplitude, step); })
{
}

AudioRunner::~AudioRunner()
{
    shouldStop = true;
    thread.join();
}

void AudioRunner::run (float amplitude, BlockStep beforeEachBlock)
{
    const auto numChannels = juce::jmax (plugin.getNumInputChannels(), plugin.getNumOutputChannels());
    const auto blockSize = plugin.getMaximumBlockSize();
    // Pacing assumes 48 kHz whatever the plug-in was prepared at: 512 samples give about 10.7 ms a
    // block.
    const auto blockDuration = std::chrono::duration<double> (blockSize / nominalSampleRate);

    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    double phase = 0.0;
    auto nextBlockAt = std::chrono::steady_clock::now();

    for (int block = 0; ! shouldStop; ++block)
    {
        if (beforeEachBlock)
            beforeEachBlock (block);

        fillWithSine (buffer, amplitude, sineHz / nominalSampleRate, phase);
        plugin.process (buffer);

        for (int ch = 0; ch < numChannels; ++ch)
            if (! std::isfinite (buffer.getRMSLevel (ch, 0, blockSize)))
                outputsFinite = false;

        ++blocksProcessed;
        // Stepping from the last target, not from now, lets a late block be caught up so the
        // average pace holds.
        nextBlockAt += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockDuration);
        std::this_thread::sleep_until (nextBlockAt);
    }
}

} // namespace velmora::editortest
