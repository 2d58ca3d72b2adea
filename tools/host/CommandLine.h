#pragma once

#include <stdexcept>

#include <juce_core/juce_core.h>

namespace velmora::host::cli
{

// A mistake on the command line: exit code 2.
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Something that failed while doing the work (files, plug-in, state): exit code 1.
struct Failure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

[[noreturn]] void failUsage (const juce::String& message);
[[noreturn]] void fail (const juce::String& message);

// The command line, consumed piece by piece; whatever is left at the end is an error.
class Arguments
{
public:
    Arguments (int argc, const char* const* argv);

    bool takeFlag (const juce::String& name);
    std::optional<juce::String> takeOption (const juce::String& name);
    juce::StringArray takeRepeatedOption (const juce::String& name);
    std::optional<juce::String> takePositional();
    juce::String takePositional (const juce::String& whatIsMissing);
    void expectNothingLeft() const;

private:
    juce::StringArray args;
};

// Whole-string numbers within a range; anything else is a usage error naming the option.
int parseInteger (const juce::String& text, const juce::String& what, int minimum, int maximum);
double parseDecimal (const juce::String& text, const juce::String& what, double minimum, double maximum);

// "NAME=VALUE", split at the first "=".
std::pair<juce::String, juce::String> parseAssignment (const juce::String& text, const juce::String& option);

} // namespace velmora::host::cli
