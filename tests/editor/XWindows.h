#pragma once

#include <optional>
#include <vector>

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

// Looks at and moves windows on the test display through a connection of the test's own.
namespace velmora::editortest::xwindows
{

// The windows directly below the root window, mapped or not.
std::vector<unsigned long> listTopLevelWindows();

// The innermost window inside (or equal to) the given one whose size is exactly that given:
// for a plug-in editor, the web view's own window inside the layers of embedding. 0 if none.
unsigned long findInnermostWindowOfSize (unsigned long outerWindow, juce::Point<int> size);

// The window that has the keyboard, X's input focus (0 when none has it).
unsigned long getInputFocus();

// For failure messages: the window's ID with the title and process ID it carries, if any.
juce::String describeWindow (unsigned long window);

// The first top-level window whose title contains the text, 0 if none.
unsigned long findTopLevelWindowNamed (const juce::String& text);

// Where a window's top-left corner is, inside another window or (by default) on the screen.
juce::Point<int> getPositionOf (unsigned long window, unsigned long relativeTo = 0);

// Resizes a window, as its owner would, and waits until the X server has done it and sent
// the resulting events to every client that listens.
void resizeWindow (unsigned long window, juce::Point<int> size);

// Replaces the display's X resources (the root window's RESOURCE_MANAGER, which programs read
// settings such as Xft.dpi from) for as long as it lives; empty text removes them.
class ScopedResources
{
public:
    explicit ScopedResources (const juce::String& text);
    ~ScopedResources();

private:
    std::optional<juce::String> previous;
};

} // namespace velmora::editortest::xwindows
