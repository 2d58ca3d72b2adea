#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"
#include "ExpectedProcessing.h"

#include <complex>

// Preparation and release: oversamplers and latency, filter designs, per-channel state and
// the follower coefficient, at the processor and, where a stage's own behaviour is meant, at
// the stage.

using namespace velmora::test;
using velmora::dsp::OversamplingStage;
using velmora::dsp::SaturationStage;
using ToneFilter = SaturationStage::ToneFilter;

namespace
{
    std::vector<float> coefficientsOf (const juce::dsp::IIR::Filter<float>& filter)
    {
        const auto& values = filter.coefficients->coefficients;
        return { values.begin(), values.end() };
    }

    /** Processes the programme at some intensity so that every piece of state has moved. */
    void exercise (VelmoraAudioProcessor& processor, const Settings& settings, double sampleRate, int numChannels = 2, int numSamples = 512)
    {
        applySettings (processor, settings);
        auto programme = makeProgramme (numChannels, numSamples, sampleRate);
        process (processor, programme);
    }

    /** Feeds silence through the stage at its selected quality with the model at rest (intensity
        0): one without history returns exact silence. */
    bool stageIsClear (OversamplingStage& stage, SaturationStage& saturation, int numChannels, int numSamples)
    {
        juce::AudioBuffer<float> silence (numChannels, numSamples);
        silence.clear();
        stage.process (juce::dsp::AudioBlock<float> (silence), saturation, TUBE, 0.0f);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                if (! juce::exactlyEqual (silence.getSample (ch, i), 0.0f))
                    return false;

        return true;
    }

    // Quality switches with audio in the quality left: between the two oversamplers and from each to
    // the host rate.
    struct QualitySwitch
    {
        int loadedQuality;
        int switchedTo;
    };

    constexpr QualitySwitch qualitySwitches[] { { MID, HIGH }, { HIGH, MID }, { MID, LOW }, { HIGH, LOW } };

    /** The poles of a biquad stored as the framework keeps it: b0 b1 b2 a1 a2, with a0 = 1. */
    std::array<std::complex<double>, 2> polesOf (const juce::dsp::IIR::Filter<float>& filter)
    {
        const auto& c = filter.coefficients->coefficients;
        const std::complex<double> a1 = c[3], a2 = c[4];
        const auto root = std::sqrt (a1 * a1 - 4.0 * a2);
        return { (-a1 + root) / 2.0, (-a1 - root) / 2.0 };
    }
} // namespace

//==============================================================================
// Latency

TEST (ProcessingSetupLatency, DependsOnQualityAloneAtEveryRateAndBlockSize)
{
    const auto& expectedLatency = velmora::expected::latencyByQualityIndex;

    for (auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        for (int quality = LOW; quality <= HIGH; ++quality)
        {
            for (auto blockSize : { 64, 512 })
            {
                SCOPED_TRACE (std::to_string (sampleRate) + " Hz, " + qualityNames[quality] + ", block " + std::to_string (blockSize));

                VelmoraAudioProcessor processor;
                setPlainValue (processor, ParameterIDs::quality, (float) quality);
                processor.prepareToPlay (sampleRate, blockSize);

                EXPECT_EQ (processor.getLatencySamples(), expectedLatency[quality]);
                EXPECT_EQ (processor.oversamplingStage().quality(), quality);
            }
        }
    }
}

// HIGH's half-band cascade has a latency of 59.5 samples; the host is told 59, not 60.
TEST (ProcessingSetupLatency, FractionalLatencyIsTruncated)
{
    VelmoraAudioProcessor processor;
    setPlainValue (processor, ParameterIDs::quality, (float) HIGH);
    processor.prepareToPlay (48000.0, 256);

    const auto* oversampler = processor.oversamplingStage().oversamplerFor (HIGH);
    ASSERT_NE (oversampler, nullptr);
    EXPECT_EQ (oversampler->getLatencyInSamples(), 59.5f);
    EXPECT_EQ (processor.getLatencySamples(), velmora::expected::latencyOf ("HIGH"));
}

TEST (ProcessingSetupLatency, QualityChangeIsReportedAtTheNextBlock)
{
    VelmoraAudioProcessor processor;
    applySettings (processor, { TUBE, LOW, 50.0f, false });
    processor.prepareToPlay (44100.0, 128);
    const auto& oversampling = processor.oversamplingStage();
    ASSERT_EQ (processor.getLatencySamples(), 0);

    auto block = makeProgramme (2, 128, 44100.0);

    setPlainValue (processor, ParameterIDs::quality, (float) HIGH);
    EXPECT_EQ (processor.getLatencySamples(), 0) << "nothing changes before the block";
    process (processor, block);
    EXPECT_EQ (processor.getLatencySamples(), velmora::expected::latencyOf ("HIGH"));
    EXPECT_EQ (oversampling.quality(), HIGH);

    setPlainValue (processor, ParameterIDs::quality, (float) LOW);
    process (processor, block);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (oversampling.quality(), LOW);

    setPlainValue (processor, ParameterIDs::quality, (float) MID);
    process (processor, block);
    EXPECT_EQ (processor.getLatencySamples(), velmora::expected::latencyOf ("MID"));
}

// After a switch the selected oversampler holds no history: silence through the processor comes
// out as exact silence. The stage's own test below loads both oversamplers.
TEST (ProcessingSetupLatency, QualityChangeLeavesNoHistoryInTheSelectedPath)
{
    for (const auto& c : qualitySwitches)
    {
        SCOPED_TRACE (std::string (qualityNames[c.loadedQuality]) + " -> " + qualityNames[c.switchedTo]);

        VelmoraAudioProcessor processor;
        applySettings (processor, { TUBE, c.loadedQuality, 0.0f, false });
        processor.prepareToPlay (48000.0, 256);

        auto loud = makeProgramme (2, 256, 48000.0);
        process (processor, loud);

        setPlainValue (processor, ParameterIDs::quality, (float) c.switchedTo);
        juce::AudioBuffer<float> silence (2, 256);
        silence.clear();
        process (processor, silence);

        EXPECT_TRUE (allFinite (silence));
        EXPECT_EQ (processor.outputLevelDb.load(), -100.0f) << "the selected oversampler kept history across the switch";
    }
}

// A switch clears both oversamplers, the one left and the one selected. Each is loaded with loud
// history first (the one switched to, then the one switched from); after the switch silence
// through the selected quality, and then through the one left, must come out as exact silence.
TEST (OversamplingStageQuality, ChangeClearsBothOversamplers)
{
    for (const auto& c : qualitySwitches)
    {
        SCOPED_TRACE (std::string (qualityNames[c.loadedQuality]) + " -> " + qualityNames[c.switchedTo]);

        SaturationStage saturation;
        saturation.prepare (48000.0, 2);
        OversamplingStage stage;
        stage.prepare (2, 256);

        for (const auto quality : { c.switchedTo, c.loadedQuality })
        {
            stage.selectQuality (quality);
            auto loud = makeProgramme (2, 256, 48000.0);
            stage.process (juce::dsp::AudioBlock<float> (loud), saturation, TUBE, 0.0f);
        }

        EXPECT_TRUE (stage.selectQuality (c.switchedTo));
        EXPECT_FALSE (stage.selectQuality (c.switchedTo)) << "the same quality again is no change";
        EXPECT_TRUE (stageIsClear (stage, saturation, 2, 256));

        stage.selectQuality (c.loadedQuality);
        EXPECT_TRUE (stageIsClear (stage, saturation, 2, 256));
    }
}

TEST (ProcessingSetupLatency, RestoredHighQualityIsReportedByTheFirstPreparation)
{
    juce::MemoryBlock savedState;
    {
        VelmoraAudioProcessor saved;
        setPlainValue (saved, ParameterIDs::quality, (float) HIGH);
        saved.getStateInformation (savedState);
    }

    VelmoraAudioProcessor processor;
    processor.setStateInformation (savedState.getData(), (int) savedState.getSize());
    EXPECT_EQ (processor.getLatencySamples(), 0) << "nothing is reported before preparation";

    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), velmora::expected::latencyOf ("HIGH"));
    EXPECT_EQ (processor.oversamplingStage().quality(), HIGH);
}

//==============================================================================
// Per-channel state

TEST (ProcessingSetupChannels, PreparingAgainFitsEveryVectorAndKeepsExistingChannels)
{
    VelmoraAudioProcessor processor;
    const auto& saturation = processor.saturationStage();
    const auto& autoGain = processor.autoGainStage();
    processor.prepareToPlay (48000.0, 512);
    exercise (processor, { MAGNETIC, LOW, 80.0f, true }, 48000.0);

    const auto magnetisationBefore = saturation.magnetisation();
    const auto lastInputBefore = saturation.magneticLastInput();
    const auto inputRmsBefore = autoGain.inputRms();
    const auto outputRmsBefore = autoGain.outputRms();
    ASSERT_NE (magnetisationBefore[0], 0.0f);
    ASSERT_NE (inputRmsBefore[0], 0.0f);

    struct Step
    {
        int numChannels;
        const char* description;
    };

    // Down to mono drops channel 1; back up to four brings it back as a new, zeroed channel.
    for (const auto& step : { Step { 1, "fewer channels" }, Step { 4, "more channels" } })
    {
        SCOPED_TRACE (step.description);
        ASSERT_TRUE (setLayout (processor, step.numChannels, step.numChannels));
        processor.prepareToPlay (48000.0, 512);

        const auto expectedSize = (size_t) step.numChannels;

        for (const auto& [name, bank] : filterBanksOf (saturation))
            EXPECT_EQ (bank->size(), expectedSize) << name;

        for (const auto& [name, values] : channelStatesOf (processor))
            EXPECT_EQ (values->size(), expectedSize) << name;

        EXPECT_EQ (saturation.magnetisation()[0], magnetisationBefore[0]);
        EXPECT_EQ (saturation.magneticLastInput()[0], lastInputBefore[0]);
        EXPECT_EQ (autoGain.inputRms()[0], inputRmsBefore[0]);
        EXPECT_EQ (autoGain.outputRms()[0], outputRmsBefore[0]);

        for (size_t ch = 1; ch < expectedSize; ++ch)
            for (const auto& [name, values] : channelStatesOf (processor))
                EXPECT_EQ ((*values)[ch], 0.0f) << name << " of new channel " << ch;
    }
}

// Every filter gets the design's values in an object of its own: equal values, no sharing.
TEST (ProcessingSetupChannels, EveryFilterOwnsEqualCoefficients)
{
    VelmoraAudioProcessor processor;
    ASSERT_TRUE (setLayout (processor, 3, 3));
    processor.prepareToPlay (44100.0, 256);

    for (const auto& [name, bank] : filterBanksOf (processor.saturationStage()))
    {
        SCOPED_TRACE (name);
        ASSERT_EQ (bank->size(), 3u);

        for (size_t ch = 0; ch < bank->size(); ++ch)
        {
            EXPECT_EQ (coefficientsOf ((*bank)[ch]), coefficientsOf ((*bank)[0]));
            EXPECT_EQ ((*bank)[ch].coefficients->coefficients.size(), 5) << "a biquad";

            for (size_t other = ch + 1; other < bank->size(); ++other)
                EXPECT_NE ((*bank)[ch].coefficients.get(), (*bank)[other].coefficients.get());
        }
    }
}

// The same preparation twice: designs unchanged, filter and oversampler history gone,
// magnetisation and followers kept. Without history, TUBE (whose only memory is its filter)
// must then match a freshly prepared processor at MID.
TEST (ProcessingSetupChannels, IdenticalPreparationClearsHistoryButKeepsLevels)
{
    VelmoraAudioProcessor processor;
    const auto& saturation = processor.saturationStage();
    processor.prepareToPlay (44100.0, 512);

    std::vector<std::vector<float>> designs;

    for (const auto& [name, bank] : filterBanksOf (saturation))
        designs.push_back (coefficientsOf (bank->front()));

    exercise (processor, { MAGNETIC, MID, 70.0f, true }, 44100.0);
    exercise (processor, { TUBE, MID, 70.0f, true }, 44100.0);
    const auto magnetisationBefore = saturation.magnetisation();
    const auto inputRmsBefore = processor.autoGainStage().inputRms();

    processor.prepareToPlay (44100.0, 512);

    size_t index = 0;

    for (const auto& [name, bank] : filterBanksOf (saturation))
        EXPECT_EQ (coefficientsOf (bank->front()), designs[index++]) << name;

    EXPECT_EQ (saturation.magnetisation(), magnetisationBefore);
    EXPECT_EQ (processor.autoGainStage().inputRms(), inputRmsBefore);

    VelmoraAudioProcessor fresh;
    applySettings (fresh, { TUBE, MID, 70.0f, false });
    fresh.prepareToPlay (44100.0, 512);
    setPlainValue (processor, ParameterIDs::autoGain, 0.0f);

    auto afterRepreparing = makeProgramme (2, 512, 44100.0);
    auto fromFresh = makeProgramme (2, 512, 44100.0);
    process (processor, afterRepreparing);
    process (fresh, fromFresh);
    EXPECT_TRUE (bitIdentical (afterRepreparing, fromFresh));
}

//==============================================================================
// Follower coefficient

TEST (ProcessingSetupSmoothing, FollowerCoefficientIsAHundredMillisecondOnePole)
{
    struct Case
    {
        double sampleRate;
        double expected; // to the seven digits given, so compared in double
    };

    const Case cases[] { { 44100.0, 0.9997733 }, { 48000.0, 0.9997917 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        VelmoraAudioProcessor processor;
        processor.prepareToPlay (c.sampleRate, 512);
        const auto smoothing = processor.autoGainStage().smoothing();

        EXPECT_NEAR ((double) smoothing, c.expected, 5.0e-8);
        EXPECT_EQ (smoothing, ::expf (-1.0f / (0.1f * static_cast<float> (c.sampleRate)))) << "single precision throughout";
    }
}

//==============================================================================
// Release

TEST (ProcessingSetupRelease, BeforeAnyPreparationDoesNothing)
{
    VelmoraAudioProcessor processor;
    processor.releaseResources();

    const auto& oversampling = processor.oversamplingStage();
    EXPECT_EQ (oversampling.oversamplerFor (MID), nullptr);
    EXPECT_EQ (oversampling.oversamplerFor (HIGH), nullptr);

    for (const auto& [name, bank] : filterBanksOf (processor.saturationStage()))
        EXPECT_TRUE (bank->empty()) << name;

    for (const auto& [name, values] : channelStatesOf (processor))
        EXPECT_TRUE (values->empty()) << name;

    EXPECT_EQ (oversampling.quality(), MID);
    EXPECT_EQ (processor.autoGainStage().smoothing(), 0.0f);
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

// Release returns every model to silence without freeing anything: a released processor then
// behaves exactly like a freshly prepared one, and every allocation is still in place.
TEST (ProcessingSetupRelease, ClearsStateButKeepsAllocations)
{
    for (int model = MAGNETIC; model <= DIODE; ++model)
    {
        SCOPED_TRACE (modelNames[model]);
        const Settings settings { model, HIGH, 90.0f, true };

        VelmoraAudioProcessor processor;
        const auto& oversampling = processor.oversamplingStage();
        const auto& saturation = processor.saturationStage();
        applySettings (processor, settings);
        processor.prepareToPlay (48000.0, 512);
        exercise (processor, settings, 48000.0);

        const auto* oversamplerMid = oversampling.oversamplerFor (MID);
        const auto* oversamplerHigh = oversampling.oversamplerFor (HIGH);
        const auto* magnetisationData = saturation.magnetisation().data();
        const auto* lowPassCoefficients = saturation.filters (ToneFilter::magneticLowPass).front().coefficients.get();
        const auto smoothing = processor.autoGainStage().smoothing();
        const auto outputLevel = processor.outputLevelDb.load();

        processor.releaseResources();

        EXPECT_EQ (oversampling.oversamplerFor (MID), oversamplerMid);
        EXPECT_EQ (oversampling.oversamplerFor (HIGH), oversamplerHigh);
        EXPECT_EQ (saturation.magnetisation().data(), magnetisationData);
        EXPECT_EQ (saturation.filters (ToneFilter::magneticLowPass).front().coefficients.get(), lowPassCoefficients);
        EXPECT_EQ (processor.autoGainStage().smoothing(), smoothing);
        EXPECT_EQ (oversampling.quality(), HIGH);
        EXPECT_EQ (processor.getLatencySamples(), velmora::expected::latencyOf ("HIGH"));
        EXPECT_EQ (processor.outputLevelDb.load(), outputLevel) << "release leaves the levels alone";

        for (const auto& [name, values] : channelStatesOf (processor))
            for (auto value : *values)
                EXPECT_EQ (value, 0.0f) << name;

        VelmoraAudioProcessor fresh;
        applySettings (fresh, settings);
        fresh.prepareToPlay (48000.0, 512);

        auto afterRelease = makeProgramme (2, 512, 48000.0);
        auto fromFresh = makeProgramme (2, 512, 48000.0);
        process (processor, afterRelease);
        process (fresh, fromFresh);
        EXPECT_TRUE (bitIdentical (afterRelease, fromFresh));
    }
}

//==============================================================================
// Low sample rates

// The designs assume rates above 24 kHz. Below that a corner at or past half the sample rate
// would give a degenerate or unstable biquad, so the product pulls every corner down to 45 %
// of the sample rate: the 12 kHz low-pass runs at 10.8 kHz at 24 kHz, the 8 kHz shelf at
// 3.6 kHz at 8 kHz. Corners already below that limit keep their nominal frequency.
TEST (ProcessingSetupLowRates, DesignCornersAreLimitedToFortyFivePercentOfTheRate)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    const auto dB = [] (float decibels) { return juce::Decibels::decibelsToGain (decibels); };

    for (auto sampleRate : { 8000.0, 16000.0, 22050.0, 24000.0 })
    {
        SCOPED_TRACE (sampleRate);
        const auto corner = [sampleRate] (float nominal) { return juce::jmin (nominal, static_cast<float> (sampleRate * 0.45)); };

        VelmoraAudioProcessor processor;
        SaturationStage stage;
        stage.prepare (sampleRate, 2);

        const std::pair<ToneFilter, Coefficients::Ptr> expected[] {
            { ToneFilter::transformerLowPeak, Coefficients::makePeakFilter (sampleRate, corner (60.0f), 0.7f, dB (2.0f)) },
            { ToneFilter::transformerHighShelf, Coefficients::makeHighShelf (sampleRate, corner (8000.0f), 0.7f, dB (1.0f)) },
            { ToneFilter::tubePeak, Coefficients::makePeakFilter (sampleRate, corner (3000.0f), 0.7f, dB (1.5f)) },
            { ToneFilter::magneticLowPeak, Coefficients::makePeakFilter (sampleRate, corner (80.0f), 0.7f, dB (2.5f)) },
            { ToneFilter::magneticLowPass, Coefficients::makeLowPass (sampleRate, corner (12000.0f), 0.707f) },
        };

        for (const auto& [which, design] : expected)
        {
            const std::vector<float> designed (design->coefficients.begin(), design->coefficients.end());

            for (const auto& filter : stage.filters (which))
                EXPECT_EQ (coefficientsOf (filter), designed) << "filter " << static_cast<int> (which);
        }
    }
}

TEST (ProcessingSetupLowRates, EveryFilterIsStableAndLoudSignalsStayBounded)
{
    for (auto sampleRate : { 8000.0, 16000.0, 22050.0, 24000.0 })
    {
        SCOPED_TRACE (sampleRate);

        {
            VelmoraAudioProcessor processor;
            processor.prepareToPlay (sampleRate, 256);

            for (const auto& [name, bank] : filterBanksOf (processor.saturationStage()))
                for (const auto& pole : polesOf (bank->front()))
                    EXPECT_LT (std::abs (pole), 1.0) << name;
        }

        for (int model = MAGNETIC; model <= DIODE; ++model)
        {
            for (int quality = LOW; quality <= HIGH; ++quality)
            {
                const Settings settings { model, quality, 100.0f, false };
                SCOPED_TRACE (describe (settings));

                VelmoraAudioProcessor processor;
                applySettings (processor, settings);
                processor.prepareToPlay (sampleRate, 256);

                // Full-scale square waves near half the sample rate and at 100 Hz, 1.5 times full scale.
                float peak = 0.0f;

                for (int block = 0; block < 40; ++block)
                {
                    juce::AudioBuffer<float> loud (2, 256);

                    for (int i = 0; i < 256; ++i)
                    {
                        const auto n = block * 256 + i;
                        loud.setSample (0, i, (n % 2 == 0) ? 1.5f : -1.5f);
                        loud.setSample (1, i, ((n * 200) / (int) sampleRate) % 2 == 0 ? 1.5f : -1.5f);
                    }

                    process (processor, loud);
                    ASSERT_TRUE (allFinite (loud)) << "block " << block;
                    peak = std::max (peak, loud.getMagnitude (0, 256));
                }

                EXPECT_LT (peak, 10.0f);
            }
        }
    }
}
