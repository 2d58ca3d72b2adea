// velmora-host's command line: what it prints, and how it fails.

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "StateBlocks.h"
#include "TestSupport.h"
#include "WavFiles.h"

using namespace velmora;
using namespace velmora::hosttest;

namespace
{
    // Puts "--plugin" and the build's bundle path ahead of the caller's arguments, so every run
    // through here loads that bundle. Tests that need another bundle or a changed environment call
    // runProgram directly.
    ProcessResult runHost (juce::StringArray args)
    {
        // Inserting at index 0 and then at index 1 keeps the option and its path in order, ahead
        // of the caller's first argument.
        args.insert (0, "--plugin");
        args.insert (1, builtBundle().getFullPathName());
        return runProgram (hostProgram(), args);
    }

    // Each missing piece is a separate failure that prints the whole output. Pieces are matched as
    // substrings, so they may appear anywhere and in any order.
    void expectContainsAll (const juce::String& output, const juce::StringArray& pieces)
    {
        for (const auto& piece : pieces)
            EXPECT_TRUE (output.contains (piece)) << "missing \"" << piece << "\" in:\n" << output;
    }

    // An X display that no program should talk to: it holds a free display number as X servers
    // do (its lock file, and the socket name Xlib tries first) and counts each client that
    // connects, hanging up on it at once, so that a client is refused rather than left waiting.
    class CountingDisplay
    {
    public:
        // Tries display numbers 900 to 999 and stops at the first one claimed. If none can be
        // claimed, name stays empty and no thread is started.
        CountingDisplay()
        {
            for (int number = 900; number < 1000 && name.isEmpty(); ++number)
                if (claim (number))
                    name = ":" + juce::String (number);

            // The pipe exists only to stop the listener. If it cannot be made, no thread runs and
            // isListening reports false.
            if (name.isNotEmpty() && ::pipe (stopPipe) == 0)
                listener = std::thread ([this] { countConnections(); });
        }

        // The listener is joined before the socket is closed, so the thread never polls a closed
        // descriptor. The lock file goes last.
        ~CountingDisplay()
        {
            stopListening();

            if (socketFd >= 0)
                ::close (socketFd);

            lockFile.deleteFile();
        }

        // True only when a display number was claimed and the listener thread started.
        bool isListening() const { return listener.joinable(); }

        // Every client so far, also one still waiting to be accepted.
        int connectionsSoFar()
        {
            // The thread is stopped first so that nothing else accepts at the same time. Then the
            // clients still in the backlog of the nonblocking socket are drained and counted here.
            stopListening();
            acceptWaiting();
            return connected.load();
        }

        // Stays empty when no number from 900 to 999 could be claimed.
        juce::String name; // ":N"

    private:
        // With O_EXCL the open fails if the lock file already exists, so a number held by a
        // running server or another test is passed over.
        bool claim (int number)
        {
            const auto lock = "/tmp/.X" + juce::String (number) + "-lock";
            const auto lockFd = ::open (lock.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0444);

            if (lockFd < 0)
                return false;

            // The pid is right-aligned in ten columns and followed by a newline. For example, pid
            // 4321 gives six spaces, "4321" and a newline, which is 11 bytes.
            const auto pid = juce::String (::getpid()).paddedLeft (' ', 10) + "\n";
            const auto written = ::write (lockFd, pid.toRawUTF8(), (size_t) pid.length());
            ::close (lockFd);
            // Set before the socket steps, so the failure path below can delete the lock again.
            lockFile = juce::File (lock);

            // The abstract socket name, which Xlib on Linux tries before the one in /tmp.
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            const auto path = "/tmp/.X11-unix/X" + juce::String (number);
            // sun_path[0] stays zero from the {} initialisation, which makes the name abstract.
            // The path is copied after that zero with no terminating zero of its own.
            std::memcpy (address.sun_path + 1, path.toRawUTF8(), (size_t) path.length());
            // The length counts exactly the bytes used. For "/tmp/.X11-unix/X900", which has 19
            // characters, it is the offset of sun_path plus 1 plus 19.
            const auto length = (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + (size_t) path.length());
            // SOCK_NONBLOCK makes accept4 fail instead of blocking once no client waits, which
            // ends acceptWaiting's loop. SOCK_CLOEXEC keeps the socket out of programs started by
            // exec.
            socketFd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);

            // bind fails if another process already holds this abstract name, and then the number
            // is rejected.
            if (written > 0 && socketFd >= 0 && ::bind (socketFd, (const sockaddr*) &address, length) == 0
                && ::listen (socketFd, 16) == 0)
                return true;

            // Undoes a partial claim: the socket is closed and the lock is deleted. socketFd is
            // reset so the destructor does not close it a second time.
            if (socketFd >= 0)
                ::close (socketFd);

            socketFd = -1;
            lockFile.deleteFile();
            return false;
        }

        // Runs on the listener thread. poll waits with no timeout on the listening socket and on
        // the read end of the stop pipe.
        void countConnections()
        {
            for (;;)
            {
                pollfd fds[] { { socketFd, POLLIN, 0 }, { stopPipe[0], POLLIN, 0 } };

                const auto ready = ::poll (fds, 2, -1);

                // Interrupted by a signal, so poll is simply retried.
                if (ready < 0 && errno == EINTR)
                    continue;

                // Closing the pipe's write end makes its read end report an event, which ends the
                // loop. Any other poll error ends it too.
                if (ready < 0 || fds[1].revents != 0)
                    return;

                acceptWaiting();
            }
        }

        // Each client is counted and closed at once, so the client sees its connection hang up
        // instead of waiting. The loop ends when accept4 fails, for example on an empty backlog.
        // It runs either on the listener thread or after that thread is joined, never on both at
        // once.
        void acceptWaiting()
        {
            for (int client; (client = ::accept4 (socketFd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
            {
                ++connected;
                ::close (client);
            }
        }

        // A second call returns at once, because a joined thread is no longer joinable.
        void stopListening()
        {
            if (! listener.joinable())
                return;

            ::close (stopPipe[1]);
            listener.join();
            ::close (stopPipe[0]);
        }

        // -1 while no socket is held.
        int socketFd = -1;
        // Read end at index 0, polled by the listener. Write end at index 1, closed to stop it.
        int stopPipe[2] { -1, -1 };
        juce::File lockFile;
        // Atomic because the listener thread increments it while the test thread reads it.
        std::atomic<int> connected { 0 };
        std::thread listener;
    };

    // The plug-in block printed in base 64 among whatever else the program said; empty if none.
    juce::MemoryBlock printedPluginBlock (const juce::String& output)
    {
        // Tries every line. The first line that decodes as base 64 and for which xmlOf gives a
        // non-null result is returned.
        for (const auto& line : juce::StringArray::fromLines (output))
        {
            // A fresh block for each line, so nothing decoded from an earlier line is left in it.
            juce::MemoryBlock block;

            if (line.isNotEmpty() && block.fromBase64Encoding (line.trim()) && host::state::xmlOf (block) != nullptr)
                return block;
        }

        // An empty block, size 0, which the caller's ASSERT_GT turns into a failure.
        return {};
    }
} // namespace

// Each case gets a fresh folder holding in.wav and notes.txt, and the placeholders are replaced by
// paths in it. The run must end with the case's exit code and message, and the folder's listing
// must be unchanged afterwards.
TEST (HostCli, FailsClearlyAndWritesNothingOnBadInput)
{
    struct Case
    {
        juce::StringArray args; // IN, OUT, DIR and TXT stand for files in the test's folder
        // As the cases show, 1 marks a file that is missing or unusable and 2 marks a command line
        // that is malformed.
        int exitCode;
        const char* message;
    };

    const Case cases[] {
        { { "render", "missing.wav", "OUT" }, 1, "does not exist" },
        { { "render", "TXT", "OUT" }, 1, "is not a WAV file" },
        { { "render", "IN", "DIR/missing/out.wav" }, 1, "does not exist" },
        { { "render", "IN", "DIR" }, 1, "is a directory" },
        { { "render", "IN", "OUT", "--set", "Drive=3" }, 2, "unknown parameter \"Drive\"" },
        { { "render", "IN", "OUT", "--set", "Model=FUZZ" }, 2, "\"FUZZ\" is not a value of Model" },
        { { "render", "IN", "OUT", "--set", "Intensity=150" }, 2, "not a value of Intensity (expected 0.0 to 100.0 %)" },
        { { "render", "IN", "OUT", "--set", "Intensity" }, 2, "expects NAME=VALUE" },
        { { "render", "IN", "OUT", "--set-normalised", "Intensity=1.5" }, 2, "between 0 and 1" },
        { { "render", "IN", "OUT", "--block-size", "0" }, 2, "--block-size must be between" },
        { { "render", "IN", "OUT", "--block-size", "12x" }, 2, "--block-size must be a whole number" },
        { { "render", "IN", "OUT", "--load-state", "missing.state" }, 1, "does not exist" },
        { { "render", "IN", "OUT", "--load-state", "TXT" }, 1, "not a plug-in state" },
        { { "render", "IN", "OUT", "--frobnicate" }, 2, "unknown option --frobnicate" },
        { { "render", "IN" }, 2, "missing output file" },
        { { "frobnicate" }, 2, "unknown command" },
        { { "state", "show", "TXT" }, 1, "holds no plug-in state" },
        { { "state", "save", "DIR/missing/x.state" }, 1, "does not exist" },
        { { "editor", "--seconds", "-1" }, 2, "--seconds must be between" },
        { { "editor", "--scale", "0" }, 2, "--scale must be between" },
    };

    for (const auto& c : cases)
    {
        const TemporaryFolder folder;
        // Two channels of 1000 frames at 48 kHz, so render cases have a valid input.
        ASSERT_TRUE (host::writeFloatWav (folder.file ("in.wav"), makeTestSignal (2, 1000, 48000.0), 48000.0).wasOk());
        ASSERT_TRUE (folder.file ("notes.txt").replaceWithText ("not audio"));
        // Taken before the run, so any file the failing command creates, even a partial one, shows
        // up as a difference.
        const auto before = folder.listing();

        juce::StringArray args;

        // Arguments holding none of the placeholders, such as "--set" or "Drive=3", pass through
        // unchanged.
        for (auto arg : c.args)
            args.add (arg.replace ("IN", folder.file ("in.wav").getFullPathName())
                          .replace ("OUT", folder.file ("out.wav").getFullPathName())
                          .replace ("DIR", folder.path().getFullPathName())
                          .replace ("TXT", folder.file ("notes.txt").getFullPathName()));

        // The trace shows the case with its placeholders, not the long temporary paths.
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto result = runHost (args);

        EXPECT_EQ (result.exitCode, c.exitCode) << result.output;
        EXPECT_TRUE (result.output.contains (c.message)) << result.output;
        EXPECT_EQ (folder.listing(), before);
    }

    // Run without runHost, which would put the build's bundle on the command line first.
    const auto missingBundle = runProgram (hostProgram(), { "--plugin", "/nonexistent/Velmora.vst3", "info" });
    EXPECT_EQ (missingBundle.exitCode, 1);
    EXPECT_TRUE (missingBundle.output.contains ("no plug-in bundle at /nonexistent/Velmora.vst3")) << missingBundle.output;
}

TEST (HostCli, HelpAndInfo)
{
    const auto help = runProgram (hostProgram(), { "--help" });
    EXPECT_EQ (help.exitCode, 0);
    expectContainsAll (help.output, { "Usage:", "render IN.wav OUT.wav", "state save FILE", "state show FILE", "state block", "editor", "Exit status" });

    // The model names must appear joined by " | ", in the order the expectations list them.
    const auto models = expected::parameter ("MODEL").choices;
    juce::StringArray expectedInfo { "name          Velmora", "manufacturer  Tarnwick Audio", "version       " VELMORA_VERSION,
                                     "kind          effect", "input   \"Input\"  Stereo, 2 ch", "output  \"Output\"  Stereo, 2 ch",
                                     "default 50.0 %", juce::StringArray (models.data(), (int) models.size()).joinIntoString (" | "),
                                     "Off | On, 2 steps  [bypass]" };

    // For example, quality "HIGH" gives "Quality " then "HIGH" padded to six characters, then its
    // latency and " samples".
    for (const auto* quality : expected::parameter ("QUALITY").choices)
        expectedInfo.add ("Quality " + juce::String (quality).paddedRight (' ', 6) + juce::String (expected::latencyOf (quality)) + " samples");

    const auto info = runHost ({ "info" });
    ASSERT_EQ (info.exitCode, 0) << info.output;
    expectContainsAll (info.output, expectedInfo);
}

// Saves a state with the settings and shows it. Prints the plug-in's own block from each format's
// bundle and shows that too. Renders once with the settings while saving the state, then once from
// that saved state, and requires identical audio.
TEST (HostCli, StateFilesCarryTheSettingsIntoARender)
{
    const TemporaryFolder folder;
    const auto in = folder.file ("in.wav").getFullPathName();
    ASSERT_TRUE (host::writeFloatWav (folder.file ("in.wav"), makeTestSignal (2, 5000, 44100.0), 44100.0).wasOk());

    // The same settings feed the save, the block and the render, so their outputs can be compared.
    const juce::StringArray settings { "--set", "Intensity=75", "--set", "Model=DIODE", "--set", "Quality=HIGH", "--set", "Auto Gain=On" };

    auto saveArgs = juce::StringArray { "state", "save", folder.file ("s.state").getFullPathName() };
    saveArgs.addArray (settings);
    const auto saved = runHost (saveArgs);
    ASSERT_EQ (saved.exitCode, 0) << saved.output;

    const auto shown = runHost ({ "state", "show", folder.file ("s.state").getFullPathName() });
    ASSERT_EQ (shown.exitCode, 0) << shown.output;
    // The choices are shown as plain indices: DIODE as 3.0 and HIGH as 2.0.
    expectContainsAll (shown.output, { "host state", "PARAM INTENSITY = 75.0", "PARAM MODEL = 3.0", "PARAM QUALITY = 2.0",
                                       "PARAM AUTOGAIN = 1.0", "Bypass off",
                                       "Intensity 75.0 %, Model DIODE, Quality HIGH, Auto Gain On, Bypass Off" });

    // The plug-in's own block, as the standalone application keeps it, is the same from either
    // format's bundle and restores the same values.
    std::optional<juce::MemoryBlock> firstBlock;

    for (const auto& format : formatsUnderTest())
    {
        SCOPED_TRACE (format.format);
        auto blockArgs = juce::StringArray { "--plugin", format.bundle.getFullPathName(), "state", "block" };
        blockArgs.addArray (settings);
        const auto printed = runProgram (hostProgram(), blockArgs);
        ASSERT_EQ (printed.exitCode, 0) << printed.output;

        const auto block = printedPluginBlock (printed.output);
        ASSERT_GT (block.getSize(), 0u) << printed.output;
        // On the first pass value_or compares the block with itself. Later passes compare each
        // block with the first format's block.
        EXPECT_EQ (block, firstBlock.value_or (block));
        firstBlock = block;

        // The bare block is written as a file, so state show must read a component state that has
        // no wrapper trailer.
        ASSERT_TRUE (folder.file ("block.state").replaceWithData (block.getData(), block.getSize()));
        const auto blockShown = runHost ({ "state", "show", folder.file ("block.state").getFullPathName() });
        ASSERT_EQ (blockShown.exitCode, 0) << blockShown.output;
        expectContainsAll (blockShown.output, { "kind              component state", "wrapper trailer   none",
                                                "Intensity 75.0 %, Model DIODE, Quality HIGH, Auto Gain On, Bypass Off" });
    }

    // The state saved by this render, not the one from state save, feeds the second render, so
    // what a render saves is what gets checked.
    auto setArgs = juce::StringArray { "render", in, folder.file ("by-set.wav").getFullPathName(), "--no-progress",
                                       "--save-state", folder.file ("after-render.state").getFullPathName() };
    setArgs.addArray (settings);
    const auto bySet = runHost (setArgs);
    ASSERT_EQ (bySet.exitCode, 0) << bySet.output;
    expectContainsAll (bySet.output, { "Intensity 75.0 %, Model DIODE, Quality HIGH, Auto Gain On, Bypass Off",
                                       "latency " + juce::String (expected::latencyOf ("HIGH")) + " samples, not compensated",
                                       "44100 Hz, 5000 frames" });

    const auto byState = runHost ({ "render", in, folder.file ("by-state.wav").getFullPathName(), "--no-progress",
                                    "--load-state", folder.file ("after-render.state").getFullPathName() });
    ASSERT_EQ (byState.exitCode, 0) << byState.output;

    juce::AudioBuffer<float> a, b;
    double rate = 0.0;
    ASSERT_TRUE (host::readAudioFile (folder.file ("by-set.wav"), a, rate).wasOk());
    ASSERT_TRUE (host::readAudioFile (folder.file ("by-state.wav"), b, rate).wasOk());
    // Zero difference means the two renders are identical to the last bit.
    EXPECT_EQ (maxDifference (a, b), 0.0f);
}

// Only the editor shows anything, so every other command leaves X alone, whatever display the
// caller's environment names: one that belongs to someone else may vanish or never answer.
TEST (HostCli, CommandsOtherThanTheEditorNeverConnectToTheDisplay)
{
    CountingDisplay display;
    // With no free number the test fails instead of passing without checking anything.
    ASSERT_TRUE (display.isListening()) << "no free display number for the test's display";

    const TemporaryFolder folder;
    const auto in = folder.file ("in.wav").getFullPathName();
    ASSERT_TRUE (host::writeFloatWav (juce::File (in), makeTestSignal (2, 1000, 48000.0), 48000.0).wasOk());

    const juce::StringArray commands[] {
        { "info" },
        { "render", in, folder.file ("out.wav").getFullPathName(), "--no-progress" },
        { "state", "save", folder.file ("saved.state").getFullPathName() },
        { "preset", "save", folder.file ("saved.preset").getFullPathName(), "--name", "Test" },
    };

    for (const auto& format : formatsUnderTest())
    {
        for (const auto& command : commands)
        {
            SCOPED_TRACE (format.format + ": " + command.joinIntoString (" "));
            // env sets DISPLAY for the host process only and then runs it with the remaining
            // arguments.
            juce::StringArray args { "DISPLAY=" + display.name, hostProgram().getFullPathName(),
                                     "--plugin", format.bundle.getFullPathName() };
            args.addArray (command);
            const auto result = runProgram (juce::File ("/usr/bin/env"), args);

            EXPECT_EQ (result.exitCode, 0) << result.output;
        }
    }

    // connectionsSoFar also counts clients not yet accepted, so a connection made just before this
    // check still counts.
    EXPECT_EQ (display.connectionsSoFar(), 0);
}

// An installed copy of the plug-in in ~/.lv2 has the same URI as the build's bundle; the bundle
// named on the command line is the one loaded all the same (here the installed copy is told
// apart by its name).
TEST (HostCli, LoadsTheNamedLv2BundleWhenAnotherCopyIsInstalled)
{
    const auto& formats = formatsUnderTest();
    const auto lv2 = std::find_if (formats.begin(), formats.end(), [] (const auto& f) { return f.format == "LV2"; });

    // Without an LV2 bundle there is nothing to compare, so the test is skipped.
    if (lv2 == formats.end())
        GTEST_SKIP() << "this tree does not build the LV2 bundle";

    const TemporaryFolder home;
    const auto installed = home.file (".lv2/Velmora.lv2");
    ASSERT_TRUE (installed.createDirectory());
    ASSERT_TRUE (lv2->bundle.copyDirectoryTo (installed));
    const auto dsp = installed.getChildFile ("dsp.ttl");
    // Only the name in dsp.ttl differs, so the printed name tells which copy was loaded.
    ASSERT_TRUE (dsp.replaceWithText (dsp.loadFileAsString().replace ("doap:name \"Velmora\"", "doap:name \"Installed copy\"")));

    for (const auto& [bundle, name] : { std::pair { lv2->bundle, "Velmora" }, std::pair { installed, "Installed copy" } })
    {
        SCOPED_TRACE (bundle.getFullPathName());
        // HOME points at the temporary folder, so the host sees the modified copy in ~/.lv2.
        const auto result = runProgram (juce::File ("/usr/bin/env"),
                                        { "HOME=" + home.path().getFullPathName(), hostProgram().getFullPathName(),
                                          "--plugin", bundle.getFullPathName(), "info" });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        // The trailing newline makes the name match only when it ends the line.
        expectContainsAll (result.output, { juce::String ("name          ") + name + "\n" });
    }
}
