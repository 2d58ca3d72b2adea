#pragma once

#include <functional>
#include <vector>

#include <juce_core/juce_core.h>

#include <juce_graphics/juce_graphics.h>

// What the editor's page looks like, in the editor's pixels (the page's CSS pixels at scale 1),
// and the measures the tests take of its pictures.
namespace velmora::editortest
{

namespace layout
{
    constexpr int width = 600;
    constexpr int height = 450;
    constexpr int frameWidth = 3;

    // The title's line of text, "TARNWICK SATURATION", centred near the top.
    inline const juce::Rectangle<int> title { 150, 26, 300, 26 };

    inline const juce::Rectangle<int> magnetic { 70, 70, 110, 30 };
    inline const juce::Rectangle<int> tube { 190, 70, 110, 30 };
    inline const juce::Rectangle<int> transformer { 310, 70, 110, 30 };
    inline const juce::Rectangle<int> diode { 430, 70, 100, 30 };

    inline const juce::Rectangle<int> low { 50, 395, 75, 28 };
    inline const juce::Rectangle<int> mid { 135, 395, 75, 28 };
    inline const juce::Rectangle<int> high { 220, 395, 75, 28 };
    inline const juce::Rectangle<int> autogain { 450, 395, 100, 28 };

    inline const juce::Rectangle<int> knob { 175, 180, 90, 90 };
    inline const juce::Rectangle<int> illustration { 267, 145, 216, 216 };
    inline const juce::Rectangle<int> inputMeter { 55, 193, 90, 90 };
    inline const juce::Rectangle<int> outputMeter { 455, 193, 90, 90 };

    // Inside a meter: where the needle lies at rest (-45 degrees, silence) and where it points
    // for a level near full scale (about +30 degrees). The needle is 40 pixels long and turns
    // about a pivot 15 pixels above the face's bottom edge.
    inline const juce::Rectangle<int> needleAtRest { 18, 45, 22, 22 };
    inline const juce::Rectangle<int> needleNearFullScale { 52, 38, 20, 24 };
} // namespace layout

namespace colours
{
    // The frame and the average of the paper away from its stains.
    inline const juce::Colour frame { 0x8b, 0x73, 0x55 };
    inline const juce::Colour paper { 243, 235, 216 };

    // The buttons' fills as they come out over the paper: idle rgba(139, 168, 112, 0.3) and
    // active rgba(107, 142, 35, 0.6).
    inline const juce::Colour idleButton = paper.overlaidWith (juce::Colour (139, 168, 112).withAlpha (0.3f));
    inline const juce::Colour activeButton = paper.overlaidWith (juce::Colour (107, 142, 35).withAlpha (0.6f));
} // namespace colours

// The largest difference of the three colour channels.
int colourDistance (juce::Colour a, juce::Colour b);

// Pale and warm: the aged paper, not white, grey or black.
bool isPaper (juce::Colour c);

// The dark brown of the page's text.
bool isInk (juce::Colour c);

double fractionOfPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test);
juce::Colour averageColour (const juce::Image& image, juce::Rectangle<int> area);

// Pixels of an area whose colour differs by more than a faint shade between two pictures.
int pixelsChanged (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area);

// A button's fill, from a narrow strip between its left border and its text.
juce::Colour buttonFill (const juce::Image& image, juce::Rectangle<int> button);

// The button has the active look: its fill is close to the active colour over the paper.
bool looksActive (const juce::Image& image, juce::Rectangle<int> button);

// What keeps a picture of the editor from showing the page (empty when it does): it must be
// 600 x 450 pixels, mostly paper, with the title in dark ink and the frame along all four
// edges, which tells a drawn page from a blank, white or black window and shows that the page
// fills the view.
juce::StringArray findPageFaults (const juce::Image& picture);

// What keeps a picture of the editor at some scale from showing the page at scale 1 enlarged to
// the picture's size (empty when it does): blocks of the page, each compared by its average
// colour, so that text and edges drawn sharper at a higher scale still match while a page drawn
// larger or smaller than its window, or only in part of it, does not. Blocks that touch one of
// the areas to skip (in page pixels) are not compared.
juce::StringArray findDifferencesFromPage (const juce::Image& picture, const juce::Image& pageAtScaleOne,
                                           const std::vector<juce::Rectangle<int>>& areasToSkip = {});

} // namespace velmora::editortest
