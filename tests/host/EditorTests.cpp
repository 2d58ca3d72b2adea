// velmora-host's editor window on a private X server.

#include <cstdlib>

#include "TestSupport.h"

using namespace velmora::hosttest;

TEST (HostEditor, OpensTheEditorAndClosesItEvenWithoutAPause)
{
    const VirtualDisplay display;

    if (! display.isRunning())
        GTEST_SKIP() << "Xvfb is not available";

    ::setenv ("DISPLAY", display.getName().toRawUTF8(), 1);

    // "0": closed after a single pass of the message loop. Closing that early used to crash the
    // process now and then, hence several runs; tests/editor provokes that case every time.
    for (const auto* seconds : { "0", "0", "0", "0", "0", "0", "0.5" })
    {
        SCOPED_TRACE (juce::String ("--seconds ") + seconds);
        const auto result = runProgram (hostProgram(), { "--plugin", builtBundle().getFullPathName(), "editor", "--seconds", seconds });

        EXPECT_EQ (result.exitCode, 0) << result.output;
        EXPECT_TRUE (result.output.contains ("editor      open, 600 x 450 pixels")) << result.output;
        EXPECT_TRUE (result.output.contains ("editor      closed")) << result.output;
    }

    ::unsetenv ("DISPLAY");
}
