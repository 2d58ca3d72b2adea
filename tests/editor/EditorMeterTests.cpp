// The meters on the page follow the audio that the host plays through the plug-in.

#include "AudioRunner.h"
#include "EditorSession.h"
#include "PagePixels.h"
#include "TestDisplay.h"

using namespace velmora::editortest;

TEST (EditorMeters, NeedlesRestInSilenceAndRiseWithALoudSignal)
{
    VELMORA_SKIP_WITHOUT_DISPLAY();
    EditorSession session;
    ASSERT_TRUE (session.isOpen());

    const auto silence = session.waitForPage();
    ASSERT_TRUE (silence.isValid());
    saveArtefact (silence, "meters-silence");

    // Where a needle leaves and where it arrives, for each meter.
    const auto needleMoved = [&] (const juce::Image& picture, juce::Rectangle<int> meter, int minimumPixels)
    {
        return pixelsChanged (silence, picture, layout::needleAtRest + meter.getPosition()) >= minimumPixels
            && pixelsChanged (silence, picture, layout::needleNearFullScale + meter.getPosition()) >= minimumPixels;
    };

    constexpr int needlePixels = 15;

    // Silence: the needles stay where they are.
    velmora::host::pumpMessageLoop (300);
    const auto stillSilent = session.getWindow().captureEditor();
    EXPECT_FALSE (needleMoved (stillSilent, layout::inputMeter, 1));
    EXPECT_FALSE (needleMoved (stillSilent, layout::outputMeter, 1));

    const AudioRunner audio (session.getPlugin(), 0.9f);

    session.waitForPicture ([&] (const juce::Image& picture)
    {
        return needleMoved (picture, layout::inputMeter, needlePixels) && needleMoved (picture, layout::outputMeter, needlePixels);
    });

    // Where the needles settle while the signal goes on.
    velmora::host::pumpMessageLoop (500);
    const auto signal = session.getWindow().captureEditor();
    saveArtefact (signal, "meters-signal");

    EXPECT_GT (audio.getBlocksProcessed(), 0);
    EXPECT_TRUE (needleMoved (signal, layout::inputMeter, needlePixels));
    EXPECT_TRUE (needleMoved (signal, layout::outputMeter, needlePixels));
}
