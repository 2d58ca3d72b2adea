#pragma once

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "BufferCompare.h"
#include "HostedPlugin.h"

namespace velmora::hosttest
{

juce::File builtBundle();
juce::File hostProgram();
juce::File directRenderProgram();

// A fresh instance of the built bundle; fails the current test if it does not load.
std::unique_ptr<host::HostedPlugin> loadVelmora();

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
