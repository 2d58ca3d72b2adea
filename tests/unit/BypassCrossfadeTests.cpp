// The bypass step on its own: the dry stream it keeps, and how it moves between the two streams.
// The processed stream here is silence and the input a constant or a counting ramp, so the
// output shows the dry stream's gain and its delay directly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ExpectedProcessing.h"
#include "dsp/BypassCrossfade.h"

using velmora::dsp::BypassCrossfade;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int maximumBlockSize = 512;

    // The delays the processor asks for are its latencies.
    constexpr int midDelay = velmora::expected::latencyOf ("MID");
    constexpr int maximumDelay = velmora::expected::longestLatency;

    // Runs a stretch of input through the step in blocks of the given sizes (cycled), with the
    // switch as bypassedAt says for each block's first sample, and a silent processed stream.
    // Returns the output of channel 0, and checks every channel agrees.
    std::vector<float> run (BypassCrossfade& bypass,
                            const std::vector<float>& input,
                            const std::vector<int>& blockSizes,
                            const std::function<bool (int start)>& bypassedAt,
                            int delay = 0)
    {
        std::vector<float> output;
        int start = 0;

        for (size_t b = 0; start < (int) input.size(); ++b)
        {
            const auto length = std::min (blockSizes[b % blockSizes.size()], (int) input.size() - start);
            juce::AudioBuffer<float> block (2, length);

            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, input.data() + start, length);

            bypass.takeDry (block, delay, bypassedAt (start));
            block.clear(); // the processing path's output
            bypass.mix (block);

            for (int i = 0; i < length; ++i)
            {
                EXPECT_EQ (block.getSample (1, i), block.getSample (0, i));
                output.push_back (block.getSample (0, i));
            }

            start += length;
        }

        return output;
    }

    std::vector<float> ones (int length) { return std::vector<float> ((size_t) length, 1.0f); }

    std::vector<float> countingRamp (int length)
    {
        std::vector<float> ramp ((size_t) length);

        for (int i = 0; i < length; ++i)
            ramp[(size_t) i] = (float) (i + 1);

        return ramp;
    }
} // namespace

TEST (BypassCrossfade, LastsTenMillisecondsAtEveryRate)
{
    const std::pair<double, int> cases[] { { 44100.0, 441 }, { 48000.0, 480 }, { 88200.0, 882 }, { 96000.0, 960 }, { 192000.0, 1920 } };

    for (const auto& [rate, samples] : cases)
        EXPECT_EQ (BypassCrossfade::fadeLengthFor (rate), samples) << rate;
}

// Switched on at sample 1000 and off at 3000: the dry share climbs one step per sample to exactly
// 1, holds, and falls back to exactly 0, however the host cuts the blocks.
TEST (BypassCrossfade, RampsOneStepPerSampleWhateverTheBlockSizes)
{
    const std::vector<std::vector<int>> blockings { { 512 }, { 1 }, { 37, 512, 3, 200 }, { 480 } };
    const auto fade = BypassCrossfade::fadeLengthFor (sampleRate);

    for (const auto& sizes : blockings)
    {
        SCOPED_TRACE (testing::PrintToString (sizes));
        BypassCrossfade bypass;
        bypass.prepare (sampleRate, 2, maximumBlockSize, maximumDelay);

        // Each block takes the switch as it is at its first sample, as a host's block would.
        int switchedOn = -1, switchedOff = -1;
        const auto output = run (bypass, ones (5000), sizes, [&] (int start)
        {
            const bool on = start >= 1000 && start < 3000;

            if (on && switchedOn < 0)
                switchedOn = start;
            if (! on && switchedOn >= 0 && switchedOff < 0)
                switchedOff = start;

            return on;
        });

        ASSERT_GE (switchedOn, 0);
        ASSERT_GE (switchedOff, 0);

        for (int i = 0; i < (int) output.size(); ++i)
        {
            const auto sinceOn = i - switchedOn + 1, sinceOff = i - switchedOff + 1;

            if (i < switchedOn || sinceOff >= fade)
            {
                ASSERT_EQ (output[(size_t) i], 0.0f) << "sample " << i;
            }
            else if (i < switchedOff && sinceOn >= fade)
            {
                ASSERT_EQ (output[(size_t) i], 1.0f) << "sample " << i;
            }
            else
            {
                const auto expected = i < switchedOff ? (float) sinceOn / (float) fade : 1.0f - (float) sinceOff / (float) fade;
                ASSERT_NEAR (output[(size_t) i], expected, 1.0e-6f) << "sample " << i;
            }
        }
    }
}

// Switched back before a crossfade has finished: it turns round where it is, never jumps.
TEST (BypassCrossfade, TurnsRoundMidwayWithoutAJump)
{
    const auto fade = BypassCrossfade::fadeLengthFor (sampleRate);
    BypassCrossfade bypass;
    bypass.prepare (sampleRate, 2, maximumBlockSize, maximumDelay);

    // On for 100 samples, off for 50, on again, in 50-sample blocks.
    const auto output = run (bypass, ones (1000), { 50 }, [] (int start) { return start >= 100 && (start < 200 || start >= 250); });

    for (size_t i = 1; i < output.size(); ++i)
        ASSERT_LE (std::abs (output[i] - output[i - 1]), 1.0f / (float) fade + 1.0e-6f) << "sample " << i;

    EXPECT_NEAR (output[199], 100.0f / (float) fade, 1.0e-6f);
    EXPECT_NEAR (output[249], 50.0f / (float) fade, 1.0e-6f);
    EXPECT_EQ (output[999], 1.0f);
}

// Nothing was heard before the first block after preparation or a reset, so it takes the
// switch's state as it finds it.
TEST (BypassCrossfade, FirstBlockAfterPreparationOrResetTakesTheSwitchWithoutAFade)
{
    for (const bool afterReset : { false, true })
    {
        SCOPED_TRACE (afterReset ? "after a reset" : "after preparation");
        BypassCrossfade bypass;
        bypass.prepare (sampleRate, 2, maximumBlockSize, maximumDelay);

        if (afterReset)
        {
            run (bypass, ones (300), { 100 }, [] (int) { return false; });
            bypass.reset();
        }

        const auto output = run (bypass, ones (300), { 100 }, [] (int) { return true; });
        EXPECT_EQ (output.front(), 1.0f);
        EXPECT_EQ (output.back(), 1.0f);
    }
}

// The dry stream is the input as late as the delay asked for, continuing across blocks and
// across a change of delay (the input kept before the change is still there).
TEST (BypassCrossfade, DryStreamIsTheInputDelayed)
{
    struct Case
    {
        const char* name;
        int delayBefore, delayAfter;
        std::vector<int> blockSizes;
    };

    const Case cases[] {
        { "no delay", 0, 0, { 512 } },
        { "MID's in small blocks", midDelay, midDelay, { 1, 17, 300 } },
        { "MID's then the longest", midDelay, maximumDelay, { 128 } },
        { "the longest then none", maximumDelay, 0, { 200, 3 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BypassCrossfade bypass;
        bypass.prepare (sampleRate, 2, maximumBlockSize, maximumDelay);

        const auto input = countingRamp (2000);
        constexpr int change = 1024; // a block boundary for each blocking above
        std::vector<float> output;
        int start = 0;

        for (size_t b = 0; start < (int) input.size(); ++b)
        {
            const auto length = std::min (c.blockSizes[b % c.blockSizes.size()], (int) input.size() - start);
            const auto delay = start < change ? c.delayBefore : c.delayAfter;
            juce::AudioBuffer<float> block (2, length);

            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, input.data() + start, length);

            bypass.takeDry (block, delay, true);
            block.clear();
            bypass.mix (block);

            for (int i = 0; i < length; ++i)
            {
                const auto source = start + i - delay;
                ASSERT_EQ (block.getSample (0, i), source >= 0 ? input[(size_t) source] : 0.0f) << "sample " << start + i;
                ASSERT_EQ (block.getSample (1, i), block.getSample (0, i));
            }

            start += length;
        }
    }
}

// While only the processed stream is heard the step keeps just the input a switch will reach
// back to; the dry stream a switch fades in must still be the input, exactly as late as asked.
TEST (BypassCrossfade, DryStreamFadedInAfterTheProcessedStreamIsTheInputDelayed)
{
    constexpr int delay = maximumDelay;
    const auto fade = BypassCrossfade::fadeLengthFor (sampleRate);
    const auto input = countingRamp (3000);

    for (const auto& sizes : std::vector<std::vector<int>> { { 300, 1, 7, 256 }, { 512 }, { 1 }, { 40, 3 } })
    {
        SCOPED_TRACE (testing::PrintToString (sizes));
        BypassCrossfade bypass;
        bypass.prepare (sampleRate, 2, maximumBlockSize, maximumDelay);

        int switchedOn = -1;
        const auto output = run (bypass, input, sizes, [&] (int start)
        {
            if (start >= 1000 && switchedOn < 0)
                switchedOn = start;

            return start >= 1000;
        }, delay);

        for (int n = switchedOn; n < (int) output.size(); ++n)
        {
            const auto share = std::min (1.0f, (float) (n - switchedOn + 1) / (float) fade);
            const auto expected = share * input[(size_t) (n - delay)];
            ASSERT_NEAR (output[(size_t) n], expected, 1.0e-6f * expected) << "sample " << n;
        }
    }
}

// Outside the host's contract: a block longer than prepared. What the ring still holds comes out
// as the dry stream; nothing is read or written outside the ring.
TEST (BypassCrossfade, BlockLongerThanPreparedKeepsWhatTheRingHolds)
{
    BypassCrossfade bypass;
    bypass.prepare (sampleRate, 2, 64, maximumDelay);

    const auto input = countingRamp (1000);
    juce::AudioBuffer<float> block (2, (int) input.size());

    for (int ch = 0; ch < 2; ++ch)
        block.copyFrom (ch, 0, input.data(), (int) input.size());

    bypass.takeDry (block, midDelay, true);
    block.clear();
    bypass.mix (block);

    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        const auto dry = i >= midDelay ? input[(size_t) (i - midDelay)] : 0.0f;
        EXPECT_THAT (block.getSample (0, i), testing::AnyOf (0.0f, dry)) << "sample " << i;
    }

    EXPECT_EQ (block.getSample (0, 999), input[999 - midDelay]);
}

// A block without channels (a bus switched off) neither moves the crossfade nor the delay.
TEST (BypassCrossfade, BlockWithoutChannelsMovesNothing)
{
    BypassCrossfade bypass;
    bypass.prepare (sampleRate, 2, maximumBlockSize, maximumDelay);

    run (bypass, countingRamp (100), { 100 }, [] (int) { return true; }, 10);

    juce::AudioBuffer<float> noChannels (0, 256);
    bypass.takeDry (noChannels, 10, false);
    EXPECT_FALSE (bypass.mix (noChannels));

    juce::AudioBuffer<float> next (2, 1);
    next.clear();
    bypass.takeDry (next, 10, true);
    bypass.mix (next);
    EXPECT_EQ (next.getSample (0, 0), 91.0f); // the ramp's sample 90 (it counts from 1), 10 late
}
