// Hostile input: NaN, infinities, large DC offsets and full-scale square waves, into every model
// at every quality. Finite extremes must come out finite; after a non-finite block the very next
// clean block must be finite again (nothing may stay poisoned in a filter or an oversampler).
#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"

using namespace velmora::test;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    enum class Kind
    {
        nan,
        positiveInfinity,
        negativeInfinity,
        dcPlus10,
        dcMinus10,
        fullScaleSquare
    };

    struct BadInput
    {
        const char* name;
        Kind kind;
        bool finite;
    };

    const BadInput badInputs[] {
        { "NaN", Kind::nan, false },
        { "+inf", Kind::positiveInfinity, false },
        { "-inf", Kind::negativeInfinity, false },
        { "DC +10", Kind::dcPlus10, true },
        { "DC -10", Kind::dcMinus10, true },
        { "full-scale square", Kind::fullScaleSquare, true },
    };

    // A clean block with the bad input written over part of it (all of it for the steady kinds).
    juce::AudioBuffer<float> badBlock (Kind kind)
    {
        auto block = makeProgramme (2, blockSize, sampleRate);

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                switch (kind)
                {
                    case Kind::nan:              if (i % 37 == 5) block.setSample (ch, i, std::numeric_limits<float>::quiet_NaN()); break;
                    case Kind::positiveInfinity: if (i == 17) block.setSample (ch, i, std::numeric_limits<float>::infinity()); break;
                    case Kind::negativeInfinity: if (i == 200) block.setSample (ch, i, -std::numeric_limits<float>::infinity()); break;
                    case Kind::dcPlus10:         block.setSample (ch, i, 10.0f); break;
                    case Kind::dcMinus10:        block.setSample (ch, i, -10.0f); break;
                    case Kind::fullScaleSquare:  block.setSample (ch, i, (i / 24) % 2 == 0 ? 1.0f : -1.0f); break;
                }
            }
        }

        return block;
    }

    bool withinBound (const juce::AudioBuffer<float>& buffer, float bound)
    {
        return buffer.getMagnitude (0, buffer.getNumSamples()) <= bound;
    }
} // namespace

TEST (BadInput, EveryModelAndQualityRecoversWithinOneBlock)
{
    for (int model = MAGNETIC; model <= DIODE; ++model)
    {
        for (int quality = LOW; quality <= HIGH; ++quality)
        {
            for (bool autoGain : { false, true })
            {
                for (const auto& bad : badInputs)
                {
                    const Settings settings { model, quality, 100.0f, autoGain };
                    SCOPED_TRACE (describe (settings) + ", " + bad.name);

                    VelmoraAudioProcessor processor;
                    applySettings (processor, settings);
                    processor.prepareToPlay (sampleRate, blockSize);

                    for (int i = 0; i < 4; ++i)
                    {
                        auto clean = makeProgramme (2, blockSize, sampleRate);
                        process (processor, clean);
                    }

                    for (int i = 0; i < 3; ++i)
                    {
                        auto block = badBlock (bad.kind);
                        process (processor, block);

                        if (bad.finite)
                        {
                            ASSERT_TRUE (allFinite (block));
                            // Ten times full scale in, DIODE unbounded by design: still a sane bound.
                            ASSERT_TRUE (withinBound (block, 100.0f));
                        }
                    }

                    auto after = makeProgramme (2, blockSize, sampleRate);
                    process (processor, after);
                    ASSERT_TRUE (allFinite (after));
                    ASSERT_TRUE (withinBound (after, 20.0f));
                    EXPECT_TRUE (std::isfinite (processor.outputLevelDb.load()));
                }
            }
        }
    }
}

// A block that would carry a NaN out is muted rather than passed on to the host.
TEST (BadInput, NonFiniteBlockIsMuted)
{
    for (int quality = LOW; quality <= HIGH; ++quality)
    {
        SCOPED_TRACE (qualityNames[quality]);
        VelmoraAudioProcessor processor;
        applySettings (processor, { TUBE, quality, 60.0f, false });
        processor.prepareToPlay (sampleRate, blockSize);

        auto block = badBlock (Kind::nan);
        process (processor, block);

        EXPECT_EQ (block.getMagnitude (0, blockSize), 0.0f);
        EXPECT_EQ (processor.outputLevelDb.load(), -100.0f);
    }
}
