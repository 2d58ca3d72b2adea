#pragma once

#include <algorithm>
#include <vector>

#include "dsp/LevelMath.h"

namespace velmora::dsp
{
    // Delays what the input loudness followers hear by the latency that oversampling adds to the
    // output, so that both followers of a channel hear the same moment of the programme. Without
    // it the input follower gets a head start at every onset and the automatic gain overshoots
    // by up to its +20 dB limit when blocks are small.
    class FollowerDelay
    {
    public:
        static constexpr int capacity = 64; // longer than any oversampling latency (59 at most)

        // Allocates; call from preparation only.
        void prepare (size_t numChannels)
        {
            lines.assign (numChannels * capacity, 0.0f);
            position = 0;
        }

        void setLength (int samples) noexcept
        {
            length = std::clamp (samples, 0, capacity);
            clear();
        }

        void clear() noexcept
        {
            std::fill (lines.begin(), lines.end(), 0.0f);
            position = 0;
        }

        // The sum of squares of one channel's block as heard through the delay, accumulated in
        // sample order. Call advance() once every channel of the block has been through.
        float delayedSumOfSquares (size_t channel, const float* samples, int numSamples) noexcept
        {
            if (length == 0)
                return sumOfSquares (samples, numSamples);

            float sum = 0.0f;
            float* line = lines.data() + channel * capacity;
            int pos = position;

            for (int i = 0; i < numSamples; ++i)
            {
                const float delayed = line[pos];
                line[pos] = samples[i];
                pos = pos + 1 == length ? 0 : pos + 1;
                sum += delayed * delayed;
            }

            return sum;
        }

        // One channel's block as heard through the delay, written to `delayed`. Call advance()
        // once every channel of the block has been through.
        void delayInto (size_t channel, const float* samples, int numSamples, float* delayed) noexcept
        {
            if (length == 0)
            {
                std::copy (samples, samples + numSamples, delayed);
                return;
            }

            // In copies: the line's oldest samples first, then the block's own, while the line
            // keeps the block's last `length` samples.
            float* line = lines.data() + channel * capacity;
            const auto copyFromLine = [&] (int start, int count, float* to)
            {
                const auto first = std::min (count, length - start);
                std::copy (line + start, line + start + first, to);
                std::copy (line, line + (count - first), to + first);
            };
            const auto copyToLine = [&] (const float* from, int start, int count)
            {
                const auto first = std::min (count, length - start);
                std::copy (from, from + first, line + start);
                std::copy (from + first, from + count, line);
            };

            const auto fromLine = std::min (numSamples, length);
            copyFromLine (position, fromLine, delayed);
            std::copy (samples, samples + (numSamples - fromLine), delayed + fromLine);

            const auto kept = std::min (numSamples, length);
            copyToLine (samples + (numSamples - kept), (position + numSamples - kept) % length, kept);
        }

        // The same for a stereo pair, channels `left` and `left + 1`, side by side in the lanes.
        FloatPair delayedSumsOfSquares (size_t left, const float* leftSamples, const float* rightSamples, int numSamples) noexcept
        {
            if (length == 0)
                return sumsOfSquares (leftSamples, rightSamples, numSamples);

            FloatPair sum;
            float* leftLine = lines.data() + left * capacity;
            float* rightLine = leftLine + capacity;
            int pos = position;

            for (int i = 0; i < numSamples; ++i)
            {
                const FloatPair delayed (leftLine[pos], rightLine[pos]);
                leftLine[pos] = leftSamples[i];
                rightLine[pos] = rightSamples[i];
                pos = pos + 1 == length ? 0 : pos + 1;
                sum = sum + delayed * delayed;
            }

            return sum;
        }

        void advance (int numSamples) noexcept
        {
            if (length > 0)
                position = (position + numSamples) % length;
        }

    private:
        std::vector<float> lines;
        int length = 0;
        int position = 0;
    };
} // namespace velmora::dsp
