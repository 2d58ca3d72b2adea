#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"
#include "dsp/SaturationModels.h"
#include "dsp/SaturationStage.h"

#include <cstring>
#include <limits>

// The four saturation characters: worked values, bounds, the hysteresis model's memory and
// guards, and the cases where the model stage must leave everything alone.

using namespace velmora::test;
namespace dsp = velmora::dsp;

namespace
{
    float fullDrive (float driveRange)
    {
        return dsp::mixAmountsFor (100.0f, driveRange).drive;
    }

    /** A prepared processor with auto-gain off. */
    std::unique_ptr<VelmoraAudioProcessor> preparedProcessor (int model, int quality, float intensity, double sampleRate = 48000.0, int maximumBlockSize = 512)
    {
        auto processor = std::make_unique<VelmoraAudioProcessor>();
        applySettings (*processor, { model, quality, intensity, false });
        processor->prepareToPlay (sampleRate, maximumBlockSize);
        return processor;
    }

    juce::AudioBuffer<float> stereoBlockOf (std::initializer_list<float> samples)
    {
        juce::AudioBuffer<float> buffer (2, (int) samples.size());
        int i = 0;

        for (auto sample : samples)
        {
            buffer.setSample (0, i, sample);
            buffer.setSample (1, i, sample);
            ++i;
        }

        return buffer;
    }
} // namespace

//==============================================================================
// Worked values

TEST (SaturationWorkedValues, ShapersBeforeTheirFiltersAtFullIntensity)
{
    struct Case
    {
        const char* model;
        float (*production) (float, float);
        float (*reference) (float, float);
        float driveRange;
        float input;
        float expected;
        float lastDigit;
    };

    const Case cases[] {
        { "TUBE", dsp::tubeShape, ReferenceSaturator::tubeShape, dsp::tubeDriveRange, 0.5f, 0.9445f, 0.00005f },
        { "TUBE", dsp::tubeShape, ReferenceSaturator::tubeShape, dsp::tubeDriveRange, -0.5f, -0.8529f, 0.00005f },
        { "TRANSFORMER", dsp::transformerShape, ReferenceSaturator::transformerShape, dsp::transformerDriveRange, 0.5f, 0.79996f, 0.000005f },
        { "TRANSFORMER", dsp::transformerShape, ReferenceSaturator::transformerShape, dsp::transformerDriveRange, -0.5f, -0.79996f, 0.000005f },
        { "DIODE", dsp::diodeShape, ReferenceSaturator::diodeShape, dsp::diodeDriveRange, 1.0f, 1.9048f, 0.00005f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.model) + " at " + std::to_string (c.input));
        const auto drive = fullDrive (c.driveRange);
        EXPECT_NEAR (c.production (c.input, drive), c.expected, c.lastDigit);
        EXPECT_NEAR (c.reference (c.input, drive), c.expected, c.lastDigit);
    }
}

// DIODE has no filter, so its values appear unchanged at the output at LOW without auto-gain.
TEST (SaturationWorkedValues, DiodeAtTheOutput)
{
    struct Case
    {
        float intensity;
        float input;
        float expected;
    };

    const Case cases[] {
        { 100.0f, 0.5f, 1.2813f },  { 100.0f, -0.5f, -1.2813f }, { 100.0f, 1.0f, 1.9048f },
        { 100.0f, 0.1f, 0.4458f },  { 50.0f, 0.5f, 0.7069f },    { 50.0f, -0.5f, -0.7069f },
        { 50.0f, 0.1f, 0.1938f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("intensity " + std::to_string (c.intensity) + ", input " + std::to_string (c.input));
        auto processor = preparedProcessor (DIODE, LOW, c.intensity);
        auto block = stereoBlockOf ({ c.input });
        process (*processor, block);

        EXPECT_NEAR (block.getSample (0, 0), c.expected, 0.00005f);
        EXPECT_NEAR (block.getSample (1, 0), c.expected, 0.00005f);
    }
}

//==============================================================================
// Where the model stage must do nothing

// Intensity 0 at LOW without auto-gain: the block comes back bit for bit and no state moves.
// State that did not move is shown by the next shaped block matching that of a twin that
// never saw the zero-intensity block.
TEST (SaturationAtZeroIntensity, LeavesTheBlockAndAllStateUntouched)
{
    constexpr double sampleRate = 44100.0;
    const auto programme = makeProgramme (2, 3 * 512, sampleRate);

    for (int model = MAGNETIC; model <= DIODE; ++model)
    {
        SCOPED_TRACE (modelNames[model]);
        auto processor = preparedProcessor (model, LOW, 60.0f, sampleRate);
        auto twin = preparedProcessor (model, LOW, 60.0f, sampleRate);

        auto warmUp = slice (programme, 0, 512);
        auto twinWarmUp = slice (programme, 0, 512);
        process (*processor, warmUp);
        process (*twin, twinWarmUp);

        const auto& saturation = processor->saturationStage();
        const auto magnetisationBefore = saturation.magnetisation();
        const auto lastInputBefore = saturation.magneticLastInput();

        setPlainValue (*processor, ParameterIDs::intensity, 0.0f);
        auto untouched = slice (programme, 512, 512);
        process (*processor, untouched);

        EXPECT_TRUE (bitIdentical (untouched, slice (programme, 512, 512)));
        EXPECT_EQ (saturation.magnetisation(), magnetisationBefore);
        EXPECT_EQ (saturation.magneticLastInput(), lastInputBefore);

        setPlainValue (*processor, ParameterIDs::intensity, 60.0f);
        auto next = slice (programme, 1024, 512);
        auto twinNext = slice (programme, 1024, 512);
        process (*processor, next);
        process (*twin, twinNext);

        EXPECT_TRUE (bitIdentical (next, twinNext)) << "the filters moved during the zero-intensity block";
    }
}

TEST (SaturationOfSilence, FreshStateGivesExactSilenceForEveryModelAndQuality)
{
    for (const auto& settings : everySetting (100.0f))
    {
        SCOPED_TRACE (describe (settings));

        VelmoraAudioProcessor processor;
        applySettings (processor, settings);
        processor.prepareToPlay (48000.0, 256);

        for (int block = 0; block < 4; ++block)
        {
            juce::AudioBuffer<float> silence (2, 256);
            silence.clear();
            // Mark the buffer as written so nothing can take a shortcut on a "cleared" flag.
            silence.getWritePointer (0);
            silence.getWritePointer (1);

            process (processor, silence);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < silence.getNumSamples(); ++i)
                    ASSERT_EQ (silence.getSample (ch, i), 0.0f) << "block " << block << ", channel " << ch << ", sample " << i;

            EXPECT_EQ (processor.outputLevelDb.load(), -100.0f);
        }
    }
}

// The model stage on its own: it shapes only the channels it was prepared for, and a model
// outside MAGNETIC to DIODE or an intensity below 0.1 % leaves the block and its memory alone.
TEST (SaturationStageLimits, ShapesOnlyWhatItCan)
{
    struct Case
    {
        const char* description;
        size_t preparedChannels;
        int model;
        float intensity;
        bool firstChannelShaped;
    };

    const Case cases[] {
        { "prepared for both channels", 2, MAGNETIC, 50.0f, true },
        { "prepared for one channel of two", 1, MAGNETIC, 50.0f, true },
        { "not prepared", 0, MAGNETIC, 50.0f, false },
        { "intensity just below 0.1 %", 2, MAGNETIC, 0.09f, false },
        { "model below the range", 2, -1, 50.0f, false },
        { "model above the range", 2, 4, 50.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        dsp::SaturationStage stage;

        if (c.preparedChannels > 0)
            stage.prepare (48000.0, c.preparedChannels);

        const auto programme = makeProgramme (2, 256, 48000.0);
        auto block = programme;
        stage.process (juce::dsp::AudioBlock<float> (block), c.model, c.intensity);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto shaped = ch == 0 ? c.firstChannelShaped : c.firstChannelShaped && c.preparedChannels == 2;
            const auto unchanged = std::memcmp (block.getReadPointer (ch), programme.getReadPointer (ch), 256 * sizeof (float)) == 0;
            EXPECT_EQ (unchanged, ! shaped) << "channel " << ch;
        }

        for (auto value : stage.magnetisation())
            EXPECT_EQ (! juce::exactlyEqual (value, 0.0f), c.firstChannelShaped);
    }
}

//==============================================================================
// MAGNETIC: memory and guards

TEST (MagneticModel, NonFiniteInputNeverLeavesTheMagnetisationNonFinite)
{
    const float badInputs[] { std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };

    for (auto bad : badInputs)
    {
        SCOPED_TRACE (bad);

        float magnetisation = 0.4f;
        float lastInput = 0.2f;
        const auto drive = fullDrive (dsp::magneticDriveRange);

        const auto atBad = dsp::magneticStep (bad, drive, { magnetisation, lastInput });
        EXPECT_TRUE (std::isfinite (atBad));
        EXPECT_TRUE (std::isfinite (magnetisation));
        EXPECT_LE (std::abs (magnetisation), 1.0f);

        // The stored previous input takes the bad value for one sample only.
        const auto next = dsp::magneticStep (0.25f, drive, { magnetisation, lastInput });
        EXPECT_TRUE (std::isfinite (next));
        EXPECT_EQ (lastInput, drive * 0.25f);

        dsp::magneticStep (0.3f, drive, { magnetisation, lastInput });
        EXPECT_TRUE (std::isfinite (magnetisation));
    }
}

// The same at the processor: its filters must not be poisoned either, so every sample after the
// bad one comes out finite, in this block and the next.
TEST (MagneticModel, NonFiniteInputNeverPoisonsTheFilters)
{
    const float badInputs[] { std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };

    for (auto bad : badInputs)
    {
        SCOPED_TRACE (bad);
        auto processor = preparedProcessor (MAGNETIC, LOW, 70.0f);
        auto block = makeProgramme (2, 256, 48000.0);
        block.setSample (0, 100, bad);

        process (*processor, block);

        for (int i = 101; i < block.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (block.getSample (0, i))) << "sample " << i;

        const auto& saturation = processor->saturationStage();
        EXPECT_TRUE (std::isfinite (saturation.magnetisation()[0]));
        EXPECT_TRUE (std::isfinite (saturation.magneticLastInput()[0]));

        auto next = makeProgramme (2, 256, 48000.0);
        process (*processor, next);
        EXPECT_TRUE (allFinite (next));
    }
}

// A jump in driven input larger than 0.3 moves the field by 0.3 for one sample only; the stored
// previous input becomes the full new value, so a held input sees no further step.
TEST (MagneticModel, LargeStepIsLimitedForOneSampleThenHeld)
{
    struct Case
    {
        float magnetisation;
        float lastInput;
        float input;
    };

    const Case cases[] {
        { 0.0f, 0.0f, 1.0f },
        { 0.0f, 0.0f, -1.0f },
        { 0.9f, 2.0f, -2.0f },
        { -1.0f, -3.0f, 3.0f },
        { 0.3f, 0.0f, 0.25f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("from M " + std::to_string (c.magnetisation) + ", previous " + std::to_string (c.lastInput) + " to " + std::to_string (c.input));

        float magnetisation = c.magnetisation;
        float lastInput = c.lastInput;

        dsp::magneticStep (c.input, 1.0f, { magnetisation, lastInput });
        EXPECT_EQ (lastInput, c.input);
        EXPECT_LE (std::abs (magnetisation - c.magnetisation), 5.0f * 0.3f + 1.0e-6f);
        EXPECT_LE (std::abs (magnetisation), 1.0f);

        const auto afterStep = magnetisation;

        for (int held = 0; held < 3; ++held)
        {
            dsp::magneticStep (c.input, 1.0f, { magnetisation, lastInput });
            EXPECT_EQ (magnetisation, afterStep) << "a held input must not move the magnetisation";
        }
    }
}

TEST (MagneticModel, MagnetisationStaysWithinItsLimitsOnWildInput)
{
    float magnetisation = 0.0f;
    float lastInput = 0.0f;
    const auto drive = fullDrive (dsp::magneticDriveRange);
    std::uint32_t state = 99u;

    for (int i = 0; i < 20000; ++i)
    {
        state = state * 1664525u + 1013904223u;
        const auto x = (static_cast<float> (state >> 8) / 8388608.0f - 1.0f) * 20.0f;
        const auto before = magnetisation;

        dsp::magneticStep (x, drive, { magnetisation, lastInput });

        ASSERT_LE (std::abs (magnetisation), 1.0f) << "sample " << i;
        ASSERT_LE (std::abs (magnetisation - before), 1.5f + 1.0e-6f) << "sample " << i;
        ASSERT_TRUE (juce::exactlyEqual (magnetisation, 0.0f) || std::abs (magnetisation) >= 1.0e-8f) << "sample " << i;
    }
}

// After a burst the magnetisation keeps its remanent value; the bell and the low-pass pass DC at
// unity, so while the input stays silent the output settles on mix times that value.
TEST (MagneticModel, RemanenceAfterABurstShowsAsAConstantOffset)
{
    constexpr double sampleRate = 48000.0;
    constexpr float intensity = 10.0f;
    auto processor = preparedProcessor (MAGNETIC, LOW, intensity, sampleRate);
    const auto& saturation = processor->saturationStage();

    // Ten cycles of 100 Hz, the last sample an exact zero crossing so that the silence that
    // follows brings no step in the field.
    juce::AudioBuffer<float> burst (2, 4801);

    for (int i = 0; i < burst.getNumSamples(); ++i)
    {
        const auto value = i == 4800 ? 0.0f : static_cast<float> (0.5 * std::sin (juce::MathConstants<double>::twoPi * 100.0 * i / sampleRate));
        burst.setSample (0, i, value);
        burst.setSample (1, i, -value);
    }

    process (*processor, burst);
    const auto remanence = saturation.magnetisation();

    for (auto value : remanence)
        EXPECT_GT (std::abs (value), 1.0e-3f) << "a burst leaves the core magnetised";

    juce::AudioBuffer<float> silence (2, 4800);

    for (int block = 0; block < 4; ++block)
    {
        silence.clear();
        process (*processor, silence);
        EXPECT_EQ (saturation.magnetisation(), remanence) << "silence must not move the magnetisation";
    }

    // Unity at DC within the rounding of single-precision coefficients: the 80 Hz bell's
    // denominator 1 + a1 + a2 is about 1e-4, so its DC gain is exact only to a few 1e-4.
    const auto mix = intensity / 100.0f;

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto offset = mix * remanence[(size_t) ch];
        EXPECT_NEAR (silence.getSample (ch, silence.getNumSamples() - 1), offset, std::abs (offset) * 1.0e-3f) << "channel " << ch;
        // Settled: the bell's float state still creeps towards its fixed point by a few ulps
        // per sample, far below anything audible.
        EXPECT_NEAR (silence.getSample (ch, silence.getNumSamples() - 1), silence.getSample (ch, silence.getNumSamples() - 2), std::abs (offset) * 1.0e-5f) << "settled";
    }
}

//==============================================================================
// TUBE and TRANSFORMER bounds

TEST (ShaperBounds, TubeAndTransformerStayWithinTheirCeilings)
{
    // Drives from the lowest to the highest that each model reaches.
    const float intensities[] { 0.1f, 25.0f, 50.0f, 75.0f, 100.0f };

    // Float rounding at full saturation lands the tube's negative limit one step below -64/75.
    const auto tubeFloor = std::nextafter (-64.0f / 75.0f, -1.0f);

    for (auto intensity : intensities)
    {
        const auto tubeDrive = dsp::mixAmountsFor (intensity, dsp::tubeDriveRange).drive;
        const auto transformerDrive = dsp::mixAmountsFor (intensity, dsp::transformerDriveRange).drive;

        for (auto magnitude = 1.0e-6f; magnitude <= 1000.0f; magnitude *= 1.05f)
        {
            SCOPED_TRACE ("intensity " + std::to_string (intensity) + ", |x| " + std::to_string (magnitude));

            const auto tubePositive = dsp::tubeShape (magnitude, tubeDrive);
            const auto tubeNegative = dsp::tubeShape (-magnitude, tubeDrive);
            ASSERT_LT (tubePositive, 1.32f);
            ASSERT_GE (tubeNegative, tubeFloor);
            ASSERT_NE (tubePositive, -tubeNegative) << "the tube stage is asymmetric";

            ASSERT_LE (std::abs (dsp::transformerShape (magnitude, transformerDrive)), 0.8f);
            ASSERT_EQ (dsp::transformerShape (-magnitude, transformerDrive), -dsp::transformerShape (magnitude, transformerDrive));
        }
    }
}
