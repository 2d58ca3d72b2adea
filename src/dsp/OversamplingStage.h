#pragma once

#include <array>
#include <memory>

#include <juce_dsp/juce_dsp.h>

#include "Parameters.h"
#include "dsp/SaturationStage.h"

namespace velmora::dsp
{
    // Runs the saturation stage at the rate QUALITY selects: the host's (LOW), or inside a 2x (MID)
    // or 4x (HIGH) half-band oversampler. Owns both oversamplers, the latency each quality implies
    // and the quality in use; a change of quality clears both oversamplers, so neither brings old
    // audio back when it is selected again.
    class OversamplingStage
    {
    public:
        OversamplingStage();
        ~OversamplingStage();

        // Allocates; call from preparation only. Afterwards blocks of any length are handled:
        // longer blocks than maximumBlockSize go through in pieces of that size.
        void prepare (size_t numChannels, int maximumBlockSize);

        // Both oversamplers back to silence; allocations stay.
        void reset() noexcept;

        // Selects the quality of the blocks that follow. Returns whether it changed, in which case
        // both oversamplers were cleared.
        bool selectQuality (int quality) noexcept;

        int quality() const noexcept { return activeQuality; }

        // The whole-sample latency a quality adds (0 before preparation and at LOW). The
        // oversamplers' latency can be fractional (59.5 at 4x); the whole part is what is reported.
        int latencyFor (int quality) const noexcept;
        int latency() const noexcept { return latencyFor (activeQuality); }
        int maximumLatency() const noexcept;

        // Runs the saturation stage over the block at the selected quality. At MID and HIGH the
        // block always goes up and down through the oversampler, so it carries the oversampler's
        // filtering and latency even when the model leaves it untouched.
        void process (juce::dsp::AudioBlock<float> block, SaturationStage& saturation, int model, float intensity) noexcept;

        // The oversampler a quality runs in: null at LOW and before preparation.
        const juce::dsp::Oversampling<float>* oversamplerFor (int quality) const noexcept;

    private:
        juce::dsp::Oversampling<float>* oversamplerFor (int quality) noexcept;

        std::unique_ptr<juce::dsp::Oversampling<float>> oversamplerMid;
        std::unique_ptr<juce::dsp::Oversampling<float>> oversamplerHigh;

        // Fixed at preparation; read by the audio thread and by a state restore, neither of which
        // overlaps a preparation.
        std::array<int, 3> latencyOfQuality {};

        // Largest block the oversamplers were prepared for.
        size_t blockLimit = 0;

        int activeQuality = MID;
    };
} // namespace velmora::dsp
