// The automatic gain through the bundle, where the oversampler's delay meets its level followers.

#include "TestSupport.h"

using namespace velmora;
using namespace velmora::hosttest;

// At MID and HIGH the output followers hear the oversampler's output, the input as late as the
// reported latency. Unless the input followers hear the input just as late, a loud start from
// cleared followers (a new instance, processing switched off and on again, or a long silence at
// small block sizes) finds the output far quieter than the input, and the gain jumps towards its +20 dB
// limit just as the delayed signal arrives: a full-scale sine at INTENSITY 0 peaked at +9 dBFS
// (MID) and +13 dBFS (HIGH) with blocks of 32, and at +18 dBFS with blocks of 1.
TEST (HostAutoGain, ALoudStartWithOversamplingComesOutNoLouderThanItWentIn)
{
    constexpr double sampleRate = 48000.0;
    const auto numSamples = (int) sampleRate / 2;

    juce::AudioBuffer<float> sine (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
        for (int ch = 0; ch < 2; ++ch)
            sine.setSample (ch, i, (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / sampleRate));

    auto plugin = loadVelmora();
    ASSERT_NE (plugin, nullptr);

    for (const auto* quality : { "MID", "HIGH" })
    {
        for (const auto blockSize : { 1, 32, 64, 512 })
        {
            SCOPED_TRACE (juce::String (quality) + ", blocks of " + juce::String (blockSize));

            for (const auto& [name, text] : { std::pair { "Intensity", "0" }, { "Auto Gain", "On" }, { "Quality", quality } })
                ASSERT_TRUE (plugin->setParameterText (name, text).wasOk()) << name;

            plugin->prepare (sampleRate, blockSize);
            juce::AudioBuffer<float> block (2, blockSize);
            float peak = 0.0f;

            for (int start = 0; start + blockSize <= numSamples; start += blockSize)
            {
                for (int ch = 0; ch < 2; ++ch)
                    block.copyFrom (ch, 0, sine, ch, start, blockSize);

                plugin->process (block);
                peak = std::max (peak, block.getMagnitude (0, blockSize));
            }

            // The oversampler's own filtering may add a little; the gain should add nothing.
            EXPECT_LE (juce::Decibels::gainToDecibels (peak), 1.0f);
        }
    }
}
