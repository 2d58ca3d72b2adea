#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"

// The block pipeline at the edges: channel layouts, empty blocks, blocks longer than prepared,
// the MIDI buffer and a model value outside the known range.

using namespace velmora::test;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr float tolerance = 1.0e-5f;
} // namespace

// A host layout: its buffers hold max (inputs, outputs) channels, and the processor keeps state
// for the outputs. Output channels beyond the inputs hold whatever the host left there: they are
// cleared before anything is measured, then processed like any channel. Input channels beyond
// the outputs pass through unshaped, and no state is created for them.
struct HostLayout
{
    const char* name;
    int inputs;
    int outputs;
};

void PrintTo (const HostLayout& layout, std::ostream* out)
{
    *out << layout.name;
}

class PipelineLayout : public testing::TestWithParam<HostLayout>
{
};

// Every model and quality, with and without auto-gain. Between the real blocks come a block of no
// samples and a block of no channels, which hosts send too (parameter changes only, a bus
// switched off): both meters read silence and nothing else moves, so the next block still
// matches the reference, which never saw them.
TEST_P (PipelineLayout, EveryPreparedChannelMatchesTheReferenceAroundEmptyBlocks)
{
    const auto [name, inputs, outputs] = GetParam();
    const auto bufferChannels = std::max (inputs, outputs);
    constexpr int blockSize = 256;
    constexpr int numBlocks = 3;

    for (const auto& settings : everySetting (70.0f))
    {
        SCOPED_TRACE (describe (settings));

        VelmoraAudioProcessor processor;
        ASSERT_TRUE (setLayout (processor, inputs, outputs));
        applySettings (processor, settings);
        processor.prepareToPlay (sampleRate, blockSize);

        const auto& followers = processor.autoGainStage();

        for (const auto& [member, values] : channelStatesOf (processor))
            EXPECT_EQ (values->size(), (size_t) outputs) << member;

        for (const auto& [member, bank] : filterBanksOf (processor.saturationStage()))
            EXPECT_EQ (bank->size(), (size_t) outputs) << member;

        ReferenceSaturator reference;
        reference.prepare (sampleRate, blockSize, outputs, settings.quality);
        const auto programme = makeProgramme (bufferChannels, numBlocks * blockSize, sampleRate);

        for (int block = 0; block < numBlocks; ++block)
        {
            SCOPED_TRACE ("block " + std::to_string (block));
            auto buffer = slice (programme, block * blockSize, blockSize);

            for (int ch = inputs; ch < outputs; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 3.0f, blockSize);

            const auto input = buffer;
            process (processor, buffer);

            auto fromReference = slice (input, 0, blockSize);
            fromReference.setSize (outputs, blockSize, true);
            reference.process (fromReference, rawSettingsOf (processor), inputs < outputs ? inputs : -1);

            auto shaped = slice (buffer, 0, blockSize);
            shaped.setSize (outputs, blockSize, true);
            ASSERT_LE (maxDifference (shaped, fromReference), tolerance);

            for (int ch = outputs; ch < bufferChannels; ++ch)
                EXPECT_EQ (std::memcmp (buffer.getReadPointer (ch), input.getReadPointer (ch), blockSize * sizeof (float)), 0)
                    << "channel " << ch << " must pass unshaped";

            // The meters measure the whole buffer, so they follow the reference's only
            // when every channel is one it shapes; the stale 3.0 must never be measured.
            if (inputs <= outputs)
            {
                EXPECT_NEAR (processor.inputLevelDb.load(), reference.getInputLevelDb(), tolerance);
                EXPECT_NEAR (processor.outputLevelDb.load(), reference.getOutputLevelDb(), tolerance);
            }

            for (const auto* values : { &followers.inputRms(), &followers.outputRms() })
                for (auto value : *values)
                    EXPECT_TRUE (std::isfinite (value) && value >= 0.0f) << value;

            if (block == numBlocks - 1)
                break;

            ASSERT_GT (processor.inputLevelDb.load(), -100.0f);
            ASSERT_GT (processor.outputLevelDb.load(), -100.0f);
            const auto inputRms = followers.inputRms();
            const auto outputRms = followers.outputRms();

            juce::AudioBuffer<float> empty = block == 0 ? juce::AudioBuffer<float> (bufferChannels, 0)
                                                        : juce::AudioBuffer<float> (0, blockSize);
            process (processor, empty);

            EXPECT_EQ (processor.inputLevelDb.load(), -100.0f) << "after a block of " << (block == 0 ? "no samples" : "no channels");
            EXPECT_EQ (processor.outputLevelDb.load(), -100.0f);
            EXPECT_EQ (followers.inputRms(), inputRms);
            EXPECT_EQ (followers.outputRms(), outputRms);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (HostLayouts,
                          PipelineLayout,
                          testing::Values (HostLayout { "StereoInAndOut", 2, 2 },
                                           HostLayout { "MonoInAndOut", 1, 1 },
                                           HostLayout { "MonoInStereoOut", 1, 2 },
                                           HostLayout { "ThreeInTwoOut", 3, 2 }),
                          [] (const testing::TestParamInfo<HostLayout>& layout) { return std::string (layout.param.name); });

// A block longer than the prepared maximum is outside the host's contract; the product runs the
// oversampled path over it in prepared-size pieces, so the audio equals that of the same
// programme sent in prepared-size blocks.
TEST (PipelineBlockSizes, BlockLongerThanPreparedEqualsPreparedSizePieces)
{
    constexpr int preparedSize = 64;
    constexpr int longBlock = 1000;

    for (int model = MAGNETIC; model <= DIODE; ++model)
    {
        for (int quality = LOW; quality <= HIGH; ++quality)
        {
            const Settings settings { model, quality, 75.0f, false };
            SCOPED_TRACE (describe (settings));

            VelmoraAudioProcessor whole, pieces;

            for (auto* processor : { &whole, &pieces })
            {
                applySettings (*processor, settings);
                processor->prepareToPlay (sampleRate, preparedSize);
            }

            const auto programme = makeProgramme (2, longBlock, sampleRate);
            auto inOneGo = programme;
            process (whole, inOneGo);

            juce::AudioBuffer<float> inPieces (2, longBlock);

            for (int start = 0; start < longBlock; start += preparedSize)
            {
                const auto length = std::min (preparedSize, longBlock - start);
                auto piece = slice (programme, start, length);
                process (pieces, piece);

                for (int ch = 0; ch < 2; ++ch)
                    inPieces.copyFrom (ch, start, piece, ch, 0, length);
            }

            EXPECT_TRUE (bitIdentical (inOneGo, inPieces));
            EXPECT_EQ (whole.saturationStage().magnetisation(), pieces.saturationStage().magnetisation());
        }
    }
}

TEST (PipelineMidi, MidiBufferIsLeftUnchanged)
{
    VelmoraAudioProcessor processor;
    applySettings (processor, { MAGNETIC, HIGH, 50.0f, true });
    processor.prepareToPlay (sampleRate, 256);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, 64), 100);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 255);
    const auto before = midi;

    auto block = makeProgramme (2, 256, sampleRate);
    processor.processBlock (block, midi);

    ASSERT_EQ (midi.getNumEvents(), before.getNumEvents());
    auto it = before.begin();

    for (const auto metadata : midi)
    {
        const auto expected = *it++;
        EXPECT_EQ (metadata.samplePosition, expected.samplePosition);
        ASSERT_EQ (metadata.numBytes, expected.numBytes);
        EXPECT_EQ (std::memcmp (metadata.data, expected.data, (size_t) metadata.numBytes), 0);
    }
}

// MODEL is a choice, so a value outside 0 to 3 can only reach the audio thread through its raw
// value; it is stored there directly. The model stage is then skipped: at LOW the block passes
// bit for bit, at MID and HIGH it passes through the oversampler alone, as at intensity 0.
TEST (PipelineModelRange, ModelOutsideTheKnownRangeSkipsTheModelStage)
{
    for (auto outOfRange : { -1.0f, 4.0f, 7.0f })
    {
        for (int quality = LOW; quality <= HIGH; ++quality)
        {
            SCOPED_TRACE (std::string (qualityNames[quality]) + ", model " + std::to_string (outOfRange));

            VelmoraAudioProcessor processor, oversamplerOnly;
            applySettings (processor, { MAGNETIC, quality, 100.0f, false });
            applySettings (oversamplerOnly, { MAGNETIC, quality, 0.0f, false });
            processor.prepareToPlay (sampleRate, 256);
            oversamplerOnly.prepareToPlay (sampleRate, 256);

            processor.parameters.getRawParameterValue (ParameterIDs::model)->store (outOfRange);

            const auto programme = makeProgramme (2, 256, sampleRate);
            auto skipped = programme;
            auto expected = programme;
            process (processor, skipped);
            process (oversamplerOnly, expected);

            EXPECT_TRUE (bitIdentical (skipped, expected));

            if (quality == LOW)
            {
                EXPECT_TRUE (bitIdentical (skipped, programme));
            }

            EXPECT_EQ (processor.saturationStage().magnetisation(), (std::vector<float> { 0.0f, 0.0f }));
        }
    }
}
