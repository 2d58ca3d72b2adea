// Cost of the audio path: the whole pipeline per model and quality, and the pieces it is made
// of (a plain copy, the oversamplers alone, the model stage alone), measured in the same run so
// their ratios are meaningful. Counters: ns per host-rate sample frame and the real-time factor.
#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include "PluginProcessor.h"
#include "dsp/SaturationStage.h"

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int numChannels = 2;


    // A steady, busy programme: two detuned tones and a little noise, different per channel.
    void fillProgramme (juce::AudioBuffer<float>& buffer, int offset = 0)
    {
        juce::Random random (1234 + offset);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            auto* samples = buffer.getWritePointer (ch);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto t = static_cast<float> (i + offset) / static_cast<float> (sampleRate);
                samples[i] = 0.5f * std::sin (juce::MathConstants<float>::twoPi * (110.0f + 3.0f * static_cast<float> (ch)) * t)
                           + 0.3f * std::sin (juce::MathConstants<float>::twoPi * 1870.0f * t)
                           + 0.05f * (random.nextFloat() * 2.0f - 1.0f);
            }
        }
    }

    void setParameter (VelmoraAudioProcessor& processor, const char* id, float plain)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    void reportPerFrame (benchmark::State& state, double framesPerIteration)
    {
        const auto frames = static_cast<double> (state.iterations()) * framesPerIteration;
        state.counters["ns_per_frame"] = benchmark::Counter (frames * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["realtime_x"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
    }

    // One prepared processor, with the framework's message manager alive for its parameter tree.
    struct Fixture
    {
        juce::ScopedJuceInitialiser_GUI framework;
        VelmoraAudioProcessor processor;
        juce::AudioBuffer<float> programme { numChannels, blockSize * 4 };
        juce::MidiBuffer midi;

        explicit Fixture (int channels = numChannels)
        {
            if (channels == 1)
            {
                juce::AudioProcessor::BusesLayout mono;
                mono.inputBuses.add (juce::AudioChannelSet::mono());
                mono.outputBuses.add (juce::AudioChannelSet::mono());
                processor.setBusesLayout (mono);
            }

            processor.prepareToPlay (sampleRate, blockSize * 4);
            fillProgramme (programme);
        }
    };

    // The model stage alone, prepared as the processor prepares it, with room for a host block
    // at 4x.
    struct ModelStageFixture
    {
        velmora::dsp::SaturationStage stage;
        juce::AudioBuffer<float> programme { numChannels, blockSize * 4 };
        juce::AudioBuffer<float> work { numChannels, blockSize * 4 };

        explicit ModelStageFixture (int channels = numChannels)
        {
            stage.prepare (sampleRate, static_cast<size_t> (channels));
            fillProgramme (programme);
        }
    };

    void copyBlock (const juce::AudioBuffer<float>& from, juce::AudioBuffer<float>& to, int channels, int samples)
    {
        for (int ch = 0; ch < channels; ++ch)
            to.copyFrom (ch, 0, from, ch, 0, samples);
    }
} // namespace

static void BM_BufferCopy (benchmark::State& state)
{
    juce::AudioBuffer<float> from (numChannels, blockSize), to (numChannels, blockSize);
    fillProgramme (from);

    for (auto _ : state)
    {
        copyBlock (from, to, numChannels, blockSize);
        benchmark::DoNotOptimize (to.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    reportPerFrame (state, blockSize);
}
BENCHMARK (BM_BufferCopy);

// Up- and down-sampling alone, with the processor's own oversampler settings.
static void BM_OversamplingAlone (benchmark::State& state)
{
    const auto stages = static_cast<size_t> (state.range (0));
    juce::dsp::Oversampling<float> oversampler (numChannels, stages, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
    oversampler.initProcessing (blockSize);

    juce::AudioBuffer<float> programme (numChannels, blockSize), work (numChannels, blockSize);
    fillProgramme (programme);

    for (auto _ : state)
    {
        copyBlock (programme, work, numChannels, blockSize);
        juce::dsp::AudioBlock<float> block (work);
        auto up = oversampler.processSamplesUp (block);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        oversampler.processSamplesDown (block);
        benchmark::ClobberMemory();
    }

    state.SetLabel (stages == 1 ? "2x" : "4x");
    reportPerFrame (state, blockSize);
}
BENCHMARK (BM_OversamplingAlone)->Arg (1)->Arg (2);

// The same work channel by channel, each through an oversampler of its own: the framework's
// scalar path, which runs a stereo pair's channels one after the other. The yardstick the
// side-by-side pair is measured against.
static void BM_OversamplingChannelByChannel (benchmark::State& state)
{
    const auto stages = static_cast<size_t> (state.range (0));
    std::vector<std::unique_ptr<juce::dsp::Oversampling<float>>> oversamplers;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        oversamplers.push_back (std::make_unique<juce::dsp::Oversampling<float>> (1, stages, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false));
        oversamplers.back()->initProcessing (blockSize);
    }

    juce::AudioBuffer<float> programme (numChannels, blockSize), work (numChannels, blockSize);
    fillProgramme (programme);

    for (auto _ : state)
    {
        copyBlock (programme, work, numChannels, blockSize);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            juce::dsp::AudioBlock<float> block (work.getArrayOfWritePointers() + ch, 1, blockSize);
            auto up = oversamplers[(size_t) ch]->processSamplesUp (block);
            benchmark::DoNotOptimize (up.getChannelPointer (0));
            oversamplers[(size_t) ch]->processSamplesDown (block);
        }

        benchmark::ClobberMemory();
    }

    state.SetLabel (stages == 1 ? "2x" : "4x");
    reportPerFrame (state, blockSize);
}
BENCHMARK (BM_OversamplingChannelByChannel)->Arg (1)->Arg (2);

// The model stage alone, on as many samples as it sees per host block at each quality.
static void BM_ModelStageAlone (benchmark::State& state)
{
    const auto model = static_cast<int> (state.range (0));
    const auto factor = 1 << state.range (1);
    const auto samples = blockSize * factor;
    ModelStageFixture fixture;

    for (auto _ : state)
    {
        copyBlock (fixture.programme, fixture.work, numChannels, samples);
        juce::dsp::AudioBlock<float> block (fixture.work.getArrayOfWritePointers(), numChannels, static_cast<size_t> (samples));
        fixture.stage.process (block, model, 70.0f);
        benchmark::ClobberMemory();
    }

    state.SetLabel (std::string (modelNames[model]) + " at " + qualityNames[state.range (1)]);
    reportPerFrame (state, blockSize);
}
BENCHMARK (BM_ModelStageAlone)->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1, 2 } });

// The whole block, as a host runs it, active or with the host's bypass on.
static void runPipeline (benchmark::State& state, int model, int quality, bool bypassed, int channels = numChannels)
{
    Fixture fixture (channels);
    setParameter (fixture.processor, "MODEL", static_cast<float> (model));
    setParameter (fixture.processor, "QUALITY", static_cast<float> (quality));
    setParameter (fixture.processor, "INTENSITY", 70.0f);

    juce::AudioBuffer<float> block (channels, blockSize);

    for (auto _ : state)
    {
        copyBlock (fixture.programme, block, channels, blockSize);

        if (bypassed)
            fixture.processor.processBlockBypassed (block, fixture.midi);
        else
            fixture.processor.processBlock (block, fixture.midi);

        benchmark::ClobberMemory();
    }

    state.SetLabel (std::string (modelNames[model]) + " at " + qualityNames[quality] + (bypassed ? ", bypassed" : "")
                    + (channels == 1 ? ", mono" : ""));
    reportPerFrame (state, blockSize);
}

static void BM_Pipeline (benchmark::State& state)
{
    runPipeline (state, static_cast<int> (state.range (0)), static_cast<int> (state.range (1)), false);
}
BENCHMARK (BM_Pipeline)->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1, 2 } });

// Bypassed, the processing runs unheard and the delayed input goes out, so a bypassed instance
// costs what an active one does, and no more.
static void BM_PipelineBypassed (benchmark::State& state)
{
    runPipeline (state, MAGNETIC, static_cast<int> (state.range (0)), true);
}
BENCHMARK (BM_PipelineBypassed)->Arg (0)->Arg (1)->Arg (2);

// MAGNETIC at HIGH, the heaviest setting, on one channel and on two.
static void BM_PipelineChannels (benchmark::State& state)
{
    runPipeline (state, MAGNETIC, HIGH, false, static_cast<int> (state.range (0)));
}
BENCHMARK (BM_PipelineChannels)->Arg (1)->Arg (2);

// MAGNETIC's model stage on one channel and on two: the channels are independent, so a stereo
// block should cost little more than a mono one.
static void BM_MagneticChannels (benchmark::State& state)
{
    const auto channels = static_cast<int> (state.range (0));
    ModelStageFixture fixture (channels);
    const auto samples = blockSize * 4;

    for (auto _ : state)
    {
        copyBlock (fixture.programme, fixture.work, channels, samples);
        juce::dsp::AudioBlock<float> block (fixture.work.getArrayOfWritePointers(), static_cast<size_t> (channels), static_cast<size_t> (samples));
        fixture.stage.process (block, MAGNETIC, 70.0f);
        benchmark::ClobberMemory();
    }

    state.SetLabel (channels == 1 ? "mono" : "stereo");
    reportPerFrame (state, samples);
}
BENCHMARK (BM_MagneticChannels)->Arg (1)->Arg (2);

BENCHMARK_MAIN();
