#pragma once

#include <atomic>

#include <juce_audio_processors/juce_audio_processors.h>

#include "Parameters.h"
#include "dsp/AutoGainStage.h"
#include "dsp/BypassCrossfade.h"
#include "dsp/OversamplingStage.h"
#include "dsp/SaturationStage.h"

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

    // Read-only views of the processing stages: their state after the last block or preparation,
    // for tests and diagnostics that read it while no block runs.
    const velmora::dsp::SaturationStage& saturationStage() const noexcept { return saturation; }
    const velmora::dsp::OversamplingStage& oversamplingStage() const noexcept { return oversampling; }
    const velmora::dsp::AutoGainStage& autoGainStage() const noexcept { return autoGain; }

private:
    void runBlock (juce::AudioBuffer<float>& buffer, bool bypassed);
    void followQuality (int quality);
    void reportLatency();
    void clearSignalMemories() noexcept;

    velmora::dsp::SaturationStage saturation;
    velmora::dsp::OversamplingStage oversampling;
    velmora::dsp::AutoGainStage autoGain;
    velmora::dsp::BypassCrossfade bypass;

    // The values each block reads, looked up by ID once: a lookup is a search of the tree's map.
    const std::atomic<float>& intensityValue = *parameters.getRawParameterValue (ParameterIDs::intensity);
    const std::atomic<float>& modelValue = *parameters.getRawParameterValue (ParameterIDs::model);
    const std::atomic<float>& qualityValue = *parameters.getRawParameterValue (ParameterIDs::quality);
    const std::atomic<float>& autoGainValue = *parameters.getRawParameterValue (ParameterIDs::autoGain);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraAudioProcessor)
};
