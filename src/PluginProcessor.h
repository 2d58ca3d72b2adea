#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "Parameters.h"
#include "dsp/BypassCrossfade.h"
#include "dsp/FollowerDelay.h"

class VelmoraAudioProcessor : public juce::AudioProcessor
{
public:
    VelmoraAudioProcessor();
    ~VelmoraAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    // The wrappers' bypass (VST3's Bypass parameter, LV2's enabled port) lands here.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    juce::AudioProcessorValueTreeState parameters;

    // Peak levels of the last block in dBFS, written by the audio thread once per block and
    // read by the editor's timer; one relaxed 32-bit store or load each.
    std::atomic<float> inputLevelDb { -100.0f };
    std::atomic<float> outputLevelDb { -100.0f };
    static_assert (std::atomic<float>::is_always_lock_free);

private:
    friend class VelmoraProcessorInspector; // white-box access for the unit tests

    void runBlock (juce::AudioBuffer<float>& buffer, bool bypassed);

    void applySaturation (juce::dsp::AudioBlock<float> block, int model, float intensity);
    void applyMagnetic (juce::dsp::AudioBlock<float>& block, float intensity);
    void applyTube (juce::dsp::AudioBlock<float>& block, float intensity);
    void applyTransformer (juce::dsp::AudioBlock<float>& block, float intensity);
    void applyDiode (juce::dsp::AudioBlock<float>& block, float intensity);

    void runOversampledModelStage (juce::dsp::Oversampling<float>& oversampler,
                                   juce::dsp::AudioBlock<float> block,
                                   int model,
                                   float intensity);

    float measurePeakDb (const juce::AudioBuffer<float>& buffer) const;
    void updateRmsFollowers (const juce::AudioBuffer<float>& buffer, std::vector<float>& followers,
                             velmora::dsp::FollowerDelay* delay = nullptr) const;
    void applyAutoGain (juce::AudioBuffer<float>& buffer) const;

    void clearSignalMemories();
    bool outputIsFinite (const juce::AudioBuffer<float>& buffer) const;

    void reportLatencyOf (int quality);
    int latencyFor (int quality) const;
    size_t preparedChannels() const noexcept;

    // The latency each QUALITY reports, fixed at preparation; read by the audio thread and by a
    // state restore, neither of which overlaps a preparation.
    std::array<int, 3> latencyOfQuality {};

    std::unique_ptr<juce::dsp::Oversampling<float>> oversamplerMid;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversamplerHigh;
    int activeQuality = MID;

    std::vector<juce::dsp::IIR::Filter<float>> transformerLowPeak;
    std::vector<juce::dsp::IIR::Filter<float>> transformerHighShelf;
    std::vector<juce::dsp::IIR::Filter<float>> tubePeak;
    std::vector<juce::dsp::IIR::Filter<float>> magneticLowPeak;
    std::vector<juce::dsp::IIR::Filter<float>> magneticLowPass;
    std::vector<float> magnetisation;
    std::vector<float> magneticLastInput;
    std::vector<float> inputRms;
    std::vector<float> outputRms;
    float rmsSmoothing = 0.0f;

    // Largest block the oversamplers were prepared for. Longer blocks (outside the host's
    // contract, but some hosts send them) are fed to the oversamplers in pieces of this size.
    size_t oversamplerBlockLimit = 0;

    // The input followers hear the input delayed by the reported latency, in step with the output
    // followers, which hear the oversampler's delayed output.
    velmora::dsp::FollowerDelay inputFollowerDelay;

    velmora::dsp::BypassCrossfade bypass;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraAudioProcessor)
};
