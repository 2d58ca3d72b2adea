// velmora-host's "editor" command, with and without "--screenshot", through the built bundle, as
// installed here and with only the libraries a user's machine has.

#include <unistd.h>

#include "EditorSession.h"
#include "PagePixels.h"
#include "TestDisplay.h"
#include "TestSupport.h"

using namespace velmora;
using namespace velmora::editortest;

namespace
{
    // The unversioned names that only the development packages install.
    const char* const developmentOnlyNames = "libwebkit2gtk-4.1.so libjavascriptcoregtk-4.1.so libsoup-3.0.so libgtk-3.so libglib-2.0.so";

    // Run in a mount namespace of its own: hides the development names from the library folder
    // with an overlay of whiteouts (character devices 0:0), checks that they are gone and the
    // runtime library is there, then runs the rest of its arguments.
    constexpr const char* hideDevelopmentNames = R"(
        set -e
        libraries=/usr/lib/x86_64-linux-gnu
        whiteouts=$1; shift
        for name in $NAMES; do mknod "$whiteouts/$name" c 0 0; done
        mount -t overlay overlay -o "lowerdir=$whiteouts:$libraries" "$libraries" || exit 90
        for name in $NAMES; do
            if [ -e "$libraries/$name" ] || [ -L "$libraries/$name" ]; then echo "$name is still there"; exit 91; fi
        done
        [ -e "$libraries/libwebkit2gtk-4.1.so.0" ] || { echo "the WebKitGTK runtime library is missing"; exit 91; }
        exec "$@"
    )";

    constexpr int overlayUnavailable = 90;

    juce::StringArray editorArguments (const char* seconds, const juce::File& bundle = hosttest::builtBundle())
    {
        return { "--plugin", bundle.getFullPathName(), "editor", "--seconds", seconds };
    }

    // "0": closed after a single pass of the message loop, which once crashed now and then
    // (EditorLifecycle provokes that case every time).
    juce::StringArray screenshotArguments (const juce::File& target, const juce::File& bundle)
    {
        auto arguments = editorArguments ("0", bundle);
        arguments.addArray ({ "--screenshot", target.getFullPathName() });
        return arguments;
    }

    void expectOpenedAndClosed (const hosttest::ProcessResult& run)
    {
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("editor      open, 600 x 450 pixels")) << run.output;
        EXPECT_TRUE (run.output.contains ("editor      closed")) << run.output;
    }

    void expectScreenshotOfThePage (const hosttest::ProcessResult& run, const juce::File& screenshot, const juce::String& artefactName)
    {
        expectOpenedAndClosed (run);

        if (testing::Test::HasFatalFailure())
            return;

        EXPECT_TRUE (run.output.contains ("screenshot  " + screenshot.getFullPathName())) << run.output;

        const auto picture = juce::ImageFileFormat::loadFrom (screenshot);
        ASSERT_TRUE (picture.isValid()) << "no PNG at " << screenshot.getFullPathName();
        saveArtefact (picture, artefactName);
        EXPECT_EQ (findPageFaults (picture).joinIntoString ("; "), "");
    }
} // namespace

// Every format's bundle shows the same page.
class EditorCommandLineFormats : public testing::TestWithParam<hosttest::FormatUnderTest> {};

TEST_P (EditorCommandLineFormats, ScreenshotShowsTheDrawnPage)
{
    VELMORA_SKIP_WITHOUT_DISPLAY();
    const hosttest::TemporaryFolder folder;
    const auto screenshot = folder.file ("editor.png");

    const auto run = hosttest::runProgram (hosttest::hostProgram(), screenshotArguments (screenshot, GetParam().bundle));
    expectScreenshotOfThePage (run, screenshot, "command-line-screenshot-" + GetParam().format);
}

// A host's content scale reaches every format's editor (VST3 content scale, LV2 ui:scaleFactor):
// its window grows by that factor and shows the whole page, drawn at that scale.
TEST_P (EditorCommandLineFormats, ContentScaleFromTheHostEnlargesTheWholePage)
{
    VELMORA_SKIP_WITHOUT_DISPLAY();
    const hosttest::TemporaryFolder folder;
    const auto atScaleOne = folder.file ("scale-1.png");
    const auto atScaleTwo = folder.file ("scale-2.png");

    expectOpenedAndClosed (hosttest::runProgram (hosttest::hostProgram(), screenshotArguments (atScaleOne, GetParam().bundle)));

    auto arguments = screenshotArguments (atScaleTwo, GetParam().bundle);
    arguments.addArray ({ "--scale", "2" });
    const auto run = hosttest::runProgram (hosttest::hostProgram(), arguments);
    expectOpenedAndClosed (run);
    EXPECT_TRUE (run.output.contains ("editor      content scale 2")) << run.output;

    const auto page = juce::ImageFileFormat::loadFrom (atScaleOne);
    const auto scaled = juce::ImageFileFormat::loadFrom (atScaleTwo);
    ASSERT_TRUE (page.isValid() && scaled.isValid());
    saveArtefact (scaled, "command-line-scale-2-" + GetParam().format);

    // A screenshot is taken once the page stops changing, which may be before it has heard the
    // parameters' values: the knob, the illustration and the quality buttons may show either.
    const std::vector<juce::Rectangle<int>> followParameters { layout::knob, layout::illustration, layout::low, layout::mid, layout::high };
    EXPECT_EQ (scaled.getBounds(), juce::Rectangle<int> (2 * layout::width, 2 * layout::height));
    EXPECT_EQ (findDifferencesFromPage (scaled, page, followParameters).joinIntoString ("; "), "");
}

INSTANTIATE_TEST_SUITE_P (EachFormat, EditorCommandLineFormats, testing::ValuesIn (hosttest::formatsUnderTest()), hosttest::formatName);

TEST (EditorCommandLine, KeepsTheEditorOpenForTheTimeAskedThenClosesIt)
{
    VELMORA_SKIP_WITHOUT_DISPLAY();
    expectOpenedAndClosed (hosttest::runProgram (hosttest::hostProgram(), editorArguments ("0.5")));
}

TEST (EditorCommandLine, EditorWorksWithTheRuntimeLibrariesAlone)
{
    VELMORA_SKIP_WITHOUT_DISPLAY();
    const juce::File unshare ("/usr/bin/unshare");

    if (geteuid() != 0 || ! unshare.existsAsFile())
        GTEST_SKIP() << "hiding the development libraries needs root and unshare";

    if (hosttest::runProgram (unshare, { "--mount", "--propagation", "private", "true" }).exitCode != 0)
        GTEST_SKIP() << "mount namespaces are not available here";

    const hosttest::TemporaryFolder folder;
    const auto whiteouts = folder.file ("whiteouts");
    ASSERT_TRUE (whiteouts.createDirectory());
    const auto screenshot = folder.file ("editor.png");

    juce::StringArray command { "--mount", "--propagation", "private", "env", juce::String ("NAMES=") + developmentOnlyNames,
                                "sh", "-c", hideDevelopmentNames, "sh", whiteouts.getFullPathName(),
                                hosttest::hostProgram().getFullPathName() };
    command.addArray (screenshotArguments (screenshot, hosttest::builtBundle()));

    const auto run = hosttest::runProgram (unshare, command);

    if (run.exitCode == overlayUnavailable)
        GTEST_SKIP() << "overlay mounts are not available here: " << run.output;

    expectScreenshotOfThePage (run, screenshot, "runtime-libraries-screenshot");
}
