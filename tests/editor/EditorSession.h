#pragma once

#include <functional>
#include <memory>

#include "EditorWindow.h"
#include "HostedPlugin.h"

namespace velmora::editortest
{

constexpr int pageTimeoutMs = 20000;
constexpr int changeTimeoutMs = 10000;

// Runs the message loop until the condition holds or the time is up; returns the condition.
bool waitFor (const std::function<bool()>& condition, int timeoutMs = changeTimeoutMs);

// Keeps a picture for people to look at, as build/test-artefacts/editor/<name>.png.
void saveArtefact (const juce::Image& picture, const juce::String& name);

// Clicks the first button at a point of the screen and waits until the click has been sent.
void clickOnScreen (juce::Point<int> point);

// Moves the pointer to a corner of the screen, off every window.
void movePointerAway();

// The built bundle, loaded in the project's host and prepared for audio, with its editor open in
// a window on the test display.
class EditorSession
{
public:
    EditorSession();
    ~EditorSession();

    bool isOpen() const { return window != nullptr && window->isOpen(); }
    host::HostedPlugin& getPlugin() { return *plugin; }
    host::EditorWindow& getWindow() { return *window; }

    // Waits until the page has been drawn and has settled; fails the test if it is not.
    juce::Image waitForPage();

    // Captures until a picture passes the test and returns it, or returns the last picture
    // after the time is up.
    juce::Image waitForPicture (const std::function<bool (const juce::Image&)>& test, int timeoutMs = changeTimeoutMs);

    // Clicks the centre of an area of the editor.
    void click (juce::Rectangle<int> areaInEditor);

    float getParameter (const juce::String& id);

private:
    std::unique_ptr<host::HostedPlugin> plugin;
    std::unique_ptr<host::EditorWindow> window;
};

} // namespace velmora::editortest
