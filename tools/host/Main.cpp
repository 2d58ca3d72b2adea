// velmora-host: a small command-line VST3 and LV2 host for trying and checking the Velmora plug-in.

#include <csignal>
#include <cstdlib>
#include <iostream>

#include <juce_events/juce_events.h>

#include "Commands.h"
#include "EditorWindow.h"

#ifndef VELMORA_BUILD_BUNDLE
 // An empty default keeps the build going when no bundle path is defined; the help text then shows
 // an empty path.
 #define VELMORA_BUILD_BUNDLE ""
#endif

namespace
{
    using namespace velmora::host;

    // Prefers the per-user install under ~/.vst3 and otherwise falls back to the build's bundle.
    juce::File defaultBundle()
    {
        const auto installed = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                   .getChildFile (".vst3")
                                   .getChildFile ("Velmora.vst3");

        return installed.exists() ? installed : juce::File (juce::String (VELMORA_BUILD_BUNDLE));
    }

    // The raw strings are spliced with the screenshot bound in seconds (60000 / 1000 = 60) and the
    // build's bundle path, so the help follows those values.
    void printHelp()
    {
        std::cout << R"(velmora-host: load the Velmora plug-in (VST3 or LV2) and drive it from the command line.

Usage:
  velmora-host [--plugin PATH] info
      Identity, buses, parameters (defaults, legal values) and latency per Quality.
  velmora-host [--plugin PATH] render IN.wav OUT.wav [SETTINGS] [--block-size N]
               [--save-state FILE] [--compensate-latency] [--progress | --no-progress]
      Run a file through the plug-in at the file's own sample rate and channel count, in blocks
      of N samples (default 512), and write OUT.wav as 32-bit float. The output keeps the
      plug-in's delay unless --compensate-latency drops the reported latency from its start.
      OUT.wav appears only when the render has finished. Progress goes to stderr on a terminal
      or for files longer than 5 s.
  velmora-host [--plugin PATH] state save FILE [SETTINGS]
      Write the instance's state, as a host saves it, to FILE.
  velmora-host [--plugin PATH] state show FILE
      Decode a state file (or a bare plug-in state block) and show the values it restores.
  velmora-host [--plugin PATH] state block [SETTINGS]
      Print the plug-in's own state block, without what the format's wrapper adds, in the
      framework's base 64: the form the standalone application's settings keep it in.
  velmora-host [--plugin PATH] preset save FILE --name NAME [--comment TEXT] [SETTINGS]
      Write the instance's settings as a preset of the plug-in's format, named NAME: a
      .vstpreset file for a VST3 bundle, a pset:Preset in Turtle for an LV2 bundle.
  velmora-host [--plugin PATH] editor [SETTINGS] [--seconds S] [--scale X] [--screenshot OUT.png]
               [--report-keys]
      Open the plug-in's editor for S seconds (default 3, or until Ctrl-C) on the X display in
      DISPLAY. The other commands never open an X display, whatever DISPLAY names.
      --scale gives the editor a content scale X (0.5 to 4, default 1) once its window shows,
      as a host on a HiDPI screen does (VST3 content scale, LV2 ui:scaleFactor).
      --screenshot then waits until the editor has drawn its page and stopped changing (at
      most )" << EditorWindow::screenshotTimeoutMs / 1000 << R"( s more) and saves what the X server shows of it as a PNG, in physical pixels.
      --report-keys prints a line "key  NAME" for each key press that reaches the host's
      window, as a DAW's shortcuts would.

SETTINGS, applied in this order:
  --load-state FILE           restore a state saved by "state save" or "render --save-state"
  --load-preset PRESET        load a preset: a .vstpreset file into a VST3 bundle, an LV2
                              preset's Turtle file into an LV2 bundle, or by its name one of
                              the presets an LV2 host finds for the plug-in (LV2_PATH, ~/.lv2)
  --set NAME=VALUE            set a parameter from its text, e.g. --set Intensity=75
                              --set Model=DIODE --set "Auto Gain=On"; repeatable
  --set-normalised NAME=X     set a parameter from a normalised value 0 to 1; repeatable
  --bypass                    switch the host's bypass on (VST3 Bypass, LV2 enabled port)

NAME is a parameter's name (case and spaces ignored, e.g. autogain), the plug-in's ID
(e.g. AUTOGAIN), its VST3 ID number or its LV2 property URI. VALUE must be one of a choice's
texts (case ignored) or a number within range, optionally with its unit.

--plugin PATH names a .vst3 or a .lv2 bundle, hosted in that format. It defaults to
~/.vst3/Velmora.vst3 if it exists, otherwise the build's VST3 bundle:
  )" << VELMORA_BUILD_BUNDLE << R"(

Exit status: 0 on success, 1 when the work fails (missing or unreadable files, not a WAV,
output not writable, plug-in not loadable, unusable state), 2 for command-line mistakes
(unknown command or option, bad number, unknown parameter or value).
)";
    }

    // Dispatches the first positional word, and for "preset" and "state" a second one, to the cli
    // functions. Whenever they return, the result is 0; main turns the cli exceptions into exit
    // status 2 or 1.
    int run (const juce::String& command, const juce::File& bundle, cli::Arguments& args)
    {
        if (command == "info")
            cli::runInfo (bundle, args);
        else if (command == "render")
            cli::runRender (bundle, args);
        else if (command == "editor")
            cli::runEditor (bundle, args);
        else if (command == "preset")
        {
            // The description passed to takePositional names what was expected.
            const auto action = args.takePositional ("preset action (save)");

            if (action != "save")
                cli::failUsage ("unknown preset action \"" + action + "\" (use save)");

            cli::runPresetSave (bundle, args);
        }
        else if (command == "state")
        {
            const auto action = args.takePositional ("state action (save, show or block)");

            if (action == "save")
                cli::runStateSave (bundle, args);
            else if (action == "show")
                cli::runStateShow (bundle, args);
            else if (action == "block")
                cli::runStateBlock (bundle, args);
            else
                cli::failUsage ("unknown state action \"" + action + "\" (use save, show or block)");
        }
        else
        {
            cli::failUsage ("unknown command \"" + command + "\"");
        }

        return 0;
    }

    // Only the editor shows anything. Every other command keeps the process, the plug-in and
    // the web view's helper off X altogether: with DISPLAY unset the framework would still try
    // ":0", and any display the caller names may be a stranger's, gone mid-run, or one that
    // never answers. A name without a colon is no display, so opening it fails at once.
    void keepOffTheDisplayUnlessShowing (const juce::String& command)
    {
        // Overwrites any DISPLAY the caller set; "none" has no colon, so opening it fails at once.
        if (command != "editor")
            ::setenv ("DISPLAY", "none", 1);
    }
} // namespace

int main (int argc, char* argv[])
{
    // Help is looked for anywhere on the command line before anything else, so "render --help"
    // prints the usage instead of failing on missing files, and it needs neither the framework nor
    // a display.
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--help" || arg == "-h" || arg == "help")
        {
            printHelp();
            return 0;
        }
    }

    // The plug-in's web view talks to a helper process through pipes. Without a display that
    // helper exits at once, and the next write to it would end the host with SIGPIPE, even when
    // only asking whether an editor exists; the write is left to fail instead.
    std::signal (SIGPIPE, SIG_IGN);

    try
    {
        cli::Arguments args (argc, argv);
        const auto pluginPath = args.takeOption ("--plugin");
        // A relative path resolves against the working directory; an absolute path is kept as
        // given.
        const auto bundle = pluginPath ? juce::File::getCurrentWorkingDirectory().getChildFile (*pluginPath) : defaultBundle();
        const auto command = args.takePositional ("command (see --help)");

        // Decided before the framework starts, which is when it may first open the display.
        keepOffTheDisplayUnlessShowing (command);
        // The order matters: DISPLAY is settled first, then Xlib is prepared, then the framework
        // starts, which may open the display.
        prepareDisplayConnection();
        // Lives until run returns, so the framework is shut down before the catch blocks print.
        const juce::ScopedJuceInitialiser_GUI framework;

        return run (command, bundle, args);
    }
    catch (const cli::UsageError& e)
    {
        // Command-line mistakes exit with 2, as the help text promises.
        std::cerr << "velmora-host: " << e.what() << "\n(velmora-host --help shows the usage)" << std::endl;
        return 2;
    }
    catch (const cli::Failure& e)
    {
        // Failures of the work exit with 1; exceptions of any other type are not caught here.
        std::cerr << "velmora-host: " << e.what() << std::endl;
        return 1;
    }
}
