/*
 * Runs the plug-in and the reference saturator over the same deterministic programme, cut into the
 * same sequence of block sizes, and stops at the first block where their samples, input or output
 * meters, or latency disagree beyond a fixed tolerance. The reference is never configured on its
 * own: before each block it gets the raw parameter values the processor's audio thread is about to
 * read, plus a bypass flag. After a run, the per-channel hysteresis and RMS state of both is
 * compared. The parameterised suite holds settings still, while the two scripted tests change
 * quality, model, auto-gain or bypass between blocks through the beforeBlock callback.
 */
#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"

// The plug-in against the independent reference implementation: same programme, same block
// sizes, same parameter values, compared sample by sample and level by level.

using namespace velmora::test;

namespace
{
    // One absolute bound, used for samples, for meter readings in dB and for channel state alike.
    constexpr float tolerance = 1.0e-5f;
    constexpr int maximumBlockSize = 512;
    constexpr int numChannels = 2;

    // Varied sizes up to the prepared maximum, including one sample and an empty block.
    const std::vector<int> blockSizes { 512, 37, 1, 256, 511, 0, 130, 512, 64, 300, 3, 512, 7, 489 };

    // With the listed sizes the total is 3334 samples, so each run consumes the programme as
    // consecutive slices with no gap or overlap.
    int totalLength()
    {
        int total = 0;

        for (auto size : blockSizes)
            total += size;

        return total;
    }

    // A block of -1 means the two agreed on every block; that is what the default-constructed
    // value returned at the end of a run carries.
    struct Mismatch
    {
        int block = -1;
        std::string what;
    };

    /** Runs the programme through both, one block at a time, calling beforeBlock (with the
        block index) so a test can change parameters between blocks; the host's bypass is on for
        the blocks that bypassedBlocks marks. Returns the first disagreement, if any. */
    template <typename BeforeBlock>
    Mismatch runSideBySide (VelmoraAudioProcessor& processor,
                            ReferenceSaturator& reference,
                            double sampleRate,
                            BeforeBlock&& beforeBlock,
                            const std::vector<bool>& bypassedBlocks = {})
    {
        // The programme is generated once per run, and each side gets its own slice of it, because
        // both write their output into the buffer they are given.
        const auto programme = makeProgramme (numChannels, totalLength(), sampleRate);
        int start = 0;

        for (int block = 0; block < (int) blockSizes.size(); ++block)
        {
            // Called before the settings are read, so a change made here reaches the processor and
            // the reference in the same block.
            beforeBlock (block);

            auto fromProcessor = slice (programme, start, blockSizes[(size_t) block]);
            auto fromReference = slice (programme, start, blockSizes[(size_t) block]);
            start += blockSizes[(size_t) block];

            // Read back from the processor rather than from the test's Settings, so the reference
            // sees each value after the parameter's 0-to-1 round trip, exactly as the audio thread
            // will.
            auto settings = rawSettingsOf (processor);
            // Blocks past the end of bypassedBlocks, and every block when it is left empty, are
            // processed normally.
            settings.bypassed = (size_t) block < bypassedBlocks.size() && bypassedBlocks[(size_t) block];

            juce::MidiBuffer midi;

            if (settings.bypassed)
                processor.processBlockBypassed (fromProcessor, midi);
            else
                processor.processBlock (fromProcessor, midi);

            reference.process (fromReference, settings);

            const auto difference = maxDifference (fromProcessor, fromReference);

            // Written as a negated <= so that a NaN difference, for which every comparison is
            // false, also counts as a mismatch.
            if (! (difference <= tolerance))
                return { block, "samples differ by " + std::to_string (difference) };

            if (! (std::abs (processor.inputLevelDb.load() - reference.getInputLevelDb()) <= tolerance))
                return { block, "input level " + std::to_string (processor.inputLevelDb.load()) + " vs " + std::to_string (reference.getInputLevelDb()) };

            if (! (std::abs (processor.outputLevelDb.load() - reference.getOutputLevelDb()) <= tolerance))
                return { block, "output level " + std::to_string (processor.outputLevelDb.load()) + " vs " + std::to_string (reference.getOutputLevelDb()) };

            // Latency is an integer, so it must match exactly. A quality change can move it within
            // the run.
            if (processor.getLatencySamples() != reference.getLatencySamples())
                return { block, "latency " + std::to_string (processor.getLatencySamples()) + " vs " + std::to_string (reference.getLatencySamples()) };
        }

        return {};
    }

    // Compares state the output may not yet reveal: hysteresis memory and RMS followers at the end
    // of a run. If the sizes differ, ASSERT_EQ leaves only this function, and the calling test
    // continues.
    void expectSameChannelState (const VelmoraAudioProcessor& processor, const ReferenceSaturator& reference)
    {
        const auto& saturation = processor.saturationStage();
        const auto& autoGain = processor.autoGainStage();

        const std::pair<const std::vector<float>*, const std::vector<float>*> pairs[] {
            { &saturation.magnetisation(), &reference.getMagnetisation() },
            { &saturation.magneticLastInput(), &reference.getMagneticLastInput() },
            { &autoGain.inputRms(), &reference.getInputRms() },
            { &autoGain.outputRms(), &reference.getOutputRms() },
        };

        for (const auto& [fromProcessor, fromReference] : pairs)
        {
            ASSERT_EQ (fromProcessor->size(), fromReference->size());

            for (size_t ch = 0; ch < fromProcessor->size(); ++ch)
                EXPECT_NEAR ((*fromProcessor)[ch], (*fromReference)[ch], tolerance) << "channel " << ch;
        }
    }

    using ModelQualityRate = std::tuple<int, int, double>;

    class ProcessorMatchesReference : public testing::TestWithParam<ModelQualityRate>
    {
    };
} // namespace

TEST_P (ProcessorMatchesReference, ForEveryIntensityWithAndWithoutAutoGain)
{
    const auto [model, quality, sampleRate] = GetParam();

    for (auto intensity : { 0.0f, 0.1f, 37.3f, 50.0f, 100.0f })
    {
        for (auto autoGain : { false, true })
        {
            const Settings settings { model, quality, intensity, autoGain };
            SCOPED_TRACE (describe (settings));

            // Settings are applied before prepareToPlay so the processor prepares at the same
            // quality the reference is prepared with on the next lines.
            VelmoraAudioProcessor processor;
            applySettings (processor, settings);
            processor.prepareToPlay (sampleRate, maximumBlockSize);

            ReferenceSaturator reference;
            reference.prepare (sampleRate, maximumBlockSize, numChannels, quality);

            // No parameter changes between blocks, so every block runs with the settings applied
            // above.
            const auto mismatch = runSideBySide (processor, reference, sampleRate, [] (int) {});
            EXPECT_EQ (mismatch.block, -1) << mismatch.what;
            expectSameChannelState (processor, reference);
        }
    }
}

// Four models by three qualities by two rates gives 24 instances, each running five intensities
// with auto-gain off and on. Names take the form model_quality_44100Hz, built from the
// display-name arrays.
INSTANTIATE_TEST_SUITE_P (AllModelsQualitiesAndRates,
                          ProcessorMatchesReference,
                          testing::Combine (testing::Values (0, 1, 2, 3),
                                            testing::Values (0, 1, 2),
                                            testing::Values (44100.0, 48000.0)),
                          [] (const testing::TestParamInfo<ModelQualityRate>& parameters)
                          {
                              return std::string (modelNames[std::get<0> (parameters.param)]) + "_"
                                   + qualityNames[std::get<1> (parameters.param)] + "_"
                                   + std::to_string ((int) std::get<2> (parameters.param)) + "Hz";
                          });

// Parameters changing between blocks: model switches freeze and resume per-model state,
// quality switches reset both oversamplers and carry the model state across rates, auto-gain
// switches use followers that kept running.
TEST (ProcessorMatchesReferenceWhileAutomated, ParameterChangesBetweenBlocks)
{
    // One entry per block. Entry 0 is applied before prepareToPlay and again before block 0, so
    // the first block changes nothing.
    const std::vector<Settings> schedule {
        { MAGNETIC, MID, 80.0f, false },  { MAGNETIC, MID, 80.0f, true },   { TUBE, MID, 37.3f, true },
        { TUBE, HIGH, 37.3f, true },      { MAGNETIC, HIGH, 100.0f, false }, { TRANSFORMER, LOW, 50.0f, false },
        { TRANSFORMER, LOW, 0.0f, true }, { DIODE, HIGH, 64.2f, true },      { MAGNETIC, LOW, 12.5f, false },
        { MAGNETIC, MID, 12.5f, true },   { TUBE, LOW, 99.9f, false },       { TRANSFORMER, HIGH, 50.0f, true },
        { DIODE, MID, 0.1f, false },      { MAGNETIC, HIGH, 50.0f, true },
    };
    // Stops here, because the callback indexes the schedule by block number.
    ASSERT_EQ (schedule.size(), blockSizes.size());

    for (auto sampleRate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (sampleRate);

        VelmoraAudioProcessor processor;
        applySettings (processor, schedule.front());
        processor.prepareToPlay (sampleRate, maximumBlockSize);

        ReferenceSaturator reference;
        reference.prepare (sampleRate, maximumBlockSize, numChannels, schedule.front().quality);

        const auto mismatch = runSideBySide (processor, reference, sampleRate, [&] (int block)
        {
            applySettings (processor, schedule[(size_t) block]);
        });

        // The schedule entry is described only when a block failed, since a block of -1 cannot
        // index it.
        EXPECT_EQ (mismatch.block, -1) << mismatch.what << " with " << (mismatch.block >= 0 ? describe (schedule[(size_t) mismatch.block]) : "");
        expectSameChannelState (processor, reference);
    }
}

// The host's bypass switched between blocks, from the first block on, together with quality
// changes and back before a crossfade has ended: the delayed input while bypassed, crossfades
// on every switch, and the processing path running on throughout.
TEST (ProcessorMatchesReferenceWhileBypassed, BypassAndQualitySwitchedBetweenBlocks)
{
    // Quality per block. Some changes land one block after the previous change, so they arrive
    // while a crossfade may still be running.
    const std::vector<int> qualities { HIGH, HIGH, HIGH, LOW, LOW, LOW, MID, MID, HIGH, HIGH, MID, MID, LOW, HIGH };
    // The first two blocks are bypassed, so bypass is on from the very first block. The empty
    // block at index 5 is bypassed too.
    const std::vector<bool> bypassed { true, true, false, false, true, true, true, false, true, false, false, true, true, false };
    ASSERT_EQ (qualities.size(), blockSizes.size());
    ASSERT_EQ (bypassed.size(), blockSizes.size());

    for (auto sampleRate : { 44100.0, 48000.0 })
    {
        for (const bool autoGain : { false, true })
        {
            SCOPED_TRACE (std::to_string (sampleRate) + (autoGain ? " auto-gain on" : " auto-gain off"));

            VelmoraAudioProcessor processor;
            applySettings (processor, { TUBE, qualities.front(), 80.0f, autoGain });
            processor.prepareToPlay (sampleRate, maximumBlockSize);

            ReferenceSaturator reference;
            reference.prepare (sampleRate, maximumBlockSize, numChannels, qualities.front());

            const auto mismatch = runSideBySide (processor, reference, sampleRate, [&] (int block)
            {
                // Only quality changes between blocks. The model and intensity stay fixed, and
                // auto-gain stays fixed for each run.
                applySettings (processor, { TUBE, qualities[(size_t) block], 80.0f, autoGain });
            }, bypassed);

            EXPECT_EQ (mismatch.block, -1) << mismatch.what;
            expectSameChannelState (processor, reference);
        }
    }
}
