// Parameters travel both ways between the project's host and the page in the real web view.

#include <cmath>

#include "EditorSession.h"
#include "PagePixels.h"

using namespace velmora::editortest;

// Adds nothing to OpenEditorTest; the tests use its session and its firstPage picture.
class EditorBinding : public OpenEditorTest
{
};

TEST_F (EditorBinding, AModelSetByTheHostHighlightsItsButtonAndChangesTheIllustration)
{
    // The picture taken as the editor opened, expected to show the default MAGNETIC model.
    const auto& before = firstPage;
    ASSERT_TRUE (looksActive (before, layout::magnetic));
    ASSERT_FALSE (looksActive (before, layout::diode));

    ASSERT_TRUE (session->getPlugin().setParameterText ("MODEL", "DIODE").wasOk());

    // The illustration shows another plate: a large part of its box is drawn differently.
    const auto illustrationChanged = [&] (const juce::Image& picture)
    {
        const auto area = layout::illustration;
        // More than a tenth of the box must differ, in integer arithmetic: a 200 by 100 box needs
        // over 2000 changed pixels.
        return pixelsChanged (before, picture, area) > area.getWidth() * area.getHeight() / 10;
    };

    // Waiting for all three conditions together skips frames where the buttons have changed but
    // the illustration has not yet.
    const auto after = session->waitForPicture ([&] (const juce::Image& picture)
    {
        return looksActive (picture, layout::diode) && ! looksActive (picture, layout::magnetic) && illustrationChanged (picture);
    });
    saveArtefact (after, "model-diode-from-host");

    EXPECT_TRUE (looksActive (after, layout::diode)) << "DIODE fill " << buttonFill (after, layout::diode).toDisplayString (false);
    EXPECT_FALSE (looksActive (after, layout::magnetic));
    EXPECT_FALSE (looksActive (after, layout::tube));
    EXPECT_FALSE (looksActive (after, layout::transformer));
    EXPECT_TRUE (illustrationChanged (after));
}

TEST_F (EditorBinding, ClicksOnThePageChangeTheHostsParameters)
{
    struct Click
    {
        const char* button;
        juce::Rectangle<int> area;
        const char* parameter;
        // For MODEL each choice is a third further along, so TRANSFORMER reads 2/3 and TUBE 1/3.
        float expectedNormalised;
    };

    // Each control starts elsewhere: MODEL at MAGNETIC, QUALITY at MID, AUTOGAIN off.
    const Click clicks[] {
        { "TRANSFORMER", layout::transformer, "MODEL", 2.0f / 3.0f },
        { "HIGH", layout::high, "QUALITY", 1.0f },
        { "AUTOGAIN", layout::autogain, "AUTOGAIN", 1.0f },
        { "LOW", layout::low, "QUALITY", 0.0f },
        { "AUTOGAIN", layout::autogain, "AUTOGAIN", 0.0f },
    };

    // Order matters: HIGH must come before LOW, and AUTOGAIN is clicked twice, on then off, so
    // that each click moves its parameter.
    for (const auto& click : clicks)
    {
        SCOPED_TRACE (click.button);
        session->click (click.area);

        // A tolerance of 0.001 absorbs float rounding in the normalised value.
        EXPECT_TRUE (waitFor ([&] { return std::abs (session->getParameter (click.parameter) - click.expectedNormalised) < 1.0e-3f; }))
            << click.parameter << " is " << session->getParameter (click.parameter);
    }

    // Only the last state should show: TRANSFORMER, LOW and AUTOGAIN off.
    const auto shown = session->waitForPicture ([] (const juce::Image& picture)
    {
        return looksActive (picture, layout::transformer) && looksActive (picture, layout::low) && ! looksActive (picture, layout::autogain);
    });
    saveArtefact (shown, "after-clicks");

    EXPECT_TRUE (looksActive (shown, layout::transformer));
    EXPECT_TRUE (looksActive (shown, layout::low));
    EXPECT_FALSE (looksActive (shown, layout::high));
    EXPECT_FALSE (looksActive (shown, layout::autogain));
}

TEST_F (EditorBinding, HighQualityClickedOnThePageReachesTheAudioPathAndTheReportedLatency)
{
    auto& plugin = session->getPlugin();
    // Preparation leaves QUALITY at MID, so the reported latency starts as MID's.
    ASSERT_EQ (plugin.getLatencySamples(), velmora::expected::latencyOf ("MID")) << "MID after preparation";

    session->click (layout::high);
    ASSERT_TRUE (waitFor ([&] { return plugin.getParameterText ("QUALITY") == "HIGH"; }));

    // The processor switches its oversampler at the next block and reports the new latency then.
    velmora::host::pumpMessageLoop (100);
    // With 100 ms of the message loop and no audio, the latency must still be MID's, showing that
    // the switch waits for a block.
    EXPECT_EQ (plugin.getLatencySamples(), velmora::expected::latencyOf ("MID")) << "before the next block";

    // One silent block of the largest size is enough to make the processor apply the new quality.
    juce::AudioBuffer<float> block (2, plugin.getMaximumBlockSize());
    block.clear();
    plugin.process (block);

    // Polled, because the new latency may reach the host only through a later pass of the message
    // loop.
    EXPECT_TRUE (waitFor ([&] { return plugin.getLatencySamples() == velmora::expected::latencyOf ("HIGH"); }))
        << "latency " << plugin.getLatencySamples();
}
