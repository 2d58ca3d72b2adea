/*
 * Each public function opens its own Xlib connection to the display that DISPLAY names, and a
 * DisplayPtr closes it on return, so nothing is kept between calls. Window IDs cross the interface
 * as unsigned long. When the connection fails, a function returns 0, an empty list or a default
 * point, or does nothing. The helpers read the window tree, sizes, WM_NAME and _NET_WM_PID.
 * ScopedResources captures RESOURCE_MANAGER on one connection and writes it through a fresh one,
 * both on construction and again on destruction.
 */
#include "XWindows.h"

#include <memory>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velmora::editortest::xwindows
{

namespace
{
    // unique_ptr calls the deleter only for a non-null pointer, so a failed XOpenDisplay is never
    // passed to XCloseDisplay.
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

        // A zero status means the query failed, and the window then counts as having no children.
        if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return {};

        // The IDs are copied before the Xlib-owned array is freed.
        std::vector<Window> result (children, children + count);

        if (children != nullptr)
            XFree (children);

        return result;
    }

    bool hasSize (Display* display, Window window, juce::Point<int> size)
    {
        XWindowAttributes attributes {};
        // A window whose attributes cannot be read counts as not matching.
        return XGetWindowAttributes (display, window, &attributes) != 0
            && attributes.width == size.x && attributes.height == size.y;
    }

    // The window's WM_NAME, whichever text encoding its owner chose (titles here are ASCII).
    juce::String titleOf (Display* display, Window window)
    {
        XTextProperty name {};

        if (XGetWMName (display, window, &name) == 0 || name.value == nullptr)
            return {};

        // The property is not necessarily null-terminated, so its byte count bounds the text.
        const auto title = juce::String::fromUTF8 (reinterpret_cast<const char*> (name.value), (int) name.nitems);
        XFree (name.value);
        return title;
    }

    long processIdOf (Display* display, Window window)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        long pid = 0;

        // One item is asked for; Xlib hands 32-bit properties to clients as an array of long,
        // hence the cast. Any other type, format or count leaves pid at 0.
        if (XGetWindowProperty (display, window, XInternAtom (display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                                &type, &format, &count, &remaining, &data) == Success
            && type == XA_CARDINAL && format == 32 && count == 1)
            pid = *reinterpret_cast<long*> (data);

        // Xlib may return data even when the checks above fail, so it is freed in every case.
        if (data != nullptr)
            XFree (data);

        return pid;
    }

    // Depth-first: at each level the first child of exactly that size is followed and later
    // siblings are never examined. Example: a 1200x900 outer window holding a 1200x900 frame
    // holding a 1200x900 view gives the view.
    Window innermostOfSize (Display* display, Window window, juce::Point<int> size)
    {
        for (const auto child : childrenOf (display, window))
            if (hasSize (display, child, size))
                return innermostOfSize (display, child, size);

        return window;
    }

    std::optional<juce::String> readResources (Display* display)
    {
        // The string belongs to the Display and dies with the connection, so it is copied into a
        // juce::String here.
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

        // Absent or empty text deletes the property, so restoring a display that had no resources
        // removes them again.
        if (text.has_value() && text->isNotEmpty())
            XChangeProperty (display.get(), root, property, XA_STRING, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (text->toRawUTF8()), (int) text->getNumBytesAsUTF8());
        else
            XDeleteProperty (display.get(), root, property);

        // Waits until the server has applied the change before the connection closes.
        XSync (display.get(), False);
    }
} // namespace

ScopedResources::ScopedResources (const juce::String& text)
{
    // With no connection, previous stays empty, and the destructor will then delete the property.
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

    // The outer window must itself have the size; otherwise the search does not start.
    if (display == nullptr || ! hasSize (display.get(), (Window) outerWindow, size))
        return 0;

    return innermostOfSize (display.get(), (Window) outerWindow, size);
}

unsigned long getInputFocus()
{
    const auto display = openDisplay();

    if (display == nullptr)
        return 0;

    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus (display.get(), &focus, &revertTo);
    // None is 0 already; PointerRoot, where focus follows the pointer, is reported as 0 as well.
    return focus == PointerRoot ? 0 : focus;
}

juce::String describeWindow (unsigned long window)
{
    const auto display = openDisplay();
    // Built before the checks, so even without a connection the message still names the window ID.
    auto description = "window 0x" + juce::String::toHexString ((juce::int64) window);

    if (display == nullptr || window == 0)
        return description;

    if (const auto title = titleOf (display.get(), (Window) window); title.isNotEmpty())
        description << " \"" << title << "\"";

    if (const auto pid = processIdOf (display.get(), (Window) window); pid != 0)
        description << " of process " << juce::String ((juce::int64) pid);

    return description;
}

unsigned long findTopLevelWindowNamed (const juce::String& text)
{
    const auto display = openDisplay();

    if (display == nullptr)
        return 0;

    // Windows are tried in the order XQueryTree gives, and a partial title match is enough.
    for (const auto window : childrenOf (display.get(), DefaultRootWindow (display.get())))
        if (titleOf (display.get(), window).contains (text))
            return window;

    return 0;
}

juce::Point<int> getPositionOf (unsigned long window, unsigned long relativeTo)
{
    const auto display = openDisplay();

    if (display == nullptr)
        return {};

    // 0 means the root window, which gives screen coordinates.
    const auto target = relativeTo != 0 ? (Window) relativeTo : DefaultRootWindow (display.get());
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates (display.get(), (Window) window, target, 0, 0, &x, &y, &child);
    return { x, y };
}

void resizeWindow (unsigned long window, juce::Point<int> size)
{
    if (const auto display = openDisplay())
    {
        XResizeWindow (display.get(), (Window) window, (unsigned int) size.x, (unsigned int) size.y);
        // Returns only after the server has processed the resize.
        XSync (display.get(), False);
    }
}

} // namespace velmora::editortest::xwindows
