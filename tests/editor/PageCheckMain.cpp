// velmora-page-check: whether a picture shows the editor's page, by the editor tests' measure
// (PagePixels), for tests that take their pictures of the page in other hosts' windows.
//
//   velmora-page-check IMAGE [X Y WIDTH HEIGHT]
//
// Prints what keeps the picture, or the given area of it, from showing the page, one fault a
// line. Exit status 0 if it shows the page, 1 if it does not, 2 for a usage error or a picture
// that cannot be read.

#include <iostream>

#include "PagePixels.h"

int main (int argc, char* argv[])
{
    if (argc != 2 && argc != 6)
    {
        std::cerr << "usage: velmora-page-check IMAGE [X Y WIDTH HEIGHT]" << std::endl;
        return 2;
    }

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    auto picture = juce::ImageFileFormat::loadFrom (file);

    if (! picture.isValid())
    {
        std::cerr << "velmora-page-check: cannot read a picture from " << file.getFullPathName() << std::endl;
        return 2;
    }

    if (argc == 6)
    {
        const juce::Rectangle<int> area { juce::String (argv[2]).getIntValue(), juce::String (argv[3]).getIntValue(),
                                          juce::String (argv[4]).getIntValue(), juce::String (argv[5]).getIntValue() };
        const auto inside = area.getIntersection (picture.getBounds());

        if (inside.isEmpty())
        {
            std::cerr << "velmora-page-check: the area lies outside the " << picture.getWidth() << " x "
                      << picture.getHeight() << " picture" << std::endl;
            return 2;
        }

        picture = picture.getClippedImage (inside);
    }

    const auto faults = velmora::editortest::findPageFaults (picture);

    for (const auto& fault : faults)
        std::cout << fault << std::endl;

    return faults.isEmpty() ? 0 : 1;
}
