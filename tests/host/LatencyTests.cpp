// The latency each bundle reports for each quality (VST3 through the processor, LV2 on its latency
// port), at preparation and when the quality changes during playback, is the delay it really
// has. With INTENSITY at 0 the model stage passes the signal through, so an impulse comes out
// shaped only by the oversampler (at MID and HIGH), and where it comes out is the plug-in's true
// delay.

#include <iostream>

#include "TestSupport.h"

using namespace velmora;
using namespace velmora::hosttest;

namespace
{
    constexpr float impulseHeight = 0.5f;
    constexpr int responseLength = 300; // far longer than either oversampler's filters

    // Where an impulse response sits, three ways: its largest sample; a parabola through that
    // sample and its neighbours, which finds the centre of a response that is symmetric about a
    // point between two samples; and the centre of its energy.
    struct ResponsePosition
    {
        int peak = -1;
        double parabolicPeak = 0.0;
        double energyCentroid = 0.0;
    };

    ResponsePosition locate (const float* response, int length)
    {
        ResponsePosition position;
        float largest = 0.0f;
        double energy = 0.0, weighted = 0.0;

        for (int i = 0; i < length; ++i)
        {
            const auto e = (double) response[i] * response[i];
            energy += e;
            weighted += e * i;

            if (std::abs (response[i]) > largest)
            {
                largest = std::abs (response[i]);
                position.peak = i;
            }
        }

        position.energyCentroid = energy > 0.0 ? weighted / energy : -1.0;
        position.parabolicPeak = position.peak;

        if (position.peak > 0 && position.peak + 1 < length)
        {
            const double before = std::abs (response[position.peak - 1]);
            const double at = largest;
            const double after = std::abs (response[position.peak + 1]);
            const auto curvature = before - 2.0 * at + after;

            if (curvature < 0.0)
                position.parabolicPeak += 0.5 * (before - after) / curvature;
        }

        return position;
    }

    // Silence with impulses at the given positions through the prepared plug-in in blocks of
    // blockSize; returns the left channel of the output.
    std::vector<float> processImpulses (host::HostedPlugin& plugin, int numSamples, const std::vector<int>& impulses, int blockSize)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        std::vector<float> output ((size_t) numSamples);

        for (int start = 0; start < numSamples; start += blockSize)
        {
            const auto length = std::min (blockSize, numSamples - start);
            block.setSize (2, length, false, false, true);
            block.clear();

            for (const auto position : impulses)
                if (position >= start && position < start + length)
                    for (int ch = 0; ch < 2; ++ch)
                        block.setSample (ch, position - start, impulseHeight);

            plugin.process (block);
            std::copy (block.getReadPointer (0), block.getReadPointer (0) + length, output.begin() + start);
        }

        return output;
    }

    void setPassThrough (host::HostedPlugin& plugin, const char* quality)
    {
        for (const auto& [name, text] : { std::pair { "Intensity", "0" }, { "Auto Gain", "Off" }, { "Model", "DIODE" }, { "Quality", quality } })
            ASSERT_TRUE (plugin.setParameterText (name, text).wasOk()) << name;
    }

    // The host is told the whole samples of the delay and never more: the true delay lies in
    // [reported, reported + 1).
    void expectDelayMatches (const ResponsePosition& measured, int reported)
    {
        EXPECT_NEAR (measured.peak, reported, 1);
        EXPECT_GE (measured.energyCentroid, reported - 0.05);
        EXPECT_LT (measured.energyCentroid, reported + 1.0);
        EXPECT_GE (measured.parabolicPeak, reported - 0.05);
        EXPECT_LT (measured.parabolicPeak, reported + 1.0);
    }

    class HostLatency : public testing::TestWithParam<FormatUnderTest>
    {
    };
} // namespace

TEST_P (HostLatency, ReportedLatencyIsTheMeasuredDelayOfAnImpulse)
{
    struct Case
    {
        double sampleRate;
        const char* quality;
        int latency;
    };

    std::vector<Case> cases;

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto* quality : expected::parameter ("QUALITY").choices)
            cases.push_back ({ rate, quality, expected::latencyOf (quality) });

    // Impulses at every phase of the 4x oversampler and one on the last sample of a block.
    constexpr int blockSize = 480;
    const std::vector<int> impulses { 600, 1201, 1802, 2399 };
    const int numSamples = impulses.back() + responseLength;

    auto plugin = loadVelmora (GetParam().bundle);
    ASSERT_NE (plugin, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, " + c.quality);
        setPassThrough (*plugin, c.quality);
        plugin->prepare (c.sampleRate, blockSize);
        EXPECT_EQ (plugin->getLatencySamples(), c.latency);

        const auto output = processImpulses (*plugin, numSamples, impulses, blockSize);
        juce::StringArray peaks;
        double meanParabolicPeak = 0.0, meanEnergyCentroid = 0.0;

        for (const auto position : impulses)
        {
            SCOPED_TRACE ("impulse at " + juce::String (position));
            const auto measured = locate (output.data() + position, responseLength);
            expectDelayMatches (measured, plugin->getLatencySamples());

            peaks.add (juce::String (measured.peak));
            meanParabolicPeak += measured.parabolicPeak / (double) impulses.size();
            meanEnergyCentroid += measured.energyCentroid / (double) impulses.size();
        }

        // At LOW the pass-through is exact: the impulses come back unchanged, in place.
        if (c.latency == 0)
        {
            for (int i = 0; i < numSamples; ++i)
                ASSERT_EQ (output[(size_t) i], std::find (impulses.begin(), impulses.end(), i) != impulses.end() ? impulseHeight : 0.0f) << i;
        }

        std::cout << "[ latency ] " << c.sampleRate << " Hz " << c.quality << ": reported " << plugin->getLatencySamples()
                  << ", peaks at " << peaks.joinIntoString (" ") << "; mean parabolic peak " << juce::String (meanParabolicPeak, 3)
                  << ", mean energy centroid " << juce::String (meanEnergyCentroid, 3) << std::endl;

        // The next case's quality is chosen while the plug-in is released, as a host may do
        // between two runs; the preparation that follows reports its latency.
        plugin->release();
    }
}

TEST_P (HostLatency, DelayFollowsAQualityChangeFromTheNextBlock)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    auto plugin = loadVelmora (GetParam().bundle);
    ASSERT_NE (plugin, nullptr);
    setPassThrough (*plugin, "LOW");
    plugin->prepare (sampleRate, blockSize);
    processImpulses (*plugin, 4 * blockSize, {}, blockSize);

    // Every change between two of the three qualities, starting from LOW.
    for (const auto* quality : { "HIGH", "MID", "LOW", "MID", "HIGH", "LOW" })
    {
        const auto latency = expected::latencyOf (quality);
        SCOPED_TRACE (juce::String ("to ") + quality);
        ASSERT_TRUE (plugin->setParameterText ("Quality", quality).wasOk());

        // The impulse opens the first block after the change, which reports the new latency.
        auto output = processImpulses (*plugin, blockSize, { 0 }, blockSize);
        EXPECT_EQ (plugin->getLatencySamples(), latency) << "after the first block";

        const auto rest = processImpulses (*plugin, blockSize, {}, blockSize);
        output.insert (output.end(), rest.begin(), rest.end());
        expectDelayMatches (locate (output.data(), responseLength), latency);
    }
}

INSTANTIATE_TEST_SUITE_P (EachFormat, HostLatency, testing::ValuesIn (formatsUnderTest()), formatName);
