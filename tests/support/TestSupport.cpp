/*
 * Gathers the helpers the host tests share: where the built bundles and helper programs are, which
 * formats to test and the parameter order each host shows, loading a plug-in, a repeatable test
 * signal, running a child program, a per-test temporary folder and polling the message loop. Paths
 * come from build-time macros and are normalised once per call. The format table is built on first
 * use and kept for the process. waitFor pumps the message loop between checks, so the asynchronous
 * callbacks it waits on can run.
 */
#include "TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "EditorWindow.h"

namespace velmora::hosttest
{

namespace
{
    // Between checks waitFor sleeps in the message loop for this long, so a wait can end up to one
    // interval after its deadline.
    constexpr int pollIntervalMs = 50;

    juce::File normalised (const char* path)
    {
        // lexically_normal folds "." and ".." but keeps a final separator, which is then trimmed:
        // "out/x/../Velmora.vst3/" becomes "out/Velmora.vst3".
        return juce::File (juce::String (std::filesystem::path (path).lexically_normal().string()).trimCharactersAtEnd ("/"));
    }
} // namespace

juce::File builtBundle() { return normalised (VELMORA_TEST_BUNDLE); }
juce::File hostProgram() { return normalised (VELMORA_HOST_PROGRAM); }
juce::File directRenderProgram() { return normalised (VELMORA_DIRECT_RENDER_PROGRAM); }

const std::vector<FormatUnderTest>& formatsUnderTest()
{
    // The plug-in's own parameters in its order; the VST3 wrapper adds its bypass after them.
    // The framework's LV2 host lists the port that enables the plug-in first, as the bypass,
    // then the plug-in's parameters by their property URIs in alphabetical order.
    static const std::vector<FormatUnderTest> formats = []
    {
        // The plug-in's own IDs in the table's order, from which both hosts' orders are derived.
        std::vector<juce::String> ids;

        for (const auto& p : expected::parameters)
            ids.push_back (p.id);

        auto vst3Order = ids;
        vst3Order.push_back ("Bypass");
        // The VST3 host is given the bundle's full path as its identifier.
        std::vector<FormatUnderTest> list { { "VST3", builtBundle(), builtBundle().getFullPathName(), vst3Order } };
       #ifdef VELMORA_TEST_LV2_BUNDLE
        // Sorting comes before "Bypass" is inserted, so the bypass stays first whatever its
        // spelling: IDs {"Z", "A"} give {"Bypass", "A", "Z"} here and {"Z", "A", "Bypass"} for
        // VST3.
        std::sort (ids.begin(), ids.end());
        ids.insert (ids.begin(), "Bypass");
        list.push_back ({ "LV2", normalised (VELMORA_TEST_LV2_BUNDLE), VELMORA_LV2_URI, ids });
       #endif
        return list;
    }();

    return formats;
}

std::string formatName (const testing::TestParamInfo<FormatUnderTest>& info)
{
    return info.param.format.toStdString();
}

std::unique_ptr<host::HostedPlugin> loadVelmora (const juce::File& bundle)
{
    juce::String error;
    auto plugin = host::HostedPlugin::load (bundle, error);

    if (plugin == nullptr)
        ADD_FAILURE() << "could not load " << bundle.getFullPathName() << ": " << error;

    return plugin;
}

juce::AudioBuffer<float> makeTestSignal (int numChannels, int numSamples, double sampleRate)
{
    juce::AudioBuffer<float> signal (numChannels, numSamples);
    // A fixed seed makes the noise, and so the whole signal, the same on every run.
    juce::Random noise (1234);
    const auto twoPi = juce::MathConstants<double>::twoPi;
    const auto seconds = numSamples / sampleRate;
    double sweepPhase = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = i / sampleRate;
        // The swell is 0.35 at the start and end and 1.0 halfway through.
        const auto swell = 0.35 + 0.65 * std::sin (juce::MathConstants<double>::pi * t / seconds);
        // An exponential sweep from 40 Hz to 8000 Hz over the whole signal: halfway through it is
        // about 566 Hz.
        const auto frequency = 40.0 * std::pow (8000.0 / 40.0, t / seconds);
        // The phase is accumulated rather than computed from frequency times time, so the sweep
        // has no jumps as the frequency changes.
        sweepPhase += twoPi * frequency / sampleRate;

        signal.setSample (0, i, (float) (0.7 * swell * std::sin (sweepPhase)));

        for (int ch = 1; ch < numChannels; ++ch)
            signal.setSample (ch, i, (float) (swell * (0.5 * std::sin (twoPi * 220.0 * ch * t) + 0.2 * (noise.nextDouble() * 2.0 - 1.0))));
    }

    return signal;
}

ProcessResult runProgram (const juce::File& program, const juce::StringArray& args)
{
    juce::StringArray command { program.getFullPathName() };
    command.addArray (args);

    juce::ChildProcess child;
    ProcessResult result;

    if (! child.start (command))
    {
        result.output = "could not start " + program.getFullPathName();
        return result;
    }

    // This reads until the child closes its output; by default both stdout and stderr are
    // captured.
    result.output = child.readAllProcessOutput();

    // The exit code stays -1 if the child does not finish within two minutes.
    if (child.waitForProcessToFinish (120000))
        result.exitCode = (int) child.getExitCode();

    return result;
}

//==============================================================================
// mkdtemp picks the name and creates the folder in one step, so two test processes running at
// once can never be handed the same folder (and delete each other's files).
static juce::File createUniqueFolder()
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("velmora-host-test-XXXXXX").getFullPathName().toStdString();
    // mkdtemp replaces the Xs in the buffer in place, so pattern then holds the created folder's
    // path.
    return ::mkdtemp (pattern.data()) != nullptr ? juce::File (pattern) : juce::File();
}

TemporaryFolder::TemporaryFolder()
    : folder (createUniqueFolder())
{
}

TemporaryFolder::~TemporaryFolder()
{
    folder.deleteRecursively();
}

juce::StringArray TemporaryFolder::listing() const
{
    juce::StringArray names;

    // Not recursive; with no flag to ignore hidden files, hidden entries are listed too.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());

    names.sort (false);
    return names;
}

//==============================================================================
bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    // The condition is checked before any pumping, so one that already holds returns at once, even
    // with a zero timeout.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        // Pumping lets queued asynchronous messages run, which is what can make the condition
        // become true.
        host::pumpMessageLoop (pollIntervalMs);
    }

    return true;
}

} // namespace velmora::hosttest
