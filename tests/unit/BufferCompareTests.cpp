// The comparison every render, bypass and reference check goes through. A NaN anywhere must fail
// "differs by no more than": with std::max, a NaN difference was dropped and a plug-in that
// output NaN passed a bypass comparison.
#include <gtest/gtest.h>

#include "BufferCompare.h"

using velmora::test::maxDifference;

namespace
{
    // Fills each channel with a line rising 0.01 per sample and offset by -0.3 per channel, so
    // every position holds its own value; for example, channel 1 sample 37 is 0.37 - 0.3 = 0.07.
    juce::AudioBuffer<float> ramp (int numChannels, int numSamples)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, 0.01f * static_cast<float> (i) - 0.3f * static_cast<float> (ch));

        return buffer;
    }
} // namespace

TEST (BufferCompare, NonFiniteSamplesFailEveryTolerance)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* what;
        int channel;
        int sample;
        float inOutput;
        float inExpected;
    };

    // Even matching non-finite values must fail: NaN never equals NaN, and -infinity minus
    // -infinity is NaN under IEEE arithmetic.
    const Case cases[] {
        { "NaN output, as from a broken plug-in", 1, 37, nan, 0.0f },
        { "NaN in the first sample", 0, 0, nan, 0.0f },
        { "NaN in the last sample, after the largest finite difference", 1, 63, nan, 0.0f },
        { "NaN where NaN was expected", 0, 5, nan, nan },
        { "infinity output", 0, 12, infinity, 0.0f },
        { "the same infinity in both", 1, 2, -infinity, -infinity },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto expected = ramp (2, 64);
        auto output = expected;
        // The 0.25 offset is the largest finite difference, so a result of infinity can only come
        // from the non-finite sample.
        output.setSample (0, 20, output.getSample (0, 20) + 0.25f);
        output.setSample (c.channel, c.sample, c.inOutput);
        auto reference = expected;
        reference.setSample (c.channel, c.sample, c.inExpected);

        // Both argument orders are checked, because the result must not depend on which buffer
        // holds the bad sample.
        EXPECT_EQ (maxDifference (output, reference), infinity);
        EXPECT_EQ (maxDifference (reference, output), infinity);
        // Even a huge tolerance must reject the pair.
        EXPECT_FALSE (maxDifference (output, reference) <= 1.0e6f);
    }
}

TEST (BufferCompare, FiniteBuffersGiveTheirLargestDifference)
{
    const auto expected = ramp (2, 64);
    EXPECT_EQ (maxDifference (expected, expected), 0.0f);

    auto output = expected;
    output.setSample (1, 40, output.getSample (1, 40) - 0.5f);
    output.setSample (0, 3, output.getSample (0, 3) + 0.125f);
    // The result is 0.5, the larger of the two offsets taken by size; float rounding of the ramp
    // calls for a near comparison.
    EXPECT_FLOAT_EQ (maxDifference (output, expected), 0.5f);
}

TEST (BufferCompare, BuffersOfDifferentShapesNeverMatch)
{
    const auto expected = ramp (2, 64);
    // A channel-count or length mismatch reports infinity, so it fails every tolerance.
    EXPECT_EQ (maxDifference (ramp (1, 64), expected), std::numeric_limits<float>::infinity());
    EXPECT_EQ (maxDifference (ramp (2, 63), expected), std::numeric_limits<float>::infinity());
}
