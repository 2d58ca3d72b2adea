#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/FloatPair.h"

namespace velmora::dsp
{
    // The same biquad design on the two channels of a stereo pair, run side by side: each lane
    // does exactly the float operations of juce::dsp::IIR::Filter<float>::processSample, in its
    // order, with that channel's own coefficients. The two filter objects stay the owners of
    // their history: it is taken from them at construction and handed back at destruction, so a
    // channel can go on with processSample at any time.
    class ToneFilterPair
    {
    public:
        using Filter = juce::dsp::IIR::Filter<float>;

        // Both must be biquads (second order), which the pair is written for.
        static bool canRun (const Filter& left, const Filter& right) noexcept
        {
            return left.coefficients->getFilterOrder() == 2 && right.coefficients->getFilterOrder() == 2;
        }

        ToneFilterPair (Filter& leftFilter, Filter& rightFilter) noexcept
            : left (leftFilter), right (rightFilter)
        {
            const auto* l = left.coefficients->getRawCoefficients();
            const auto* r = right.coefficients->getRawCoefficients();

            for (size_t k = 0; k < std::size (c); ++k)
                c[k] = FloatPair (l[k], r[k]);

            const auto* ls = left.getState();
            const auto* rs = right.getState();
            s0 = FloatPair (ls[0], rs[0]);
            s1 = FloatPair (ls[1], rs[1]);
        }

        ~ToneFilterPair()
        {
            auto* ls = left.getState();
            auto* rs = right.getState();
            ls[0] = s0.left();
            ls[1] = s1.left();
            rs[0] = s0.right();
            rs[1] = s1.right();
        }

        ToneFilterPair (const ToneFilterPair&) = delete;
        ToneFilterPair& operator= (const ToneFilterPair&) = delete;

        FloatPair processSample (FloatPair sample) noexcept
        {
            const auto output = (c[0] * sample) + s0;
            s0 = (c[1] * sample) - (c[3] * output) + s1;
            s1 = (c[2] * sample) - (c[4] * output);
            return output;
        }

    private:
        Filter& left;
        Filter& right;
        FloatPair c[5]; // b0, b1, b2, a1, a2, as the framework stores a biquad's coefficients
        FloatPair s0, s1;
    };
} // namespace velmora::dsp
