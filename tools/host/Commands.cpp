/*
 * Implements the velmora-host sub-commands. Each takes its options and positionals from Arguments
 * and calls expectNothingLeft before loading the plug-in, so argument mistakes fail before the
 * slow load. It then applies the shared Settings and prints a report on stdout. Render and editor
 * install a SIGINT handler that only sets interrupted, which the progress callback and the editor
 * loop poll, and they restore the previous handler afterwards. State and preset files pass
 * checkWritableTarget before they are written.
 */
#include "Commands.h"

#include <atomic>
#include <csignal>
#include <iostream>
#include <unistd.h>

#include "EditorWindow.h"
#include "HostedPlugin.h"
#include "Presets.h"
#include "Render.h"
#include "StateBlocks.h"
#include "WavFiles.h"

namespace velmora::host::cli
{

namespace
{
    // Fixed rate and block size used for the info latency report and for preparing the plug-in
    // before its editor opens.
    constexpr double infoSampleRate = 48000.0;
    constexpr int infoBlockSize = 512;
    // A file longer than this shows progress even when stderr is not a terminal.
    constexpr double progressForFilesLongerThanSeconds = 5.0;
    // How long the message loop keeps running after the editor closes.
    constexpr int editorSettleMs = 300;

    // std::endl flushes each line, so output interleaves with stderr in order.
    void out (const juce::String& line) { std::cout << line << std::endl; }

    juce::String dB (float gain)
    {
        // Non-positive gain prints "-inf"; otherwise two decimals, e.g. 0.5 gives "-6.02".
        return gain > 0.0f ? juce::String (juce::Decibels::gainToDecibels (gain, -400.0f), 2) : juce::String ("-inf");
    }

    //==========================================================================
    // Settings shared by the commands that drive an instance, applied in this order: state,
    // preset, text values, normalised values, bypass.
    struct Settings
    {
        // Resolved against the working directory when the options are taken.
        std::optional<juce::File> stateToLoad;
        std::optional<juce::String> presetToLoad;
        // Kept as text for the plug-in to convert into a parameter value.
        std::vector<std::pair<juce::String, juce::String>> texts;
        // Already range-checked to 0..1 by takeSettings.
        std::vector<std::pair<juce::String, double>> normalised;
        bool bypass = false;
    };

    // Must run before takePositional so option values are not taken as positionals; the order
    // options are taken here does not matter, since apply fixes the order.
    Settings takeSettings (Arguments& args)
    {
        Settings settings;

        if (auto path = args.takeOption ("--load-state"))
            settings.stateToLoad = juce::File::getCurrentWorkingDirectory().getChildFile (*path);

        settings.presetToLoad = args.takeOption ("--load-preset");

        for (const auto& assignment : args.takeRepeatedOption ("--set"))
            settings.texts.push_back (parseAssignment (assignment, "--set"));

        for (const auto& assignment : args.takeRepeatedOption ("--set-normalised"))
        {
            const auto [name, value] = parseAssignment (assignment, "--set-normalised");
            // The message names the parameter, e.g. "normalised value of Gain must be between 0
            // and 1".
            settings.normalised.emplace_back (name, parseDecimal (value, "normalised value of " + name, 0.0, 1.0));
        }

        settings.bypass = args.takeFlag ("--bypass");
        return settings;
    }

    juce::MemoryBlock readWholeFile (const juce::File& file, const juce::String& what)
    {
        // Checked separately so a missing file and an unreadable one give different messages.
        if (! file.existsAsFile())
            fail (what + " " + file.getFullPathName() + " does not exist");

        juce::MemoryBlock data;

        if (! file.loadFileAsData (data))
            fail ("cannot read " + what + " " + file.getFullPathName());

        return data;
    }

    // Later steps override earlier ones, so a --set value wins over the same parameter in a loaded
    // state or preset. Bad parameter names or values are usage errors; state, preset and bypass
    // failures are plain failures.
    void apply (HostedPlugin& plugin, const Settings& settings)
    {
        if (settings.stateToLoad.has_value())
            if (const auto loaded = plugin.setState (readWholeFile (*settings.stateToLoad, "state file")); loaded.failed())
                fail (settings.stateToLoad->getFullPathName() + ": " + loaded.getErrorMessage());

        if (settings.presetToLoad.has_value())
            if (const auto loaded = presets::load (plugin, *settings.presetToLoad); loaded.failed())
                fail (loaded.getErrorMessage());

        for (const auto& [name, text] : settings.texts)
            if (const auto set = plugin.setParameterText (name, text); set.failed())
                failUsage (set.getErrorMessage());

        for (const auto& [name, value] : settings.normalised)
            if (const auto set = plugin.setParameterNormalised (name, (float) value); set.failed())
                failUsage (set.getErrorMessage());

        if (settings.bypass)
            if (const auto set = plugin.setBypassed (true); set.failed())
                fail (set.getErrorMessage());
    }

    // Turns a null result plus error text into a Failure, so callers never get null.
    std::unique_ptr<HostedPlugin> loadPlugin (const juce::File& bundle)
    {
        juce::String error;
        auto plugin = HostedPlugin::load (bundle, error);

        if (plugin == nullptr)
            fail (error);

        return plugin;
    }

    juce::String describePlugin (const HostedPlugin& plugin)
    {
        const auto& id = plugin.getIdentity();
        return id.name + " " + id.version + " (" + id.manufacturer + ") from " + id.file;
    }

    juce::String valueWithUnit (const juce::String& text, const juce::String& label)
    {
        // The unit is appended only when the parameter has a label, e.g. "-6.0 dB" or "Off".
        return label.isNotEmpty() ? text + " " + label : text;
    }

    juce::String describeValues (const HostedPlugin& plugin)
    {
        juce::StringArray values;

        for (const auto& p : plugin.getParameters())
            values.add (p.name + " " + valueWithUnit (p.text, p.label));

        return values.joinIntoString (", ");
    }

    void writeStateFile (const juce::File& target, const juce::MemoryBlock& state)
    {
        // Fails before anything is written when the target cannot be written.
        if (const auto check = checkWritableTarget (target); check.failed())
            fail (check.getErrorMessage());

        // Written to a temporary file beside the target and then renamed.
        if (! target.replaceWithData (state.getData(), state.getSize()))
            fail ("could not write " + target.getFullPathName());
    }

    //==========================================================================
    std::atomic<bool> interrupted { false };

    // Only sets an atomic flag, the one thing done inside the signal handler; everything else
    // polls it.
    void onInterrupt (int) { interrupted = true; }

    // Shows the render's progress on stderr: a live percentage on a terminal, otherwise a
    // line every tenth.
    class ProgressPrinter
    {
    public:
        // Whether stderr is a terminal is decided once, when the printer is made.
        explicit ProgressPrinter (bool enabledIn) : enabled (enabledIn), isTerminal (isatty (STDERR_FILENO) != 0) {}

        ~ProgressPrinter()
        {
            // Ends the "\r" line on a terminal, but only if a percentage was printed.
            if (enabled && isTerminal && lastPercent >= 0)
                std::cerr << std::endl;
        }

        // Returns false once Ctrl-C was seen; renderFile gets that as the progress callback's
        // answer.
        bool update (double fraction)
        {
            if (interrupted)
                return false;

            // Truncates, e.g. 0.237 gives 23.
            const auto percent = (int) (fraction * 100.0);

            // A terminal is redrawn on each new percent; otherwise a line is printed only when the
            // tens change. As -1 / 10 is 0 in C++, a non-terminal first prints at 10%.
            if (enabled && percent != lastPercent && (isTerminal || percent / 10 != lastPercent / 10))
            {
                if (isTerminal)
                    std::cerr << "\rrendering " << percent << "%" << std::flush;
                else
                    std::cerr << "rendering " << percent << "%" << std::endl;

                lastPercent = percent;
            }

            return true;
        }

    private:
        const bool enabled, isTerminal;
        int lastPercent = -1;
    };

    void printReport (const HostedPlugin& plugin, const juce::File& in, const juce::File& outFile, const RenderReport& report)
    {
        out ("plug-in     " + describePlugin (plugin));
        out ("input       " + in.getFullPathName() + ": " + juce::String (report.numChannels) + " ch, "
             + juce::String (report.sampleRate, 0) + " Hz, " + juce::String (report.numFrames) + " frames ("
             + juce::String ((double) report.numFrames / report.sampleRate, 3) + " s)");
        out ("parameters  " + describeValues (plugin));
        out ("processing  blocks of " + juce::String (report.blockSize) + " samples; latency "
             + juce::String (report.latencySamples) + " samples, "
             + (report.latencyCompensated ? "compensated (output shifted back)" : "not compensated"));
        out ("levels      channel   in peak    in RMS  out peak   out RMS  (dBFS)");

        for (size_t ch = 0; ch < report.input.size(); ++ch)
            out ("            " + juce::String ((int) ch + 1).paddedLeft (' ', 7)
                 + dB (report.input[ch].peak).paddedLeft (' ', 10) + dB (report.input[ch].rms).paddedLeft (' ', 10)
                 + dB (report.output[ch].peak).paddedLeft (' ', 10) + dB (report.output[ch].rms).paddedLeft (' ', 10));

        out ("output      " + outFile.getFullPathName() + " (32-bit float WAV)");
    }
} // namespace

//==============================================================================
void runInfo (const juce::File& bundle, Arguments& args)
{
    args.expectNothingLeft();
    auto plugin = loadPlugin (bundle);
    const auto& id = plugin->getIdentity();

    out ("plug-in");
    out ("  name          " + id.name);
    out ("  manufacturer  " + id.manufacturer);
    out ("  version       " + id.version);
    out ("  category      " + id.category);
    out ("  kind          " + juce::String (id.isInstrument ? "instrument" : "effect"));
    out ("  format        " + id.format);
    out ("  unique ID     " + juce::String::toHexString (id.uniqueId));
    out ("  file          " + id.file);

    out ("buses");

    for (const auto& bus : plugin->getBuses())
        out ("  " + juce::String (bus.isInput ? "input " : "output") + "  \"" + bus.name + "\"  " + bus.layout + ", "
             + juce::String (bus.numChannels) + " ch" + (bus.isEnabled ? "" : ", disabled"));

    out ("parameters (index, name, host ID, default, values)");

    for (const auto& p : plugin->getParameters())
    {
        // Uses the plug-in's own value names when it lists them, else describes the legal values
        // of the instance parameter at p.index.
        const auto values = p.valueTexts.isEmpty()
                              ? describeLegalValues (*plugin->getInstance().getParameters()[p.index])
                              : p.valueTexts.joinIntoString (" | ");

        out ("  " + juce::String (p.index) + "  " + p.name.paddedRight (' ', 10) + "  " + p.id.paddedRight (' ', 10)
             + "  default " + valueWithUnit (p.defaultText, p.label) + " (normalised "
             + juce::String (p.defaultValue, 4) + ")" + "  values " + values
             + (p.isDiscrete ? ", " + juce::String (p.numSteps) + " steps" : ", continuous")
             + (p.isBypass ? "  [bypass]" : "") + (p.isAutomatable ? "" : "  [not automatable]"));
    }

    out ("latency at " + juce::String (infoSampleRate, 0) + " Hz, blocks of " + juce::String (infoBlockSize));

    // Latency may depend on a discrete "Quality" parameter, so that one is reported step by step.
    auto* quality = plugin->findParameter ("Quality");

    // Without such a parameter, one prepare at the fixed rate gives the single latency figure.
    if (quality == nullptr || ! quality->isDiscrete())
    {
        plugin->prepare (infoSampleRate, infoBlockSize);
        out ("  " + juce::String (plugin->getLatencySamples()) + " samples");
        return;
    }

    const auto original = quality->getValue();

    for (int step = 0; step < quality->getNumSteps(); ++step)
    {
        // Step k of n is set to k / (n - 1), e.g. 3 steps give 0, 0.5 and 1.
        quality->setValueNotifyingHost ((float) step / (float) (quality->getNumSteps() - 1));
        plugin->prepare (infoSampleRate, infoBlockSize);
        out ("  Quality " + quality->getCurrentValueAsText().paddedRight (' ', 6) + juce::String (plugin->getLatencySamples())
             + " samples");
        // Released before the next step's prepare, so each figure comes from a fresh prepare.
        plugin->release();
    }

    // Restores the parameter to the value it had before the steps.
    quality->setValueNotifyingHost (original);
}

void runRender (const juce::File& bundle, Arguments& args)
{
    const auto settings = takeSettings (args);
    const auto blockSizeText = args.takeOption ("--block-size");
    // Defaults to 512 samples; accepted range is 1..65536.
    const auto blockSize = blockSizeText ? parseInteger (*blockSizeText, "--block-size", 1, 65536) : 512;
    const auto saveState = args.takeOption ("--save-state");
    const auto compensate = args.takeFlag ("--compensate-latency");
    const auto forceProgress = args.takeFlag ("--progress");
    const auto noProgress = args.takeFlag ("--no-progress");
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // Positionals are taken after all options, in order: input, then output.
    const auto in = cwd.getChildFile (args.takePositional ("input file (IN.wav)"));
    const auto outFile = cwd.getChildFile (args.takePositional ("output file (OUT.wav)"));
    args.expectNothingLeft();

    // Check the files before the (slower) plug-in load, so that simple mistakes fail fast.
    double seconds = 0.0;
    {
        juce::String error;
        const auto reader = openAudioFile (in, error);

        if (reader == nullptr)
            fail (error);

        // E.g. 441000 samples at 44100 Hz is 10 s, over the 5 s threshold.
        seconds = (double) reader->lengthInSamples / reader->sampleRate;

        if (const auto check = checkWritableTarget (outFile); check.failed())
            fail (check.getErrorMessage());
    }

    auto plugin = loadPlugin (bundle);
    apply (*plugin, settings);

    // --progress forces the display; otherwise --no-progress turns it off, and else it shows on a
    // terminal or for a file longer than the threshold.
    ProgressPrinter progress (forceProgress || (! noProgress && (isatty (STDERR_FILENO) != 0 || seconds > progressForFilesLongerThanSeconds)));

    RenderOptions options;
    options.blockSize = blockSize;
    options.compensateLatency = compensate;
    // Captures the printer by reference; it outlives renderFile, the only caller here.
    options.progress = [&progress] (double fraction) { return progress.update (fraction); };

    // Reset before installing the handler, so a Ctrl-C from an earlier run does not count.
    interrupted = false;
    const auto previousHandler = std::signal (SIGINT, onInterrupt);
    RenderReport report;
    const auto rendered = renderFile (*plugin, in, outFile, options, report);
    // The previous handler is restored before any failure is thrown.
    std::signal (SIGINT, previousHandler);

    if (rendered.failed())
        fail (interrupted ? juce::String ("interrupted; no output written") : rendered.getErrorMessage());

    if (saveState.has_value())
        writeStateFile (cwd.getChildFile (*saveState), plugin->getState());

    printReport (*plugin, in, outFile, report);
}

void runStateSave (const juce::File& bundle, Arguments& args)
{
    const auto settings = takeSettings (args);
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (args.takePositional ("state file to write"));
    args.expectNothingLeft();

    auto plugin = loadPlugin (bundle);
    apply (*plugin, settings);

    const auto state = plugin->getState();
    writeStateFile (target, state);

    out ("plug-in     " + describePlugin (*plugin));
    out ("parameters  " + describeValues (*plugin));
    out ("state       " + target.getFullPathName() + " (" + juce::String ((juce::int64) state.getSize()) + " bytes)");
}

void runStateBlock (const juce::File& bundle, Arguments& args)
{
    const auto settings = takeSettings (args);
    args.expectNothingLeft();

    auto plugin = loadPlugin (bundle);
    apply (*plugin, settings);

    // Empty when the plug-in's state holds no block of its own, which fails the command.
    const auto block = state::pluginBlockOf (plugin->getState());

    if (! block.has_value())
        fail (plugin->getIdentity().name + " saved no state of its own");

    // Printed alone on stdout so it can be captured directly.
    out (block->toBase64Encoding());
}

void runPresetSave (const juce::File& bundle, Arguments& args)
{
    const auto settings = takeSettings (args);
    const auto name = args.takeOption ("--name");
    const auto comment = args.takeOption ("--comment");
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (args.takePositional ("preset file to write"));
    args.expectNothingLeft();

    // Checked before the plug-in load, so a missing or blank name fails fast.
    if (! name.has_value() || name->trim().isEmpty())
        failUsage ("a preset needs a name: --name NAME");

    auto plugin = loadPlugin (bundle);
    apply (*plugin, settings);

    juce::MemoryBlock preset;

    // A missing comment is passed as an empty string.
    if (const auto saved = presets::save (*plugin, { *name, comment.value_or (juce::String()) }, preset); saved.failed())
        fail (saved.getErrorMessage());

    writeStateFile (target, preset);

    out ("plug-in     " + describePlugin (*plugin));
    out ("parameters  " + describeValues (*plugin));
    out ("preset      \"" + *name + "\", " + plugin->getIdentity().format + ", " + target.getFullPathName() + " ("
         + juce::String ((juce::int64) preset.getSize()) + " bytes)");
}

void runStateShow (const juce::File& bundle, Arguments& args)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (args.takePositional ("state file to show"));
    args.expectNothingLeft();

    const auto data = readWholeFile (file, "state file");
    // Starts as the whole file and is narrowed for LV2 and host states.
    juce::MemoryBlock component = data;

    out ("file              " + file.getFullPathName() + " (" + juce::String ((juce::int64) data.getSize()) + " bytes)");

    // The kinds are tried in order: LV2 state, then host state, and anything else is taken as a
    // raw component state.
    const auto lv2State = state::parseLv2State (data);

    if (lv2State)
    {
        out ("kind              LV2 state of " + lv2State->pluginUri);
        component = lv2State->pluginBlock;
    }
    else if (state::isHostState (data))
    {
        const auto componentState = state::componentStateOf (data);

        if (! componentState.has_value())
            fail (file.getFullPathName() + " is a host state without a component state");

        // The component state inside the host state is what gets split below.
        component = *componentState;
        const auto controller = state::controllerStateOf (data);
        out ("kind              host state (VST3PluginState)");
        out ("component state   " + juce::String ((juce::int64) component.getSize()) + " bytes");
        out ("controller state  " + (controller ? juce::String ((juce::int64) controller->getSize()) + " bytes" : juce::String ("none")));
    }
    else
    {
        out ("kind              component state");
    }

    const auto parts = state::splitComponentState (component);
    // Null when the plug-in block is not readable XML, which fails the command.
    const auto xml = state::xmlOf (parts.pluginBlock);

    if (xml == nullptr)
        fail (file.getFullPathName() + " holds no plug-in state");

    out ("plug-in block     " + juce::String ((juce::int64) parts.pluginBlock.getSize()) + " bytes, root <" + xml->getTagName() + ">");

    // Each child element is printed as its tag, "id" and "value" attributes.
    for (const auto* child : xml->getChildIterator())
        out ("                  " + child->getTagName() + " " + child->getStringAttribute ("id") + " = "
             + child->getStringAttribute ("value"));

    // LV2 states skip the trailer line; for others it says none, the Bypass value, or that it is
    // present without one.
    if (! lv2State)
        out ("wrapper trailer   " + (! parts.hasTrailer ? juce::String ("none")
                                     : parts.wrapperBypass ? juce::String ("Bypass ") + (*parts.wrapperBypass ? "on" : "off")
                                                           : juce::String ("present, no bypass value")));

    // How the plug-in itself reads the state, if it can be loaded.
    juce::String error;

    // A load failure here is only a warning on stderr, but a failed restore fails the command.
    if (auto plugin = HostedPlugin::load (bundle, error))
    {
        // The whole file is restored, not just the extracted component.
        if (const auto restored = plugin->setState (data); restored.failed())
            fail (restored.getErrorMessage());

        out ("as restored       " + describeValues (*plugin));
    }
    else
    {
        std::cerr << "velmora-host: cannot show the restored values: " << error << std::endl;
    }
}

void runEditor (const juce::File& bundle, Arguments& args)
{
    const auto settings = takeSettings (args);
    const auto secondsText = args.takeOption ("--seconds");
    // Defaults to 3 s; accepted range is 0..3600.
    const auto seconds = secondsText ? parseDecimal (*secondsText, "--seconds", 0.0, 3600.0) : 3.0;
    const auto scaleText = args.takeOption ("--scale");
    // Accepted range is 0.5..4; without --scale the editor's scale is never changed.
    const auto scale = scaleText ? (float) parseDecimal (*scaleText, "--scale", 0.5, 4.0) : 1.0f;
    const auto screenshot = args.takeOption ("--screenshot");
    const auto reportKeys = args.takeFlag ("--report-keys");
    args.expectNothingLeft();

    // Fails before loading the plug-in when no X display is named.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        fail ("no X display: set DISPLAY (for example, run under Xvfb)");

    auto plugin = loadPlugin (bundle);
    apply (*plugin, settings);
    // The plug-in is prepared before its editor opens.
    plugin->prepare (infoSampleRate, infoBlockSize);

    EditorWindow editor (plugin->getInstance());

    if (! editor.isOpen())
        fail (plugin->getIdentity().name + " did not open an editor");

    if (reportKeys)
        editor.onKeyPress = [] (const juce::KeyPress& key) { out ("key         " + key.getTextDescription()); };

    const auto bounds = editor.getEditorBounds();
    out ("editor      open, " + juce::String (bounds.getWidth()) + " x " + juce::String (bounds.getHeight()) + " pixels");

    if (scaleText.has_value())
    {
        editor.setContentScale (scale);
        out ("editor      content scale " + juce::String (scale));
    }

    // The loop runs at least once, as a DAW's does after it shows a window, even for 0 s. Ctrl-C
    // ends it early, and the editor closes as it does when the time is up.
    const auto until = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    // Reset before installing the handler, as in runRender.
    interrupted = false;
    const auto previousHandler = std::signal (SIGINT, onInterrupt);

    do
    {
        const auto remainingMs = until - juce::Time::getMillisecondCounterHiRes();
        // Pumps at most 20 ms at a time and never past the deadline; a negative remainder clamps
        // to 0.
        pumpMessageLoop (juce::jlimit (0, 20, (int) remainingMs));
    }
    while (juce::Time::getMillisecondCounterHiRes() < until && ! editor.wasClosedByUser() && ! interrupted);

    // Restored before the screenshot and close, so a later Ctrl-C behaves as before.
    std::signal (SIGINT, previousHandler);

    // Taken while the editor is still open, using saveScreenshot's default timeout.
    if (screenshot.has_value())
    {
        const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (*screenshot);

        if (const auto saved = editor.saveScreenshot (target); saved.failed())
            fail (saved.getErrorMessage());

        out ("screenshot  " + target.getFullPathName());
    }

    // Read before close(), which destroys the window, after which wasClosedByUser returns false.
    const auto closedByUser = editor.wasClosedByUser();
    editor.close();

    // Let anything the closing queued run now, while a failure still shows as this command's.
    pumpMessageLoop (editorSettleMs);
    // The X error count covers the whole run, including the settle time after closing.
    out ("editor      closed" + juce::String (closedByUser ? " by the user" : "") + "; X errors seen: "
         + juce::String (getXErrorCount()));
}

} // namespace velmora::host::cli
