/*
 * Runs the saturation stage either straight on the host's block or between the up and down passes
 * of a 2x or 4x half-band FIR oversampler from JUCE. prepare() builds both oversamplers and
 * records the whole-sample latency of each quality, indexed by the quality value. selectQuality()
 * clears both oversamplers whenever the quality changes. process() then splits blocks into pieces
 * no longer than the prepared size.
 */
#include "dsp/OversamplingStage.h"

#include <algorithm>
#include <utility>

namespace velmora::dsp
{
    namespace
    {
        // One two-times stage gives 2x and two give 4x. initProcessing sizes the oversampler for
        // blocks up to maximumBlockSize, which is why process() splits longer blocks.
        std::unique_ptr<juce::dsp::Oversampling<float>> makeOversampler (size_t numChannels, size_t numTwoXStages, int maximumBlockSize)
        {
            auto oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
                numChannels,
                numTwoXStages,
                juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                true,   // maximum quality
                false); // fractional latency: the host is told the truncated value
            oversampler->initProcessing (static_cast<size_t> (maximumBlockSize));
            return oversampler;
        }
    } // namespace

    OversamplingStage::OversamplingStage() = default;
    OversamplingStage::~OversamplingStage() = default;

    void OversamplingStage::prepare (size_t numChannels, int maximumBlockSize)
    {
        // At least 1, so blockLimit is never zero after preparation and each pass of process()
        // advances.
        maximumBlockSize = std::max (1, maximumBlockSize);
        oversamplerMid = makeOversampler (numChannels, 1, maximumBlockSize);
        oversamplerHigh = makeOversampler (numChannels, 2, maximumBlockSize);
        blockLimit = static_cast<size_t> (maximumBlockSize);

        // LOW has no oversampler, so its entry stays 0.
        for (const auto q : { LOW, MID, HIGH })
        {
            const auto* oversampler = oversamplerFor (q);
            // The half-band cascade's latency is fractional at 4x (59.5); the host gets it truncated.
            latencyOfQuality[(size_t) q] = oversampler != nullptr ? static_cast<int> (oversampler->getLatencyInSamples()) : 0;
        }
    }

    void OversamplingStage::reset() noexcept
    {
        if (oversamplerMid != nullptr)
            oversamplerMid->reset();
        if (oversamplerHigh != nullptr)
            oversamplerHigh->reset();
    }

    bool OversamplingStage::selectQuality (int quality) noexcept
    {
        // An unchanged quality returns early, so audio in flight is not cleared on every block.
        if (quality == activeQuality)
            return false;

        activeQuality = quality;
        reset();
        return true;
    }

    int OversamplingStage::latencyFor (int quality) const noexcept
    {
        // Any other value reports 0 rather than indexing the array.
        return quality == MID || quality == HIGH ? latencyOfQuality[(size_t) quality] : 0;
    }

    int OversamplingStage::maximumLatency() const noexcept
    {
        // Before preparation every entry is 0, so this gives 0.
        return *std::max_element (latencyOfQuality.begin(), latencyOfQuality.end());
    }

    const juce::dsp::Oversampling<float>* OversamplingStage::oversamplerFor (int quality) const noexcept
    {
        // Any value other than LOW and MID maps to the 4x oversampler.
        return quality == LOW ? nullptr : quality == MID ? oversamplerMid.get() : oversamplerHigh.get();
    }

    juce::dsp::Oversampling<float>* OversamplingStage::oversamplerFor (int quality) noexcept
    {
        return const_cast<juce::dsp::Oversampling<float>*> (std::as_const (*this).oversamplerFor (quality));
    }

    void OversamplingStage::process (juce::dsp::AudioBlock<float> block, SaturationStage& saturation, int model, float intensity) noexcept
    {
        if (activeQuality == LOW)
        {
            saturation.process (block, model, intensity);
            return;
        }

        auto* oversampler = oversamplerFor (activeQuality);

        if (oversampler == nullptr || block.getNumChannels() == 0)
            return;

        // A block longer than the prepared size goes through in prepared-size pieces rather than
        // overrunning the oversampler's buffers.
        const auto total = block.getNumSamples();
        size_t start = 0;

        // With a blockLimit of 512, a 1100-sample block goes through as 512, 512 and 76 samples.
        do
        {
            const auto length = std::min (total - start, blockLimit);
            auto piece = block.getSubBlock (start, length);

            saturation.process (oversampler->processSamplesUp (piece), model, intensity);

            // Writes the filtered, downsampled result back into the same piece of the host's
            // block.
            oversampler->processSamplesDown (piece);
            start += length;
        } while (start < total && blockLimit > 0);
    }
} // namespace velmora::dsp
