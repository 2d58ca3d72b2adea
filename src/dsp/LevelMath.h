#pragma once

#include <array>
#include <cmath>

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/FloatPair.h"

// Pieces of the metering and the automatic gain.
namespace velmora::dsp
{
    inline constexpr float silenceDb = -100.0f;

    // Peak level in dBFS; -100 is both the floor and the value for silence.
    inline float peakToDb (float peak) noexcept
    {
        return peak > 0.00001f ? juce::Decibels::gainToDecibels (peak, silenceDb) : silenceDb;
    }

    // Sum of squares accumulated in sample order (no reassociation: the order is part of the result).
    inline float sumOfSquares (const float* samples, int numSamples) noexcept
    {
        float sum = 0.0f;

        for (int i = 0; i < numSamples; ++i)
            sum += samples[i] * samples[i];

        return sum;
    }

    // The sums of squares of a stereo pair's block side by side: each lane adds its channel's
    // samples in sample order, so it holds the bits sumOfSquares gives that channel. Two
    // independent chains of additions in one register take half the time of one after the other.
    inline FloatPair sumsOfSquares (const float* left, const float* right, int numSamples) noexcept
    {
        FloatPair sum;

        for (int i = 0; i < numSamples; ++i)
        {
            const FloatPair x (left[i], right[i]);
            sum = sum + x * x;
        }

        return sum;
    }

    // Four sums of squares side by side (a stereo pair's input and output, say), each lane adding
    // its own samples in sample order: the bits sumOfSquares gives each. Four independent chains
    // of additions in one register take the time of one.
    inline std::array<float, 4> sumsOfSquares (const float* a, const float* b, const float* c, const float* d, int numSamples) noexcept
    {
#if VELMORA_FLOAT_PAIR_SSE2
        __m128 sum = _mm_setzero_ps();
        int i = 0;

        // Four samples of each stream at a time, turned so that each register holds one sample
        // time of all four: fewer loads and shuffles than gathering every sample time on its own.
        for (; i + 4 <= numSamples; i += 4)
        {
            __m128 first = _mm_loadu_ps (a + i), second = _mm_loadu_ps (b + i), third = _mm_loadu_ps (c + i), fourth = _mm_loadu_ps (d + i);
            _MM_TRANSPOSE4_PS (first, second, third, fourth);
            sum = _mm_add_ps (sum, _mm_mul_ps (first, first));
            sum = _mm_add_ps (sum, _mm_mul_ps (second, second));
            sum = _mm_add_ps (sum, _mm_mul_ps (third, third));
            sum = _mm_add_ps (sum, _mm_mul_ps (fourth, fourth));
        }

        for (; i < numSamples; ++i)
        {
            const __m128 x = _mm_setr_ps (a[i], b[i], c[i], d[i]);
            sum = _mm_add_ps (sum, _mm_mul_ps (x, x));
        }

        std::array<float, 4> sums;
        _mm_storeu_ps (sums.data(), sum);
        return sums;
#else
        return { sumOfSquares (a, numSamples), sumOfSquares (b, numSamples), sumOfSquares (c, numSamples), sumOfSquares (d, numSamples) };
#endif
    }

    // One block's step of a one-pole RMS follower. Tiny values are stored as exact zero so the
    // follower cannot decay into denormals; a non-finite value (from a NaN or infinite input)
    // is dropped too, otherwise the follower would never recover from it.
    inline float followRms (float previous, float blockRms, float smoothing) noexcept
    {
        const float next = smoothing * previous + (1.0f - smoothing) * blockRms;
        return (std::isfinite (next) && next >= 0.00000001f) ? next : 0.0f;
    }

    // Whether an output follower is loud enough to divide by.
    inline bool canMatchLoudness (float outputRms) noexcept
    {
        return outputRms > 0.000001f;
    }

    // Gain that brings a channel back to its input loudness, limited to +/-20 dB.
    inline float autoGainFactor (float inputRms, float outputRms) noexcept
    {
        const float g = inputRms / outputRms;
        return g < 0.1f ? 0.1f : (10.0f < g ? 10.0f : g);
    }
} // namespace velmora::dsp
