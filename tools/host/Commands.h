#pragma once

#include "CommandLine.h"

// The sub-commands of velmora-host. Each takes what it needs from the arguments, rejects the
// rest, and throws cli::UsageError or cli::Failure on errors.
namespace velmora::host::cli
{

void runInfo (const juce::File& bundle, Arguments& args);
void runRender (const juce::File& bundle, Arguments& args);
void runStateSave (const juce::File& bundle, Arguments& args);
void runStateShow (const juce::File& bundle, Arguments& args);
void runStateBlock (const juce::File& bundle, Arguments& args);
void runPresetSave (const juce::File& bundle, Arguments& args);
void runEditor (const juce::File& bundle, Arguments& args);

} // namespace velmora::host::cli
