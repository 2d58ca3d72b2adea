#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmora::host
{

// Reads what the X server shows in an area of a window (child windows included, such as a
// plug-in's embedded web view), through a display connection of its own. Returns an invalid
// image when there is no display, or when the area is not inside the window.
juce::Image captureWindowArea (unsigned long windowId, juce::Rectangle<int> areaInWindow);

// How much of two same-sized pictures differs: the fraction of pixels whose colour differs
// visibly, by more than a few levels in a channel (1 when the sizes differ or either is invalid).
double fractionOfPixelsChanged (const juce::Image& a, const juce::Image& b);

// True when a picture is more than a flat fill: a window that has not been drawn yet shows
// one colour (black, white or the framework's grey), a rendered page shows many.
bool showsMoreThanAFlatColour (const juce::Image& image);

} // namespace velmora::host
