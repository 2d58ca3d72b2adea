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

    constexpr int pumpStepMs = 20;
    constexpr int maximumWaitForLoopMs = 2000;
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

    // Messages are delivered in order, so once this one arrives the loop has also handled
    // everything that opening the editor queued.
    juce::MessageManager::callAsync ([flag = loopHasRun] { flag->store (true); });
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

    for (int waited = 0; ! loopHasRun->load() && waited < maximumWaitForLoopMs; waited += pumpStepMs)
        pumpMessageLoop (pumpStepMs);

    window.reset();
    editor.reset();
    pumpMessageLoop (pumpStepMs);
}

} // namespace velmora::host
