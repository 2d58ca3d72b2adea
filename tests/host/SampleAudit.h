#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace velmora::hosttest
{

// Tallies, over a stream of output blocks, the samples that no host should ever be handed
// (NaN, infinities, subnormal numbers) and the largest finite magnitude.
struct SampleAudit
{
    juce::int64 samples = 0; // per channel: the stream position
    juce::int64 notANumber = 0;
    juce::int64 infinite = 0;
    juce::int64 subnormal = 0;
    float largest = 0.0f;
    juce::int64 largestAt = -1;
    juce::int64 firstBadSample = -1;

    void inspect (const juce::AudioBuffer<float>& block);

    bool hasBadSamples() const noexcept { return notANumber + infinite + subnormal > 0; }

    // E.g. "0 NaN, 0 infinite, 3 subnormal (first at sample 812) in 4800 samples; largest 1.93
    // at sample 97"
    juce::String describe() const;
};

} // namespace velmora::hosttest
