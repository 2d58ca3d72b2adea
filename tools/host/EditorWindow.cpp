#include "EditorWindow.h"

#include "WindowCapture.h"

#include <atomic>
#include <dlfcn.h>

namespace velmora::host
{

namespace
{
    std::atomic<int> xErrorCount { 0 };

    // Xlib's handler signature, without its header: the library is opened at run time like the
    // framework does, so the host has no link dependency on X.
    using XErrorHandlerFn = int (*) (void* display, void* event);

    int countXError (void*, void*)
    {
        ++xErrorCount;
        return 0;
    }

    int countXIOError (void*)
    {
        // A lost display connection cannot be carried on from.
        std::fprintf (stderr, "velmora-host: lost the connection to the X server\n");
        std::_Exit (1);
    }

    // A window that is still loading or fading differs a lot from one capture to the next; a
    // drawn one whose only motion is a small indicator (a meter's needle) changes far less.
    constexpr double steadyChangeFraction = 0.005;
    constexpr int steadyCapturesNeeded = 3;
    constexpr int captureIntervalMs = 100;
} // namespace

void prepareDisplayConnection()
{
    auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);

    if (x11 == nullptr)
        return;

    using InitThreadsFn = int (*)();
    using SetErrorHandlerFn = XErrorHandlerFn (*) (XErrorHandlerFn);
    using IOErrorHandlerFn = int (*) (void*);
    using SetIOErrorHandlerFn = IOErrorHandlerFn (*) (IOErrorHandlerFn);

    if (auto* initThreads = reinterpret_cast<InitThreadsFn> (dlsym (x11, "XInitThreads")))
        initThreads();

    if (auto* setHandler = reinterpret_cast<SetErrorHandlerFn> (dlsym (x11, "XSetErrorHandler")))
        setHandler (countXError);

    if (auto* setIOHandler = reinterpret_cast<SetIOErrorHandlerFn> (dlsym (x11, "XSetIOErrorHandler")))
        setIOHandler (countXIOError);
}

int getXErrorCount()
{
    return xErrorCount.load();
}

void pumpMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

//==============================================================================
class EditorWindow::Window final : public juce::DocumentWindow
{
public:
    Window (const juce::String& title, juce::Component& content, std::function<void (const juce::KeyPress&)>& onKeyPressIn)
        : juce::DocumentWindow (title, juce::Colours::black, juce::DocumentWindow::closeButton),
          onKeyPress (onKeyPressIn)
    {
        setUsingNativeTitleBar (true);
        setContentNonOwned (&content, true);
        setResizable (false, false);
        centreWithSize (getWidth(), getHeight());
        setVisible (true);
    }

    ~Window() override
    {
        clearContentComponent();
    }

    void closeButtonPressed() override
    {
        closedByUser = true;
    }

    // Keys the editor leaves unused come up to the window, as they would to a DAW's.
    bool keyPressed (const juce::KeyPress& key) override
    {
        if (onKeyPress == nullptr)
            return false;

        onKeyPress (key);
        return true;
    }

    void resized() override
    {
        juce::DocumentWindow::resized();

        // A content scale grows the window after it was centred: keep it on the screen, where
        // it can be seen, and captured whole.
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
            if (! display->userArea.contains (getScreenBounds()))
                setTopLeftPosition (getScreenBounds().constrainedWithin (display->userArea).getPosition());
    }

    bool closedByUser = false;

private:
    std::function<void (const juce::KeyPress&)>& onKeyPress;
};

EditorWindow::EditorWindow (juce::AudioPluginInstance& p)
    : plugin (p)
{
    // Not hasEditor() first: for a VST3 plug-in it answers by creating a view and throwing it
    // away, which for this plug-in starts and stops a whole web view.
    editor.reset (plugin.createEditorIfNeeded());

    if (editor == nullptr)
        return;

    window = std::make_unique<Window> (plugin.getName() + " - velmora-host", *editor, onKeyPress);
}

EditorWindow::~EditorWindow()
{
    close();
}

bool EditorWindow::wasClosedByUser() const noexcept
{
    return window != nullptr && window->closedByUser;
}

juce::Rectangle<int> EditorWindow::getEditorBounds() const
{
    return editor != nullptr ? editor->getScreenBounds() : juce::Rectangle<int>();
}

void EditorWindow::setContentScale (float scale)
{
    if (editor != nullptr)
        editor->setScaleFactor (scale);
}

unsigned long EditorWindow::getWindowId() const
{
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    return peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
}

juce::Image EditorWindow::captureEditor() const
{
    if (window == nullptr || editor == nullptr)
        return {};

    auto* peer = window->getPeer();

    if (peer == nullptr)
        return {};

    const auto areaInPeer = peer->getComponent().getLocalArea (editor.get(), editor->getLocalBounds());
    const auto scale = peer->getPlatformScaleFactor();
    return captureWindowArea (getWindowId(), (areaInPeer.toDouble() * scale).toNearestInt());
}

juce::Image EditorWindow::capturePaintedEditor (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    juce::Image previous;
    int steadyCaptures = 0;

    while (juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        pumpMessageLoop (captureIntervalMs);
        auto current = captureEditor();

        if (! showsMoreThanAFlatColour (current))
        {
            previous = {};
            steadyCaptures = 0;
            continue;
        }

        steadyCaptures = fractionOfPixelsChanged (previous, current) < steadyChangeFraction ? steadyCaptures + 1 : 0;
        previous = current;

        if (steadyCaptures >= steadyCapturesNeeded)
            return current;
    }

    // Drawn, but still changing when the time was up (an animation that never ends): that
    // is what it shows.
    return previous;
}

juce::Result EditorWindow::saveScreenshot (const juce::File& target, int timeoutMs)
{
    if (! isOpen())
        return juce::Result::fail ("no editor is open");

    const auto picture = capturePaintedEditor (timeoutMs);

    if (! picture.isValid())
        return juce::Result::fail ("the editor drew nothing within " + juce::String (timeoutMs / 1000.0, 1) + " s");

    target.deleteFile();
    juce::FileOutputStream stream (target);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (picture, stream))
        return juce::Result::fail ("could not write " + target.getFullPathName());

    return juce::Result::ok();
}

void EditorWindow::close()
{
    window.reset();
    editor.reset();
}

} // namespace velmora::host
