#pragma once

#include <juce_core/juce_core.h>

// What this test process holds: the processes it has started, directly or through others, and
// its open file descriptors.
namespace velmora::editortest::resources
{

// Makes this process the parent of any descendant whose own parent exits (such as the web
// engine's processes when the web view's helper ends), so that none of them gets out of sight.
void keepOrphanedDescendants();

// Descendants of process root that are still running (not those that have exited and wait to be
// reaped), as "pid name" entries, sorted.
juce::StringArray listRunningDescendantsOf (int root);

// This process's running descendants, in the same form.
juce::StringArray listRunningDescendants();

// The running processes this one started itself, in the same form.
juce::StringArray listRunningChildren();

int countOpenDescriptors();

} // namespace velmora::editortest::resources
