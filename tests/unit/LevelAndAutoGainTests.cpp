#include <gtest/gtest.h>

#include <array>
#include <limits>

#include "ProcessorTestSupport.h"
#include "dsp/PeakLevel.h"

// Peak metering, the RMS followers and the automatic gain, at the processor and, for the gain
// from chosen follower states, at the automatic-gain stage.

using namespace velmora::test;
using velmora::dsp::AutoGainStage;

namespace
{
    std::unique_ptr<VelmoraAudioProcessor> preparedProcessor (const Settings& settings, double sampleRate = 44100.0, int maximumBlockSize = 512)
    {
        auto processor = std::make_unique<VelmoraAudioProcessor>();
        applySettings (*processor, settings);
        processor->prepareToPlay (sampleRate, maximumBlockSize);
        return processor;
    }

    juce::AudioBuffer<float> constantBlock (int numChannels, int numSamples, float value)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, numSamples);

        return buffer;
    }

    float rmsOf (const juce::AudioBuffer<float>& buffer, int channel)
    {
        return buffer.getRMSLevel (channel, 0, buffer.getNumSamples());
    }

    // The model stage leaves the block alone at intensity 0 on the host-rate path.
    const Settings transparent { TUBE, LOW, 0.0f, false };

    /** A stereo automatic-gain stage at 44.1 kHz whose followers have heard one block of each
        channel's given input and output level, so that they stand at about those values (a block's
        RMS enters with the weight 1 - alpha). */
    AutoGainStage stageFollowing (const std::array<float, 2>& inputFollowers, const std::array<float, 2>& outputFollowers)
    {
        AutoGainStage stage;
        stage.prepare (44100.0, 2);
        const auto weight = 1.0f - stage.smoothing();

        auto levels = [weight] (const std::array<float, 2>& followers)
        {
            juce::AudioBuffer<float> block (2, 1);

            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, 0, followers[(size_t) ch] / weight);

            return block;
        };

        stage.listenToInput (levels (inputFollowers));
        stage.listenToOutput (levels (outputFollowers));
        return stage;
    }

    /** One block through the stage as the processor runs it around a transparent model. */
    void runTransparentBlock (AutoGainStage& stage, juce::AudioBuffer<float>& block)
    {
        stage.listenToInput (block);
        stage.listenToOutput (block);
        stage.process (block);
    }
} // namespace

//==============================================================================
// Peak levels

TEST (PeakLevel, MatchesTheBlockPeakInDecibelsWithMinusHundredAsFloor)
{
    struct Case
    {
        float peak;
        float expectedDb;
        float tolerance;
    };

    const Case cases[] {
        { 0.0f, -100.0f, 0.0f },
        { 0.00001f, -100.0f, 0.0f },       // exactly at the floor: reported as silence
        { 0.000005f, -100.0f, 0.0f },
        { 0.00002f, -93.9794f, 0.0001f },  // just above the floor is measured
        { 0.5f, -6.0206f, 0.0001f },
        { 1.0f, 0.0f, 0.0f },
        { 2.0f, 6.0206f, 0.0001f },        // not limited above full scale
        { -2.0f, 6.0206f, 0.0001f },       // negative peaks count by magnitude
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.peak);
        auto processor = preparedProcessor (transparent);

        juce::AudioBuffer<float> block (2, 64);
        block.clear();
        block.setSample (1, 17, c.peak);
        block.setSample (0, 3, c.peak * 0.25f);
        process (*processor, block);

        EXPECT_NEAR (processor->inputLevelDb.load(), c.expectedDb, c.tolerance);
        EXPECT_NEAR (processor->outputLevelDb.load(), c.expectedDb, c.tolerance);
    }
}

// The meters' own peak search against the framework's getMagnitude: the peak in the vector body,
// in the tail after it, on either channel, of either sign, in blocks shorter than one vector
// group; and a NaN or an infinity anywhere, for which the framework's search runs (a NaN's
// place decides its result) and the output's check finds no finite peak.
TEST (PeakLevel, SearchGivesTheFrameworksMagnitude)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();

    struct Case
    {
        int length;
        int channel;
        int position;
        float value;
    };

    const Case cases[] {
        { 0, 0, -1, 0.0f },
        { 1, 1, 0, -0.75f },
        { 15, 0, 14, 0.9f },
        { 16, 1, 5, -1.5f },
        { 17, 0, 16, 1.25f },
        { 35, 1, 33, -2.0f },
        { 512, 0, 300, 3.0f },
        { 512, 1, 511, -0.5f },   // below the programme's own peak: the programme's counts
        { 512, 1, 200, nan },
        { 37, 0, 36, nan },
        { 64, 0, 0, nan },
        { 64, 1, 63, -infinity },
        { 19, 0, 2, infinity },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("length " + std::to_string (c.length) + ", channel " + std::to_string (c.channel)
                      + ", position " + std::to_string (c.position) + ", value " + std::to_string (c.value));

        auto block = makeProgramme (2, c.length, 48000.0);
        if (c.position >= 0)
            block.setSample (c.channel, c.position, c.value);

        const auto expected = block.getMagnitude (0, c.length);
        const auto actual = velmora::dsp::peakMagnitude (block);

        if (std::isnan (expected))
            EXPECT_TRUE (std::isnan (actual)) << actual;
        else
            EXPECT_EQ (actual, expected);

        // The output's check: a peak exactly when every sample is finite.
        const auto finite = velmora::dsp::finitePeakOf (block);
        ASSERT_EQ (finite.has_value(), c.position < 0 || std::isfinite (c.value));
        if (finite)
        {
            EXPECT_EQ (*finite, expected);
        }
    }

    juce::AudioBuffer<float> cleared (2, 64);
    cleared.clear();
    EXPECT_EQ (velmora::dsp::peakMagnitude (cleared), 0.0f);
}

TEST (PeakLevel, OutputLevelIsMeasuredAfterTheModelAndAutoGain)
{
    auto processor = preparedProcessor ({ DIODE, LOW, 100.0f, false });
    auto block = constantBlock (2, 32, 0.5f);
    process (*processor, block);

    EXPECT_NEAR (processor->inputLevelDb.load(), -6.0206f, 0.0001f);
    EXPECT_NEAR (processor->outputLevelDb.load(), juce::Decibels::gainToDecibels (1.2813f), 0.001f);
}

// Blocks without samples or channels: tests/unit/PipelineTests.cpp, for every layout.

//==============================================================================
// RMS followers

// Silence after a tone: both followers shrink by the factor alpha per block, never go negative,
// and end at exact zero once they would fall below 1e-8 (a denormal-free stop).
TEST (RmsFollowers, DecayToExactZeroInSilence)
{
    auto processor = preparedProcessor (transparent);
    const auto& autoGain = processor->autoGainStage();
    const auto alpha = autoGain.smoothing();

    auto tone = constantBlock (2, 64, 0.01f);
    process (*processor, tone);

    const auto start = autoGain.inputRms()[0];
    ASSERT_NEAR (start, (1.0f - alpha) * 0.01f, 1.0e-9f);

    juce::AudioBuffer<float> silence (2, 1);
    int blocks = 0;

    while (! juce::exactlyEqual (autoGain.inputRms()[0], 0.0f) && blocks < 100000)
    {
        const auto before = autoGain.inputRms()[0];
        silence.clear();
        process (*processor, silence);
        ++blocks;

        const auto after = autoGain.inputRms()[0];
        ASSERT_TRUE (juce::exactlyEqual (after, 0.0f) || juce::exactlyEqual (after, alpha * before)) << "block " << blocks;
        ASSERT_TRUE (juce::exactlyEqual (after, 0.0f) || after >= 1.0e-8f) << "block " << blocks;
        ASSERT_EQ (autoGain.outputRms()[0], after);
        ASSERT_EQ (processor->inputLevelDb.load(), -100.0f);
        ASSERT_EQ (processor->outputLevelDb.load(), -100.0f);
    }

    EXPECT_EQ (autoGain.inputRms(), (std::vector<float> { 0.0f, 0.0f }));
    EXPECT_EQ (autoGain.outputRms(), (std::vector<float> { 0.0f, 0.0f }));

    // ln (1e-8 / start) / ln (alpha) blocks, give or take one for rounding.
    const auto expectedBlocks = std::log (1.0e-8 / start) / std::log ((double) alpha);
    EXPECT_NEAR (blocks, expectedBlocks, 2.0);
}

//==============================================================================
// Automatic gain

TEST (AutoGain, TransparentSettingOnAFreshInstanceIsBitExact)
{
    auto processor = preparedProcessor ({ MAGNETIC, LOW, 0.0f, true });
    const auto& autoGain = processor->autoGainStage();
    const auto programme = makeProgramme (2, 4 * 500, 44100.0);

    for (int block = 0; block < 4; ++block)
    {
        auto piece = slice (programme, block * 500, 500);
        process (*processor, piece);

        EXPECT_TRUE (bitIdentical (piece, slice (programme, block * 500, 500))) << "block " << block;
        EXPECT_EQ (autoGain.inputRms(), autoGain.outputRms()) << "block " << block;
    }
}

// The followers are brought near chosen values so that the ratio is known; a one-sample block then
// barely moves them, and the gain that reaches the output is read off directly.
TEST (AutoGain, GainIsTheFollowerRatioLimitedToTwentyDecibels)
{
    struct Case
    {
        const char* description;
        float inputFollower;
        float outputFollower;
        float expectedGain; // 0 means: the unlimited ratio of the updated followers
    };

    const Case cases[] {
        { "output 30 dB louder is pulled down by 20 dB only", 0.01f, 0.316228f, 0.1f },
        { "output 30 dB quieter is raised by 20 dB only", 0.316228f, 0.01f, 10.0f },
        { "output 6 dB louder is matched", 0.1f, 0.2f, 0.0f },
        { "output 6 dB quieter is matched", 0.2f, 0.1f, 0.0f },
    };

    constexpr float sample = 0.3f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        auto stage = stageFollowing ({ c.inputFollower, c.inputFollower }, { c.outputFollower, c.outputFollower });

        auto block = constantBlock (2, 1, sample);
        runTransparentBlock (stage, block);

        const auto ratio = stage.inputRms()[0] / stage.outputRms()[0];
        const auto expectedGain = c.expectedGain > 0.0f ? c.expectedGain : ratio;
        EXPECT_EQ (block.getSample (0, 0), sample * expectedGain);
        EXPECT_EQ (block.getSample (1, 0), sample * expectedGain);
    }
}

// No division by a vanishing output follower: at or below 1e-6 (after this block's update) no
// gain is applied; just above it the (here limited) ratio applies.
TEST (AutoGain, NoGainWhileTheOutputFollowerIsAtMostOneMillionth)
{
    struct Case
    {
        float outputFollowerBefore;
        bool gainApplied;
    };

    // A one-sample block of 0.001 adds (1 - alpha) * 0.001, about 2.27e-7 at 44.1 kHz.
    const Case cases[] { { 0.0f, false }, { 7.0e-7f, false }, { 9.0e-7f, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.outputFollowerBefore);
        auto stage = stageFollowing ({ 0.5f, 0.5f }, { c.outputFollowerBefore, c.outputFollowerBefore });

        auto block = constantBlock (2, 1, 0.001f);
        runTransparentBlock (stage, block);

        EXPECT_EQ (stage.outputRms()[0] > 1.0e-6f, c.gainApplied) << "case set-up";
        EXPECT_EQ (block.getSample (0, 0), c.gainApplied ? 0.001f * 10.0f : 0.001f);
    }
}

// Channels are matched to their own input, not linked.
TEST (AutoGain, EachChannelIsMatchedToItsOwnInput)
{
    auto stage = stageFollowing ({ 0.2f, 0.1f }, { 0.1f, 0.2f });

    auto block = constantBlock (2, 1, 0.25f);
    runTransparentBlock (stage, block);

    EXPECT_GT (block.getSample (0, 0), 0.25f * 1.99f);
    EXPECT_LT (block.getSample (1, 0), 0.25f * 0.51f);
}

// The output followers run while the automatic gain is off, so switching it on after a long
// stretch corrects in full on the very first block.
TEST (AutoGain, SwitchedOnLateCorrectsInFullAtOnce)
{
    constexpr double sampleRate = 48000.0;
    auto processor = preparedProcessor ({ DIODE, LOW, 100.0f, false }, sampleRate);

    juce::AudioBuffer<float> tone (2, 480);

    for (int i = 0; i < tone.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            tone.setSample (ch, i, static_cast<float> (0.05 * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / sampleRate)));

    const auto inputRms = rmsOf (tone, 0);

    for (int block = 0; block < 50; ++block)
    {
        auto copy = tone;
        process (*processor, copy);
        ASSERT_GT (rmsOf (copy, 0), inputRms * 4.0f) << "DIODE at full drive lifts a quiet tone";
    }

    setPlainValue (*processor, ParameterIDs::autoGain, 1.0f);
    auto corrected = tone;
    process (*processor, corrected);

    EXPECT_NEAR (rmsOf (corrected, 0), inputRms, inputRms * 0.01f);
    EXPECT_NEAR (rmsOf (corrected, 1), inputRms, inputRms * 0.01f);
}

// After a long correction, turning the intensity down does not end it at once: the followers
// still hold the old ratio and let go only with their time constant.
TEST (AutoGain, CorrectionFadesOnlyWithTheFollowers)
{
    constexpr double sampleRate = 48000.0;
    auto processor = preparedProcessor ({ DIODE, LOW, 100.0f, true }, sampleRate);
    auto tone = constantBlock (2, 480, 0.05f);

    for (int block = 0; block < 50; ++block)
    {
        auto copy = tone;
        process (*processor, copy);
    }

    setPlainValue (*processor, ParameterIDs::intensity, 0.0f);
    auto afterTurningDown = tone;
    process (*processor, afterTurningDown);

    EXPECT_LT (afterTurningDown.getSample (0, 0), 0.05f * 0.5f) << "the old correction still applies";
}
