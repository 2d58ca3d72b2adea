#pragma once

#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora::host
{

// What a host scan reports about the plug-in, before an instance exists.
struct PluginIdentity
{
    juce::String name, manufacturer, version, category, format, file;
    bool isInstrument = false;
    int uniqueId = 0;
};

struct BusDescription
{
    bool isInput = true;
    juce::String name;
    juce::String layout;
    int numChannels = 0;
    bool isEnabled = false;
};

// One host parameter as the VST3 controller presents it. Values are normalised (0 to 1).
struct ParameterDescription
{
    int index = 0;
    juce::String name, id, label;
    float defaultValue = 0.0f;
    juce::String defaultText;
    float value = 0.0f;
    juce::String text;
    int numSteps = 0;
    bool isDiscrete = false;
    bool isBypass = false;
    bool isAutomatable = false;
    juce::StringArray valueTexts; // every legal text, for discrete parameters with few steps
};

// One instance of a VST3 plug-in, loaded from its bundle and driven from the calling thread,
// which must be the framework's message thread (VST3 wants set-up and state calls there).
class HostedPlugin
{
public:
    // Loads the first audio effect class of the bundle; on failure returns null and says why.
    static std::unique_ptr<HostedPlugin> load (const juce::File& bundle, juce::String& error);

    ~HostedPlugin();

    const PluginIdentity& getIdentity() const noexcept { return identity; }
    juce::AudioPluginInstance& getInstance() noexcept { return *instance; }

    std::vector<BusDescription> getBuses() const;
    std::vector<ParameterDescription> getParameters() const;

    // Finds a parameter by its name (case and spaces ignored), by its VST3 parameter ID, or by
    // the plug-in's own string ID, which the framework hashes into the VST3 ID (e.g. "INTENSITY").
    juce::AudioProcessorParameter* findParameter (const juce::String& nameOrId) const;

    juce::Result setParameterNormalised (const juce::String& nameOrId, float normalisedValue);

    // Sets a parameter from its text form. Discrete parameters take one of their texts (case
    // ignored); numeric ones take a number, optionally followed by the unit, that lies within
    // half a display step of a legal value. Anything else is refused with the legal values.
    juce::Result setParameterText (const juce::String& nameOrId, const juce::String& text);

    juce::String getParameterText (const juce::String& nameOrId) const;

    // The wrapper's own "Bypass" host parameter.
    juce::Result setBypassed (bool shouldBeBypassed);
    bool isBypassed() const;

    // Sets the main input and output buses to the canonical layout of those channel counts.
    // Releases the instance first; prepare again afterwards.
    juce::Result setChannelCounts (int numInputs, int numOutputs);
    int getNumInputChannels() const;
    int getNumOutputChannels() const;

    void prepare (double sampleRate, int maximumBlockSize);
    void release();
    bool isPrepared() const noexcept { return prepared; }
    int getMaximumBlockSize() const noexcept { return maximumBlockSize; }
    int getLatencySamples() const;

    // Processes one block in place. The buffer holds max (inputs, outputs) channels and at most
    // the prepared block size; prepare() must have been called.
    void process (juce::AudioBuffer<float>& buffer);

    // The hosted instance's whole state: the framework's VST3 host block, which carries the
    // component state (the plug-in's own block followed by the wrapper's trailer) and the
    // controller state.
    juce::MemoryBlock getState();
    juce::Result setState (const juce::MemoryBlock& state);

private:
    HostedPlugin (std::unique_ptr<juce::AudioPluginInstance>, PluginIdentity);

    std::unique_ptr<juce::AudioPluginInstance> instance;
    PluginIdentity identity;
    juce::MidiBuffer noMidi;
    bool prepared = false;
    double sampleRate = 0.0;
    int maximumBlockSize = 0;
};

// Describes the values a parameter accepts, e.g. "0.0 to 100.0 %" or "LOW, MID, HIGH".
juce::String describeLegalValues (const juce::AudioProcessorParameter& parameter);

} // namespace velmora::host
