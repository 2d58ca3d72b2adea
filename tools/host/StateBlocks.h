#pragma once

#include <memory>
#include <optional>

#include <juce_audio_processors/juce_audio_processors.h>

// The layers of a saved VST3 plug-in state, outermost first:
//   host state       the framework's VST3 host block: XML "VST3PluginState" whose children
//                    "IComponent" and "IEditController" hold the two VST3 states in base 64;
//   component state  what the plug-in's VST3 wrapper writes: the plug-in's own block, then the
//                    wrapper's trailer (eight zero bytes, a small value tree holding the
//                    wrapper's bypass, its size as eight bytes, and the text "JUCEPrivateData");
//   plug-in block    the processor's own state, XML inside the framework's binary wrapper.
namespace velmora::host::state
{

struct ComponentState
{
    juce::MemoryBlock pluginBlock;
    bool hasTrailer = false;
    std::optional<bool> wrapperBypass;
};

// True if the block is a host state (as opposed to any other binary-wrapped XML).
bool isHostState (const juce::MemoryBlock& block);

std::optional<juce::MemoryBlock> componentStateOf (const juce::MemoryBlock& hostState);
std::optional<juce::MemoryBlock> controllerStateOf (const juce::MemoryBlock& hostState);
juce::MemoryBlock hostStateFor (const juce::MemoryBlock& componentState);

// A host state as it is, or a component state or bare plug-in block wrapped into one; nothing
// for blocks that are neither.
std::optional<juce::MemoryBlock> toHostState (const juce::MemoryBlock& block);

ComponentState splitComponentState (const juce::MemoryBlock& componentState);

// An LV2 state as the framework's LV2 host saves it: Turtle text that names the plug-in it
// applies to (lv2:appliesTo <PLUGIN-URI>) and holds the plug-in's own block as the value of the
// property <PLUGIN-URI:StateString>, in the framework's base 64.
struct Lv2State
{
    juce::String pluginUri;
    juce::MemoryBlock pluginBlock;
};

// The parts of an LV2 state, or nothing if the block is not one.
std::optional<Lv2State> parseLv2State (const juce::MemoryBlock& block);

// The plug-in's own block inside a state as a host saves it: an LV2 state's, or a host state's
// component state without the VST3 wrapper's trailer; nothing if the state holds none.
std::optional<juce::MemoryBlock> pluginBlockOf (const juce::MemoryBlock& savedState);

// The XML inside a binary-wrapped block, or null if the block does not hold any.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block);

} // namespace velmora::host::state
