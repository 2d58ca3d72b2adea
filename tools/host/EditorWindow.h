#pragma once

#include <atomic>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::host
{

// Makes Xlib safe for the plug-in's threads and installs an X error handler that counts errors
// and carries on. The framework installs one only for its stand-alone applications; without
// it, the harmless errors a fresh X server produces end the process. Call once, first thing in
// main, before the framework opens the display. Does nothing when libX11 is not available.
void prepareDisplayConnection();
int getXErrorCount();

// Runs the framework's message loop for a while; editors draw and the web view talks only then.
void pumpMessageLoop (int milliseconds);

// The plug-in's editor in a desktop window, for as long as this object lives.
class EditorWindow
{
public:
    // Opens the editor; check isOpen(), as a plug-in may have none.
    explicit EditorWindow (juce::AudioPluginInstance& plugin);
    ~EditorWindow();

    bool isOpen() const noexcept { return window != nullptr; }
    bool wasClosedByUser() const noexcept;
    juce::Rectangle<int> getEditorBounds() const;

    // Writes a picture of the editor. Not available yet: always fails and says so.
    juce::Result saveScreenshot (const juce::File& target);

    // Closes the editor. Safe straight after opening: the framework's embedding of a plug-in
    // view queues calls that crash if the editor goes away before the message loop has run
    // once, so the loop is given a moment first when it has not run yet.
    void close();

private:
    class Window;

    juce::AudioPluginInstance& plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<Window> window;
    std::shared_ptr<std::atomic<bool>> loopHasRun = std::make_shared<std::atomic<bool>> (false);
};

} // namespace velmora::host
