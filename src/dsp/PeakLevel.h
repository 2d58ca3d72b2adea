#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/FloatPair.h"

namespace velmora::dsp
{
    // The highest absolute sample value of one channel, with several maxima in flight at once
    // (the framework's search keeps one minimum and one maximum, each a chain of dependent
    // steps). Nothing when a sample is a NaN or an infinity: where a NaN
    // lands in the framework's search decides its result, so only that search can give it.
    inline std::optional<float> finitePeak (const float* samples, int numSamples) noexcept
    {
        float highest = 0.0f;
        bool allFinite = true;
        int i = 0;

#if VELMORA_FLOAT_PAIR_SSE2
        const auto magnitudeBits = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const auto infinity = _mm_set1_ps (std::numeric_limits<float>::infinity());
        __m128 highestOf[4] { _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps() };
        __m128 nonFiniteLanes = _mm_setzero_ps();

        for (; i + 16 <= numSamples; i += 16)
        {
            for (int k = 0; k < 4; ++k)
            {
                const auto magnitude = _mm_and_ps (_mm_loadu_ps (samples + i + 4 * k), magnitudeBits);
                highestOf[k] = _mm_max_ps (highestOf[k], magnitude);
                nonFiniteLanes = _mm_or_ps (nonFiniteLanes, _mm_cmpnlt_ps (magnitude, infinity)); // NaN or infinite
            }
        }

        allFinite = _mm_movemask_ps (nonFiniteLanes) == 0;
        float lanes[4];
        _mm_storeu_ps (lanes, _mm_max_ps (_mm_max_ps (highestOf[0], highestOf[1]), _mm_max_ps (highestOf[2], highestOf[3])));
        highest = std::max ({ lanes[0], lanes[1], lanes[2], lanes[3] });
#endif

        for (; i < numSamples; ++i)
        {
            allFinite &= std::isfinite (samples[i]);
            highest = std::max (highest, std::abs (samples[i]));
        }

        if (! allFinite)
            return std::nullopt;

        return highest;
    }

    // The whole block's peak, the value juce::AudioBuffer::getMagnitude gives, when every sample
    // is finite (for those the largest absolute value, whatever the order it is searched in);
    // nothing otherwise.
    inline std::optional<float> finitePeakOf (const juce::AudioBuffer<float>& buffer) noexcept
    {
        float peak = 0.0f;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            const auto channelPeak = finitePeak (buffer.getReadPointer (ch), buffer.getNumSamples());

            if (! channelPeak)
                return std::nullopt;

            peak = std::max (peak, *channelPeak);
        }

        return peak;
    }

    // The value juce::AudioBuffer::getMagnitude gives for the whole block, by the quicker search
    // where it gives the same.
    inline float peakMagnitude (const juce::AudioBuffer<float>& buffer) noexcept
    {
        if (buffer.hasBeenCleared())
            return 0.0f;

        if (const auto peak = finitePeakOf (buffer))
            return *peak;

        return buffer.getMagnitude (0, buffer.getNumSamples());
    }
} // namespace velmora::dsp
