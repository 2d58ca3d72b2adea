#pragma once

#include <functional>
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

    EditorWindow (const EditorWindow&) = delete;
    EditorWindow& operator= (const EditorWindow&) = delete;

    bool isOpen() const noexcept { return window != nullptr; }
    bool wasClosedByUser() const noexcept;
    juce::Rectangle<int> getEditorBounds() const;

    // The host's side of the editor (the framework's view of the plug-in's window), if open.
    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

    // Gives the editor a content scale, as a host does when its window is on a HiDPI screen:
    // the framework passes it to the plug-in (VST3 content scale, LV2 ui:scaleFactor), and the
    // plug-in's window grows by that factor.
    void setContentScale (float scale);

    // The X window of the desktop window that holds the editor (0 when none is open).
    unsigned long getWindowId() const;

    // Called with each key press that reaches the host's window: the keys a DAW would act on
    // (the transport's space bar, undo, its shortcuts) while the plug-in's window is in front.
    std::function<void (const juce::KeyPress&)> onKeyPress;

    // What the X server shows in the editor's area right now (invalid if nothing is on screen).
    juce::Image captureEditor() const;

    // Runs the message loop until the editor shows more than a flat colour and has stopped
    // changing (the page loads, fetches its pictures and receives the parameters over several
    // passes of the loop), then returns what it shows. If it is still changing after timeoutMs,
    // returns the last picture; if it has drawn nothing by then, an invalid image.
    juce::Image capturePaintedEditor (int timeoutMs);

    // How long a screenshot waits for the page at most. The page normally settles within
    // seconds; the bound only ends a wait for a web view that never draws, and is wide because
    // a web view's first start on a busy machine can take many times as long.
    static constexpr int screenshotTimeoutMs = 60000;

    // Writes a PNG of the painted editor (see capturePaintedEditor).
    juce::Result saveScreenshot (const juce::File& target, int timeoutMs = screenshotTimeoutMs);

    // Closes the editor, as a DAW does when the user closes the plug-in's window: at once,
    // whether or not the message loop has run since it opened.
    void close();

private:
    class Window;

    juce::AudioPluginInstance& plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<Window> window;
};

} // namespace velmora::host
