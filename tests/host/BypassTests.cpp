// The host's bypass through each built bundle (VST3's Bypass parameter, LV2's enabled port),
// switched between blocks as a producer compares: while bypassed the host hears the input
// delayed by the latency the plug-in reports, so the track stays in time with the others; when
// the bypass ends the plug-in sounds exactly as if it had never been bypassed; each switch
// crossfades between the two, never leaving the range between them.

#include <cstring>
#include <iostream>

#include "Render.h"
#include "TestSupport.h"
#include "WavFiles.h"
#include "dsp/BypassCrossfade.h"

using namespace velmora;
using namespace velmora::hosttest;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int numBlocks = 60;

    // Room for rounding in a crossfade's mixture of two samples.
    constexpr float mixtureSlack = 1.0e-6f;

    // One render's switches, block by block.
    struct Schedule
    {
        const char* name;
        std::vector<int> bypassOnAt, bypassOffAt; // block indices
        const char* quality;
        int qualityChangeAt = -1;
        const char* changedQuality = nullptr;

        bool bypassedIn (int block) const
        {
            bool on = false;

            for (int b = 0; b <= block; ++b)
            {
                if (std::find (bypassOnAt.begin(), bypassOnAt.end(), b) != bypassOnAt.end())
                    on = true;
                if (std::find (bypassOffAt.begin(), bypassOffAt.end(), b) != bypassOffAt.end())
                    on = false;
            }

            return on;
        }

        const char* qualityIn (int block) const
        {
            return qualityChangeAt >= 0 && block >= qualityChangeAt ? changedQuality : quality;
        }
    };

    // At each quality: on from the first block, off, on for longer than a crossfade, off again
    // before that crossfade ends (it turns round), and on once more. Then a quality change with a
    // bypass switch at the same block boundary, each way.
    const Schedule schedules[] {
        { "LOW", { 0, 12, 30 }, { 6, 20 }, "LOW" },
        { "MID", { 0, 12, 30 }, { 6, 20 }, "MID" },
        { "HIGH", { 0, 12, 30 }, { 6, 20 }, "HIGH" },
        { "on with MID to HIGH", { 3, 20 }, { 12 }, "MID", 20, "HIGH" },
        { "off with HIGH to LOW", { 8 }, { 20, 40 }, "HIGH", 20, "LOW" },
    };

    struct Render
    {
        juce::AudioBuffer<float> output;
        std::vector<int> latencyOfBlock; // as the host reads it after each block
    };

    // The test signal through a fresh instance, with the schedule's quality changes and, when
    // withBypass, its bypass switches, each set between two blocks as a host does.
    Render render (const FormatUnderTest& format, const Schedule& schedule, const juce::AudioBuffer<float>& input, bool withBypass)
    {
        Render result { input, {} };
        auto plugin = loadVelmora (format.bundle);

        if (plugin == nullptr)
            return result;

        EXPECT_TRUE (plugin->setParameterText ("Model", "TUBE").wasOk());
        EXPECT_TRUE (plugin->setParameterText ("Intensity", "80").wasOk());
        EXPECT_TRUE (plugin->setParameterText ("Quality", schedule.qualityIn (0)).wasOk());
        EXPECT_TRUE (plugin->setBypassed (withBypass && schedule.bypassedIn (0)).wasOk());
        plugin->prepare (sampleRate, blockSize);

        juce::AudioBuffer<float> block (input.getNumChannels(), blockSize);

        for (int b = 0; b < numBlocks; ++b)
        {
            if (b > 0 && std::strcmp (schedule.qualityIn (b), schedule.qualityIn (b - 1)) != 0)
            {
                EXPECT_TRUE (plugin->setParameterText ("Quality", schedule.qualityIn (b)).wasOk());
            }

            if (withBypass && b > 0 && schedule.bypassedIn (b) != schedule.bypassedIn (b - 1))
            {
                EXPECT_TRUE (plugin->setBypassed (schedule.bypassedIn (b)).wasOk());
            }

            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                block.copyFrom (ch, 0, input, ch, b * blockSize, blockSize);

            plugin->process (block);
            result.latencyOfBlock.push_back (plugin->getLatencySamples());

            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                result.output.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
        }

        return result;
    }

    // The input as late as the latency the host read after each block.
    juce::AudioBuffer<float> delayedAsReported (const juce::AudioBuffer<float>& input, const std::vector<int>& latencyOfBlock)
    {
        juce::AudioBuffer<float> delayed (input.getNumChannels(), input.getNumSamples());

        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            for (int n = 0; n < input.getNumSamples(); ++n)
            {
                const auto latency = latencyOfBlock[(size_t) (n / blockSize)];
                delayed.setSample (ch, n, n >= latency ? input.getSample (ch, n - latency) : 0.0f);
            }

        return delayed;
    }

    class HostBypass : public testing::TestWithParam<FormatUnderTest>
    {
    };
} // namespace

TEST_P (HostBypass, DelayedInputWhileBypassedAndTheProcessedSoundOutsideCrossfades)
{
    const auto input = makeTestSignal (2, numBlocks * blockSize, sampleRate);
    const auto fade = dsp::BypassCrossfade::fadeLengthFor (sampleRate);

    for (const auto& schedule : schedules)
    {
        SCOPED_TRACE (schedule.name);
        const auto processed = render (GetParam(), schedule, input, false);
        const auto bypassed = render (GetParam(), schedule, input, true);
        ASSERT_EQ (processed.latencyOfBlock.size(), (size_t) numBlocks);
        ASSERT_EQ (bypassed.latencyOfBlock, processed.latencyOfBlock) << "the latency does not follow QUALITY while bypassed";
        const auto delayed = delayedAsReported (input, processed.latencyOfBlock);

        int exactlyDry = 0, exactlyProcessed = 0, mixed = 0;

        for (int b = 0; b < numBlocks; ++b)
        {
            // A switch at block s has faded fully after one crossfade's worth of samples; the
            // first block takes the switch as it is.
            int sinceSwitch = b * blockSize;

            for (int s = b; s > 0; --s)
                if (schedule.bypassedIn (s) != schedule.bypassedIn (s - 1))
                {
                    sinceSwitch = (b - s) * blockSize;
                    break;
                }

            for (int i = 0; i < blockSize; ++i)
            {
                const auto n = b * blockSize + i;
                const auto settled = sinceSwitch + i + 1 >= fade || sinceSwitch == b * blockSize;

                for (int ch = 0; ch < input.getNumChannels(); ++ch)
                {
                    const auto dry = delayed.getSample (ch, n);
                    const auto wet = processed.output.getSample (ch, n);
                    const auto heard = bypassed.output.getSample (ch, n);

                    if (settled && schedule.bypassedIn (b))
                    {
                        ASSERT_EQ (heard, dry) << "bypassed, sample " << n << " channel " << ch << ", latency " << processed.latencyOfBlock[(size_t) b];
                        ++exactlyDry;
                    }
                    else if (settled)
                    {
                        ASSERT_EQ (heard, wet) << "not bypassed, sample " << n << " channel " << ch;
                        ++exactlyProcessed;
                    }
                    else
                    {
                        ASSERT_GE (heard, std::min (dry, wet) - mixtureSlack) << "crossfade, sample " << n << " channel " << ch;
                        ASSERT_LE (heard, std::max (dry, wet) + mixtureSlack) << "crossfade, sample " << n << " channel " << ch;
                        ++mixed;
                    }
                }
            }
        }

        std::cout << "[ bypass ] " << GetParam().format << " " << schedule.name << ": " << exactlyDry << " samples dry, "
                  << exactlyProcessed << " processed, " << mixed << " in crossfades" << std::endl;
    }
}

// What a producer hears on switching: no step. From one sample to the next the output moves no
// more than the faster of the two streams does, plus the crossfade's one step of gain times the
// distance between them; a hard cut from one stream to the other would move by that whole
// distance at once.
TEST_P (HostBypass, SwitchingDoesNotClick)
{
    const auto input = makeTestSignal (2, numBlocks * blockSize, sampleRate);
    const auto gainStep = 1.0f / (float) dsp::BypassCrossfade::fadeLengthFor (sampleRate);

    for (const auto& schedule : schedules)
    {
        SCOPED_TRACE (schedule.name);
        const auto processed = render (GetParam(), schedule, input, false);
        const auto bypassed = render (GetParam(), schedule, input, true);
        ASSERT_EQ (processed.latencyOfBlock.size(), (size_t) numBlocks);
        const auto dry = delayedAsReported (input, processed.latencyOfBlock);

        for (int ch = 0; ch < input.getNumChannels(); ++ch)
        {
            for (int n = 1; n < input.getNumSamples(); ++n)
            {
                const auto step = [n, ch] (const juce::AudioBuffer<float>& b) { return std::abs (b.getSample (ch, n) - b.getSample (ch, n - 1)); };
                const auto distance = std::abs (dry.getSample (ch, n - 1) - processed.output.getSample (ch, n - 1));
                const auto allowed = std::max (step (dry), step (processed.output)) + gainStep * distance + mixtureSlack;
                ASSERT_LE (step (bypassed.output), allowed) << "sample " << n << " channel " << ch;
            }
        }
    }
}

// velmora-host's --bypass drives each format's bypass: a render at HIGH comes out as the input,
// as late as HIGH's latency.
TEST_P (HostBypass, CommandLineRenderWithBypassIsTheDelayedInput)
{
    const TemporaryFolder folder;
    const auto in = folder.file ("in.wav");
    const auto out = folder.file ("out.wav");
    const auto input = makeTestSignal (2, 8000, sampleRate);
    ASSERT_TRUE (host::writeFloatWav (in, input, sampleRate).wasOk());

    const auto result = runProgram (hostProgram(), { "--plugin", GetParam().bundle.getFullPathName(), "render", in.getFullPathName(),
                                                     out.getFullPathName(), "--no-progress", "--set", "Quality=HIGH",
                                                     "--set", "Intensity=100", "--bypass" });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    juce::AudioBuffer<float> rendered;
    double renderedRate = 0.0;
    const auto read = host::readAudioFile (out, rendered, renderedRate);
    ASSERT_TRUE (read.wasOk()) << read.getErrorMessage();
    ASSERT_EQ (rendered.getNumSamples(), input.getNumSamples());

    constexpr int latency = expected::latencyOf ("HIGH");
    EXPECT_TRUE (velmora::test::bitIdentical (slice (rendered, latency, input.getNumSamples() - latency),
                                              slice (input, 0, input.getNumSamples() - latency)));
    EXPECT_EQ (rendered.getMagnitude (0, latency), 0.0f);
}

// A project restored into a bypassed instance: the host must learn the restored QUALITY's
// latency, though the instance, bypassed, may never run an active block.
TEST_P (HostBypass, StateRestoredIntoABypassedInstanceReportsItsQualitysLatency)
{
    for (const auto* quality : { "HIGH", "LOW" })
    {
        SCOPED_TRACE (quality);
        auto saved = loadVelmora (GetParam().bundle);
        ASSERT_NE (saved, nullptr);
        ASSERT_TRUE (saved->setParameterText ("Quality", quality).wasOk());
        ASSERT_TRUE (saved->setBypassed (true).wasOk());
        const auto state = saved->getState();

        auto restored = loadVelmora (GetParam().bundle);
        ASSERT_NE (restored, nullptr);
        ASSERT_TRUE (restored->setBypassed (true).wasOk());
        restored->prepare (sampleRate, blockSize);
        ASSERT_EQ (restored->getLatencySamples(), expected::latencyByQualityIndex[(size_t) expected::parameter ("QUALITY").defaultValue]); // prepared at the default

        ASSERT_TRUE (restored->setState (state).wasOk());
        EXPECT_TRUE (restored->isBypassed());
        EXPECT_EQ (restored->getLatencySamples(), expected::latencyOf (quality));
    }
}

INSTANTIATE_TEST_SUITE_P (EachFormat, HostBypass, testing::ValuesIn (formatsUnderTest()), formatName);
