#include <csignal>

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include "EditorWindow.h"
#include "TestDisplay.h"

// The editors open in this process, on the framework's message thread, which the tests run on.
// The display has to be chosen, and Xlib prepared, before the framework first talks to X.
int main (int argc, char** argv)
{
    // As in velmora-host: writing to a web view helper that has gone must not end the process.
    std::signal (SIGPIPE, SIG_IGN);
    testing::InitGoogleTest (&argc, argv);

    // Listing the tests, as the build does to discover them, needs no display.
    const auto onlyListing = GTEST_FLAG_GET (list_tests);

    if (! onlyListing)
        velmora::editortest::display::setUp();

    velmora::host::prepareDisplayConnection();

    auto result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI framework;
        result = RUN_ALL_TESTS();
    }

    velmora::editortest::display::tearDown();
    return result;
}
