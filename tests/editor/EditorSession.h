#pragma once

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "EditorWindow.h"
#include "HostedPlugin.h"
#include "TestDisplay.h"
#include "TestSupport.h"

namespace velmora::editortest
{

// Bounds on waits for a condition, not delays: a wait ends as soon as its condition holds. The
// page's bound is wide because the web view's first start on a busy machine is slow.
constexpr int pageTimeoutMs = 60000;
constexpr int changeTimeoutMs = 10000;

using hosttest::waitFor;

// Keeps a picture for people to look at, as build/test-artefacts/editor/<name>.png.
void saveArtefact (const juce::Image& picture, const juce::String& name);

// Clicks the first button at a point of the screen and waits until the click has been sent.
void clickOnScreen (juce::Point<int> point);

// Presses the first button at one point of the screen, moves the pointer to another in a few
// steps, and releases it there.
void dragOnScreen (juce::Point<int> from, juce::Point<int> to);

// Types one key, by its X name ("space"), into whichever window has the keyboard.
void typeKey (const juce::String& keyName);

// Moves the pointer to a corner of the screen, off every window.
void movePointerAway();

// The built bundle, loaded in the project's host and prepared for audio, with its editor open in
// a window on the test display; a content scale other than 1 is given to the editor once its
// window shows, as a host on a HiDPI screen does.
class EditorSession
{
public:
    explicit EditorSession (float contentScale = 1.0f);
    ~EditorSession();

    bool isOpen() const { return window != nullptr && window->isOpen(); }
    host::HostedPlugin& getPlugin() { return *plugin; }
    host::EditorWindow& getWindow() { return *window; }

    // Waits until the page has been drawn, shows the plug-in's values and has settled; fails the
    // test if it does not.
    juce::Image waitForPage();

    // Captures until a picture passes the test and returns it, or returns the last picture
    // after the time is up.
    juce::Image waitForPicture (const std::function<bool (const juce::Image&)>& test, int timeoutMs = changeTimeoutMs);

    // Clicks the centre of an area of the page (in page pixels, as the editor shows it at scale
    // 1) where the window shows it: the page fills the editor's window at any scale.
    void click (juce::Rectangle<int> areaOfPage);

    // Drags from the centre of an area of the editor by an offset.
    void drag (juce::Rectangle<int> areaInEditor, juce::Point<int> offset);

    float getParameter (const juce::String& id);

private:
    bool showsTheChoiceParameters (const juce::Image& picture);

    std::unique_ptr<host::HostedPlugin> plugin;
    std::unique_ptr<host::EditorWindow> window;
};

// The common opening of the tests on an open editor: skipped without a display, otherwise a
// session whose editor is open and has drawn its page, which firstPage holds.
class OpenEditorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        VELMORA_SKIP_WITHOUT_DISPLAY();
        session = std::make_unique<EditorSession>();
        ASSERT_TRUE (session->isOpen());
        firstPage = session->waitForPage();
        ASSERT_TRUE (firstPage.isValid());
    }

    void TearDown() override { session.reset(); }

    std::unique_ptr<EditorSession> session;
    juce::Image firstPage;
};

} // namespace velmora::editortest
