#pragma once

#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/FollowerDelay.h"

namespace velmora::dsp
{
    // Brings each output channel back towards the loudness of its own input. One RMS follower
    // per channel listens to the input (delayed by the latency the output carries, so both
    // followers of a channel hear the same moment) and one to the output; the gain is their
    // ratio, limited to +/-20 dB. The followers run whether or not the gain is applied, so
    // switching it on corrects in full at once.
    //
    // Use per block: listenToInput() before the processing, listenToOutput() after it, then
    // process() if the gain is on. A block of up to the prepared size has its delayed input held
    // until listenToOutput(), which then sums the input's and the output's squares side by side:
    // the input followers take the block's level there.
    class AutoGainStage
    {
    public:
        // Allocates; call from preparation only. The followers of channels that already existed
        // keep their values; new channels start from zero. The input delay starts silent. Blocks
        // longer than maximumBlockSize are followed one side at a time, at each call.
        void prepare (double sampleRate, size_t numChannels, int maximumBlockSize = 0);

        // Followers at zero, input delay silent, a held input dropped.
        void reset() noexcept;

        // The delay, in samples, between a block's input and the output made from it.
        void setInputDelay (int samples) noexcept;

        void listenToInput (const juce::AudioBuffer<float>& buffer) noexcept;
        void listenToOutput (const juce::AudioBuffer<float>& buffer) noexcept;

        // Applies each channel's gain, where its output follower is loud enough to divide by.
        void process (juce::AudioBuffer<float>& buffer) const noexcept;

        const std::vector<float>& inputRms() const noexcept { return inputFollowers; }
        const std::vector<float>& outputRms() const noexcept { return outputFollowers; }

        // The followers' per-block coefficient: that of a 100 ms one-pole at the sample rate.
        float smoothing() const noexcept { return rmsSmoothing; }

    private:
        void follow (const juce::AudioBuffer<float>& buffer, std::vector<float>& followers, FollowerDelay* delay) noexcept;
        void followHeldInput() noexcept;
        float* held (size_t channel) noexcept; // the channel's held input
        void step (float& follower, float sumOfSquares, int numSamples) const noexcept;

        std::vector<float> inputFollowers;
        std::vector<float> outputFollowers;
        float rmsSmoothing = 0.0f;
        FollowerDelay inputDelay;

        std::vector<float> heldInput; // per channel, heldCapacity samples of delayed input
        int heldCapacity = 0;
        int heldSamples = 0; // of the block in flight; 0 when none is held
        size_t heldChannels = 0;
    };
} // namespace velmora::dsp
