#pragma once

#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

namespace velmora::dsp
{
    // The bypass as one self-contained step of a block. The processing path always runs; this
    // keeps the block's input, delayed by the latency the plug-in reports, as the dry stream, and
    // then hands the host either the processed stream or the dry one. So a bypassed instance stays
    // in time with the host's latency compensation, and the processing path holds no stale audio
    // when the bypass ends. Each switch crossfades with equal gains (the two streams are the same
    // programme, in step), so it never clicks; outside a crossfade the output is exactly one
    // stream.
    //
    // Use per block: takeDry() with the unprocessed block and the switch, the processing path,
    // then mix().
    class BypassCrossfade
    {
    public:
        static constexpr double fadeSeconds = 0.010;

        // Samples in one crossfade at this rate.
        static int fadeLengthFor (double sampleRate) noexcept;

        // Allocates; call from preparation only. Afterwards blocks of up to maximumBlockSize
        // samples and delays of up to maximumDelay samples are handled without allocating.
        void prepare (double sampleRate, int numChannels, int maximumBlockSize, int maximumDelay);

        // Silence in the delay, and the next block takes the switch's state without a fade
        // (nothing was heard before it).
        void reset() noexcept;

        // Silence in the delay only.
        void clearDelay() noexcept;

        // Keeps the block's first channels (as many as were prepared) as the dry stream, delayed
        // by delaySamples (limited to the prepared maximum), and takes the switch's state for
        // this block.
        void takeDry (const juce::AudioBuffer<float>& block, int delaySamples, bool bypassed) noexcept;

        // Replaces the processed block by the stream the switch selects, crossfading after a
        // change. Returns whether any of the dry stream went into the output. Blocks without
        // channels are ignored by both calls.
        bool mix (juce::AudioBuffer<float>& block) noexcept;

    private:
        std::vector<std::vector<float>> rings; // per channel: the most recent input
        int capacity = 0;
        int writePosition = 0; // where the next input sample goes, the same in every ring
        int maximumDelay = 0;
        int lastDelay = 0; // of the last block taken

        int fadeSamples = 1;
        int fadePosition = 0; // 0: the processed stream, fadeSamples: the dry stream
        int fadeTarget = 0;   // where this block's switch moves fadePosition
        bool positionKnown = false;
    };
} // namespace velmora::dsp
