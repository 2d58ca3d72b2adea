#include "dsp/AutoGainStage.h"

#include <algorithm>
#include <cmath>

#include "dsp/LevelMath.h"

namespace velmora::dsp
{
    void AutoGainStage::prepare (double sampleRate, size_t numChannels)
    {
        inputFollowers.resize (numChannels, 0.0f);
        outputFollowers.resize (numChannels, 0.0f);

        // Per-sample coefficient of a 100 ms one-pole, evaluated in single precision.
        rmsSmoothing = ::expf (-1.0f / (0.1f * static_cast<float> (sampleRate)));

        inputDelay.prepare (numChannels);
    }

    void AutoGainStage::reset() noexcept
    {
        std::fill (inputFollowers.begin(), inputFollowers.end(), 0.0f);
        std::fill (outputFollowers.begin(), outputFollowers.end(), 0.0f);
        inputDelay.clear();
    }

    void AutoGainStage::setInputDelay (int samples) noexcept
    {
        inputDelay.setLength (samples);
    }

    void AutoGainStage::listenToInput (const juce::AudioBuffer<float>& buffer) noexcept
    {
        follow (buffer, inputFollowers, &inputDelay);
    }

    void AutoGainStage::listenToOutput (const juce::AudioBuffer<float>& buffer) noexcept
    {
        follow (buffer, outputFollowers, nullptr);
    }

    void AutoGainStage::follow (const juce::AudioBuffer<float>& buffer, std::vector<float>& followers, FollowerDelay* delay) noexcept
    {
        const auto numSamples = buffer.getNumSamples();

        // A block without samples has no RMS; the followers keep their values.
        if (numSamples == 0)
            return;

        const auto numChannels = std::min (static_cast<size_t> (buffer.getNumChannels()), followers.size());
        const auto blockLength = static_cast<float> (numSamples);

        const auto step = [&] (size_t ch, float sum)
        {
            const float rms = std::sqrt (sum / blockLength);
            followers[ch] = followRms (followers[ch], rms, rmsSmoothing);
        };

        size_t ch = 0;

        // Channels in pairs side by side, then a channel left over on its own.
        for (; ch + 1 < numChannels; ch += 2)
        {
            const auto* left = buffer.getReadPointer (static_cast<int> (ch));
            const auto* right = buffer.getReadPointer (static_cast<int> (ch + 1));
            const auto sums = delay != nullptr ? delay->delayedSumsOfSquares (ch, left, right, numSamples)
                                               : sumsOfSquares (left, right, numSamples);
            step (ch, sums.left());
            step (ch + 1, sums.right());
        }

        if (ch < numChannels)
        {
            const auto* samples = buffer.getReadPointer (static_cast<int> (ch));
            step (ch, delay != nullptr ? delay->delayedSumOfSquares (ch, samples, numSamples)
                                       : sumOfSquares (samples, numSamples));
        }

        if (delay != nullptr)
            delay->advance (numSamples);
    }

    void AutoGainStage::process (juce::AudioBuffer<float>& buffer) const noexcept
    {
        const auto numChannels = std::min (static_cast<size_t> (buffer.getNumChannels()), outputFollowers.size());

        for (size_t ch = 0; ch < numChannels; ++ch)
            if (canMatchLoudness (outputFollowers[ch]))
                buffer.applyGain (static_cast<int> (ch), 0, buffer.getNumSamples(), autoGainFactor (inputFollowers[ch], outputFollowers[ch]));
    }
} // namespace velmora::dsp
