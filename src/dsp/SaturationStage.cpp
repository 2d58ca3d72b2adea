#include "dsp/SaturationStage.h"

#include <algorithm>

#include "Parameters.h"
#include "dsp/SaturationModels.h"
#include "dsp/ToneFilters.h"

namespace velmora::dsp
{
    namespace
    {
        // Runs a per-channel shaper over a block and blends it with the dry signal. Channels are
        // independent, so two of them go through the loop side by side: the CPU can then overlap
        // their long dependency chains (exponentials, divisions, filter feedback), which makes a
        // stereo block cost little more than a mono one. Each channel still sees its samples
        // strictly in order, so the results are those of the sequential formula.
        template <typename Shaper>
        void shapeChannels (juce::dsp::AudioBlock<float>& block, const MixAmounts& amounts, Shaper&& shape)
        {
            const auto numChannels = block.getNumChannels();
            const auto numSamples = block.getNumSamples();
            size_t ch = 0;

            for (; ch + 1 < numChannels; ch += 2)
            {
                auto* left = block.getChannelPointer (ch);
                auto* right = block.getChannelPointer (ch + 1);

                for (size_t i = 0; i < numSamples; ++i)
                {
                    const float xl = left[i];
                    const float xr = right[i];
                    const float wl = shape (ch, xl);
                    const float wr = shape (ch + 1, xr);
                    left[i] = blend (xl, wl, amounts);
                    right[i] = blend (xr, wr, amounts);
                }
            }

            for (; ch < numChannels; ++ch)
            {
                auto* samples = block.getChannelPointer (ch);

                for (size_t i = 0; i < numSamples; ++i)
                    samples[i] = blend (samples[i], shape (ch, samples[i]), amounts);
            }
        }
    } // namespace

    void SaturationStage::prepare (double sampleRate, size_t numChannels)
    {
        const std::pair<FilterBank*, const ToneFilterDesign*> banks[] {
            { &transformerLowPeak, &transformerLowPeakDesign },
            { &transformerHighShelf, &transformerHighShelfDesign },
            { &tubePeak, &tubePeakDesign },
            { &magneticLowPeak, &magneticLowPeakDesign },
            { &magneticLowPass, &magneticLowPassDesign },
        };

        for (const auto& [bank, design] : banks)
        {
            bank->resize (numChannels);
            loadDesign (*bank, *makeToneFilter (*design, sampleRate));
        }

        magnetisations.resize (numChannels, 0.0f);
        lastInputs.resize (numChannels, 0.0f);
    }

    void SaturationStage::reset() noexcept
    {
        for (auto* bank : { &transformerLowPeak, &transformerHighShelf, &tubePeak, &magneticLowPeak, &magneticLowPass })
            for (auto& filter : *bank)
                filter.reset();

        std::fill (magnetisations.begin(), magnetisations.end(), 0.0f);
        std::fill (lastInputs.begin(), lastInputs.end(), 0.0f);
    }

    const SaturationStage::FilterBank& SaturationStage::filters (ToneFilter which) const noexcept
    {
        switch (which)
        {
            case ToneFilter::transformerLowPeak:   return transformerLowPeak;
            case ToneFilter::transformerHighShelf: return transformerHighShelf;
            case ToneFilter::tubePeak:             return tubePeak;
            case ToneFilter::magneticLowPeak:      return magneticLowPeak;
            case ToneFilter::magneticLowPass:      break;
        }

        return magneticLowPass;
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

        // The hysteresis state lives in locals for the length of the block so that the two channels
        // of a pair form two register-only dependency chains the CPU can run side by side.
        struct Channel
        {
            float* samples;
            float magnetisation;
            float lastInput;
            juce::dsp::IIR::Filter<float>& lowPeak;
            juce::dsp::IIR::Filter<float>& lowPass;

            float shape (float x, float drive) noexcept
            {
                return magneticStep (x, drive, { magnetisation, lastInput });
            }

            float filter (float m) noexcept
            {
                return lowPass.processSample (lowPeak.processSample (m));
            }
        };

        auto open = [&] (size_t ch)
        {
            return Channel { block.getChannelPointer (ch), magnetisations[ch], lastInputs[ch], magneticLowPeak[ch], magneticLowPass[ch] };
        };

        auto close = [&] (size_t ch, const Channel& channel)
        {
            magnetisations[ch] = channel.magnetisation;
            lastInputs[ch] = channel.lastInput;
        };

        const auto numChannels = block.getNumChannels();
        const auto numSamples = block.getNumSamples();
        size_t ch = 0;

        for (; ch + 1 < numChannels; ch += 2)
        {
            auto left = open (ch);
            auto right = open (ch + 1);

            for (size_t i = 0; i < numSamples; ++i)
            {
                const float xl = left.samples[i];
                const float xr = right.samples[i];
                const float ml = left.shape (xl, amounts.drive);
                const float mr = right.shape (xr, amounts.drive);
                left.samples[i] = blend (xl, left.filter (ml), amounts);
                right.samples[i] = blend (xr, right.filter (mr), amounts);
            }

            close (ch, left);
            close (ch + 1, right);
        }

        for (; ch < numChannels; ++ch)
        {
            auto channel = open (ch);

            for (size_t i = 0; i < numSamples; ++i)
            {
                const float x = channel.samples[i];
                channel.samples[i] = blend (x, channel.filter (channel.shape (x, amounts.drive)), amounts);
            }

            close (ch, channel);
        }
    }

    void SaturationStage::processTube (juce::dsp::AudioBlock<float>& block, float intensity) noexcept
    {
        const auto amounts = mixAmountsFor (intensity, tubeDriveRange);

        shapeChannels (block, amounts, [&] (size_t ch, float x)
        {
            return tubePeak[ch].processSample (tubeShape (x, amounts.drive));
        });
    }

    void SaturationStage::processTransformer (juce::dsp::AudioBlock<float>& block, float intensity) noexcept
    {
        const auto amounts = mixAmountsFor (intensity, transformerDriveRange);

        shapeChannels (block, amounts, [&] (size_t ch, float x)
        {
            return transformerHighShelf[ch].processSample (transformerLowPeak[ch].processSample (transformerShape (x, amounts.drive)));
        });
    }

    void SaturationStage::processDiode (juce::dsp::AudioBlock<float>& block, float intensity) noexcept
    {
        const auto amounts = mixAmountsFor (intensity, diodeDriveRange);

        shapeChannels (block, amounts, [&] (size_t, float x)
        {
            return diodeShape (x, amounts.drive);
        });
    }
} // namespace velmora::dsp
