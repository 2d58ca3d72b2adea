/*
 * Turns the fixed tone designs into biquad coefficients at the host rate and loads them into
 * per-channel filters: makeToneFilter builds one coefficient set, and loadDesign copies its values
 * into each filter.
 */
#include "dsp/ToneFilters.h"

namespace velmora::dsp
{
    float highestDesignFrequency (double sampleRate) noexcept
    {
        return static_cast<float> (sampleRate * 0.45);
    }

    Coefficients::Ptr makeToneFilter (const ToneFilterDesign& design, double sampleRate)
    {
        // At 22050 Hz, for example, the 12000 Hz low-pass corner is pulled down to 22050 × 0.45 =
        // 9922.5 Hz, below Nyquist.
        const auto frequency = juce::jmin (design.frequencyHz, highestDesignFrequency (sampleRate));
        const auto gain = juce::Decibels::decibelsToGain (design.gainDb);

        switch (design.shape)
        {
            case ToneFilterDesign::Shape::peak:
                return Coefficients::makePeakFilter (sampleRate, frequency, design.q, gain);
            case ToneFilterDesign::Shape::highShelf:
                return Coefficients::makeHighShelf (sampleRate, frequency, design.q, gain);
            case ToneFilterDesign::Shape::lowPass:
                return Coefficients::makeLowPass (sampleRate, frequency, design.q);
        }

        jassertfalse;
        return nullptr;
    }

    void loadDesign (std::vector<juce::dsp::IIR::Filter<float>>& filters, const Coefficients& design)
    {
        for (auto& filter : filters)
        {
            *filter.coefficients = design;
            // History is cleared after the new coefficients are in, so state left by the previous
            // design or rate never feeds the new one.
            filter.reset();
        }
    }
} // namespace velmora::dsp
