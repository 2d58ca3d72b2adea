#pragma once

#include "PluginProcessor.h"

#include <utility>
#include <vector>

/** White-box view of a VelmoraAudioProcessor's processing state for the unit tests and the
    benchmarks.

    Its state is read-only except the two RMS follower vectors, which a test may preset to start
    the automatic gain from a chosen follower state. applySaturation runs the model stage alone.
*/
class VelmoraProcessorInspector
{
public:
    using FilterBank = std::vector<juce::dsp::IIR::Filter<float>>;

    explicit VelmoraProcessorInspector (VelmoraAudioProcessor& processorToInspect)
        : processor (processorToInspect)
    {
    }

    const std::vector<float>& magnetisation() const { return processor.magnetisation; }
    const std::vector<float>& magneticLastInput() const { return processor.magneticLastInput; }
    std::vector<float>& inputRms() const { return processor.inputRms; }
    std::vector<float>& outputRms() const { return processor.outputRms; }
    float rmsSmoothing() const { return processor.rmsSmoothing; }
    int activeQuality() const { return processor.activeQuality; }

    void applySaturation (juce::dsp::AudioBlock<float> block, int model, float intensity) const
    {
        processor.applySaturation (block, model, intensity);
    }

    juce::dsp::Oversampling<float>* oversamplerMid() const { return processor.oversamplerMid.get(); }
    juce::dsp::Oversampling<float>* oversamplerHigh() const { return processor.oversamplerHigh.get(); }

    const FilterBank& transformerLowPeak() const { return processor.transformerLowPeak; }
    const FilterBank& transformerHighShelf() const { return processor.transformerHighShelf; }
    const FilterBank& tubePeak() const { return processor.tubePeak; }
    const FilterBank& magneticLowPeak() const { return processor.magneticLowPeak; }
    const FilterBank& magneticLowPass() const { return processor.magneticLowPass; }

    /** The five filter vectors with their member names, in declaration order. */
    std::vector<std::pair<const char*, const FilterBank*>> filterBanks() const
    {
        return { { "transformerLowPeak", &processor.transformerLowPeak },
                 { "transformerHighShelf", &processor.transformerHighShelf },
                 { "tubePeak", &processor.tubePeak },
                 { "magneticLowPeak", &processor.magneticLowPeak },
                 { "magneticLowPass", &processor.magneticLowPass } };
    }

    /** The four per-channel float vectors with their member names, in declaration order. */
    std::vector<std::pair<const char*, const std::vector<float>*>> floatStates() const
    {
        return { { "magnetisation", &processor.magnetisation },
                 { "magneticLastInput", &processor.magneticLastInput },
                 { "inputRms", &processor.inputRms },
                 { "outputRms", &processor.outputRms } };
    }

private:
    VelmoraAudioProcessor& processor;
};
