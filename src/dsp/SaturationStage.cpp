#include "dsp/SaturationStage.h"

#include <algorithm>
#include <array>
#include <utility>

#include "Parameters.h"
#include "dsp/SaturationModels.h"
#include "dsp/ToneFilterPair.h"
#include "dsp/ToneFilters.h"

namespace velmora::dsp
{
    namespace
    {
        // The tone filters that follow a model's shaper, in the order they run.
        template <size_t NumFilters>
        using FilterChain = std::array<SaturationStage::FilterBank*, NumFilters>;

        template <size_t NumFilters>
        bool canRunAsPair (const FilterChain<NumFilters>& chain, size_t ch) noexcept
        {
            return std::all_of (chain.begin(), chain.end(), [ch] (const auto* bank)
                                { return ToneFilterPair::canRun ((*bank)[ch], (*bank)[ch + 1]); });
        }

        template <size_t NumFilters, size_t... k>
        std::array<ToneFilterPair, NumFilters> pairsOf (const FilterChain<NumFilters>& chain, size_t ch, std::index_sequence<k...>) noexcept
        {
            return { { ToneFilterPair ((*chain[k])[ch], (*chain[k])[ch + 1])... } };
        }

        // Runs a model over a block: per channel a shaper (made by `open (ch)`, a callable on one
        // sample that keeps its channel's memory, if any, in locals and hands it back when it is
        // destroyed), then the model's tone filters, then the blend with the dry signal.
        // Channels are independent, so the two channels of a stereo pair go through the loop side
        // by side. Their shapers run as two scalar chains the CPU overlaps: exponentials,
        // divisions and the hysteresis feedback make them latency-bound, and vector lanes would
        // only lengthen the chain. The filters and the blend run in the lanes of a FloatPair,
        // which halves their work. Every lane does the scalar operations in their order, so each
        // channel's result is bit for bit that of the channel processed on its own.
        template <size_t NumFilters, typename OpenShaper>
        void shapeChannels (juce::dsp::AudioBlock<float>& block, const MixAmounts& amounts,
                            const FilterChain<NumFilters>& chain, OpenShaper&& open) noexcept
        {
            const auto numChannels = block.getNumChannels();
            const auto numSamples = block.getNumSamples();
            size_t ch = 0;

            for (; ch + 1 < numChannels && canRunAsPair (chain, ch); ch += 2)
            {
                auto* left = block.getChannelPointer (ch);
                auto* right = block.getChannelPointer (ch + 1);
                auto shapeLeft = open (ch);
                auto shapeRight = open (ch + 1);
                auto filters = pairsOf (chain, ch, std::make_index_sequence<NumFilters>());

                for (size_t i = 0; i < numSamples; ++i)
                {
                    const float xl = left[i];
                    const float xr = right[i];
                    FloatPair wet (shapeLeft (xl), shapeRight (xr));

                    for (auto& filter : filters)
                        wet = filter.processSample (wet);

                    const auto out = blend (FloatPair (xl, xr), wet, amounts);
                    left[i] = out.left();
                    right[i] = out.right();
                }
            }

            for (; ch < numChannels; ++ch)
            {
                auto* samples = block.getChannelPointer (ch);
                auto shape = open (ch);

                for (size_t i = 0; i < numSamples; ++i)
                {
                    float wet = shape (samples[i]);

                    for (auto* bank : chain)
                        wet = (*bank)[ch].processSample (wet);

                    samples[i] = blend (samples[i], wet, amounts);
                }
            }
        }

        const ToneFilterDesign& designOf (SaturationStage::ToneFilter which) noexcept
        {
            using ToneFilter = SaturationStage::ToneFilter;

            switch (which)
            {
                case ToneFilter::transformerLowPeak:   return transformerLowPeakDesign;
                case ToneFilter::transformerHighShelf: return transformerHighShelfDesign;
                case ToneFilter::tubePeak:             return tubePeakDesign;
                case ToneFilter::magneticLowPeak:      return magneticLowPeakDesign;
                case ToneFilter::magneticLowPass:      break;
            }

            return magneticLowPassDesign;
        }

        // A shaper without memory: the same curve on every channel.
        template <typename Curve>
        auto memoryless (Curve curve)
        {
            return [curve] (size_t) { return curve; };
        }
    } // namespace

    void SaturationStage::prepare (double sampleRate, size_t numChannels)
    {
        for (const auto which : allToneFilters)
        {
            auto& filters = *bank (which);
            filters.resize (numChannels);
            loadDesign (filters, *makeToneFilter (designOf (which), sampleRate));
        }

        magnetisations.resize (numChannels, 0.0f);
        lastInputs.resize (numChannels, 0.0f);
    }

    void SaturationStage::reset() noexcept
    {
        for (auto& filters : banks)
            for (auto& filter : filters)
                filter.reset();

        std::fill (magnetisations.begin(), magnetisations.end(), 0.0f);
        std::fill (lastInputs.begin(), lastInputs.end(), 0.0f);
    }

    const SaturationStage::FilterBank& SaturationStage::filters (ToneFilter which) const noexcept
    {
        return banks[static_cast<size_t> (which)];
    }

    void SaturationStage::process (juce::dsp::AudioBlock<float> block, int model, float intensity) noexcept
    {
        // Only the prepared channels have filters and memory.
        const auto channels = std::min (block.getNumChannels(), numChannels());

        if (intensity < 0.1f || channels == 0)
            return;

        block = block.getSubsetChannelBlock (0, channels);

        switch (model)
        {
            case MAGNETIC:    processMagnetic (block, intensity); break;
            case TUBE:        processTube (block, intensity); break;
            case TRANSFORMER: processTransformer (block, intensity); break;
            case DIODE:       processDiode (block, intensity); break;
            default:          break;
        }
    }

    void SaturationStage::processMagnetic (juce::dsp::AudioBlock<float>& block, float intensity) noexcept
    {
        const auto amounts = mixAmountsFor (intensity, magneticDriveRange);

        // The hysteresis memory lives in locals for the length of the block, so that the two
        // channels of a pair form two register-only dependency chains.
        class Hysteresis
        {
        public:
            Hysteresis (float& storedMagnetisation, float& storedLastInput, float driveToUse) noexcept
                : stored { storedMagnetisation, storedLastInput },
                  magnetisation (storedMagnetisation), lastInput (storedLastInput), drive (driveToUse)
            {
            }

            ~Hysteresis()
            {
                stored.magnetisation = magnetisation;
                stored.lastInput = lastInput;
            }

            Hysteresis (const Hysteresis&) = delete;
            Hysteresis& operator= (const Hysteresis&) = delete;

            float operator() (float x) noexcept { return magneticStep (x, drive, { magnetisation, lastInput }); }

        private:
            MagneticState stored;
            float magnetisation;
            float lastInput;
            float drive;
        };

        shapeChannels (block, amounts, FilterChain<2> { bank (ToneFilter::magneticLowPeak), bank (ToneFilter::magneticLowPass) }, [&] (size_t ch)
        {
            return Hysteresis (magnetisations[ch], lastInputs[ch], amounts.drive);
        });
    }

    void SaturationStage::processTube (juce::dsp::AudioBlock<float>& block, float intensity) noexcept
    {
        const auto amounts = mixAmountsFor (intensity, tubeDriveRange);

        shapeChannels (block, amounts, FilterChain<1> { bank (ToneFilter::tubePeak) },
                       memoryless ([drive = amounts.drive] (float x) { return tubeShape (x, drive); }));
    }

    void SaturationStage::processTransformer (juce::dsp::AudioBlock<float>& block, float intensity) noexcept
    {
        const auto amounts = mixAmountsFor (intensity, transformerDriveRange);

        shapeChannels (block, amounts, FilterChain<2> { bank (ToneFilter::transformerLowPeak), bank (ToneFilter::transformerHighShelf) },
                       memoryless ([drive = amounts.drive] (float x) { return transformerShape (x, drive); }));
    }

    void SaturationStage::processDiode (juce::dsp::AudioBlock<float>& block, float intensity) noexcept
    {
        const auto amounts = mixAmountsFor (intensity, diodeDriveRange);

        shapeChannels (block, amounts, FilterChain<0> {},
                       memoryless ([drive = amounts.drive] (float x) { return diodeShape (x, drive); }));
    }
} // namespace velmora::dsp
