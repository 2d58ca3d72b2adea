#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"
#include "dsp/AutoGainStage.h"
#include "dsp/ToneFilterPair.h"
#include "dsp/ToneFilters.h"

#include <juce_dsp/juce_dsp.h>

#include <cstring>
#include <optional>
#include <vector>

// A stereo pair is processed side by side in vector lanes, other channel counts one channel at a
// time. The two paths must give the same bits: the pair's channels are compared with the same
// channels run by an oversampler prepared for three, which takes the one-channel-at-a-time path.
// (Its later stages run every prepared channel, as the pair's do, even for a block that carries
// only the first: the comparison keeps that behaviour the same on both paths.)

using namespace velmora::test;

namespace
{
    constexpr double sampleRate = 48000.0;

    // One block of a sequence: its length, and whether it carries both channels or only the first.
    struct Block
    {
        int length;
        bool stereo = true;
    };

    struct BlockSequence
    {
        const char* name;
        int maximumLength;
        std::vector<Block> blocks;
    };

    void PrintTo (const BlockSequence& sequence, std::ostream* out)
    {
        *out << sequence.name;
    }

    // Lengths around the lanes' grouping of four steps, a block of one sample, the prepared
    // maximum, and one-channel blocks in between, which must pick up the state the pair left and
    // leave it for the next pair.
    const BlockSequence blockSequences[] {
        { "host-sized blocks", 512, { { 512 }, { 512 }, { 512 } } },
        { "lengths off the groups of four", 64, { { 1 }, { 2 }, { 3 }, { 5 }, { 6 }, { 7 }, { 64 }, { 63 }, { 9 } } },
        { "one-channel blocks between pairs", 128, { { 100 }, { 37, false }, { 128 }, { 1, false }, { 3 }, { 128, false }, { 77 } } },
    };

    bool sameBits (const float* a, const float* b, size_t numSamples)
    {
        return std::memcmp (a, b, numSamples * sizeof (float)) == 0;
    }
} // namespace

class ChannelPairOversampling : public testing::TestWithParam<BlockSequence>
{
};

// Both the oversampled signal the model stage sees and the signal that comes back down.
TEST_P (ChannelPairOversampling, APairMatchesTheChannelByChannelPath)
{
    const auto& sequence = GetParam();

    for (const size_t stages : { 1u, 2u })
    {
        SCOPED_TRACE (std::to_string (1 << stages) + "x");

        auto make = [&] (size_t channels)
        {
            auto oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
                channels, stages, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
            oversampler->initProcessing ((size_t) sequence.maximumLength);
            return oversampler;
        };

        auto pair = make (2);
        auto byChannel = make (3);

        int total = 0;
        for (const auto& block : sequence.blocks)
            total += block.length;

        const auto programme = makeProgramme (2, total, sampleRate);
        int start = 0;

        for (size_t b = 0; b < sequence.blocks.size(); ++b)
        {
            SCOPED_TRACE ("block " + std::to_string (b));
            const auto [length, stereo] = sequence.blocks[b];
            const auto channels = stereo ? 2 : 1;

            auto pairBuffer = slice (programme, start, length);
            juce::AudioBuffer<float> byChannelBuffer (3, length);
            byChannelBuffer.clear();
            for (int ch = 0; ch < 2; ++ch)
                byChannelBuffer.copyFrom (ch, 0, pairBuffer, ch, 0, length);

            auto pairBlock = juce::dsp::AudioBlock<float> (pairBuffer).getSubsetChannelBlock (0, (size_t) channels);
            auto byChannelBlock = juce::dsp::AudioBlock<float> (byChannelBuffer).getSubsetChannelBlock (0, (size_t) channels);

            // The model stage's stand-in: a gain on the oversampled signal, so that what comes
            // down differs from what went up.
            auto pairUp = pair->processSamplesUp (pairBlock);
            auto byChannelUp = byChannel->processSamplesUp (byChannelBlock);
            pairUp.multiplyBy (0.5f);
            byChannelUp.multiplyBy (0.5f);

            ASSERT_EQ (pairUp.getNumSamples(), byChannelUp.getNumSamples());

            for (size_t ch = 0; ch < 2; ++ch)
                EXPECT_TRUE (sameBits (pairUp.getChannelPointer (ch), byChannelUp.getChannelPointer (ch), pairUp.getNumSamples()))
                    << "up, channel " << ch;

            pair->processSamplesDown (pairBlock);
            byChannel->processSamplesDown (byChannelBlock);

            for (int ch = 0; ch < 2; ++ch)
                EXPECT_TRUE (sameBits (pairBuffer.getReadPointer (ch), byChannelBuffer.getReadPointer (ch), (size_t) length))
                    << "down, channel " << ch;

            start += length;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (BlockSequences, ChannelPairOversampling, testing::ValuesIn (blockSequences));

// The tone filters of a pair: each lane against the channel's own filter object run with
// processSample, with different designs on the two lanes so a lane cannot borrow the other's
// coefficients, and with the pair alternating with single-channel runs, which must continue from
// the history the pair handed back (and the pair from theirs).
TEST (ChannelPairToneFilters, EachLaneMatchesItsChannelsFilter)
{
    namespace dsp = velmora::dsp;
    using Filter = juce::dsp::IIR::Filter<float>;

    const dsp::ToneFilterDesign designs[] { dsp::magneticLowPeakDesign, dsp::magneticLowPassDesign,
                                            dsp::transformerHighShelfDesign, dsp::tubePeakDesign };
    const auto programme = makeProgramme (2, 600, sampleRate);

    for (size_t d = 0; d < std::size (designs); ++d)
    {
        SCOPED_TRACE ("designs " + std::to_string (d) + " and " + std::to_string ((d + 1) % std::size (designs)));
        auto design = [&] (size_t lane) { return dsp::makeToneFilter (designs[(d + lane) % std::size (designs)], sampleRate); };

        Filter pairLeft (design (0)), pairRight (design (1)), aloneLeft (design (0)), aloneRight (design (1));
        Filter* pair[] { &pairLeft, &pairRight };
        Filter* alone[] { &aloneLeft, &aloneRight };
        ASSERT_TRUE (dsp::ToneFilterPair::canRun (pairLeft, pairRight));

        // Runs of samples [start, end): side by side, then each channel on its own, and so on.
        const std::pair<int, int> runs[] { { 0, 200 }, { 200, 250 }, { 250, 500 }, { 500, 600 } };

        for (size_t r = 0; r < std::size (runs); ++r)
        {
            const auto [start, end] = runs[r];
            const bool sideBySide = r % 2 == 0;
            std::optional<dsp::ToneFilterPair> lanes;

            if (sideBySide)
                lanes.emplace (pairLeft, pairRight);

            for (int i = start; i < end; ++i)
            {
                float fromPair[2];
                const float x[] { programme.getSample (0, i), programme.getSample (1, i) };

                if (sideBySide)
                {
                    const auto out = lanes->processSample ({ x[0], x[1] });
                    fromPair[0] = out.left();
                    fromPair[1] = out.right();
                }
                else
                {
                    for (int ch = 0; ch < 2; ++ch)
                        fromPair[ch] = pair[ch]->processSample (x[ch]);
                }

                for (int ch = 0; ch < 2; ++ch)
                {
                    const auto expected = alone[ch]->processSample (x[ch]);
                    ASSERT_TRUE (sameBits (&fromPair[ch], &expected, 1)) << "channel " << ch << ", sample " << i;
                }
            }
        }
    }
}

// The automatic gain's followers of a pair, whose sums of squares run side by side, against each
// channel followed by a one-channel stage that sums each side at its call: the same bits in every
// follower and in the gain, with the input heard directly and through delays shorter and longer
// than the blocks, and blocks shorter than the delay, of one sample, and ending part-way through
// the delay line. The pair holds its input for blocks up to the prepared size (none, some, all),
// so both of its paths, and the changes between them, meet the same delay line.
TEST (ChannelPairAutoGain, EachLaneMatchesItsChannelsFollowers)
{
    namespace dsp = velmora::dsp;
    const int blockLengths[] { 512, 5, 1, 300, 59, 60, 3, 512 };

    int total = 0;
    for (const auto length : blockLengths)
        total += length;

    const auto input = makeProgramme (2, total, sampleRate);

    for (const auto& [delay, heldBlockSize] : { std::pair { 0, 0 }, { 0, 512 }, { 1, 0 }, { 7, 64 }, { 59, 0 }, { 59, 64 }, { 59, 512 } })
    {
        SCOPED_TRACE ("input delay " + std::to_string (delay) + ", input held for blocks up to " + std::to_string (heldBlockSize));

        dsp::AutoGainStage pair, alone[2];
        pair.prepare (sampleRate, 2, heldBlockSize);
        pair.setInputDelay (delay);

        for (auto& stage : alone)
        {
            stage.prepare (sampleRate, 1);
            stage.setInputDelay (delay);
        }

        int start = 0;

        for (const auto length : blockLengths)
        {
            SCOPED_TRACE ("block at " + std::to_string (start));

            // The output differs from the input by a gain per channel, so the followers part.
            auto pairInput = slice (input, start, length);
            auto pairOutput = slice (input, start, length);
            pairOutput.applyGain (0, 0, length, 0.5f);
            pairOutput.applyGain (1, 0, length, 1.5f);

            pair.listenToInput (pairInput);
            pair.listenToOutput (pairOutput);
            pair.process (pairOutput);

            for (int ch = 0; ch < 2; ++ch)
            {
                juce::AudioBuffer<float> channelInput (1, length), channelOutput (1, length);
                channelInput.copyFrom (0, 0, input, ch, start, length);
                channelOutput.copyFrom (0, 0, input, ch, start, length);
                channelOutput.applyGain (ch == 0 ? 0.5f : 1.5f);

                auto& stage = alone[ch];
                stage.listenToInput (channelInput);
                stage.listenToOutput (channelOutput);
                stage.process (channelOutput);

                EXPECT_TRUE (sameBits (&pair.inputRms()[(size_t) ch], &stage.inputRms()[0], 1)) << "input follower, channel " << ch;
                EXPECT_TRUE (sameBits (&pair.outputRms()[(size_t) ch], &stage.outputRms()[0], 1)) << "output follower, channel " << ch;
                EXPECT_TRUE (sameBits (pairOutput.getReadPointer (ch), channelOutput.getReadPointer (0), (size_t) length)) << "gain, channel " << ch;
            }

            start += length;
        }
    }
}

// The whole processor: every model, quality and auto-gain setting on a stereo programme loud
// enough to saturate, in blocks of uneven lengths, against each channel run through a
// one-channel processor.
TEST (ChannelPairProcessing, EachChannelOfAStereoRunMatchesAOneChannelRun)
{
    constexpr int maximumBlock = 512;
    const int blockLengths[] { 512, 5, 1, 300, 512, 3 };

    int total = 0;
    for (const auto length : blockLengths)
        total += length;

    const auto programme = makeProgramme (2, total, sampleRate);

    for (const auto& settings : everySetting (83.7f))
    {
        SCOPED_TRACE (describe (settings));

        VelmoraAudioProcessor stereo;
        applySettings (stereo, settings);
        stereo.prepareToPlay (sampleRate, maximumBlock);

        std::unique_ptr<VelmoraAudioProcessor> mono[2];

        for (auto& processor : mono)
        {
            processor = std::make_unique<VelmoraAudioProcessor>();
            ASSERT_TRUE (setLayout (*processor, 1, 1));
            applySettings (*processor, settings);
            processor->prepareToPlay (sampleRate, maximumBlock);
        }

        int start = 0;

        for (const auto length : blockLengths)
        {
            SCOPED_TRACE ("block at " + std::to_string (start));
            auto buffer = slice (programme, start, length);
            process (stereo, buffer);

            for (int ch = 0; ch < 2; ++ch)
            {
                juce::AudioBuffer<float> alone (1, length);
                alone.copyFrom (0, 0, programme, ch, start, length);
                process (*mono[ch], alone);

                EXPECT_TRUE (sameBits (buffer.getReadPointer (ch), alone.getReadPointer (0), (size_t) length)) << "channel " << ch;
            }

            start += length;
        }
    }
}
