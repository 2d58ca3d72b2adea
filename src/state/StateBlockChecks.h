#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Checks applied to a saved-state block before the parameters take it over, so that what a host
// or a damaged project file hands back can neither crash the plug-in nor put a value out of reach.
namespace velmora::state
{
    // Whether the text of a saved-state block can be given to the framework's XML reader.
    bool textIsWellFormed (const void* data, int sizeInBytes);

    // A copy of a restored tree that the parameters can use as it stands.
    juce::ValueTree usableState (const juce::ValueTree& restored);
} // namespace velmora::state
