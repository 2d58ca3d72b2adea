// Opening and closing the editor, however quickly and however often, while the host plays audio
// and automates parameters.

#include <csignal>
#include <utility>

#include "AudioRunner.h"
#include "EditorSession.h"
#include "PagePixels.h"
#include "ProcessResources.h"
#include "TestDisplay.h"
#include "TestSupport.h"
#include "XWindows.h"

using namespace velmora;
using namespace velmora::editortest;

namespace
{
    // After whatever the editor went through, the instance still turns a tone into sound.
    void expectStillProcesses (host::HostedPlugin& plugin)
    {
        juce::AudioBuffer<float> block (2, plugin.getMaximumBlockSize());
        double phase = 0.0;
        fillWithSine (block, 0.5f, 440.0 / 48000.0, phase);
        plugin.process (block);
        EXPECT_TRUE (hosttest::allFinite (block));
        EXPECT_GT (block.getRMSLevel (0, 0, block.getNumSamples()), 0.05f);
    }
} // namespace

TEST (EditorLifecycle, ClosingStraightAfterOpeningIsSafe)
{
    VELMORA_SKIP_WITHOUT_DISPLAY();
    auto plugin = hosttest::loadVelmora();
    ASSERT_NE (plugin, nullptr);
    plugin->prepare (48000.0, 512);

    // The web view's window reports each move and resize to the editor, which handles the report
    // in a later pass of the message loop. A report that arrived in the last pass before closing
    // used to reach the closed editor in the next pass and crash: now and then for editors closed
    // after one pass or a few milliseconds, and every time when the web view's window had just
    // resized itself, as its toolkit may do. Every way of closing opens a new web view.
    enum class Close { withoutAPass, afterOnePass, afterFiveMs, rightAfterTheWebViewResized };
    const std::pair<Close, const char*> waysOfClosing[] { { Close::withoutAPass, "without a pass of the loop" },
                                                          { Close::afterOnePass, "after one pass" },
                                                          { Close::afterFiveMs, "after 5 ms" },
                                                          { Close::rightAfterTheWebViewResized, "right after the web view resized" } };
    constexpr int rounds = 2;

    for (int round = 0; round < rounds; ++round)
    {
        for (const auto& [close, description] : waysOfClosing)
        {
            SCOPED_TRACE (juce::String ("round ") + juce::String (round + 1) + ", closing " + description);
            host::EditorWindow window (plugin->getInstance());
            ASSERT_TRUE (window.isOpen());

            if (close == Close::afterOnePass)
                host::pumpMessageLoop (0);

            if (close == Close::afterFiveMs)
                host::pumpMessageLoop (5);

            if (close == Close::rightAfterTheWebViewResized)
            {
                const juce::Point<int> editorSize { 600, 450 };
                unsigned long webView = 0;
                ASSERT_TRUE (waitFor ([&]
                {
                    webView = xwindows::findInnermostWindowOfSize (window.getWindowId(), editorSize);
                    return webView != 0 && webView != window.getWindowId();
                }));

                xwindows::resizeWindow (webView, editorSize - juce::Point<int> (1, 1));
                host::pumpMessageLoop (0);
            }

            window.close();
            host::pumpMessageLoop (0);
        }
    }

    host::pumpMessageLoop (300);
}

TEST (EditorLifecycle, ClosingEndsAWebViewHelperThatNoLongerResponds)
{
    VELMORA_SKIP_WITHOUT_DISPLAY();
    resources::keepOrphanedDescendants();
    auto plugin = hosttest::loadVelmora();
    ASSERT_NE (plugin, nullptr);
    plugin->prepare (48000.0, 512);

    const auto childrenBefore = resources::listRunningChildren();
    const auto processesBefore = resources::listRunningDescendants();
    host::EditorWindow window (plugin->getInstance());
    ASSERT_TRUE (window.isOpen());
    ASSERT_TRUE (window.capturePaintedEditor (pageTimeoutMs).isValid()) << "the page never showed";

    // The web view's helper is the one process the editor started itself. Frozen, it can neither
    // quit when asked nor end on SIGTERM, as a helper stuck in its toolkit or on a starved
    // machine: closing used to wait for it for ever.
    juce::StringArray helpers;

    for (const auto& child : resources::listRunningChildren())
        if (! childrenBefore.contains (child))
            helpers.add (child);

    ASSERT_EQ (helpers.size(), 1) << helpers.joinIntoString (", ");
    const auto helper = helpers[0].upToFirstOccurrenceOf (" ", false, false).getIntValue();
    ASSERT_EQ (::kill (helper, SIGSTOP), 0);

    window.close();
    host::pumpMessageLoop (0);

    // The helper has been ended and reaped, the web engine's processes have followed it, and the
    // instance goes on working.
    EXPECT_FALSE (juce::File ("/proc/" + juce::String (helper)).exists()) << "the helper was not reaped";
    EXPECT_TRUE (waitFor ([&] { return resources::listRunningDescendants() == processesBefore; }))
        << "still running: " << resources::listRunningDescendants().joinIntoString (", ");

    expectStillProcesses (*plugin);
}

TEST (EditorLifecycle, ReopeningWhileAudioRunsAndTheHostAutomatesNeitherCrashesNorLeaks)
{
    VELMORA_SKIP_WITHOUT_DISPLAY();
    resources::keepOrphanedDescendants();
    const auto processesBefore = resources::listRunningDescendants();

    auto plugin = hosttest::loadVelmora();
    ASSERT_NE (plugin, nullptr);
    plugin->prepare (48000.0, 512);

    // The framework makes a few windows of its own the first time an editor opens; they stay.
    {
        host::EditorWindow warmUp (plugin->getInstance());
        ASSERT_TRUE (warmUp.isOpen());
        host::pumpMessageLoop (200);
    }

    ASSERT_TRUE (waitFor ([&] { return resources::listRunningDescendants() == processesBefore; }));
    const auto windowsBefore = xwindows::listTopLevelWindows().size();
    const auto descriptorsBefore = resources::countOpenDescriptors();

    auto* intensity = plugin->findParameter ("INTENSITY");
    ASSERT_NE (intensity, nullptr);

    struct ModelChoice
    {
        const char* text;
        juce::Rectangle<int> button;
    };

    constexpr int reopenings = 10;
    const int openForMs[] { 0, 40, 250, 600 };
    const ModelChoice models[] { { "TUBE", layout::tube }, { "TRANSFORMER", layout::transformer },
                                 { "DIODE", layout::diode }, { "MAGNETIC", layout::magnetic } };
    const auto& lastModel = models[(reopenings - 1) % 4];
    juce::Image lastPage;

    {
        // The host's automation of INTENSITY arrives with the audio, a little every block.
        const AudioRunner audio (*plugin, 0.9f, [intensity] (int block)
        {
            intensity->setValue ((float) (block % 200) / 199.0f);
        });

        for (int i = 0; i < reopenings; ++i)
        {
            SCOPED_TRACE ("opening " + std::to_string (i + 1));
            const auto blocksBefore = audio.getBlocksProcessed();

            host::EditorWindow window (plugin->getInstance());
            ASSERT_TRUE (window.isOpen());
            ASSERT_TRUE (plugin->setParameterText ("MODEL", models[i % 4].text).wasOk());
            host::pumpMessageLoop (openForMs[i % 4]);

            if (i == reopenings - 1)
                waitFor ([&]
                {
                    lastPage = window.captureEditor();
                    return lastPage.isValid() && looksActive (lastPage, lastModel.button);
                }, pageTimeoutMs);

            window.close();
            host::pumpMessageLoop (0);
            EXPECT_TRUE (waitFor ([&] { return audio.getBlocksProcessed() > blocksBefore; })) << "the audio stalled";
        }

        EXPECT_TRUE (audio.everyOutputWasFinite());
    }

    // The last editor still drew the page, with the model the host chose last.
    ASSERT_TRUE (lastPage.isValid()) << "the last editor showed nothing";
    saveArtefact (lastPage, "after-reopening");
    EXPECT_TRUE (looksActive (lastPage, lastModel.button)) << lastModel.text << " fill "
                                                           << buttonFill (lastPage, lastModel.button).toDisplayString (false);

    // Every web view helper and the web engine's processes have ended, their windows with them,
    // and no pipe to them is left open.
    EXPECT_TRUE (waitFor ([&] { return resources::listRunningDescendants() == processesBefore; }))
        << "still running: " << resources::listRunningDescendants().joinIntoString (", ");
    EXPECT_TRUE (waitFor ([&] { return xwindows::listTopLevelWindows().size() == windowsBefore; }))
        << xwindows::listTopLevelWindows().size() << " top-level windows, " << windowsBefore << " before";
    EXPECT_TRUE (waitFor ([&] { return resources::countOpenDescriptors() == descriptorsBefore; }))
        << resources::countOpenDescriptors() << " open descriptors, " << descriptorsBefore << " before";

    // And the instance goes on processing.
    expectStillProcesses (*plugin);
}
