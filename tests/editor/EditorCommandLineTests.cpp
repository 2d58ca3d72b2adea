// velmora-host's "editor" command, with and without "--screenshot", through the built bundle, as
// installed here and with only the libraries a user's machine has; with "--report-keys", the keys
// its window receives while the page is used.

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "EditorSession.h"
#include "PagePixels.h"
#include "TestDisplay.h"
#include "TestSupport.h"
#include "WindowCapture.h"
#include "XWindows.h"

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

    // velmora-host running beside the test, its output going to a file that the test reads as it
    // grows. Ended by force if it is still running when this goes.
    class RunningHost
    {
    public:
        RunningHost (const juce::StringArray& arguments, const juce::File& outputFile)
            : output (outputFile)
        {
            std::vector<std::string> args { hosttest::hostProgram().getFullPathName().toStdString() };

            for (const auto& argument : arguments)
                args.push_back (argument.toStdString());

            std::vector<char*> argv;

            for (auto& argument : args)
                argv.push_back (argument.data());

            argv.push_back (nullptr);

            posix_spawn_file_actions_t files;
            posix_spawn_file_actions_init (&files);
            posix_spawn_file_actions_addopen (&files, STDOUT_FILENO, output.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2 (&files, STDOUT_FILENO, STDERR_FILENO);

            if (posix_spawn (&pid, argv[0], &files, nullptr, argv.data(), environ) != 0)
                pid = -1;

            posix_spawn_file_actions_destroy (&files);
        }

        ~RunningHost()
        {
            if (pid > 0 && ! hasExited())
            {
                kill (pid, SIGKILL);
                waitpid (pid, nullptr, 0);
            }
        }

        bool hasStarted() const { return pid > 0; }
        juce::String getOutput() const { return output.loadFileAsString(); }

        // Interrupts it, as Ctrl-C does, and returns its exit code once it has exited (-1 if it
        // has not exited in time, or exited on a signal).
        int interruptAndWait()
        {
            kill (pid, SIGINT);
            waitFor ([this] { return hasExited(); }, 30000);
            return hasExited() && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        }

    private:
        bool hasExited()
        {
            if (! reaped)
                reaped = waitpid (pid, &status, WNOHANG) == pid;

            return reaped;
        }

        juce::File output;
        pid_t pid = -1;
        int status = 0;
        bool reaped = false;
    };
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

TEST_P (EditorCommandLineFormats, ReportsKeysTypedAfterAClickOnThePage)
{
    VELMORA_SKIP_WITHOUT_DISPLAY();
    const hosttest::TemporaryFolder folder;
    RunningHost host ({ "--plugin", GetParam().bundle.getFullPathName(), "editor", "--seconds", "3600", "--report-keys" },
                      folder.file ("output.txt"));
    ASSERT_TRUE (host.hasStarted());

    // The page as the X server shows it, once the web view's window is in the host's window.
    // It is ready for clicks once its script shows the plug-in's QUALITY, MID, on the buttons.
    unsigned long window = 0;
    juce::Rectangle<int> pageInWindow;
    const auto capturePage = [&] { return host::captureWindowArea (window, pageInWindow); };

    const auto pageShown = waitFor ([&]
    {
        window = xwindows::findTopLevelWindowNamed ("velmora-host");
        const auto webView = window != 0 ? xwindows::findInnermostWindowOfSize (window, { layout::width, layout::height }) : 0;

        if (webView == 0 || webView == window)
            return false;

        pageInWindow = juce::Rectangle<int> (layout::width, layout::height).withPosition (xwindows::getPositionOf (webView, window));
        const auto page = capturePage();
        return findPageFaults (page).isEmpty() && looksActive (page, layout::mid);
    }, pageTimeoutMs);

    if (! pageShown)
        saveArtefact (capturePage(), "command-line-keys-no-page-" + GetParam().format);

    ASSERT_TRUE (pageShown) << "window " << xwindows::describeWindow (window) << ", page at " << pageInWindow.toString()
                            << "\n" << host.getOutput();

    clickOnScreen (xwindows::getPositionOf (window) + pageInWindow.getPosition() + layout::tube.getCentre());
    EXPECT_TRUE (waitFor ([&] { return looksActive (capturePage(), layout::tube); })) << "the page did not take the click";

    typeKey ("space");
    EXPECT_TRUE (waitFor ([&] { return host.getOutput().contains ("key         spacebar\n"); }))
        << "the key went to " << xwindows::describeWindow (xwindows::getInputFocus()) << "\n" << host.getOutput();

    EXPECT_EQ (host.interruptAndWait(), 0) << host.getOutput();
    EXPECT_TRUE (host.getOutput().contains ("editor      closed;")) << host.getOutput();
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
