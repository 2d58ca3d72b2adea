#include "EditorWindow.h"

#include <atomic>
#include <dlfcn.h>

namespace velmora::host
{

namespace
{
    std::atomic<int> xErrorCount { 0 };

    // Xlib's handler signature, without its header: the library is opened at run time like the
    // framework does, so the host needs no X development files or link dependency.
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

    // An editor closed within about a tenth of a second of opening crashes the process a moment
    // later in about one case out of seven: the plug-in's embedded web view still has a call
    // queued for an object that closing deleted. Keeping the loop running for a while first
    // avoids it (no crash in over a hundred runs that waited 100 ms or more).
    constexpr int minimumOpenMs = 300;
    constexpr int minimumPumpBeforeCloseMs = 50;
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
    Window (const juce::String& title, juce::Component& content)
        : juce::DocumentWindow (title, juce::Colours::black, juce::DocumentWindow::closeButton)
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

    bool closedByUser = false;
};

EditorWindow::EditorWindow (juce::AudioPluginInstance& p)
    : plugin (p)
{
    if (! plugin.hasEditor())
        return;

    editor.reset (plugin.createEditorIfNeeded());

    if (editor == nullptr)
        return;

    window = std::make_unique<Window> (plugin.getName() + " - velmora-host", *editor);
    openedAtMs = juce::Time::getMillisecondCounter();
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

juce::Result EditorWindow::saveScreenshot (const juce::File& target)
{
    juce::ignoreUnused (target);
    return juce::Result::fail ("screenshots of the editor are not available yet");
}

void EditorWindow::close()
{
    if (window == nullptr && editor == nullptr)
        return;

    const auto openForMs = (int) (juce::Time::getMillisecondCounter() - openedAtMs);
    pumpMessageLoop (juce::jmax (minimumPumpBeforeCloseMs, minimumOpenMs - openForMs));

    window.reset();
    editor.reset();
    pumpMessageLoop (minimumPumpBeforeCloseMs);
}

} // namespace velmora::host
