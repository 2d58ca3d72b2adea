/*
 * Grabs part of an X window as a picture and judges such pictures, with libX11 loaded at run time
 * so no X library is linked. captureWindowArea gets the function table from Xlib::get, opens a
 * display connection of its own and checks that the window is viewable and holds the area. It then
 * reads the area with XGetImage and rebuilds each pixel as RGB from the image's channel masks.
 * fractionOfPixelsChanged compares two such captures, and showsMoreThanAFlatColour tells a drawn
 * window from an empty fill. The only shared state is the function table, which is loaded once.
 */
#include "WindowCapture.h"

#include <bit>
#include <cstdlib>
#include <memory>
#include <unordered_set>

#include <dlfcn.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velmora::host
{

namespace
{
    // libX11, opened at run time as the framework and prepareDisplayConnection() do, so that the
    // host links no X library and runs where there is none (without a display, that is).
    struct Xlib
    {
        decltype (&XOpenDisplay) openDisplay = nullptr;
        decltype (&XCloseDisplay) closeDisplay = nullptr;
        decltype (&XGetWindowAttributes) getWindowAttributes = nullptr;
        decltype (&XGetImage) getImage = nullptr;

        static const Xlib* get()
        {
            // The lambda runs once, on first use, and C++ makes that static initialisation
            // thread-safe. If dlopen fails, every pointer stays null.
            static const auto loaded = []
            {
                Xlib x;

                if (auto* library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
                {
                    x.openDisplay = reinterpret_cast<decltype (x.openDisplay)> (dlsym (library, "XOpenDisplay"));
                    x.closeDisplay = reinterpret_cast<decltype (x.closeDisplay)> (dlsym (library, "XCloseDisplay"));
                    x.getWindowAttributes = reinterpret_cast<decltype (x.getWindowAttributes)> (dlsym (library, "XGetWindowAttributes"));
                    x.getImage = reinterpret_cast<decltype (x.getImage)> (dlsym (library, "XGetImage"));
                }

                return x;
            }();

            // Callers get null unless all four symbols resolved, so they need to test only the
            // returned pointer.
            const auto complete = loaded.openDisplay != nullptr && loaded.closeDisplay != nullptr
                               && loaded.getWindowAttributes != nullptr && loaded.getImage != nullptr;
            return complete ? &loaded : nullptr;
        }
    };

    // XGetPixel and XDestroyImage are macros that call through the image's own functions.
    struct ImageDestroyer
    {
        void operator() (XImage* image) const { XDestroyImage (image); }
    };

    // One colour channel of an X pixel, given the channel's mask in the image's format.
    juce::uint8 channel (unsigned long pixel, unsigned long mask)
    {
        if (mask == 0)
            return 0;

        // The mask gives the channel's position and width. For a 5-bit red mask 0xF800, shift is
        // 11 and bits is 5, so a raw 16 scales to 16*255/31 = 131 and 31 scales to 255. Masks of 8
        // bits or more keep their top 8 bits.
        const auto shift = std::countr_zero (mask);
        const auto bits = std::popcount (mask);
        const auto value = (pixel & mask) >> shift;
        return (juce::uint8) (bits >= 8 ? value >> (bits - 8) : value * 255 / ((1ul << bits) - 1));
    }

    // A few more distinct colours than anything a window shows before it is drawn.
    constexpr size_t minimumDistinctColours = 16;

    // Smaller differences come from slow fades and dithering, not from a different picture.
    constexpr int visibleDifference = 8;

    // A single channel is enough to count. For example, (100,100,100) against (109,100,100)
    // differs because 9 > 8, but against (108,100,100) it does not.
    bool differVisibly (juce::Colour a, juce::Colour b)
    {
        return std::abs ((int) a.getRed() - (int) b.getRed()) > visibleDifference
            || std::abs ((int) a.getGreen() - (int) b.getGreen()) > visibleDifference
            || std::abs ((int) a.getBlue() - (int) b.getBlue()) > visibleDifference;
    }
} // namespace

juce::Image captureWindowArea (unsigned long windowId, juce::Rectangle<int> area)
{
    const auto* xlib = Xlib::get();

    if (xlib == nullptr || area.isEmpty())
        return {};

    // The deleter closes the connection on every return. The image is declared below, so it is
    // destroyed before the connection closes.
    const std::unique_ptr<Display, decltype (xlib->closeDisplay)> display (xlib->openDisplay (nullptr), xlib->closeDisplay);

    if (display == nullptr)
        return {};

    XWindowAttributes attributes {};

    // The area is in window coordinates, so it must fit inside a rectangle at the origin. In a
    // 400x300 window, an area at x 350 with width 100 is refused. IsViewable also fails when an
    // ancestor is unmapped.
    if (xlib->getWindowAttributes (display.get(), (Window) windowId, &attributes) == 0
        || attributes.map_state != IsViewable
        || ! juce::Rectangle<int> (attributes.width, attributes.height).contains (area))
        return {};

    // ZPixmap returns packed pixels, which XGetPixel decodes using the image's own layout.
    const std::unique_ptr<XImage, ImageDestroyer> pixels (xlib->getImage (display.get(), (Window) windowId, area.getX(), area.getY(),
                                                                          (unsigned int) area.getWidth(), (unsigned int) area.getHeight(),
                                                                          AllPlanes, ZPixmap));
    if (pixels == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    const juce::Image::BitmapData target (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < area.getHeight(); ++y)
    {
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto pixel = XGetPixel (pixels.get(), x, y);
            target.setPixelColour (x, y, juce::Colour (channel (pixel, pixels->red_mask),
                                                       channel (pixel, pixels->green_mask),
                                                       channel (pixel, pixels->blue_mask)));
        }
    }

    return image;
}

double fractionOfPixelsChanged (const juce::Image& a, const juce::Image& b)
{
    // A value of 1.0 means "everything changed", so a failed capture never looks like a still
    // picture.
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return 1.0;

    const juce::Image::BitmapData pixelsA (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pixelsB (b, juce::Image::BitmapData::readOnly);
    int changed = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (differVisibly (pixelsA.getPixelColour (x, y), pixelsB.getPixelColour (x, y)))
                ++changed;

    // For example, 250 changed pixels in a 100x100 picture give 0.025.
    return (double) changed / ((double) a.getWidth() * a.getHeight());
}

bool showsMoreThanAFlatColour (const juce::Image& image)
{
    if (! image.isValid())
        return false;

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    std::unordered_set<juce::uint32> colours;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (colours.insert (pixels.getPixelColour (x, y).getARGB()).second && colours.size() >= minimumDistinctColours)
                return true;

    return false;
}

} // namespace velmora::host
