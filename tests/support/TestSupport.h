#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "BufferCompare.h"
#include "ExpectedProcessing.h" // what the plug-in must show a host: parameters, latencies, output bound
#include "HostedPlugin.h"

namespace velmora::hosttest
{

juce::File builtBundle(); // the VST3 bundle
juce::File hostProgram();
juce::File directRenderProgram();

// One built bundle the format-relevant host tests run against, and what a host of that format
// must see of it.
struct FormatUnderTest
{
    juce::String format;             // "VST3" or "LV2", as the framework's host names it
    juce::File bundle;
    juce::String identifier;         // the scan's file or identifier: the bundle, or the LV2 URI
    // The host's parameters in the host's order; "Bypass" is the bypass. Not a StringArray: the
    // test framework keeps copies of these values until after the leak detector has counted.
    std::vector<juce::String> parameterIds;
};

// Test names and failure messages show the format.
inline void PrintTo (const FormatUnderTest& f, std::ostream* os) { *os << f.format; }

// The built bundles of this tree (VST3, and LV2 where the tree builds it), from one table.
const std::vector<FormatUnderTest>& formatsUnderTest();

// Names a parameterised test's case after its format.
std::string formatName (const testing::TestParamInfo<FormatUnderTest>& info);

// A fresh instance of a built bundle (by default the VST3); fails the current test if it does
// not load.
std::unique_ptr<host::HostedPlugin> loadVelmora (const juce::File& bundle = builtBundle());

// A deterministic, non-trivial stereo (or mono) signal: a rising sweep on the first channel, a
// tone with some noise on the others, each with a swell, peaking near -3 dBFS.
juce::AudioBuffer<float> makeTestSignal (int numChannels, int numSamples, double sampleRate);

struct ProcessResult
{
    int exitCode = -1;
    juce::String output; // stdout and stderr together
};

ProcessResult runProgram (const juce::File& program, const juce::StringArray& args);

// A folder that exists for one test and is deleted afterwards.
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    const juce::File& path() const noexcept { return folder; }

    // Every file in the folder, hidden ones included, by name.
    juce::StringArray listing() const;

private:
    juce::File folder;
};

// Runs the framework's message loop until the condition holds or the time is up; returns the
// condition.
bool waitFor (const std::function<bool()>& condition, int timeoutMs = 10000);

using test::allFinite;
using test::maxDifference;
using test::slice;

} // namespace velmora::hosttest
