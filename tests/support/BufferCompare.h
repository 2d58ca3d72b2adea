#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <juce_audio_basics/juce_audio_basics.h>

// Audio buffer comparisons, shared by the unit, host-level and editor tests.
namespace velmora::test
{
    /** The largest absolute difference between two buffers' samples. Infinity when their shapes
        differ or when any difference is not finite (a NaN or an infinity in either buffer), so
        that "no larger than" can never pass a NaN: std::max would keep the other operand. A test
        that wants a difference to be large must check the output is finite as well. */
    inline float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        constexpr auto infinity = std::numeric_limits<float>::infinity();

        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return infinity;

        float largest = 0.0f;

        for (int ch = 0; ch < a.getNumChannels(); ++ch)
        {
            for (int i = 0; i < a.getNumSamples(); ++i)
            {
                const auto difference = std::abs (a.getSample (ch, i) - b.getSample (ch, i));

                if (! std::isfinite (difference))
                    return infinity;

                largest = std::max (largest, difference);
            }
        }

        return largest;
    }

    inline bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    return false;

        return true;
    }

    inline bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;

        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;

        return true;
    }

    /** A copy of samples [start, start + length) of every channel. */
    inline juce::AudioBuffer<float> slice (const juce::AudioBuffer<float>& source, int start, int length)
    {
        juce::AudioBuffer<float> piece (source.getNumChannels(), length);

        for (int ch = 0; ch < source.getNumChannels(); ++ch)
            piece.copyFrom (ch, 0, source, ch, start, length);

        return piece;
    }
} // namespace velmora::test
