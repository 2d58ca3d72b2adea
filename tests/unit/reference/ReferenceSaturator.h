#pragma once

#include <deque>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

namespace velmora::test
{
    /** The raw parameter values of one block, exactly as the audio thread reads them. */
    struct ReferenceSettings
    {
        float intensity = 50.0f;
        int model = 0;
        int quality = 1;
        float autoGain = 0.0f;
        bool bypassed = false; // the host's bypass switch
    };

    /** A second, deliberately plain implementation of Velmora's signal path: set-up, block
        pipeline, the four saturation models, metering and automatic gain, and the bypass.

        It is written from the product's description alone, never from the plug-in's code, so
        that the plug-in can be checked against it sample by sample. Every expression keeps the
        written order and form in single precision; nothing here is optimised.

        It covers host rates above 24 kHz (where every tone filter is designed at its nominal
        corner) and buffers whose channel count equals the prepared one.
    */
    class ReferenceSaturator
    {
    public:
        void prepare (double sampleRate, int maximumBlockSize, int numChannels, int quality);
        void release();

        /** Processes one block in place. Output channels from numInputChannels upwards are
            cleared first; a negative count means "as many inputs as outputs". */
        void process (juce::AudioBuffer<float>& buffer, const ReferenceSettings& settings, int numInputChannels = -1);

        int getLatencySamples() const noexcept { return latencySamples; }
        int getActiveQuality() const noexcept { return activeQuality; }
        float getInputLevelDb() const noexcept { return inputLevelDb; }
        float getOutputLevelDb() const noexcept { return outputLevelDb; }
        float getRmsSmoothing() const noexcept { return rmsSmoothing; }
        const std::vector<float>& getMagnetisation() const noexcept { return magnetisation; }
        const std::vector<float>& getMagneticLastInput() const noexcept { return magneticLastInput; }
        const std::vector<float>& getInputRms() const noexcept { return inputRms; }
        const std::vector<float>& getOutputRms() const noexcept { return outputRms; }

        /** The shaper stages alone, per sample, before any tone filter. */
        static float tubeShape (float x, float drive);
        static float transformerShape (float x, float drive);
        static float diodeShape (float x, float drive);

    private:
        using Filter = juce::dsp::IIR::Filter<float>;
        using Coefficients = juce::dsp::IIR::Coefficients<float>;

        void applySaturation (juce::dsp::AudioBlock<float> block, int model, float intensity);
        float magneticSample (float x, float drive, size_t channel);
        static float measurePeakDb (const juce::AudioBuffer<float>& buffer);
        void updateRmsFollowers (const juce::AudioBuffer<float>& buffer, std::vector<float>& followers) const;
        void applyAutoGain (juce::AudioBuffer<float>& buffer) const;
        void reportLatencyOf (int quality);
        void restartInputHistory();
        juce::AudioBuffer<float> inputAsTheFollowersHearIt (const juce::AudioBuffer<float>& buffer);

        std::unique_ptr<juce::dsp::Oversampling<float>> oversamplerMid, oversamplerHigh;
        int activeQuality = 1;
        int latencySamples = 0;
        float inputLevelDb = -100.0f;
        float outputLevelDb = -100.0f;

        std::vector<Filter> transformerLowPeak, transformerHighShelf, tubePeak, magneticLowPeak, magneticLowPass;
        std::vector<float> magnetisation, magneticLastInput, inputRms, outputRms;
        float rmsSmoothing = 0.0f;

        // The input followers hear the input delayed by the reported latency.
        std::vector<std::deque<float>> inputHistory;

        // Bypass: every input sample since preparation, per channel, and how far the output has
        // moved from the processed stream towards the dry one, in samples of the crossfade.
        void applyBypass (juce::AudioBuffer<float>& processed, const juce::AudioBuffer<float>& input, bool bypassed);
        std::vector<std::vector<float>> everyInput;
        int crossfadeLength = 1;
        int towardsDry = 0;
        bool runSincePreparation = false;
    };
} // namespace velmora::test
