#pragma once

#include <functional>
#include <vector>

#include "HostedPlugin.h"

namespace velmora::host
{

struct LevelStats
{
    float peak = 0.0f; // linear
    float rms = 0.0f;  // linear
};

struct RenderOptions
{
    int blockSize = 512;

    // Off by default: the output is exactly what the plug-in returned, block for block, so it
    // starts with the plug-in's delay. On: the reported latency's worth of leading output
    // samples is dropped and as many zeros are fed after the input, so that the output lines up
    // with the input and has the same length. Only whole samples are reported, so a fractional
    // part of the delay (half a sample at HIGH) stays.
    bool compensateLatency = false;

    // Called after each block with the fraction done; returning false cancels the render.
    std::function<bool (double)> progress;
};

struct RenderReport
{
    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 numFrames = 0;
    int blockSize = 0;
    int latencySamples = 0;
    bool latencyCompensated = false;
    std::vector<LevelStats> input, output;
};

// Runs a file through the plug-in block by block at the file's own sample rate, with as many
// input and output channels as the file has, and writes a 32-bit float WAV. Parameters and
// state are whatever the plug-in holds when this is called. The output file appears only if
// the whole render succeeded.
juce::Result renderFile (HostedPlugin& plugin,
                         const juce::File& input,
                         const juce::File& output,
                         const RenderOptions& options,
                         RenderReport& report);

} // namespace velmora::host
