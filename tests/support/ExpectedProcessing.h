#pragma once

#include <algorithm>
#include <iterator>
#include <string_view>

#include "ExpectedParameters.h"

// What the tests expect of the plug-in's audio path as a host sees it.
namespace velmora::expected
{
    // The delay in whole samples that the host is told of, by QUALITY index: none at the host
    // rate, and the whole samples of the 2x and 4x oversamplers' filter delay.
    inline constexpr int latencyByQualityIndex[] { 0, 49, 59 };
    static_assert (std::size (latencyByQualityIndex) == parameter ("QUALITY").choices.size());

    constexpr int latencyOf (std::string_view quality)
    {
        return latencyByQualityIndex[(std::size_t) parameter ("QUALITY").indexOf (quality)];
    }

    inline constexpr int longestLatency = std::ranges::max (latencyByQualityIndex);

    // The largest output sample magnitude any input within full scale may give. DIODE is
    // unbounded by design and gives about 1.90 for a full-scale sample at INTENSITY 100, the most
    // any model makes of full scale. At MID and HIGH the oversampler's half-band filters ring on
    // full-scale steps both before and after the shaper, which takes DIODE to about 2.8, and the
    // automatic gain may lift a channel a little while its slow followers catch up with a change
    // of model. 4.0 leaves room for that while still catching an unstable filter or a runaway
    // gain, which go far beyond it.
    inline constexpr float outputBound = 4.0f;
} // namespace velmora::expected
