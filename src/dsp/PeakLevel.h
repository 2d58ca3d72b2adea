#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/FloatPair.h"

namespace velmora::dsp
{
    // The highest absolute sample value of one channel, with several maxima in flight at once
    // (the framework's search keeps one minimum and one maximum, each a chain of dependent
    // steps). Returns false, with no peak, when a sample is a NaN or an infinity: where such a
    // value lands in the framework's search decides its result, so only the framework's own
    // search can give that.
    inline bool finitePeak (const float* samples, int numSamples, float& peak) noexcept
    {
        float highest = 0.0f;
        uint32_t nonFinite = 0;
        int i = 0;

#if VELMORA_FLOAT_PAIR_SSE2
        const auto magnitudeBits = _mm_set1_epi32 (0x7fffffff);
        const auto exponentBits = _mm_set1_epi32 (0x7f800000);
        __m128 highestOf[4] { _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps() };
        __m128i nonFiniteLanes = _mm_setzero_si128();

        for (; i + 16 <= numSamples; i += 16)
        {
            for (int k = 0; k < 4; ++k)
            {
                const auto bits = _mm_castps_si128 (_mm_loadu_ps (samples + i + 4 * k));
                highestOf[k] = _mm_max_ps (highestOf[k], _mm_castsi128_ps (_mm_and_si128 (bits, magnitudeBits)));
                nonFiniteLanes = _mm_or_si128 (nonFiniteLanes, _mm_cmpeq_epi32 (_mm_and_si128 (bits, exponentBits), exponentBits));
            }
        }

        nonFinite = static_cast<uint32_t> (_mm_movemask_epi8 (nonFiniteLanes));
        float lanes[4];
        _mm_storeu_ps (lanes, _mm_max_ps (_mm_max_ps (highestOf[0], highestOf[1]), _mm_max_ps (highestOf[2], highestOf[3])));
        highest = std::max ({ lanes[0], lanes[1], lanes[2], lanes[3] });
#endif

        for (; i < numSamples; ++i)
        {
            uint32_t bits;
            std::memcpy (&bits, samples + i, sizeof (bits));
            nonFinite |= static_cast<uint32_t> ((bits & 0x7f800000u) == 0x7f800000u);
            highest = std::max (highest, std::abs (samples[i]));
        }

        if (nonFinite != 0)
            return false;

        peak = highest;
        return true;
    }

    // The value juce::AudioBuffer::getMagnitude gives for the whole block: for finite samples
    // the largest absolute value, whatever the order it is searched in.
    inline float peakMagnitude (const juce::AudioBuffer<float>& buffer) noexcept
    {
        const auto numSamples = buffer.getNumSamples();

        if (buffer.hasBeenCleared())
            return 0.0f;

        float peak = 0.0f;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            float channelPeak;

            if (! finitePeak (buffer.getReadPointer (ch), numSamples, channelPeak))
                return buffer.getMagnitude (0, numSamples);

            peak = std::max (peak, channelPeak);
        }

        return peak;
    }
} // namespace velmora::dsp
