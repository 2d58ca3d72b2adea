// Each bundle, hosted, must sound exactly like the processor class run directly: the format's
// wrapper and the host in between may not change a sample, so the LV2 renders are the VST3's.
// velmora-host renders through a bundle; velmora_direct_render runs the same file through
// VelmoraAudioProcessor itself. Every MODEL x QUALITY x AUTOGAIN at INTENSITY 50, and one
// intensity between display steps.

#include "TestSupport.h"
#include "WavFiles.h"

using namespace velmora;
using namespace velmora::hosttest;

namespace
{
    // The parameter texts below are passed unchanged to both programs.
    struct Setting
    {
        const char* model;
        const char* quality;
        const char* intensity;
        const char* autoGain;
    };

    // Google Test uses this to print a setting in its failure messages.
    std::ostream& operator<< (std::ostream& os, const Setting& s)
    {
        return os << s.model << " " << s.quality << " " << s.intensity << "% auto gain " << s.autoGain;
    }

    class BundleMatchesProcessor : public testing::TestWithParam<std::tuple<FormatUnderTest, Setting>>
    {
    };

    std::vector<Setting> everySetting()
    {
        std::vector<Setting> settings;

        for (const auto* model : expected::parameter ("MODEL").choices)
            for (const auto* quality : expected::parameter ("QUALITY").choices)
                for (const auto* autoGain : expected::parameter ("AUTOGAIN").choices)
                    settings.push_back ({ model, quality, "50", autoGain });

        // 87.5 falls between display steps; this extra case checks that both paths apply the exact
        // value and not the snapped one shown to the user.
        settings.push_back ({ "MAGNETIC", "MID", "87.5", "On" });
        return settings;
    }
} // namespace

TEST_P (BundleMatchesProcessor, SampleForSample)
{
    const auto& [format, s] = GetParam();
    const TemporaryFolder folder;
    constexpr double rate = 48000.0;
    // 24077 is 94 blocks of 256 (24064) plus a final block of 13 samples.
    const auto signal = makeTestSignal (2, 24077, rate); // ends with a short block
    ASSERT_TRUE (host::writeFloatWav (folder.file ("in.wav"), signal, rate).wasOk());

    // The hosted run sets parameters by their display names through --set, while the direct run
    // below sets them by string ID, as ID=value arguments after the input, output and block size.
    const auto hosted = runProgram (hostProgram(),
                                    { "--plugin", format.bundle.getFullPathName(), "render",
                                      folder.file ("in.wav").getFullPathName(), folder.file ("hosted.wav").getFullPathName(),
                                      "--block-size", "256", "--no-progress",
                                      "--set", juce::String ("Model=") + s.model,
                                      "--set", juce::String ("Quality=") + s.quality,
                                      "--set", juce::String ("Intensity=") + s.intensity,
                                      "--set", juce::String ("Auto Gain=") + s.autoGain });
    ASSERT_EQ (hosted.exitCode, 0) << hosted.output;

    const auto direct = runProgram (directRenderProgram(),
                                    { folder.file ("in.wav").getFullPathName(), folder.file ("direct.wav").getFullPathName(), "256",
                                      juce::String ("MODEL=") + s.model, juce::String ("QUALITY=") + s.quality,
                                      juce::String ("INTENSITY=") + s.intensity, juce::String ("AUTOGAIN=") + s.autoGain });
    ASSERT_EQ (direct.exitCode, 0) << direct.output;

    juce::AudioBuffer<float> hostedOut, directOut;
    double hostedRate = 0.0, directRate = 0.0;
    ASSERT_TRUE (host::readAudioFile (folder.file ("hosted.wav"), hostedOut, hostedRate).wasOk());
    ASSERT_TRUE (host::readAudioFile (folder.file ("direct.wav"), directOut, directRate).wasOk());

    EXPECT_EQ (hostedRate, rate);
    EXPECT_EQ (hostedOut.getNumChannels(), 2);
    EXPECT_EQ (hostedOut.getNumSamples(), signal.getNumSamples());
    EXPECT_TRUE (allFinite (hostedOut));
    // Without this check, two programs that both returned the input unchanged would pass the
    // comparison below.
    EXPECT_GT (maxDifference (hostedOut, signal), 1.0e-3f) << "the plug-in left the signal unchanged";
    // A difference of at most 1e-6 allows no more than float rounding between the bundle and the
    // processor.
    EXPECT_LE (maxDifference (hostedOut, directOut), 1.0e-6f);
}

// Test names may contain only letters, digits and underscores, so the dot is removed from the
// intensity; 50% and Auto Gain Off add nothing to the name, giving, for example,
// VST3_MAGNETIC_MID_Intensity875_AutoGain.
INSTANTIATE_TEST_SUITE_P (EachFormat,
                          BundleMatchesProcessor,
                          testing::Combine (testing::ValuesIn (formatsUnderTest()), testing::ValuesIn (everySetting())),
                          [] (const testing::TestParamInfo<std::tuple<FormatUnderTest, Setting>>& testInfo)
                          {
                              const auto& format = std::get<0> (testInfo.param);
                              const auto& s = std::get<1> (testInfo.param);
                              return format.format.toStdString() + "_" + s.model + "_" + s.quality
                                   + (juce::String (s.intensity) == "50" ? "" : "_Intensity" + juce::String (s.intensity).removeCharacters (".").toStdString())
                                   + (juce::String (s.autoGain) == "On" ? "_AutoGain" : "");
                          });
