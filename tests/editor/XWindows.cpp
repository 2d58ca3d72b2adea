#include "XWindows.h"

#include <memory>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace velmora::editortest::xwindows
{

namespace
{
    struct DisplayCloser
    {
        void operator() (Display* d) const { XCloseDisplay (d); }
    };

    using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

    DisplayPtr openDisplay()
    {
        return DisplayPtr (XOpenDisplay (nullptr));
    }

    std::vector<Window> childrenOf (Display* display, Window window)
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return {};

        std::vector<Window> result (children, children + count);

        if (children != nullptr)
            XFree (children);

        return result;
    }

    bool hasSize (Display* display, Window window, juce::Point<int> size)
    {
        XWindowAttributes attributes {};
        return XGetWindowAttributes (display, window, &attributes) != 0
            && attributes.width == size.x && attributes.height == size.y;
    }

    Window innermostOfSize (Display* display, Window window, juce::Point<int> size)
    {
        for (const auto child : childrenOf (display, window))
            if (hasSize (display, child, size))
                return innermostOfSize (display, child, size);

        return window;
    }

    std::optional<juce::String> readResources (Display* display)
    {
        const auto* text = XResourceManagerString (display);
        return text != nullptr ? std::optional<juce::String> (text) : std::nullopt;
    }

    void writeResources (const std::optional<juce::String>& text)
    {
        const auto display = openDisplay();

        if (display == nullptr)
            return;

        const auto root = DefaultRootWindow (display.get());
        const auto property = XInternAtom (display.get(), "RESOURCE_MANAGER", False);

        if (text.has_value() && text->isNotEmpty())
            XChangeProperty (display.get(), root, property, XA_STRING, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (text->toRawUTF8()), (int) text->getNumBytesAsUTF8());
        else
            XDeleteProperty (display.get(), root, property);

        XSync (display.get(), False);
    }
} // namespace

ScopedResources::ScopedResources (const juce::String& text)
{
    if (const auto display = openDisplay())
        previous = readResources (display.get());

    writeResources (text);
}

ScopedResources::~ScopedResources()
{
    writeResources (previous);
}

std::vector<unsigned long> listTopLevelWindows()
{
    const auto display = openDisplay();

    if (display == nullptr)
        return {};

    const auto windows = childrenOf (display.get(), DefaultRootWindow (display.get()));
    return { windows.begin(), windows.end() };
}

unsigned long findInnermostWindowOfSize (unsigned long outerWindow, juce::Point<int> size)
{
    const auto display = openDisplay();

    if (display == nullptr || ! hasSize (display.get(), (Window) outerWindow, size))
        return 0;

    return innermostOfSize (display.get(), (Window) outerWindow, size);
}

void resizeWindow (unsigned long window, juce::Point<int> size)
{
    if (const auto display = openDisplay())
    {
        XResizeWindow (display.get(), (Window) window, (unsigned int) size.x, (unsigned int) size.y);
        XSync (display.get(), False);
    }
}

} // namespace velmora::editortest::xwindows
