// The host's bypass at the processor: the latency the host is told while bypassed and after a
// state restore, the meters, and bad input while bypassed. The sound itself, block by block, is
// checked against the reference (ReferenceComparisonTests) and through the built bundles.
#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"
#include "ExpectedProcessing.h"
#include "dsp/LevelMath.h"

using namespace velmora::test;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr auto& latencyOf = velmora::expected::latencyByQualityIndex; // as a host must be told

    void processBypassed (VelmoraAudioProcessor& processor, juce::AudioBuffer<float>& block)
    {
        juce::MidiBuffer midi;
        processor.processBlockBypassed (block, midi);
    }

    juce::MemoryBlock stateWithQuality (int quality)
    {
        VelmoraAudioProcessor source;
        setPlainValue (source, ParameterIDs::quality, (float) quality);
        juce::MemoryBlock state;
        source.getStateInformation (state);
        return state;
    }
} // namespace

// A bypassed instance still runs its blocks, so a QUALITY change is acted on and reported.
TEST (ProcessorBypass, LatencyFollowsQualityWhileBypassed)
{
    VelmoraAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    auto block = makeProgramme (2, blockSize, sampleRate);

    for (const auto quality : { HIGH, LOW, MID, HIGH, MID })
    {
        setPlainValue (processor, ParameterIDs::quality, (float) quality);
        processBypassed (processor, block);
        EXPECT_EQ (processor.getLatencySamples(), latencyOf[quality]) << qualityNames[quality];
        EXPECT_EQ (processor.oversamplingStage().quality(), quality);
    }
}

// A host that restores a project compensates the latency it reads straight afterwards, perhaps
// before the instance runs a block (and a bypassed or stopped one may not run any for a while).
TEST (ProcessorBypass, StateRestoreReportsTheRestoredQualitysLatencyBeforeAnyBlock)
{
    const std::pair<int, int> fromTo[] { { MID, HIGH }, { MID, LOW }, { HIGH, MID }, { LOW, HIGH }, { HIGH, HIGH } };

    for (const auto& [prepared, restored] : fromTo)
    {
        SCOPED_TRACE (std::string (qualityNames[prepared]) + " to " + qualityNames[restored]);
        VelmoraAudioProcessor processor;
        setPlainValue (processor, ParameterIDs::quality, (float) prepared);
        processor.prepareToPlay (sampleRate, blockSize);
        ASSERT_EQ (processor.getLatencySamples(), latencyOf[prepared]);

        const auto state = stateWithQuality (restored);
        processor.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (processor.getLatencySamples(), latencyOf[restored]);

        // The first block, bypassed, then acts on the change and keeps that latency.
        auto block = makeProgramme (2, blockSize, sampleRate);
        processBypassed (processor, block);
        EXPECT_EQ (processor.getLatencySamples(), latencyOf[restored]);
        EXPECT_EQ (processor.oversamplingStage().quality(), restored);
    }
}

// An LV2 host restores the plug-in's state and then sends the parameter values it still holds:
// QUALITY may come back to the prepared one before any block. The host is then told that
// quality's latency again.
TEST (ProcessorBypass, QualityBackToThePreparedOneAfterARestoreIsReportedAgain)
{
    for (const bool bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "active");
        VelmoraAudioProcessor processor;
        processor.prepareToPlay (sampleRate, blockSize);

        const auto state = stateWithQuality (LOW);
        processor.setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_EQ (processor.getLatencySamples(), latencyOf[LOW]);

        setPlainValue (processor, ParameterIDs::quality, (float) MID);
        auto block = makeProgramme (2, blockSize, sampleRate);
        juce::MidiBuffer midi;

        if (bypassed)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);

        EXPECT_EQ (processor.getLatencySamples(), latencyOf[MID]);
    }
}

// Before the first preparation there is nothing to delay by: a restore leaves the latency at 0,
// and the first preparation reports the restored quality's.
TEST (ProcessorBypass, StateRestoreBeforePreparationReportsAtPreparation)
{
    VelmoraAudioProcessor processor;
    const auto state = stateWithQuality (HIGH);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (processor.getLatencySamples(), 0);

    processor.prepareToPlay (sampleRate, blockSize);
    EXPECT_EQ (processor.getLatencySamples(), latencyOf[HIGH]);
}

// The output meter reads what leaves the plug-in (the dry stream while bypassed, the mixture
// during a crossfade); the input meter reads what came in.
TEST (ProcessorBypass, MetersShowWhatLeavesThePlugin)
{
    VelmoraAudioProcessor processor;
    applySettings (processor, { DIODE, HIGH, 100.0f, false });
    processor.prepareToPlay (sampleRate, blockSize);

    const auto programme = makeProgramme (2, 40 * blockSize, sampleRate);
    juce::MidiBuffer midi;

    for (int b = 0; b < 40; ++b)
    {
        auto block = slice (programme, b * blockSize, blockSize);
        const auto inputPeak = velmora::dsp::peakToDb (block.getMagnitude (0, blockSize));
        const bool bypassed = (b / 5) % 2 == 1;

        if (bypassed)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);

        SCOPED_TRACE ("block " + std::to_string (b));
        EXPECT_EQ (processor.inputLevelDb.load(), inputPeak);
        EXPECT_EQ (processor.outputLevelDb.load(), velmora::dsp::peakToDb (block.getMagnitude (0, blockSize)));
    }
}

// A NaN or an infinity in the input while bypassed: the host still gets finite blocks, and once
// the bad samples have passed through the delay the dry stream is the input again.
TEST (ProcessorBypass, BadInputWhileBypassedIsMutedAndPasses)
{
    for (const auto quality : { LOW, MID, HIGH })
    {
        SCOPED_TRACE (qualityNames[quality]);
        VelmoraAudioProcessor processor;
        applySettings (processor, { MAGNETIC, quality, 60.0f, true });
        processor.prepareToPlay (sampleRate, blockSize);

        const auto programme = makeProgramme (2, 8 * blockSize, sampleRate);
        juce::AudioBuffer<float> output (2, programme.getNumSamples());

        for (int b = 0; b < 8; ++b)
        {
            auto block = slice (programme, b * blockSize, blockSize);

            if (b == 2)
            {
                block.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
                block.setSample (1, 200, std::numeric_limits<float>::infinity());
            }

            processBypassed (processor, block);
            EXPECT_TRUE (allFinite (block)) << "block " << b;

            for (int ch = 0; ch < 2; ++ch)
                output.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
        }

        // From block 4 on, the delayed input exactly.
        const auto latency = processor.getLatencySamples();
        const auto from = 4 * blockSize;
        const auto length = programme.getNumSamples() - from;
        EXPECT_TRUE (bitIdentical (slice (output, from, length), slice (programme, from - latency, length)));
    }
}
