#pragma once

#include <array>
#include <iterator>
#include <vector>

#include <juce_dsp/juce_dsp.h>

namespace velmora::dsp
{
    // Runs one saturation model over a block: the model's shaper, its fixed tone filters and, for
    // MAGNETIC, the hysteresis memory, blended with the dry signal by the intensity. Each model
    // keeps its own filters and memory, so switching models freezes one and resumes another.
    // The stage runs at whatever rate it is fed (the host's, or inside an oversampler); its filter
    // designs depend on the host rate alone.
    class SaturationStage
    {
    public:
        using FilterBank = std::vector<juce::dsp::IIR::Filter<float>>;

        enum class ToneFilter
        {
            transformerLowPeak,
            transformerHighShelf,
            tubePeak,
            magneticLowPeak,
            magneticLowPass
        };

        static constexpr ToneFilter allToneFilters[] { ToneFilter::transformerLowPeak, ToneFilter::transformerHighShelf,
                                                       ToneFilter::tubePeak, ToneFilter::magneticLowPeak,
                                                       ToneFilter::magneticLowPass };

        // Allocates; call from preparation only. Loads every filter with its design at this rate
        // and clears the filters' history; the hysteresis memory of channels that already existed
        // is kept, new channels start from zero.
        void prepare (double sampleRate, size_t numChannels);

        // Filters and hysteresis memory back to silence; allocations stay.
        void reset() noexcept;

        // Shapes the block's channels (at most the prepared ones) with the model at the intensity
        // in percent. Below 0.1 % and for a model outside MAGNETIC to DIODE the block and every
        // memory are left untouched.
        void process (juce::dsp::AudioBlock<float> block, int model, float intensity) noexcept;

        size_t numChannels() const noexcept { return magnetisations.size(); }

        const std::vector<float>& magnetisation() const noexcept { return magnetisations; }
        const std::vector<float>& magneticLastInput() const noexcept { return lastInputs; }
        const FilterBank& filters (ToneFilter which) const noexcept;

    private:
        // The per-model loops, each over the channels as stereo pairs and then a single rest.
        void processMagnetic (juce::dsp::AudioBlock<float>& block, float intensity) noexcept;
        void processTube (juce::dsp::AudioBlock<float>& block, float intensity) noexcept;
        void processTransformer (juce::dsp::AudioBlock<float>& block, float intensity) noexcept;
        void processDiode (juce::dsp::AudioBlock<float>& block, float intensity) noexcept;

        FilterBank* bank (ToneFilter which) noexcept { return &banks[static_cast<size_t> (which)]; }

        // One bank per tone filter, in the order of ToneFilter.
        std::array<FilterBank, std::size (allToneFilters)> banks;
        std::vector<float> magnetisations; // per channel, the hysteresis model's M
        std::vector<float> lastInputs;     // per channel, its previous driven input
    };
} // namespace velmora::dsp
