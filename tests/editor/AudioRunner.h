#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "HostedPlugin.h"

namespace velmora::editortest
{

// Plays a sine through the plug-in on a thread of its own, block after block at about the pace
// of real time, as a host's audio thread does while its transport runs, until destroyed. An
// optional step runs on that thread before each block, for automation.
class AudioRunner
{
public:
    using BlockStep = std::function<void (int blockIndex)>;

    AudioRunner (host::HostedPlugin& plugin, float amplitude, BlockStep beforeEachBlock = {});
    ~AudioRunner();

    int getBlocksProcessed() const noexcept { return blocksProcessed.load(); }
    bool everyOutputWasFinite() const noexcept { return outputsFinite.load(); }

private:
    void run (float amplitude, BlockStep beforeEachBlock);

    host::HostedPlugin& plugin;
    std::atomic<bool> shouldStop { false };
    std::atomic<int> blocksProcessed { 0 };
    std::atomic<bool> outputsFinite { true };
    std::thread thread;
};

// Fills every channel with a sine of the given peak amplitude, continuing from a phase in cycles.
void fillWithSine (juce::AudioBuffer<float>& buffer, float amplitude, double cyclesPerSample, double& phase);

} // namespace velmora::editortest
