#pragma once

#include <algorithm>
#include <cmath>

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/FloatPair.h"

namespace velmora::dsp
{
    // The highest absolute sample value of one channel, with several maxima in flight at once
    // (the framework's search keeps one minimum and one maximum, each a chain of dependent
    // steps). Returns false, with no peak, when a sample is a NaN: where a NaN lands in the
    // framework's search decides its result, so only the framework's own search can give that.
    // Infinities are ordinary values to both searches.
    inline bool peakWithoutNaN (const float* samples, int numSamples, float& peak) noexcept
    {
        float highest = 0.0f;
        bool anyNaN = false;
        int i = 0;

#if VELMORA_FLOAT_PAIR_SSE2
        const auto magnitudeBits = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        __m128 highestOf[4] { _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps() };
        __m128 nanLanes = _mm_setzero_ps();

        for (; i + 16 <= numSamples; i += 16)
        {
            for (int k = 0; k < 4; ++k)
            {
                const auto x = _mm_loadu_ps (samples + i + 4 * k);
                highestOf[k] = _mm_max_ps (highestOf[k], _mm_and_ps (x, magnitudeBits));
                nanLanes = _mm_or_ps (nanLanes, _mm_cmpunord_ps (x, x));
            }
        }

        anyNaN = _mm_movemask_ps (nanLanes) != 0;
        float lanes[4];
        _mm_storeu_ps (lanes, _mm_max_ps (_mm_max_ps (highestOf[0], highestOf[1]), _mm_max_ps (highestOf[2], highestOf[3])));
        highest = std::max ({ lanes[0], lanes[1], lanes[2], lanes[3] });
#endif

        for (; i < numSamples; ++i)
        {
            anyNaN |= std::isnan (samples[i]);
            highest = std::max (highest, std::abs (samples[i]));
        }

        if (anyNaN)
            return false;

        peak = highest;
        return true;
    }

    // The value juce::AudioBuffer::getMagnitude gives for the whole block: without NaNs the
    // largest absolute value, whatever the order it is searched in.
    inline float peakMagnitude (const juce::AudioBuffer<float>& buffer) noexcept
    {
        const auto numSamples = buffer.getNumSamples();

        if (buffer.hasBeenCleared())
            return 0.0f;

        float peak = 0.0f;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            float channelPeak;

            if (! peakWithoutNaN (buffer.getReadPointer (ch), numSamples, channelPeak))
                return buffer.getMagnitude (0, numSamples);

            peak = std::max (peak, channelPeak);
        }

        return peak;
    }
} // namespace velmora::dsp
