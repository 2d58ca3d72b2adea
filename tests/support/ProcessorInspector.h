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
    using FilterBank = velmora::dsp::SaturationStage::FilterBank;
    using ToneFilter = velmora::dsp::SaturationStage::ToneFilter;

    explicit VelmoraProcessorInspector (VelmoraAudioProcessor& processorToInspect)
        : processor (processorToInspect)
    {
    }

    const std::vector<float>& magnetisation() const { return processor.saturation.magnetisation(); }
    const std::vector<float>& magneticLastInput() const { return processor.saturation.magneticLastInput(); }
    std::vector<float>& inputRms() const { return processor.autoGain.inputFollowers; }
    std::vector<float>& outputRms() const { return processor.autoGain.outputFollowers; }
    float rmsSmoothing() const { return processor.autoGain.smoothing(); }
    int activeQuality() const { return processor.oversampling.quality(); }

    void applySaturation (juce::dsp::AudioBlock<float> block, int model, float intensity) const
    {
        processor.saturation.process (block, model, intensity);
    }

    juce::dsp::Oversampling<float>* oversamplerMid() const { return processor.oversampling.oversamplerMid.get(); }
    juce::dsp::Oversampling<float>* oversamplerHigh() const { return processor.oversampling.oversamplerHigh.get(); }

    const FilterBank& transformerLowPeak() const { return processor.saturation.filters (ToneFilter::transformerLowPeak); }
    const FilterBank& transformerHighShelf() const { return processor.saturation.filters (ToneFilter::transformerHighShelf); }
    const FilterBank& tubePeak() const { return processor.saturation.filters (ToneFilter::tubePeak); }
    const FilterBank& magneticLowPeak() const { return processor.saturation.filters (ToneFilter::magneticLowPeak); }
    const FilterBank& magneticLowPass() const { return processor.saturation.filters (ToneFilter::magneticLowPass); }

    /** The five filter vectors with their member names, in declaration order. */
    std::vector<std::pair<const char*, const FilterBank*>> filterBanks() const
    {
        return { { "transformerLowPeak", &transformerLowPeak() },
                 { "transformerHighShelf", &transformerHighShelf() },
                 { "tubePeak", &tubePeak() },
                 { "magneticLowPeak", &magneticLowPeak() },
                 { "magneticLowPass", &magneticLowPass() } };
    }

    /** The four per-channel float vectors with their member names, in declaration order. */
    std::vector<std::pair<const char*, const std::vector<float>*>> floatStates() const
    {
        return { { "magnetisation", &magnetisation() },
                 { "magneticLastInput", &magneticLastInput() },
                 { "inputRms", &inputRms() },
                 { "outputRms", &outputRms() } };
    }

private:
    VelmoraAudioProcessor& processor;
};
