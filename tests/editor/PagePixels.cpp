/*
 * Measures pictures of the editor with plain colour arithmetic. Every measure reads pixels through
 * one clipped loop, and colours are compared by their largest channel difference. Paper, ink and
 * frame tests classify single pixels; fractionOfPixels and averageColour reduce an area to a share
 * or a mean. The page checks combine these into lists of faults that are empty when a picture
 * passes. Comparison across scales averages whole blocks, so that text drawn sharper at a higher
 * scale is not counted as a difference.
 */
#include "PagePixels.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmora::editortest
{

namespace
{
    // Changes smaller than this are antialiasing and texture noise, not a different picture.
    constexpr int faintShade = 40;
    // How far, in colourDistance units, a button's measured fill may be from the active colour and
    // a frame pixel from the frame's colour.
    constexpr int activeLookTolerance = 20;
    constexpr int frameTolerance = 12;

    // The paper covers all but the controls, meters and illustration; the title's letters
    // cover a small part of its line.
    constexpr double minimumPaperShare = 0.5;
    // The title's line must be between 3 % and 50 % ink: no ink means no text, and a line mostly
    // ink reads as a dark window.
    constexpr double minimumTitleInk = 0.03;
    constexpr double maximumTitleInk = 0.5;
    // Each edge strip must be at least 95 % frame colour.
    constexpr double minimumFrameShare = 0.95;

    // Page pixels per side of a compared block, and how far a block's average colour may be from
    // the enlarged page's: a button's label or a stretch of the frame is a few blocks, and a
    // page drawn at another size moves them all.
    constexpr int comparedBlockSize = 25;
    // At scale 2 a 25-pixel block covers 50 x 50 pixels of the picture.
    constexpr int blockTolerance = 16;

    // Clips the area to the image first, so an area partly or wholly outside gives fewer visits,
    // or none, and is never read out of bounds.
    template <typename Visit>
    void forEachPixel (const juce::Image& image, juce::Rectangle<int> area, Visit&& visit)
    {
        const auto clipped = area.getIntersection (image.getBounds());
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
            for (int x = clipped.getX(); x < clipped.getRight(); ++x)
                visit (x, y, pixels.getPixelColour (x, y));
    }
} // namespace

int colourDistance (juce::Colour a, juce::Colour b)
{
    // Alpha is ignored: (200, 100, 50) against (190, 130, 50) gives 30.
    return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()),
                       std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()));
}

bool isPaper (juce::Colour c)
{
    const int r = c.getRed(), g = c.getGreen(), b = c.getBlue();
    // The paper's colour (243, 235, 216) passes; white fails because red is not 12 above blue, and
    // greys fail for the same reason.
    return b >= 170 && r >= g && g >= b && r - b >= 12;
}

bool isInk (juce::Colour c)
{
    // All three channels dark, with red allowed a little higher for the brown of the text.
    return c.getRed() < 120 && c.getGreen() < 110 && c.getBlue() < 110;
}

double fractionOfPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
{
    int matching = 0, total = 0;

    forEachPixel (image, area, [&] (int, int, juce::Colour c)
    {
        ++total;
        matching += test (c) ? 1 : 0;
    });

    // An empty area gives 0, so it fails any minimum share.
    return total > 0 ? (double) matching / total : 0.0;
}

juce::Colour averageColour (const juce::Image& image, juce::Rectangle<int> area)
{
    double r = 0, g = 0, b = 0;
    int total = 0;

    forEachPixel (image, area, [&] (int, int, juce::Colour c)
    {
        r += c.getRed();
        g += c.getGreen();
        b += c.getBlue();
        ++total;
    });

    // An area with no pixels returns a default Colour rather than dividing by zero.
    if (total == 0)
        return {};

    return juce::Colour ((juce::uint8) std::lround (r / total), (juce::uint8) std::lround (g / total), (juce::uint8) std::lround (b / total));
}

int pixelsChanged (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    // Pictures of different sizes count every pixel of the area as changed.
    if (a.getBounds() != b.getBounds())
        return area.getWidth() * area.getHeight();

    const juce::Image::BitmapData other (b, juce::Image::BitmapData::readOnly);
    int changed = 0;

    forEachPixel (a, area, [&] (int x, int y, juce::Colour c)
    {
        // Only differences above faintShade count: a red channel going from 100 to 130 does not.
        changed += colourDistance (c, other.getPixelColour (x, y)) > faintShade ? 1 : 0;
    });

    return changed;
}

// For MID (135, 395, 75, 28) the strip is (139, 401, 4, 16).
juce::Colour buttonFill (const juce::Image& image, juce::Rectangle<int> button)
{
    // Inside the 2 pixel border and the rounded corners, well left of the centred text.
    return averageColour (image, { button.getX() + 4, button.getY() + 6, 4, button.getHeight() - 12 });
}

bool looksActive (const juce::Image& image, juce::Rectangle<int> button)
{
    // Every channel must be within 20 of the active fill.
    return colourDistance (buttonFill (image, button), colours::activeButton) <= activeLookTolerance;
}

juce::StringArray findPageFaults (const juce::Image& picture)
{
    // A wrong size is the only fault reported, because every later measure assumes 600 x 450
    // pixels.
    if (picture.getBounds() != juce::Rectangle<int> (layout::width, layout::height))
        return { "the picture is " + juce::String (picture.getWidth()) + " x " + juce::String (picture.getHeight()) + " pixels" };

    juce::StringArray faults;

    if (const auto paper = fractionOfPixels (picture, picture.getBounds(), isPaper); paper < minimumPaperShare)
        faults.add ("paper covers only " + juce::String (paper * 100.0, 1) + " % of it");

    if (const auto ink = fractionOfPixels (picture, layout::title, isInk); ink < minimumTitleInk || ink > maximumTitleInk)
        faults.add ("ink covers " + juce::String (ink * 100.0, 1) + " % of the title's line");

    const auto isFrame = [] (juce::Colour c) { return colourDistance (c, colours::frame) <= frameTolerance; };
    const auto w = layout::width, h = layout::height, f = layout::frameWidth;
    // Each edge is a strip frameWidth pixels deep along the whole side, so every corner counts in
    // two edges.
    const std::pair<const char*, juce::Rectangle<int>> edges[] { { "top", { 0, 0, w, f } },
                                                                 { "bottom", { 0, h - f, w, f } },
                                                                 { "left", { 0, 0, f, h } },
                                                                 { "right", { w - f, 0, f, h } } };

    for (const auto& [name, edge] : edges)
        if (const auto frame = fractionOfPixels (picture, edge, isFrame); frame < minimumFrameShare)
            faults.add (juce::String ("the frame covers only ") + juce::String (frame * 100.0, 1) + " % of the " + name + " edge");

    return faults;
}

juce::StringArray findDifferencesFromPage (const juce::Image& picture, const juce::Image& pageAtScaleOne,
                                           const std::vector<juce::Rectangle<int>>& areasToSkip)
{
    // Only the reference must have the page's size at scale 1; the picture may be any valid size.
    if (! picture.isValid() || pageAtScaleOne.getBounds() != juce::Rectangle<int> (layout::width, layout::height))
        return { "no picture to compare" };

    // The reference is enlarged once to the picture's size, so both are averaged over the same
    // picture pixels.
    const auto enlarged = pageAtScaleOne.rescaled (picture.getWidth(), picture.getHeight(), juce::Graphics::highResamplingQuality);
    const auto scaleX = (double) picture.getWidth() / layout::width;
    const auto scaleY = (double) picture.getHeight() / layout::height;
    juce::StringArray faults;
    int blocks = 0;

    // The blocks step through page pixels: 600 x 450 in 25-pixel blocks gives 24 x 18 = 432 blocks
    // before any are skipped.
    for (int y = 0; y < layout::height; y += comparedBlockSize)
    {
        for (int x = 0; x < layout::width; x += comparedBlockSize)
        {
            const juce::Rectangle<int> block (x, y, comparedBlockSize, comparedBlockSize);

            if (std::any_of (areasToSkip.begin(), areasToSkip.end(), [&] (auto area) { return area.intersects (block); }))
                continue;

            ++blocks;
            // Each block is mapped into picture pixels and rounded: at scale 2 the block at (25,
            // 50) covers (50, 100, 50, 50) of the picture.
            const auto area = juce::Rectangle<double> (x * scaleX, y * scaleY, comparedBlockSize * scaleX, comparedBlockSize * scaleY)
                                  .toNearestInt()
                                  .getIntersection (picture.getBounds());
            const auto shown = averageColour (picture, area);
            const auto expected = averageColour (enlarged, area);

            if (colourDistance (shown, expected) > blockTolerance)
                faults.add ("at " + juce::String (x) + ", " + juce::String (y) + " " + shown.toDisplayString (false)
                            + " instead of " + expected.toDisplayString (false));
        }
    }

    // No differences give an empty list, not a count of zero.
    if (faults.isEmpty())
        return {};

    // The count says how much of the page is off; the first few say where.
    constexpr int shownFaults = 4;
    const auto differing = faults.size();
    // Keeps the first four; a range past the end is clipped, so a list of four or fewer stays
    // whole.
    faults.removeRange (shownFaults, differing);
    // The summary goes first, as in "7 of 432 blocks differ", followed by at most four positions.
    faults.insert (0, juce::String (differing) + " of " + juce::String (blocks) + " blocks differ");
    return faults;
}

} // namespace velmora::editortest
