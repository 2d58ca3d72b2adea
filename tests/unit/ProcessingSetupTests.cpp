#include <gtest/gtest.h>

#include "ProcessorInspector.h"
#include "ProcessorTestSupport.h"
#include "ExpectedProcessing.h"

#include <complex>

// Preparation and release: oversamplers and latency, filter designs, per-channel state and
// the follower coefficient.

using namespace velmora::test;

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

    /** Feeds silence straight through an oversampler: a cleared one returns exact silence. */
    bool oversamplerIsClear (juce::dsp::Oversampling<float>& oversampler, int numChannels, int numSamples)
    {
        juce::AudioBuffer<float> silence (numChannels, numSamples);
        silence.clear();
        juce::dsp::AudioBlock<float> block (silence);
        oversampler.processSamplesUp (block);
        oversampler.processSamplesDown (block);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                if (! juce::exactlyEqual (silence.getSample (ch, i), 0.0f))
                    return false;

        return true;
    }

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
                EXPECT_EQ (VelmoraProcessorInspector (processor).activeQuality(), quality);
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

    ASSERT_NE (VelmoraProcessorInspector (processor).oversamplerHigh(), nullptr);
    EXPECT_EQ (VelmoraProcessorInspector (processor).oversamplerHigh()->getLatencyInSamples(), 59.5f);
    EXPECT_EQ (processor.getLatencySamples(), velmora::expected::latencyOf ("HIGH"));
}

TEST (ProcessingSetupLatency, QualityChangeIsReportedAtTheNextBlock)
{
    VelmoraAudioProcessor processor;
    applySettings (processor, { TUBE, LOW, 50.0f, false });
    processor.prepareToPlay (44100.0, 128);
    const VelmoraProcessorInspector inspector (processor);
    ASSERT_EQ (processor.getLatencySamples(), 0);

    auto block = makeProgramme (2, 128, 44100.0);

    setPlainValue (processor, ParameterIDs::quality, (float) HIGH);
    EXPECT_EQ (processor.getLatencySamples(), 0) << "nothing changes before the block";
    process (processor, block);
    EXPECT_EQ (processor.getLatencySamples(), velmora::expected::latencyOf ("HIGH"));
    EXPECT_EQ (inspector.activeQuality(), HIGH);

    setPlainValue (processor, ParameterIDs::quality, (float) LOW);
    process (processor, block);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (inspector.activeQuality(), LOW);

    setPlainValue (processor, ParameterIDs::quality, (float) MID);
    process (processor, block);
    EXPECT_EQ (processor.getLatencySamples(), velmora::expected::latencyOf ("MID"));
}

// A switch clears both oversamplers, the one now selected and the other. Each is loaded with
// loud history first; after the switch, silence through it must come out as exact silence.
TEST (ProcessingSetupLatency, QualityChangeResetsBothOversamplers)
{
    struct Case
    {
        int loadedQuality;
        int switchedTo;
    };

    const Case cases[] { { MID, HIGH }, { HIGH, MID }, { MID, LOW }, { HIGH, LOW } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (qualityNames[c.loadedQuality]) + " -> " + qualityNames[c.switchedTo]);

        VelmoraAudioProcessor processor;
        applySettings (processor, { TUBE, c.loadedQuality, 0.0f, false });
        processor.prepareToPlay (48000.0, 256);
        const VelmoraProcessorInspector inspector (processor);

        auto loud = makeProgramme (2, 256, 48000.0);
        process (processor, loud);

        setPlainValue (processor, ParameterIDs::quality, (float) c.switchedTo);
        juce::AudioBuffer<float> silence (2, 256);
        silence.clear();
        process (processor, silence);

        EXPECT_TRUE (allFinite (silence));
        EXPECT_EQ (processor.outputLevelDb.load(), -100.0f) << "the selected oversampler kept history across the switch";
        EXPECT_TRUE (oversamplerIsClear (*inspector.oversamplerMid(), 2, 256));
        EXPECT_TRUE (oversamplerIsClear (*inspector.oversamplerHigh(), 2, 256));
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
    EXPECT_EQ (VelmoraProcessorInspector (processor).activeQuality(), HIGH);
}

//==============================================================================
// Per-channel state

TEST (ProcessingSetupChannels, PreparingAgainFitsEveryVectorAndKeepsExistingChannels)
{
    VelmoraAudioProcessor processor;
    const VelmoraProcessorInspector inspector (processor);
    processor.prepareToPlay (48000.0, 512);
    exercise (processor, { MAGNETIC, LOW, 80.0f, true }, 48000.0);

    const auto magnetisationBefore = inspector.magnetisation();
    const auto lastInputBefore = inspector.magneticLastInput();
    const auto inputRmsBefore = inspector.inputRms();
    const auto outputRmsBefore = inspector.outputRms();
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

        for (const auto& [name, bank] : inspector.filterBanks())
            EXPECT_EQ (bank->size(), expectedSize) << name;

        for (const auto& [name, values] : inspector.floatStates())
            EXPECT_EQ (values->size(), expectedSize) << name;

        EXPECT_EQ (inspector.magnetisation()[0], magnetisationBefore[0]);
        EXPECT_EQ (inspector.magneticLastInput()[0], lastInputBefore[0]);
        EXPECT_EQ (inspector.inputRms()[0], inputRmsBefore[0]);
        EXPECT_EQ (inspector.outputRms()[0], outputRmsBefore[0]);

        for (size_t ch = 1; ch < expectedSize; ++ch)
            for (const auto& [name, values] : inspector.floatStates())
                EXPECT_EQ ((*values)[ch], 0.0f) << name << " of new channel " << ch;
    }
}

// Every filter gets the design's values in an object of its own: equal values, no sharing.
TEST (ProcessingSetupChannels, EveryFilterOwnsEqualCoefficients)
{
    VelmoraAudioProcessor processor;
    ASSERT_TRUE (setLayout (processor, 3, 3));
    processor.prepareToPlay (44100.0, 256);

    for (const auto& [name, bank] : VelmoraProcessorInspector (processor).filterBanks())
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
    const VelmoraProcessorInspector inspector (processor);
    processor.prepareToPlay (44100.0, 512);

    std::vector<std::vector<float>> designs;

    for (const auto& [name, bank] : inspector.filterBanks())
        designs.push_back (coefficientsOf (bank->front()));

    exercise (processor, { MAGNETIC, MID, 70.0f, true }, 44100.0);
    exercise (processor, { TUBE, MID, 70.0f, true }, 44100.0);
    const auto magnetisationBefore = inspector.magnetisation();
    const auto inputRmsBefore = inspector.inputRms();

    processor.prepareToPlay (44100.0, 512);

    size_t index = 0;

    for (const auto& [name, bank] : inspector.filterBanks())
        EXPECT_EQ (coefficientsOf (bank->front()), designs[index++]) << name;

    EXPECT_EQ (inspector.magnetisation(), magnetisationBefore);
    EXPECT_EQ (inspector.inputRms(), inputRmsBefore);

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
        const auto smoothing = VelmoraProcessorInspector (processor).rmsSmoothing();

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

    const VelmoraProcessorInspector inspector (processor);
    EXPECT_EQ (inspector.oversamplerMid(), nullptr);
    EXPECT_EQ (inspector.oversamplerHigh(), nullptr);

    for (const auto& [name, bank] : inspector.filterBanks())
        EXPECT_TRUE (bank->empty()) << name;

    for (const auto& [name, values] : inspector.floatStates())
        EXPECT_TRUE (values->empty()) << name;

    EXPECT_EQ (inspector.activeQuality(), MID);
    EXPECT_EQ (inspector.rmsSmoothing(), 0.0f);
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
        const VelmoraProcessorInspector inspector (processor);
        applySettings (processor, settings);
        processor.prepareToPlay (48000.0, 512);
        exercise (processor, settings, 48000.0);

        const auto* oversamplerMid = inspector.oversamplerMid();
        const auto* oversamplerHigh = inspector.oversamplerHigh();
        const auto* magnetisationData = inspector.magnetisation().data();
        const auto* lowPassCoefficients = inspector.magneticLowPass().front().coefficients.get();
        const auto smoothing = inspector.rmsSmoothing();
        const auto outputLevel = processor.outputLevelDb.load();

        processor.releaseResources();

        EXPECT_EQ (inspector.oversamplerMid(), oversamplerMid);
        EXPECT_EQ (inspector.oversamplerHigh(), oversamplerHigh);
        EXPECT_EQ (inspector.magnetisation().data(), magnetisationData);
        EXPECT_EQ (inspector.magneticLowPass().front().coefficients.get(), lowPassCoefficients);
        EXPECT_EQ (inspector.rmsSmoothing(), smoothing);
        EXPECT_EQ (inspector.activeQuality(), HIGH);
        EXPECT_EQ (processor.getLatencySamples(), velmora::expected::latencyOf ("HIGH"));
        EXPECT_EQ (processor.outputLevelDb.load(), outputLevel) << "release leaves the levels alone";

        for (const auto& [name, values] : inspector.floatStates())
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
        processor.prepareToPlay (sampleRate, 256);
        const VelmoraProcessorInspector inspector (processor);

        const std::pair<const VelmoraProcessorInspector::FilterBank*, Coefficients::Ptr> expected[] {
            { &inspector.transformerLowPeak(), Coefficients::makePeakFilter (sampleRate, corner (60.0f), 0.7f, dB (2.0f)) },
            { &inspector.transformerHighShelf(), Coefficients::makeHighShelf (sampleRate, corner (8000.0f), 0.7f, dB (1.0f)) },
            { &inspector.tubePeak(), Coefficients::makePeakFilter (sampleRate, corner (3000.0f), 0.7f, dB (1.5f)) },
            { &inspector.magneticLowPeak(), Coefficients::makePeakFilter (sampleRate, corner (80.0f), 0.7f, dB (2.5f)) },
            { &inspector.magneticLowPass(), Coefficients::makeLowPass (sampleRate, corner (12000.0f), 0.707f) },
        };

        for (const auto& [bank, design] : expected)
        {
            const std::vector<float> designed (design->coefficients.begin(), design->coefficients.end());
            EXPECT_EQ (coefficientsOf (bank->front()), designed);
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

            for (const auto& [name, bank] : VelmoraProcessorInspector (processor).filterBanks())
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
