// Audio through the hosted bundle: layouts and file rendering (the bypass: BypassTests.cpp).

#include "Render.h"
#include "TestSupport.h"
#include "WavFiles.h"

using namespace velmora;
using namespace velmora::hosttest;

namespace
{
    // Both the blocks given to prepare and the files written here use this rate, and the render
    // tests expect to read it back from the output.
    constexpr double sampleRate = 48000.0;

    // Runs a signal through a prepared plug-in in blocks and returns the output.
    juce::AudioBuffer<float> processInBlocks (host::HostedPlugin& plugin, const juce::AudioBuffer<float>& input, int blockSize)
    {
        // The output starts as a copy of the input only to get its channel count and length; the
        // loop overwrites every sample of it.
        juce::AudioBuffer<float> output (input);
        juce::AudioBuffer<float> block (input.getNumChannels(), blockSize);

        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            const auto length = std::min (blockSize, input.getNumSamples() - start);
            // The last block may be shorter than the others: 4800 samples in blocks of 256 give 18
            // full blocks and one of 192. The final true argument lets the buffer shrink without
            // reallocating.
            block.setSize (input.getNumChannels(), length, false, false, true);

            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                block.copyFrom (ch, 0, input, ch, start, length);

            plugin.process (block);

            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                output.copyFrom (ch, start, block, ch, 0, length);
        }

        return output;
    }
} // namespace

TEST (HostProcessing, MonoInMonoOutIsAcceptedAndProcessed)
{
    auto plugin = loadVelmora();
    ASSERT_NE (plugin, nullptr);

    // Both buses must accept mono and report one channel each, as the bus layouts checked below
    // confirm.
    ASSERT_TRUE (plugin->setChannelCounts (1, 1).wasOk());
    EXPECT_EQ (plugin->getNumInputChannels(), 1);
    EXPECT_EQ (plugin->getNumOutputChannels(), 1);

    for (const auto& bus : plugin->getBuses())
        EXPECT_EQ (bus.layout, juce::AudioChannelSet::mono().getDescription());

    // LOW reports no latency, so any difference between output and input comes from the processing
    // and not from a delay.
    ASSERT_TRUE (plugin->setParameterText ("Quality", "LOW").wasOk());
    plugin->prepare (sampleRate, 256);

    const auto input = makeTestSignal (1, 4800, sampleRate);
    const auto output = processInBlocks (*plugin, input, 256);

    EXPECT_TRUE (allFinite (output));
    // A peak above 0.1 shows that the output is not silent, and a difference above 1e-3 shows that
    // the signal was actually changed.
    EXPECT_GT (output.getMagnitude (0, 0, output.getNumSamples()), 0.1f);
    EXPECT_GT (maxDifference (output, input), 1.0e-3f);
}

TEST (HostRender, LatencyCompensationShiftsTheOutputBackByTheReportedLatency)
{
    constexpr int latency = expected::latencyOf ("HIGH");
    const TemporaryFolder folder;
    const auto input = folder.file ("in.wav");
    ASSERT_TRUE (host::writeFloatWav (input, makeTestSignal (2, 6000, sampleRate), sampleRate).wasOk());

    // Index 0 holds the plain render and index 1 holds the compensated one.
    juce::AudioBuffer<float> rendered[2];

    // Each render gets a new instance with the same settings, so the only difference between the
    // two runs is compensateLatency.
    for (const bool compensate : { false, true })
    {
        auto plugin = loadVelmora();
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (plugin->setParameterText ("Quality", "HIGH").wasOk());
        ASSERT_TRUE (plugin->setParameterText ("Model", "DIODE").wasOk());

        host::RenderOptions options;
        options.blockSize = 300;
        options.compensateLatency = compensate;
        host::RenderReport report;
        const auto output = folder.file (compensate ? "compensated.wav" : "plain.wav");
        ASSERT_TRUE (host::renderFile (*plugin, input, output, options, report).wasOk());

        EXPECT_EQ (report.latencySamples, latency);
        EXPECT_EQ (report.numFrames, 6000);
        EXPECT_EQ (report.numChannels, 2);

        double rate = 0.0;
        ASSERT_TRUE (host::readAudioFile (output, rendered[compensate ? 1 : 0], rate).wasOk());
        EXPECT_EQ (rate, sampleRate);
        ASSERT_EQ (rendered[compensate ? 1 : 0].getNumSamples(), 6000);
    }

    const auto& plain = rendered[0];
    const auto& compensated = rendered[1];

    // Sample n of the compensated render must equal sample n + latency of the plain render,
    // exactly, over the 6000 - latency samples the two have in common.
    EXPECT_EQ (maxDifference (slice (compensated, 0, 6000 - latency), slice (plain, latency, 6000 - latency)), 0.0f);
    EXPECT_GT (compensated.getMagnitude (0, 6000 - latency, latency), 0.0f); // the flushed tail is kept
}

TEST (HostRender, ReportsLevelsAndProgress)
{
    const TemporaryFolder folder;
    const auto input = folder.file ("in.wav");
    const auto signal = makeTestSignal (2, 4000, sampleRate);
    ASSERT_TRUE (host::writeFloatWav (input, signal, sampleRate).wasOk());

    auto plugin = loadVelmora();
    ASSERT_NE (plugin, nullptr);

    std::vector<double> fractions;
    host::RenderOptions options;
    options.blockSize = 1000;
    // The callback returns true to keep rendering. With 4000 frames in blocks of 1000 it is called
    // once per block, at 0.25, 0.5, 0.75 and 1.0.
    options.progress = [&] (double f) { fractions.push_back (f); return true; };
    host::RenderReport report;
    ASSERT_TRUE (host::renderFile (*plugin, input, folder.file ("out.wav"), options, report).wasOk());

    EXPECT_EQ (fractions, (std::vector<double> { 0.25, 0.5, 0.75, 1.0 }));
    ASSERT_EQ (report.input.size(), 2u);

    for (int ch = 0; ch < 2; ++ch)
    {
        // The input peak must match exactly, while the RMS is allowed a tolerance of 1e-5.
        EXPECT_FLOAT_EQ (report.input[(size_t) ch].peak, signal.getMagnitude (ch, 0, 4000));
        EXPECT_NEAR (report.input[(size_t) ch].rms, signal.getRMSLevel (ch, 0, 4000), 1.0e-5f);
        EXPECT_GT (report.output[(size_t) ch].peak, 0.0f);
    }
}

TEST (HostRender, LeavesNoOutputWhenItFailsOrIsCancelled)
{
    const TemporaryFolder folder;
    const auto input = folder.file ("in.wav");
    ASSERT_TRUE (host::writeFloatWav (input, makeTestSignal (2, 4000, sampleRate), sampleRate).wasOk());

    auto plugin = loadVelmora();
    ASSERT_NE (plugin, nullptr);

    // Cancelled half-way, after blocks were already written.
    host::RenderOptions options;
    options.blockSize = 500;
    // The callback returns true at 0.125, 0.25 and 0.375, then false at 0.5, which cancels the
    // render after four of the eight blocks have been written.
    options.progress = [] (double f) { return f < 0.5; };
    host::RenderReport report;
    EXPECT_TRUE (host::renderFile (*plugin, input, folder.file ("out.wav"), options, report).failed());

    // An existing output stays as it was when a render fails.
    const auto existing = folder.file ("existing.wav");
    ASSERT_TRUE (existing.replaceWithText ("keep me"));
    // The same options are used here, so this render is cancelled as well, and the existing file
    // must not be touched.
    EXPECT_TRUE (host::renderFile (*plugin, input, existing, options, report).failed());
    EXPECT_EQ (existing.loadFileAsString(), "keep me");

    // A writer dropped without committing.
    {
        // The writer goes out of scope here without a commit.
        host::FloatWavWriter writer (folder.file ("dropped.wav"), sampleRate, 2);
        ASSERT_TRUE (writer.isOpen());
        ASSERT_TRUE (writer.write (makeTestSignal (2, 100, sampleRate), 0, 100).wasOk());
    }

    // Only the input and the file that was kept remain: out.wav and dropped.wav never appear, and
    // no partial file is left behind.
    EXPECT_EQ (folder.listing(), (juce::StringArray { "existing.wav", "in.wav" }));
}
