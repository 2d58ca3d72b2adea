/*
 * Keeps one RMS follower per channel for the input and one for the output, and scales each output
 * channel by the ratio of the two. listenToInput runs the input through a FollowerDelay so that it
 * lines up with the latency the output carries. A block that fits the prepared capacity is stored,
 * delayed, in heldInput, and listenToOutput then sums the input's and the output's squares in one
 * pass. A block too long to hold, or an output whose length or channel count differs from the held
 * input, is followed one side at a time. heldSamples marks an input waiting for its output, and
 * each path that consumes it sets it back to zero.
 */
#include "dsp/AutoGainStage.h"

#include <algorithm>
#include <cmath>

#include "dsp/LevelMath.h"

namespace velmora::dsp
{
    void AutoGainStage::prepare (double sampleRate, size_t numChannels, int maximumBlockSize)
    {
        inputFollowers.resize (numChannels, 0.0f);
        outputFollowers.resize (numChannels, 0.0f);

        // Per-sample coefficient of a 100 ms one-pole, evaluated in single precision.
        rmsSmoothing = ::expf (-1.0f / (0.1f * static_cast<float> (sampleRate)));

        inputDelay.prepare (numChannels);

        // A negative size becomes zero capacity, so every block then takes the unheld path in
        // listenToInput.
        heldCapacity = std::max (0, maximumBlockSize);
        // One contiguous buffer, one slot per channel: channel ch starts at ch * heldCapacity (see
        // held). assign zeroes every slot.
        heldInput.assign (numChannels * static_cast<size_t> (heldCapacity), 0.0f);
        heldSamples = 0;
    }

    void AutoGainStage::reset() noexcept
    {
        std::fill (inputFollowers.begin(), inputFollowers.end(), 0.0f);
        std::fill (outputFollowers.begin(), outputFollowers.end(), 0.0f);
        inputDelay.clear();
        // With nothing held, the next listenToOutput follows the output on its own.
        heldSamples = 0;
    }

    void AutoGainStage::setInputDelay (int samples) noexcept
    {
        inputDelay.setLength (samples);
    }

    void AutoGainStage::step (float& follower, float sum, int numSamples) const noexcept
    {
        // Block RMS from the sum of squares. For example, 512 samples of a constant 0.5 give a sum
        // of 128, a mean of 0.25 and an RMS of 0.5. Every caller passes a nonzero count.
        const float rms = std::sqrt (sum / static_cast<float> (numSamples));
        follower = followRms (follower, rms, rmsSmoothing);
    }

    float* AutoGainStage::held (size_t channel) noexcept
    {
        // Valid only for channels below the prepared channel count.
        return heldInput.data() + channel * static_cast<size_t> (heldCapacity);
    }

    void AutoGainStage::listenToInput (const juce::AudioBuffer<float>& buffer) noexcept
    {
        // An input still held had no output after it; it is followed on its own.
        followHeldInput();

        const auto numSamples = buffer.getNumSamples();

        // An empty block, or one longer than the capacity, is followed through the delay at once.
        // Nothing is held, so listenToOutput follows the output alone.
        if (numSamples == 0 || numSamples > heldCapacity)
        {
            follow (buffer, inputFollowers, &inputDelay);
            return;
        }

        // listenToOutput compares this count with its own to decide whether the held block belongs
        // to its output.
        heldChannels = std::min (static_cast<size_t> (buffer.getNumChannels()), inputFollowers.size());

        // The delayed input only goes into the channel's held slot here; the followers stay
        // untouched until the output arrives.
        for (size_t ch = 0; ch < heldChannels; ++ch)
            inputDelay.delayInto (ch, buffer.getReadPointer (static_cast<int> (ch)), numSamples, held (ch));

        // The delay advances once per block, after every channel has been read from the same
        // position.
        inputDelay.advance (numSamples);
        heldSamples = numSamples;
    }

    void AutoGainStage::listenToOutput (const juce::AudioBuffer<float>& buffer) noexcept
    {
        const auto numSamples = buffer.getNumSamples();
        const auto numChannels = std::min (static_cast<size_t> (buffer.getNumChannels()), outputFollowers.size());

        // For example, a held 512-sample block meeting a 256-sample output: the held input is
        // followed first, then the output on its own.
        if (heldSamples == 0 || numSamples != heldSamples || numChannels != heldChannels)
        {
            followHeldInput();
            follow (buffer, outputFollowers, nullptr);
            return;
        }

        // Each channel's input and output sums side by side: a pair's four, then a channel left
        // over with its two.
        const auto output = [&buffer] (size_t ch) { return buffer.getReadPointer (static_cast<int> (ch)); };
        size_t ch = 0;

        for (; ch + 1 < numChannels; ch += 2)
        {
            const auto sums = sumsOfSquares (held (ch), held (ch + 1), output (ch), output (ch + 1), numSamples);
            step (inputFollowers[ch], sums[0], numSamples);
            step (inputFollowers[ch + 1], sums[1], numSamples);
            step (outputFollowers[ch], sums[2], numSamples);
            step (outputFollowers[ch + 1], sums[3], numSamples);
        }

        if (ch < numChannels)
        {
            const auto sums = sumsOfSquares (held (ch), output (ch), numSamples);
            step (inputFollowers[ch], sums.left(), numSamples);
            step (outputFollowers[ch], sums.right(), numSamples);
        }

        // The held block is consumed, so the next listenToInput does not follow it a second time.
        heldSamples = 0;
    }

    void AutoGainStage::followHeldInput() noexcept
    {
        if (heldSamples == 0)
            return;

        size_t ch = 0;

        for (; ch + 1 < heldChannels; ch += 2)
        {
            const auto sums = sumsOfSquares (held (ch), held (ch + 1), heldSamples);
            step (inputFollowers[ch], sums.left(), heldSamples);
            step (inputFollowers[ch + 1], sums.right(), heldSamples);
        }

        if (ch < heldChannels)
            step (inputFollowers[ch], sumOfSquares (held (ch), heldSamples), heldSamples);

        heldSamples = 0;
    }

    void AutoGainStage::follow (const juce::AudioBuffer<float>& buffer, std::vector<float>& followers, FollowerDelay* delay) noexcept
    {
        const auto numSamples = buffer.getNumSamples();

        // A block without samples has no RMS; the followers keep their values.
        if (numSamples == 0)
            return;

        const auto numChannels = std::min (static_cast<size_t> (buffer.getNumChannels()), followers.size());
        size_t ch = 0;

        // Channels in pairs side by side, then a channel left over on its own.
        for (; ch + 1 < numChannels; ch += 2)
        {
            const auto* left = buffer.getReadPointer (static_cast<int> (ch));
            const auto* right = buffer.getReadPointer (static_cast<int> (ch + 1));
            const auto sums = delay != nullptr ? delay->delayedSumsOfSquares (ch, left, right, numSamples)
                                               : sumsOfSquares (left, right, numSamples);
            step (followers[ch], sums.left(), numSamples);
            step (followers[ch + 1], sums.right(), numSamples);
        }

        if (ch < numChannels)
        {
            const auto* samples = buffer.getReadPointer (static_cast<int> (ch));
            step (followers[ch], delay != nullptr ? delay->delayedSumOfSquares (ch, samples, numSamples)
                                                   : sumOfSquares (samples, numSamples), numSamples);
        }

        // The delay advances only after all channels have read it, so each channel sees the same
        // delayed span.
        if (delay != nullptr)
            delay->advance (numSamples);
    }

    void AutoGainStage::process (juce::AudioBuffer<float>& buffer) const noexcept
    {
        const auto numChannels = std::min (static_cast<size_t> (buffer.getNumChannels()), outputFollowers.size());

        // Channels beyond the followers' count keep their samples unchanged.
        for (size_t ch = 0; ch < numChannels; ++ch)
            if (canMatchLoudness (outputFollowers[ch]))
                buffer.applyGain (static_cast<int> (ch), 0, buffer.getNumSamples(), autoGainFactor (inputFollowers[ch], outputFollowers[ch]));
    }
} // namespace velmora::dsp
