#include <gtest/gtest.h>

#include "ProcessorInspector.h"
#include "ProcessorTestSupport.h"

// The block pipeline at the edges: channel layouts, blocks longer than prepared, the MIDI
// buffer and a model value outside the known range.

using namespace velmora::test;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr float tolerance = 1.0e-5f;
} // namespace

// Mono in and out: one entry of state per vector, and the same result as the reference.
TEST (PipelineLayouts, MonoInAndOut)
{
    for (int model = MAGNETIC; model <= DIODE; ++model)
    {
        for (int quality = LOW; quality <= HIGH; ++quality)
        {
            const Settings settings { model, quality, 80.0f, true };
            SCOPED_TRACE (describe (settings));

            VelmoraAudioProcessor processor;
            ASSERT_TRUE (setLayout (processor, 1, 1));
            applySettings (processor, settings);
            processor.prepareToPlay (sampleRate, 256);

            const VelmoraProcessorInspector inspector (processor);

            for (const auto& [name, bank] : inspector.filterBanks())
                EXPECT_EQ (bank->size(), 1u) << name;

            for (const auto& [name, values] : inspector.floatStates())
                EXPECT_EQ (values->size(), 1u) << name;

            ReferenceSaturator reference;
            reference.prepare (sampleRate, 256, 1, quality);
            const auto programme = makeProgramme (1, 4 * 256, sampleRate);

            for (int block = 0; block < 4; ++block)
            {
                auto fromProcessor = slice (programme, block * 256, 256);
                auto fromReference = slice (programme, block * 256, 256);
                process (processor, fromProcessor);
                reference.process (fromReference, rawSettingsOf (processor));
                ASSERT_LE (maxDifference (fromProcessor, fromReference), tolerance) << "block " << block;
            }
        }
    }
}

// Mono in, stereo out: the host's buffer has two channels and the second holds whatever the host
// left there. It is cleared before anything is measured, then processed like any channel.
TEST (PipelineLayouts, MonoInStereoOutClearsAndProcessesTheSurplusChannel)
{
    for (int model = MAGNETIC; model <= DIODE; ++model)
    {
        for (int quality = LOW; quality <= HIGH; ++quality)
        {
            const Settings settings { model, quality, 60.0f, false };
            SCOPED_TRACE (describe (settings));

            VelmoraAudioProcessor processor;
            ASSERT_TRUE (setLayout (processor, 1, 2));
            applySettings (processor, settings);
            processor.prepareToPlay (sampleRate, 256);
            EXPECT_EQ (VelmoraProcessorInspector (processor).magnetisation().size(), 2u);

            ReferenceSaturator reference;
            reference.prepare (sampleRate, 256, 2, quality);
            const auto programme = makeProgramme (2, 3 * 256, sampleRate);

            for (int block = 0; block < 3; ++block)
            {
                auto fromProcessor = slice (programme, block * 256, 256);
                juce::FloatVectorOperations::fill (fromProcessor.getWritePointer (1), 3.0f, 256);
                auto fromReference = fromProcessor;

                process (processor, fromProcessor);
                reference.process (fromReference, rawSettingsOf (processor), 1);

                ASSERT_LE (maxDifference (fromProcessor, fromReference), tolerance) << "block " << block;
                EXPECT_NEAR (processor.inputLevelDb.load(), reference.getInputLevelDb(), tolerance) << "the stale 3.0 must not be measured";
                EXPECT_LT (processor.inputLevelDb.load(), 9.0f);
            }
        }
    }
}

// More channels in the buffer than were prepared (a layout with more inputs than outputs). The
// product shapes the prepared channels and passes the extra ones through unshaped; no state
// exists for them and none is created.
TEST (PipelineLayouts, ChannelsBeyondThePreparedOnesPassThroughUnshaped)
{
    for (int model = MAGNETIC; model <= DIODE; ++model)
    {
        for (int quality = LOW; quality <= HIGH; ++quality)
        {
            const Settings settings { model, quality, 70.0f, true };
            SCOPED_TRACE (describe (settings));

            VelmoraAudioProcessor processor;
            ASSERT_TRUE (setLayout (processor, 3, 2));
            applySettings (processor, settings);
            processor.prepareToPlay (sampleRate, 256);

            ReferenceSaturator reference;
            reference.prepare (sampleRate, 256, 2, quality);

            const auto programme = makeProgramme (3, 3 * 256, sampleRate);

            for (int block = 0; block < 3; ++block)
            {
                auto threeChannels = slice (programme, block * 256, 256);
                const auto input = threeChannels;
                process (processor, threeChannels);

                juce::AudioBuffer<float> twoChannels (2, 256);
                twoChannels.copyFrom (0, 0, input, 0, 0, 256);
                twoChannels.copyFrom (1, 0, input, 1, 0, 256);
                reference.process (twoChannels, rawSettingsOf (processor));

                juce::AudioBuffer<float> shaped (2, 256);
                shaped.copyFrom (0, 0, threeChannels, 0, 0, 256);
                shaped.copyFrom (1, 0, threeChannels, 1, 0, 256);

                EXPECT_LE (maxDifference (shaped, twoChannels), tolerance) << "block " << block;
                EXPECT_EQ (std::memcmp (threeChannels.getReadPointer (2), input.getReadPointer (2), 256 * sizeof (float)), 0)
                    << "the extra channel must pass unshaped, block " << block;
            }

            const VelmoraProcessorInspector inspector (processor);

            for (const auto& [name, values] : inspector.floatStates())
                EXPECT_EQ (values->size(), 2u) << name;

            for (const auto& [name, bank] : inspector.filterBanks())
                EXPECT_EQ (bank->size(), 2u) << name;
        }
    }
}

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
            EXPECT_EQ (VelmoraProcessorInspector (whole).magnetisation(), VelmoraProcessorInspector (pieces).magnetisation());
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

            EXPECT_EQ (VelmoraProcessorInspector (processor).magnetisation(), (std::vector<float> { 0.0f, 0.0f }));
        }
    }
}
