#pragma once

#include "HostedPlugin.h"

// Presets as each format's hosts keep them, made from the state the plug-in's own wrapper returns:
//   VST3  a .vstpreset file: the file format's header with the processor's class ID, the
//         component and controller states, and a meta-information chunk naming the preset;
//   LV2   a pset:Preset in Turtle: the plug-in it applies to, its label and the state that the
//         plug-in's LV2 state interface stores.
namespace velmora::host::presets
{

struct PresetDescription
{
    juce::String name;
    juce::String comment; // what the preset is for, one line
};

// The instance's current settings as a preset of its format.
juce::Result save (HostedPlugin& plugin, const PresetDescription& description, juce::MemoryBlock& preset);

// Loads a preset into the instance: a .vstpreset file into a VST3 instance, a preset's Turtle
// file into an LV2 instance, or, by its name or URI, one of the presets an LV2 host finds for
// the plug-in (the instance's programs). Anything that does not load leaves the instance as it
// was.
juce::Result load (HostedPlugin& plugin, const juce::String& fileNameOrUri);

// The name a .vstpreset file's meta information gives, if it has one.
std::optional<juce::String> nameInVst3Preset (const juce::MemoryBlock& preset);

} // namespace velmora::host::presets
