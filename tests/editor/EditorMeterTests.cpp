// The meters on the page follow the audio that the host plays through the plug-in.

#include <cmath>

#include "AudioRunner.h"
#include "EditorSession.h"
#include "PagePixels.h"

using namespace velmora::editortest;

class EditorMeters : public OpenEditorTest
{
protected:
    // Waits until the runner has played the given time of audio more than it had.
    bool waitForAudio (const AudioRunner& audio, double seconds)
    {
        auto& plugin = session->getPlugin();
        const auto blocks = (int) std::ceil (seconds * plugin.getInstance().getSampleRate() / plugin.getMaximumBlockSize());
        const auto target = audio.getBlocksProcessed() + blocks;
        return waitFor ([&] { return audio.getBlocksProcessed() >= target; });
    }
};

TEST_F (EditorMeters, NeedlesRestInSilenceAndRiseWithALoudSignal)
{
    const auto& silence = firstPage;
    saveArtefact (silence, "meters-silence");

    // Where a needle leaves and where it arrives, for each meter.
    const auto needleMoved = [&] (const juce::Image& picture, juce::Rectangle<int> meter, int minimumPixels)
    {
        return pixelsChanged (silence, picture, layout::needleAtRest + meter.getPosition()) >= minimumPixels
            && pixelsChanged (silence, picture, layout::needleNearFullScale + meter.getPosition()) >= minimumPixels;
    };

    const auto bothMoved = [&] (const juce::Image& picture, int minimumPixels)
    {
        return needleMoved (picture, layout::inputMeter, minimumPixels) && needleMoved (picture, layout::outputMeter, minimumPixels);
    };

    constexpr int needlePixels = 15;

    // Silence played through the plug-in: the needles stay where they are. The editor passes the
    // levels on every 33 ms, so a third of a second of audio is about ten updates.
    {
        const AudioRunner quiet (session->getPlugin(), 0.0f);
        ASSERT_TRUE (waitForAudio (quiet, 0.3)) << "the audio stalled";
        const auto stillSilent = session->getWindow().captureEditor();
        EXPECT_FALSE (needleMoved (stillSilent, layout::inputMeter, 1));
        EXPECT_FALSE (needleMoved (stillSilent, layout::outputMeter, 1));
    }

    const AudioRunner audio (session->getPlugin(), 0.9f);

    const auto risen = session->waitForPicture ([&] (const juce::Image& picture) { return bothMoved (picture, needlePixels); });
    EXPECT_TRUE (bothMoved (risen, needlePixels)) << "the needles did not rise";

    // And they stay up while the signal goes on.
    ASSERT_TRUE (waitForAudio (audio, 0.5)) << "the audio stalled";
    const auto signal = session->getWindow().captureEditor();
    saveArtefact (signal, "meters-signal");

    EXPECT_TRUE (needleMoved (signal, layout::inputMeter, needlePixels));
    EXPECT_TRUE (needleMoved (signal, layout::outputMeter, needlePixels));
}
