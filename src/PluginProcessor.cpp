#include "PluginProcessor.h"

#include "dsp/LevelMath.h"
#include "dsp/PeakLevel.h"
#include "editor/PluginEditor.h"
#include "state/StateBlockChecks.h"

using namespace velmora::dsp;


VelmoraAudioProcessor::VelmoraAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier ("Parameters"), createParameterLayout())
{
}

VelmoraAudioProcessor::~VelmoraAudioProcessor() = default;

const juce::String VelmoraAudioProcessor::getName() const
{
    return JucePlugin_Name;
}

double VelmoraAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool VelmoraAudioProcessor::acceptsMidi() const { return false; }
bool VelmoraAudioProcessor::producesMidi() const { return false; }
bool VelmoraAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* VelmoraAudioProcessor::createEditor()
{
    return new VelmoraAudioProcessorEditor (*this);
}

bool VelmoraAudioProcessor::hasEditor() const { return true; }

int VelmoraAudioProcessor::getNumPrograms() { return 1; }
int VelmoraAudioProcessor::getCurrentProgram() { return 0; }
void VelmoraAudioProcessor::setCurrentProgram (int) {}
const juce::String VelmoraAudioProcessor::getProgramName (int) { return {}; }
void VelmoraAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
// State: the parameter tree as single-line XML inside the framework's binary wrapper.

void VelmoraAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();

    // The tree only receives a parameter's value once it has changed since its element was
    // bound; an element that a restore had to add for a missing parameter would otherwise be
    // saved without a value. Every parameter's element carries its value.
    for (auto* parameter : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            auto element = state.getChildWithProperty ("id", ranged->getParameterID());

            if (element.isValid() && ! element.hasProperty ("value"))
                element.setProperty ("value", ranged->convertFrom0to1 (ranged->getValue()), nullptr);
        }
    }

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VelmoraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! velmora::state::textIsWellFormed (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    parameters.replaceState (velmora::state::usableState (juce::ValueTree::fromXml (*xml)));

    // The host learns the restored quality's latency now, not at the next block: a bypassed or
    // stopped instance may not run one before the host compensates. The audio thread acts on the
    // change itself at its next block (oversamplers, follower delay), as for any QUALITY change.
    setLatencySamples (oversampling.latencyFor (static_cast<int> (qualityValue.load())));
}

//==============================================================================
// Set-up and release.

void VelmoraAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const auto numChannels = static_cast<size_t> (getTotalNumOutputChannels());
    samplesPerBlock = juce::jmax (1, samplesPerBlock);

    oversampling.prepare (numChannels, samplesPerBlock);
    oversampling.selectQuality (static_cast<int> (qualityValue.load()));
    saturation.prepare (sampleRate, numChannels);
    autoGain.prepare (sampleRate, numChannels, samplesPerBlock);
    bypass.prepare (sampleRate, static_cast<int> (numChannels), samplesPerBlock, oversampling.maximumLatency());
    reportLatency();
}

void VelmoraAudioProcessor::releaseResources()
{
    clearSignalMemories();
    bypass.reset();
}

void VelmoraAudioProcessor::clearSignalMemories() noexcept
{
    oversampling.reset();
    saturation.reset();
    autoGain.reset();
}

void VelmoraAudioProcessor::reportLatency()
{
    // The host and the input followers are told the same delay.
    setLatencySamples (oversampling.latency());
    autoGain.setInputDelay (oversampling.latency());
}

void VelmoraAudioProcessor::followQuality (int quality)
{
    if (oversampling.selectQuality (quality))
        reportLatency();
    else if (getLatencySamples() != oversampling.latency())
        // A state restore told the host its quality's latency, and QUALITY came back to this one
        // before a block ran (an LV2 host restores, then sends its pending values).
        setLatencySamples (oversampling.latency());
}

//==============================================================================
// The block pipeline.

void VelmoraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    runBlock (buffer, false);
}

void VelmoraAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    runBlock (buffer, true);
}

// One block, bypassed or not: the processing path always runs on the input, so leaving the
// bypass continues exactly as if it had never been on; the bypass step then chooses what the
// host hears.
void VelmoraAudioProcessor::runBlock (juce::AudioBuffer<float>& buffer, bool bypassed)
{
    const juce::ScopedNoDenormals noDenormals;

    for (auto ch = getTotalNumInputChannels(); ch < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    const float intensity = intensityValue.load();
    const int model = static_cast<int> (modelValue.load());
    const int quality = static_cast<int> (qualityValue.load());
    const bool autoGainIsOn = autoGainValue.load() > 0.5f;

    followQuality (quality);

    bypass.takeDry (buffer, oversampling.latency(), bypassed);

    inputLevelDb.store (peakToDb (peakMagnitude (buffer)), std::memory_order_relaxed);
    autoGain.listenToInput (buffer);

    // Only the channels that were prepared have state; any extra channel a host squeezes in
    // passes through unshaped.
    const auto shapedChannels = juce::jmin (static_cast<size_t> (buffer.getNumChannels()), saturation.numChannels());

    if (shapedChannels > 0)
        oversampling.process (juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, shapedChannels), saturation, model, intensity);

    // A NaN or an infinity (from the input, or made by a shaper from an extreme input) would
    // otherwise stay in the memories it passes through for good. Such a block is muted and the
    // memories given start again from silence, so the next clean block is clean. The test finds
    // the block's peak too, which the output meter shows if nothing changes the block after it.
    const auto peakOrMute = [&buffer] (auto&& clearMemories)
    {
        if (const auto peak = finitePeakOf (buffer))
            return *peak;

        buffer.clear();
        clearMemories();
        return 0.0f;
    };

    auto outputPeak = peakOrMute ([this] { clearSignalMemories(); });

    autoGain.listenToOutput (buffer);

    if (autoGainIsOn)
        autoGain.process (buffer);

    // The dry stream is the input as it came; one that would carry a NaN out is muted too.
    if (bypass.mix (buffer))
        outputPeak = peakOrMute ([this] { bypass.clearDelay(); });
    else if (autoGainIsOn)
        outputPeak = peakMagnitude (buffer);

    outputLevelDb.store (peakToDb (outputPeak), std::memory_order_relaxed);
}

//==============================================================================

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VelmoraAudioProcessor();
}
