#pragma once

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

    // Closes the editor. Safe straight after opening: an editor closed too soon after opening
    // can crash the process a moment later (a call the plug-in's web view queued reaches an
    // object that closing deleted), so the message loop first runs until the editor has been
    // open for a short while, and for a moment after closing.
    void close();

private:
    class Window;

    juce::AudioPluginInstance& plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<Window> window;
    juce::uint32 openedAtMs = 0;
};

} // namespace velmora::host
