#pragma once

#include <memory>

#include <gtest/gtest.h>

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

// A private X server (Xvfb) on a display number of its own choosing, for as long as this
// object lives; isRunning() is false if Xvfb is missing or did not start.
class VirtualDisplay
{
public:
    VirtualDisplay();
    ~VirtualDisplay();

    bool isRunning() const noexcept { return displayNumber >= 0; }
    juce::String getName() const { return ":" + juce::String (displayNumber); }

private:
    juce::ChildProcess server;
    int displayNumber = -1;
};

// Largest absolute sample difference; infinity if the shapes differ.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);
bool allFinite (const juce::AudioBuffer<float>& buffer);

} // namespace velmora::hosttest
