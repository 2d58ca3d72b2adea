/*
 * Scans each block it is given for NaN, infinite and subnormal samples, counts them over the whole
 * stream, and keeps the largest finite magnitude and where it occurred. describe turns these
 * tallies into one line of text.
 */
#include "SampleAudit.h"

#include <cmath>

namespace velmora::hosttest
{

void SampleAudit::inspect (const juce::AudioBuffer<float>& block)
{
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        const auto* data = block.getReadPointer (ch);

        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const auto kind = std::fpclassify (data[i]);
            const bool bad = kind == FP_NAN || kind == FP_INFINITE || kind == FP_SUBNORMAL;

            notANumber += kind == FP_NAN ? 1 : 0;
            infinite += kind == FP_INFINITE ? 1 : 0;
            subnormal += kind == FP_SUBNORMAL ? 1 : 0;

            // Positions are per-channel stream positions (samples + i), shared across channels,
            // and only the first bad sample is recorded.
            if (bad && firstBadSample < 0)
                firstBadSample = samples + i;

            // Subnormal values count as bad, so they never become the largest value.
            if (! bad && std::abs (data[i]) > largest)
            {
                largest = std::abs (data[i]);
                largestAt = samples + i;
            }
        }
    }

    // The position advances once per block, not once per channel.
    samples += block.getNumSamples();
}

juce::String SampleAudit::describe() const
{
    juce::String text;
    text << notANumber << " NaN, " << infinite << " infinite, " << subnormal << " subnormal";

    // The first position is shown only if a bad sample was found.
    if (firstBadSample >= 0)
        text << " (first at sample " << firstBadSample << ")";

    text << " in " << samples << " samples; largest " << juce::String (largest, 3) << " at sample " << largestAt;
    return text;
}

} // namespace velmora::hosttest
