#include <csignal>

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

// The VST3 host wants set-up, state and parameter-text calls on the framework's message
// thread; the tests run on it.
int main (int argc, char** argv)
{
    // As in velmora-host: a web view helper that cannot reach a display exits, and writing to
    // it must not end the process.
    std::signal (SIGPIPE, SIG_IGN);
    testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
