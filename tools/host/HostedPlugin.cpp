/*
 * Loads a VST3 or LV2 bundle through the framework's plug-in formats and wraps the one instance it
 * creates, turning names, texts and numbers from the command line into parameter changes, bus
 * layouts, state blocks and program choices. load normalises the path, picks the format by
 * extension, scans the bundle and creates the first type found. prepare, release and process share
 * the prepared flag and the block size, and process requires a prior prepare. For LV2 instances
 * several calls run one block of silence through runOnSilence, because such a plug-in exchanges
 * parameters, state and latency only while it runs. Parameter lookups try the exact name, then the
 * squashed name, then the string IDs the framework's wrappers derive.
 */
#include "HostedPlugin.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "StateBlocks.h"

namespace velmora::host
{

namespace
{
    // The largest number of steps for which a discrete parameter's texts are all listed.
    constexpr int maxListedSteps = 1024;

    // Strips spaces, underscores and hyphens and lowercases, so "Auto Gain", "auto_gain" and
    // "AUTO-GAIN" all become "autogain" for the second pass of findParameter.
    juce::String squashed (const juce::String& s)
    {
        return s.removeCharacters (" _-").toLowerCase();
    }

    // Accepts only text that strtod consumes completely after trimming and whose value is finite:
    // "12.5" passes, while "12 dB" stops at the space and "inf" is not finite, so both fail.
    // result is written even when the function returns false.
    bool parseNumber (const juce::String& text, double& result)
    {
        const auto s = text.trim().toStdString();

        if (s.empty())
            return false;

        char* end = nullptr;
        result = std::strtod (s.c_str(), &end);
        return end == s.c_str() + s.size() && std::isfinite (result);
    }

    // Drops a trailing unit, case ignored, and the spaces before it: "75 %" with unit "%" gives
    // "75". With an empty unit the text is only trimmed.
    juce::String withoutUnit (const juce::String& text, const juce::String& unit)
    {
        auto t = text.trim();

        if (unit.isNotEmpty() && t.endsWithIgnoreCase (unit))
            t = t.dropLastCharacters (unit.length()).trim();

        return t;
    }

    // Counts the characters after the first point: "12.50" gives 2 and "75" gives 0;
    // setParameterText sizes its tolerance from this.
    int decimalPlacesOf (const juce::String& number)
    {
        const auto point = number.indexOfChar ('.');
        return point < 0 ? 0 : number.length() - point - 1;
    }

    // Only discrete parameters with 2 to maxListedSteps steps are handled by their texts; a
    // one-step or finer discrete parameter is treated as numeric instead.
    bool listsAllTexts (const juce::AudioProcessorParameter& p)
    {
        return p.isDiscrete() && p.getNumSteps() >= 2 && p.getNumSteps() <= maxListedSteps;
    }

    // Spreads the steps evenly over 0 to 1: with 3 steps, step 1 maps to 0.5. The divisor is zero
    // for a one-step parameter, which listsAllTexts keeps away from here.
    float valueOfStep (const juce::AudioProcessorParameter& p, int step)
    {
        return static_cast<float> (step) / static_cast<float> (p.getNumSteps() - 1);
    }

    // Empty for every parameter that listsAllTexts rejects, which leaves valueTexts empty in
    // getParameters.
    juce::StringArray textsOf (const juce::AudioProcessorParameter& p)
    {
        juce::StringArray texts;

        if (listsAllTexts (p))
            for (int i = 0; i < p.getNumSteps(); ++i)
                texts.add (p.getText (valueOfStep (p, i), 256));

        return texts;
    }

    // Resolves "." and ".." by text alone, without following links, and strips trailing slashes,
    // so "a/./Velmora.vst3/" and "a/Velmora.vst3" name the same bundle, both in messages and in
    // the comparison with the LV2_PATH folders.
    juce::String normalisedPath (const juce::File& file)
    {
        return juce::String (std::filesystem::path (file.getFullPathName().toStdString()).lexically_normal().string())
            .trimCharactersAtEnd ("/");
    }
} // namespace

// A colon joins the two: parameter ID "GAIN" under plug-in URI "urn:x" gives "urn:x:GAIN".
juce::String lv2ParameterUri (const juce::String& pluginUri, const juce::String& parameterId)
{
    return pluginUri + ":" + parameterId;
}

// Discrete parameters with few steps get all their texts; any other parameter gets the texts at
// normalised 0 and 1 plus its label, which says nothing of a non-linear curve between them.
juce::String describeLegalValues (const juce::AudioProcessorParameter& parameter)
{
    if (listsAllTexts (parameter))
        return "one of " + textsOf (parameter).joinIntoString (", ");

    auto range = parameter.getText (0.0f, 256) + " to " + parameter.getText (1.0f, 256);

    if (parameter.getLabel().isNotEmpty())
        range << " " << parameter.getLabel();

    return range;
}

//==============================================================================
std::unique_ptr<juce::AudioPluginFormat> HostedPlugin::formatForBundle (const juce::File& bundle)
{
    // Decided by the extension alone; whether the bundle really holds such a plug-in shows only
    // when load scans it.
    if (bundle.hasFileExtension ("vst3"))
        return std::make_unique<juce::VST3PluginFormat>();

    if (bundle.hasFileExtension ("lv2"))
        return std::make_unique<juce::LV2PluginFormat>();

    return nullptr;
}

std::unique_ptr<HostedPlugin> HostedPlugin::load (const juce::File& bundleIn, juce::String& error)
{
    const juce::File bundle (normalisedPath (bundleIn));

    if (! bundle.exists())
    {
        error = "no plug-in bundle at " + bundle.getFullPathName();
        return nullptr;
    }

    auto format = formatForBundle (bundle);

    if (format == nullptr)
    {
        error = bundle.getFullPathName() + " is neither a VST3 nor an LV2 bundle (its name must end in .vst3 or .lv2)";
        return nullptr;
    }

    // lilv-based hosts (jalv, Ardour, lilv's tools) also read the bundles in the folders of
    // LV2_PATH, where a user or a test may keep presets; the framework's LV2 host reads only its
    // default folders. Those bundles are added first, so that the named one is still the one its
    // plug-in loads from (and is not loaded twice, which lilv warns of).
    if (bundle.hasFileExtension ("lv2"))
    {
        // An unset LV2_PATH yields no folders. Only the direct subfolders of each folder are
        // looked at, and their scan results are thrown away.
        for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("LV2_PATH", {}), ":", ""))
        {
            for (const auto& other : juce::File (folder).findChildFiles (juce::File::findDirectories, false))
            {
                // The named bundle is skipped here so that it is scanned once, below.
                if (other != bundle && other.getChildFile ("manifest.ttl").existsAsFile())
                {
                    juce::OwnedArray<juce::PluginDescription> ignored;
                    format->findAllTypesForFile (ignored, other.getFullPathName());
                }
            }
        }
    }

    juce::OwnedArray<juce::PluginDescription> types;
    format->findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        error = "no " + format->getName() + " plug-in found in " + bundle.getFullPathName();
        return nullptr;
    }

    // Only the first type the scan reports is instantiated, even when the bundle holds several.
    const auto& description = *types.getFirst();
    juce::String creationError;
    // 48 kHz and 512 samples are only the creation values; prepare passes the real rate and block
    // size later.
    auto instance = format->createInstanceFromDescription (description, 48000.0, 512, creationError);

    if (instance == nullptr)
    {
        // The format's own reason is appended only when it gave one.
        error = "could not create an instance of " + description.name + " from " + bundle.getFullPathName()
              + (creationError.isNotEmpty() ? ": " + creationError : juce::String());
        return nullptr;
    }

    PluginIdentity identity;
    identity.name = description.name;
    identity.manufacturer = description.manufacturerName;
    identity.version = description.version;
    identity.category = description.category;
    identity.format = description.pluginFormatName;
    identity.file = description.fileOrIdentifier;
    identity.isInstrument = description.isInstrument;
    identity.uniqueId = description.uniqueId;

    // new rather than make_unique, because the constructor is private.
    return std::unique_ptr<HostedPlugin> (new HostedPlugin (std::move (format), std::move (instance), std::move (identity)));
}

HostedPlugin::HostedPlugin (std::unique_ptr<juce::AudioPluginFormat> fmt, std::unique_ptr<juce::AudioPluginInstance> inst, PluginIdentity id)
    : format (std::move (fmt)), instance (std::move (inst)), identity (std::move (id))
{
}

bool HostedPlugin::isLv2() const
{
    // Judged by the format name the scan recorded, not by the bundle's extension.
    return identity.format == juce::LV2PluginFormat::getFormatName();
}

HostedPlugin::~HostedPlugin()
{
    // Releases the instance's resources while it still exists; format, declared before instance,
    // is destroyed after it.
    release();
}

//==============================================================================
std::vector<BusDescription> HostedPlugin::getBuses() const
{
    std::vector<BusDescription> buses;

    // Inputs come before outputs, each in the plug-in's bus order.
    for (const bool isInput : { true, false })
    {
        for (int i = 0; i < instance->getBusCount (isInput); ++i)
        {
            const auto* bus = instance->getBus (isInput, i);
            buses.push_back ({ isInput,
                               bus->getName(),
                               bus->getCurrentLayout().getDescription(),
                               bus->getNumberOfChannels(),
                               bus->isEnabled() });
        }
    }

    return buses;
}

std::vector<ParameterDescription> HostedPlugin::getParameters() const
{
    std::vector<ParameterDescription> result;
    // The bypass is recognised by pointer identity, so isBypass is set on at most one entry.
    const auto* bypass = instance->getBypassParameter();

    for (auto* p : instance->getParameters())
    {
        ParameterDescription d;
        d.index = p->getParameterIndex();
        d.name = p->getName (256);

        // Only hosted parameters carry a string ID; the others keep an empty id.
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            d.id = hosted->getParameterID();

        d.label = p->getLabel();
        d.defaultValue = p->getDefaultValue();
        d.defaultText = p->getText (d.defaultValue, 256);
        d.value = p->getValue();
        d.text = p->getText (d.value, 256);
        d.numSteps = p->getNumSteps();
        d.isDiscrete = p->isDiscrete();
        d.isBypass = p == bypass;
        d.isAutomatable = p->isAutomatable();
        d.valueTexts = textsOf (*p);
        result.push_back (std::move (d));
    }

    return result;
}

juce::AudioProcessorParameter* HostedPlugin::findParameter (const juce::String& nameOrId) const
{
    // A blank key matches nothing, rather than the first parameter whose name is empty.
    const auto key = nameOrId.trim();

    if (key.isEmpty())
        return nullptr;

    const auto& params = instance->getParameters();

    // Three passes from strictest to loosest, and the first match wins: a parameter whose name
    // equals the key is found before one whose ID does.
    for (auto* p : params)
        if (p->getName (256).equalsIgnoreCase (key))
            return p;

    for (auto* p : params)
        if (squashed (p->getName (256)) == squashed (key))
            return p;

    // The framework's VST3 wrapper turns a parameter's string ID into the VST3 ID by hashing it
    // (with the top bit cleared by default), and its LV2 wrapper into a property URI under the
    // plug-in's own, which the framework's LV2 host prefixes with "des:"; so the plug-in's own
    // IDs can be matched here too.
    const juce::StringArray candidateIds { key,
                                           juce::String (juce::VST3ClientExtensions::convertJuceParameterId (key, true)),
                                           juce::String (juce::VST3ClientExtensions::convertJuceParameterId (key, false)),
                                           "des:" + key,
                                           "des:" + lv2ParameterUri (identity.file, key) };

    // A parameter that is not a HostedAudioProcessorParameter can be found only by name.
    for (auto* p : params)
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (candidateIds.contains (hosted->getParameterID()))
                return p;

    return nullptr;
}

// Lists every parameter's name, so the message shows what would have been accepted.
static juce::Result unknownParameter (const juce::String& key, const juce::AudioPluginInstance& instance)
{
    juce::StringArray names;

    for (auto* p : instance.getParameters())
        names.add (p->getName (256));

    return juce::Result::fail ("unknown parameter \"" + key + "\" (known: " + names.joinIntoString (", ") + ")");
}

juce::Result HostedPlugin::setParameterNormalised (const juce::String& nameOrId, float normalisedValue)
{
    auto* p = findParameter (nameOrId);

    if (p == nullptr)
        return unknownParameter (nameOrId, *instance);

    // NaN, infinities and values outside 0 to 1 are refused before the plug-in is touched; 0 and 1
    // themselves pass.
    if (! std::isfinite (normalisedValue) || normalisedValue < 0.0f || normalisedValue > 1.0f)
        return juce::Result::fail ("normalised value " + juce::String (normalisedValue) + " for " + p->getName (256)
                                   + " is outside 0 to 1");

    p->setValueNotifyingHost (normalisedValue);
    return juce::Result::ok();
}

juce::Result HostedPlugin::setParameterText (const juce::String& nameOrId, const juce::String& text)
{
    auto* p = findParameter (nameOrId);

    if (p == nullptr)
        return unknownParameter (nameOrId, *instance);

    const auto wanted = text.trim();
    // Builds the failure only when it is needed; it captures p and wanted by reference and lists
    // the legal values.
    const auto refuse = [&]
    {
        return juce::Result::fail ("\"" + wanted + "\" is not a value of " + p->getName (256) + " (expected "
                                   + describeLegalValues (*p) + ")");
    };

    if (listsAllTexts (*p))
    {
        // Compares each step's trimmed text, case ignored; when two steps show the same text, the
        // lower one wins.
        for (int i = 0; i < p->getNumSteps(); ++i)
        {
            if (p->getText (valueOfStep (*p, i), 256).trim().equalsIgnoreCase (wanted))
            {
                p->setValueNotifyingHost (valueOfStep (*p, i));
                return juce::Result::ok();
            }
        }

        return refuse();
    }

    // A number: the plug-in converts it, and the text it shows for the result must agree with
    // what was asked to within half of its last displayed digit, which refuses values out of
    // range and texts that the plug-in would silently read as something else.
    const auto number = withoutUnit (wanted, p->getLabel());
    // Worked example: "75.04 %" on a parameter labelled "%" becomes "75.04"; if the plug-in shows
    // the converted value as "75.0 %", shown is "75.0" with one decimal, so the tolerance is 0.05
    // and 0.04 passes. "75.06" would be refused, and "150" on a range whose top shows as "100.0"
    // differs by 50.
    double asked = 0.0;

    if (! parseNumber (number, asked))
        return refuse();

    // The plug-in is given the text without the unit.
    const auto value = p->getValueForText (number);
    const auto shown = withoutUnit (p->getText (value, 256), p->getLabel());
    double got = 0.0;

    if (! parseNumber (shown, got))
        return refuse();

    // The factor just above 1 lets a difference of exactly half a step, such as 75.05 against
    // 75.0, pass despite binary rounding.
    const auto tolerance = 0.5 * std::pow (10.0, -decimalPlacesOf (shown)) * (1.0 + 1.0e-6);

    if (std::abs (asked - got) > tolerance)
        return refuse();

    p->setValueNotifyingHost (value);
    return juce::Result::ok();
}

juce::String HostedPlugin::getParameterText (const juce::String& nameOrId) const
{
    // An unknown name gives an empty string, not an error.
    if (auto* p = findParameter (nameOrId))
        return p->getCurrentValueAsText();

    return {};
}

juce::Result HostedPlugin::setBypassed (bool shouldBeBypassed)
{
    auto* bypass = instance->getBypassParameter();

    if (bypass == nullptr)
        return juce::Result::fail (identity.name + " offers no bypass parameter");

    bypass->setValueNotifyingHost (shouldBeBypassed ? 1.0f : 0.0f);
    return juce::Result::ok();
}

bool HostedPlugin::isBypassed() const
{
    const auto* bypass = instance->getBypassParameter();
    // Any value of 0.5 or more counts as on; without a bypass parameter the plug-in is never
    // bypassed.
    return bypass != nullptr && bypass->getValue() >= 0.5f;
}

//==============================================================================
juce::Result HostedPlugin::setChannelCounts (int numInputs, int numOutputs)
{
    // Refused before release, so bad counts leave a prepared instance prepared.
    if (numInputs < 1 || numOutputs < 1)
        return juce::Result::fail ("channel counts must be at least 1");

    // Releasing here is why the caller must prepare again, even when the layout is then refused.
    release();

    auto layout = instance->getBusesLayout();

    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return juce::Result::fail (identity.name + " has no main input or output bus");

    // Only the main buses at index 0 change; other buses keep their layouts. 1 gives mono and 2
    // stereo.
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (numInputs);
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (numOutputs);

    // A layout the plug-in refuses is reported with the counts asked for.
    if (layout.getMainInputChannelSet().isDisabled() || layout.getMainOutputChannelSet().isDisabled()
        || ! instance->setBusesLayout (layout))
        return juce::Result::fail (identity.name + " does not accept " + juce::String (numInputs) + " input and "
                                   + juce::String (numOutputs) + " output channels");

    return juce::Result::ok();
}

int HostedPlugin::getNumInputChannels() const { return instance->getTotalNumInputChannels(); }
int HostedPlugin::getNumOutputChannels() const { return instance->getTotalNumOutputChannels(); }

void HostedPlugin::prepare (double newSampleRate, int newMaximumBlockSize)
{
    jassert (newSampleRate > 0.0 && newMaximumBlockSize > 0);

    // The framework's LV2 host makes a new instance here and restores it from the control port
    // values of the last run, so a bypass switched on since then would be lost; it is set again.
    const auto bypassed = isBypassed();

    // prepared is set before runOnSilence below, so runOnSilence processes at once rather than
    // calling prepare again.
    release();
    instance->prepareToPlay (newSampleRate, newMaximumBlockSize);
    sampleRate = newSampleRate;
    maximumBlockSize = newMaximumBlockSize;
    prepared = true;

    // An LV2 plug-in reports its latency on an output port, which it writes when it runs; like
    // Ardour, the host runs it once on silence to learn the latency before playback.
    if (isLv2())
    {
        // Set again only when it changed, so an unchanged bypass sends no extra value.
        if (bypassed != isBypassed())
            setBypassed (bypassed);

        runOnSilence();
    }
}

void HostedPlugin::release()
{
    // releaseResources is called once per prepare; a second release, as from the destructor, does
    // nothing.
    if (prepared)
        instance->releaseResources();

    prepared = false;
}

int HostedPlugin::getLatencySamples() const
{
    return instance->getLatencySamples();
}

void HostedPlugin::process (juce::AudioBuffer<float>& buffer)
{
    jassert (prepared && buffer.getNumSamples() <= maximumBlockSize);
    // noMidi is always empty when passed in and is cleared afterwards, so events the plug-in
    // writes into it never reach the next block.
    instance->processBlock (buffer, noMidi);
    noMidi.clear();
}

//==============================================================================
void HostedPlugin::runOnSilence()
{
    // An unprepared instance is prepared at 48 kHz and 512 samples instead; for LV2 prepare itself
    // runs the silent block, so none is run here.
    if (! prepared)
    {
        prepare (48000.0, 512);
        return;
    }

    // max (inputs, outputs) channels and the full prepared block size, as process expects.
    juce::AudioBuffer<float> silence (std::max (getNumInputChannels(), getNumOutputChannels()), maximumBlockSize);
    silence.clear();
    process (silence);
}

juce::MemoryBlock HostedPlugin::getState()
{
    // Parameter changes reach an LV2 plug-in as messages on its control port, which it reads
    // only when it runs; one run on silence hands it those still waiting before it saves.
    if (isLv2())
        runOnSilence();

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    return state;
}

juce::Result HostedPlugin::setState (const juce::MemoryBlock& state)
{
    if (isLv2())
    {
        // The block must parse as an LV2 state whose plug-in URI equals identity.file, which this
        // code uses as the plug-in's URI (see findParameter); any other block is refused before
        // the instance is touched.
        const auto lv2State = state::parseLv2State (state);

        if (! lv2State.has_value() || lv2State->pluginUri != identity.file)
            return juce::Result::fail ("not a plug-in state: expected an LV2 state of " + identity.file + " saved by velmora-host");

        instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

        // The restored values come back to the host as messages the plug-in sends when it runs.
        runOnSilence();
        return juce::Result::ok();
    }

    // Converts each accepted form into the framework's host block; anything else is refused
    // without touching the instance.
    const auto hostState = state::toHostState (state);

    if (! hostState.has_value())
        return juce::Result::fail ("not a plug-in state: expected a state saved by velmora-host or a plug-in state block");

    instance->setStateInformation (hostState->getData(), static_cast<int> (hostState->getSize()));
    return juce::Result::ok();
}

juce::Result HostedPlugin::setProgram (const juce::String& name)
{
    juce::StringArray names;

    for (int i = 0; i < instance->getNumPrograms(); ++i)
    {
        const auto programName = instance->getProgramName (i);

        // Matches trimmed names case-insensitively and never selects an unnamed program, even when
        // the name asked for is blank.
        if (programName.trim().equalsIgnoreCase (name.trim()) && programName.trim().isNotEmpty())
        {
            instance->setCurrentProgram (i);

            if (isLv2())
                runOnSilence();

            return juce::Result::ok();
        }

        // Collects only named programs, quoted, for the failure message; with none it says "none".
        if (programName.trim().isNotEmpty())
            names.add ("\"" + programName + "\"");
    }

    return juce::Result::fail ("no preset or program \"" + name + "\" (" + identity.name + " offers "
                               + (names.isEmpty() ? juce::String ("none") : names.joinIntoString (", ")) + ")");
}

} // namespace velmora::host
