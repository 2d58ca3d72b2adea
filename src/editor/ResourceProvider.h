#pragma once

#include <optional>

#include <juce_gui_extra/juce_gui_extra.h>

// Serves the editor's page, bridge scripts and pictures to the web view from the resources
// compiled into the plug-in. Only the exact request paths of the page's own files are known;
// anything else is logged and answered as not found. Nothing is read from disk.
namespace velmora
{
    std::optional<juce::WebBrowserComponent::Resource> getResource (const juce::String& path);
} // namespace velmora
