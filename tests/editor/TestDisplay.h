#pragma once

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

// The X display the editor tests draw on, chosen once before the framework starts.
namespace velmora::editortest::display
{

// Starts a private Xvfb (scripts/lib/private-x-server.py) and points DISPLAY at it, so that no
// other window or pointer gets in the way of pictures and clicks; without Xvfb, keeps the
// DISPLAY given, if any.
void setUp();
void tearDown();

bool isAvailable();

} // namespace velmora::editortest::display

#define VELMORA_SKIP_WITHOUT_DISPLAY()                                                               \
    if (! velmora::editortest::display::isAvailable())                                               \
        GTEST_SKIP() << "no X display: Xvfb is not installed and DISPLAY is not set"
