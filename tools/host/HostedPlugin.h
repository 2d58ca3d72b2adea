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

// One instance of a VST3 or LV2 plug-in, loaded from its bundle and driven from the calling
// thread, which must be the framework's message thread (both formats want set-up and state calls
// there).
class HostedPlugin
{
public:
    // Loads the first audio effect of the bundle, as VST3 or LV2 by the bundle's extension; on
    // failure returns null and says why.
    static std::unique_ptr<HostedPlugin> load (const juce::File& bundle, juce::String& error);

    // The framework's format for a bundle of that extension, or null.
    static std::unique_ptr<juce::AudioPluginFormat> formatForBundle (const juce::File& bundle);

    ~HostedPlugin();

    const PluginIdentity& getIdentity() const noexcept { return identity; }
    juce::AudioPluginInstance& getInstance() noexcept { return *instance; }

    std::vector<BusDescription> getBuses() const;
    std::vector<ParameterDescription> getParameters() const;

    // Finds a parameter by its name (case and spaces ignored), by its VST3 parameter ID or LV2
    // property URI, or by the plug-in's own string ID, from which the framework makes both (e.g.
    // "INTENSITY").
    juce::AudioProcessorParameter* findParameter (const juce::String& nameOrId) const;

    juce::Result setParameterNormalised (const juce::String& nameOrId, float normalisedValue);

    // Sets a parameter from its text form. Discrete parameters take one of their texts (case
    // ignored); numeric ones take a number, optionally followed by the unit, that lies within
    // half a display step of a legal value. Anything else is refused with the legal values.
    juce::Result setParameterText (const juce::String& nameOrId, const juce::String& text);

    juce::String getParameterText (const juce::String& nameOrId) const;

    // The host's bypass: the VST3 wrapper's "Bypass" parameter, or LV2's enabled port.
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

    // The hosted instance's whole state. VST3: the framework's VST3 host block, which carries
    // the component state (the plug-in's own block followed by the wrapper's trailer) and the
    // controller state; a component state or a bare plug-in block is accepted too. LV2: the
    // framework's LV2 host block, an LV2 state in Turtle that holds the plug-in's block and the
    // values of its control ports. An LV2 instance runs once on silence for either (see
    // runOnSilence), so its signal memories start again from silence.
    juce::MemoryBlock getState();
    juce::Result setState (const juce::MemoryBlock& state);

    // Selects the program of that name (case ignored), as a host's preset menu does; an LV2
    // host's programs are the presets it finds for the plug-in.
    juce::Result setProgram (const juce::String& name);

private:
    HostedPlugin (std::unique_ptr<juce::AudioPluginFormat>, std::unique_ptr<juce::AudioPluginInstance>, PluginIdentity);

    bool isLv2() const;

    // Processes one block of silence, preparing the instance first at 48 kHz if it is not
    // prepared: LV2 plug-ins exchange parameter values, state and latency with the host only
    // when they run.
    void runOnSilence();

    // Outlives the instance, which may use what the format loaded (LV2's plug-in data).
    std::unique_ptr<juce::AudioPluginFormat> format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    PluginIdentity identity;
    juce::MidiBuffer noMidi;
    bool prepared = false;
    double sampleRate = 0.0;
    int maximumBlockSize = 0;
};

// The URI by which the framework's LV2 wrapper publishes a parameter of the plug-in.
juce::String lv2ParameterUri (const juce::String& pluginUri, const juce::String& parameterId);

// Describes the values a parameter accepts, e.g. "0.0 to 100.0 %" or "LOW, MID, HIGH".
juce::String describeLegalValues (const juce::AudioProcessorParameter& parameter);

} // namespace velmora::host
