/*
 * Drives the plug-in and its editor window for the editor tests. The constructor loads and
 * prepares the plug-in, moves the pointer off the screen and opens the editor, and the destructor
 * closes the window before pumping the message loop. Pointer and key input goes through xdotool on
 * the test display, so clicks reach the editor as real X events. Pictures come from polling the
 * window's captures until one passes a test or a deadline passes; waitForPage also needs the MODEL
 * and QUALITY buttons to match the plug-in's parameter values.
 */
#include "EditorSession.h"

#include <gtest/gtest.h>

#include "PagePixels.h"
#include "TestSupport.h"

namespace velmora::editortest
{

namespace
{
    // The plug-in is prepared with these; tests that turn seconds of audio into blocks read them
    // back from the plug-in.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // Fails the current test if xdotool cannot start or exits nonzero; an ASSERT only returns from
    // this function, so callers carry on after a failure.
    void runXdotool (const juce::StringArray& args)
    {
        juce::StringArray command { "xdotool" };
        command.addArray (args);

        juce::ChildProcess xdotool;
        ASSERT_TRUE (xdotool.start (command)) << "xdotool is not installed";
        // The wait is bounded at 10 s, so a hung xdotool cannot stall the run.
        xdotool.waitForProcessToFinish (10000);
        ASSERT_EQ (xdotool.getExitCode(), 0u) << command.joinIntoString (" ");
    }
} // namespace

void saveArtefact (const juce::Image& picture, const juce::String& name)
{
    // An older file of the same name is removed first, so a failed write leaves no stale picture
    // behind.
    const auto file = juce::File (VELMORA_TEST_ARTEFACTS).getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;

    if (! picture.isValid() || ! stream.openedOk() || ! png.writeImageToStream (picture, stream))
        ADD_FAILURE() << "could not save " << file.getFullPathName();
}

void clickOnScreen (juce::Point<int> point)
{
    runXdotool ({ "mousemove", juce::String (point.x), juce::String (point.y), "click", "1" });
}

void dragOnScreen (juce::Point<int> from, juce::Point<int> to)
{
    constexpr int steps = 4;
    juce::StringArray args { "mousemove", juce::String (from.x), juce::String (from.y), "mousedown", "1" };

    for (int step = 1; step <= steps; ++step)
    {
        // Integer steps along the line: from (0, 0) to (10, 7) the moves are (2, 1), (5, 3), (7,
        // 5), (10, 7), and the last always lands exactly on the target.
        const auto point = from + (to - from) * step / steps;
        args.addArray ({ "mousemove", juce::String (point.x), juce::String (point.y) });
    }

    args.addArray ({ "mouseup", "1" });
    // One xdotool run holds the whole gesture, so the button stays down through every move.
    runXdotool (args);
}

void typeKey (const juce::String& keyName)
{
    runXdotool ({ "key", keyName });
}

void movePointerAway()
{
    runXdotool ({ "mousemove", "0", "0" });
}

//==============================================================================
EditorSession::EditorSession (float contentScale)
    : plugin (hosttest::loadVelmora())
{
    // Without a plug-in no window is made, and isOpen() reports false for the tests to assert on.
    if (plugin == nullptr)
        return;

    plugin->prepare (sampleRate, blockSize);
    // The pointer leaves every window before the editor opens, so the first pictures are not taken
    // with it over the page.
    movePointerAway();
    window = std::make_unique<host::EditorWindow> (plugin->getInstance());

    if (! window->isOpen())
        ADD_FAILURE() << "the plug-in opened no editor";
    else if (! juce::approximatelyEqual (contentScale, 1.0f))
        window->setContentScale (contentScale);
}

EditorSession::~EditorSession()
{
    // The window is closed and its messages pumped for 50 ms while the plug-in still exists; the
    // plug-in is released afterwards with the members.
    window.reset();
    host::pumpMessageLoop (50);
}

juce::Image EditorSession::waitForPage()
{
    if (! isOpen())
        return {};

    // The page drawn from its markup alone holds still too, until its script has run and the
    // plug-in's values have come in, which can take a while on a busy machine: only a settled
    // picture that shows those values is the page.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + pageTimeoutMs;
    juce::Image picture;

    // Captures at least once, even after the deadline, with the remaining wait clamped to 0 ms,
    // and repeats until the picture shows both choice parameters or time is up.
    do
    {
        const auto remainingMs = juce::jmax (0, (int) (deadline - juce::Time::getMillisecondCounterHiRes()));
        picture = window->capturePaintedEditor (remainingMs);
    }
    while (! showsTheChoiceParameters (picture) && juce::Time::getMillisecondCounterHiRes() < deadline);

    // The last capture is returned whether or not it passed.
    if (! picture.isValid())
        ADD_FAILURE() << "the editor did not draw its page within " << pageTimeoutMs << " ms";
    else if (! showsTheChoiceParameters (picture))
        ADD_FAILURE() << "the page did not show MODEL and QUALITY within " << pageTimeoutMs << " ms";

    return picture;
}

// Turns each choice's normalised value into a button index: MODEL with four steps at 2/3 gives
// round(2/3 * 3) = 2, the transformer button, so the buttons must be listed in the parameter's
// order.
bool EditorSession::showsTheChoiceParameters (const juce::Image& picture)
{
    const auto showsChoice = [&] (const juce::String& id, std::initializer_list<juce::Rectangle<int>> buttons)
    {
        const auto* parameter = plugin->findParameter (id);
        const auto index = juce::roundToInt (parameter->getValue() * (float) (parameter->getNumSteps() - 1));
        return looksActive (picture, *(buttons.begin() + index));
    };

    return picture.isValid()
        && showsChoice ("MODEL", { layout::magnetic, layout::tube, layout::transformer, layout::diode })
        && showsChoice ("QUALITY", { layout::low, layout::mid, layout::high });
}

juce::Image EditorSession::waitForPicture (const std::function<bool (const juce::Image&)>& test, int timeoutMs)
{
    juce::Image picture;
    // Takes a capture on each poll of waitFor; the last one is kept even if time runs out.
    waitFor ([&]
    {
        picture = window->captureEditor();
        return picture.isValid() && test (picture);
    }, timeoutMs);

    return picture;
}

void EditorSession::click (juce::Rectangle<int> areaOfPage)
{
    // The test's host draws at the display's scale 1, so its window's pixels are the screen's.
    const auto editor = window->getEditorBounds();
    // One scale, taken from the width, serves both axes: in a 900-pixel-wide window it is 1.5, and
    // MID's centre (172, 409) lands at (258, 614) from the editor's top-left.
    const auto pageScale = (double) editor.getWidth() / layout::width;
    clickOnScreen (editor.getTopLeft() + (areaOfPage.getCentre().toDouble() * pageScale).roundToInt());
}

void EditorSession::drag (juce::Rectangle<int> areaInEditor, juce::Point<int> offset)
{
    // Unlike click, the area is in editor pixels and is not scaled by the window's size.
    const auto from = window->getEditorBounds().getTopLeft() + areaInEditor.getCentre();
    dragOnScreen (from, from + offset);
}

float EditorSession::getParameter (const juce::String& id)
{
    auto* parameter = plugin->findParameter (id);
    // -1 stands for an unknown id, since no normalised value can be negative.
    return parameter != nullptr ? parameter->getValue() : -1.0f;
}

} // namespace velmora::editortest
