#pragma once

#include <juce_dsp/juce_dsp.h>

// The fixed equalisation that follows three of the saturation characters. Every design
// depends on the host sample rate alone; the same coefficients also run, unchanged, on the
// oversampled signal, where their corners move up by the oversampling factor.
namespace velmora::dsp
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    struct ToneFilterDesign
    {
        enum class Shape
        {
            peak,
            highShelf,
            lowPass
        };

        Shape shape;
        float frequencyHz;
        float q;
        float gainDb; // unused by the low-pass
    };

    inline constexpr ToneFilterDesign transformerLowPeakDesign { ToneFilterDesign::Shape::peak, 60.0f, 0.7f, 2.0f };
    inline constexpr ToneFilterDesign transformerHighShelfDesign { ToneFilterDesign::Shape::highShelf, 8000.0f, 0.7f, 1.0f };
    inline constexpr ToneFilterDesign tubePeakDesign { ToneFilterDesign::Shape::peak, 3000.0f, 0.7f, 1.5f };
    inline constexpr ToneFilterDesign magneticLowPeakDesign { ToneFilterDesign::Shape::peak, 80.0f, 0.7f, 2.5f };
    inline constexpr ToneFilterDesign magneticLowPassDesign { ToneFilterDesign::Shape::lowPass, 12000.0f, 0.707f, 0.0f };

    // The highest corner a design may use at a given rate. The designs assume rates above
    // 24 kHz; below that a corner at or past Nyquist would give a degenerate or unstable
    // biquad, so corners are pulled down to 45 % of the sample rate instead.
    float highestDesignFrequency (double sampleRate) noexcept;

    // Biquad coefficients of a design at the given host sample rate.
    Coefficients::Ptr makeToneFilter (const ToneFilterDesign& design, double sampleRate);

    // Gives every filter its own copy of the design's coefficient values and clears its state.
    void loadDesign (std::vector<juce::dsp::IIR::Filter<float>>& filters, const Coefficients& design);
} // namespace velmora::dsp
