#include "PluginProcessor.h"

#include <algorithm>

#include "dsp/LevelMath.h"
#include "editor/PluginEditor.h"
#include "dsp/SaturationModels.h"
#include "dsp/ToneFilters.h"
#include "state/StateBlockChecks.h"

using namespace velmora::dsp;

namespace
{
    std::unique_ptr<juce::dsp::Oversampling<float>> makeOversampler (size_t numChannels, size_t numTwoXStages, int samplesPerBlock)
    {
        auto oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
            numChannels,
            numTwoXStages,
            juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
            true,   // maximum quality
            false); // fractional latency: the host is told the truncated value
        oversampler->initProcessing (static_cast<size_t> (samplesPerBlock));
        return oversampler;
    }

    // Runs a per-channel shaper over a block and blends it with the dry signal. Channels are
    // independent, so two of them go through the loop side by side: the CPU can then overlap
    // their long dependency chains (exponentials, divisions, filter feedback), which makes a
    // stereo block cost little more than a mono one. Each channel still sees its samples
    // strictly in order, so the results are those of the sequential formula.
    template <typename Shaper>
    void shapeChannels (juce::dsp::AudioBlock<float>& block, size_t numChannels, const MixAmounts& amounts, Shaper&& shape)
    {
        const auto numSamples = block.getNumSamples();
        size_t ch = 0;

        for (; ch + 1 < numChannels; ch += 2)
        {
            auto* left = block.getChannelPointer (ch);
            auto* right = block.getChannelPointer (ch + 1);

            for (size_t i = 0; i < numSamples; ++i)
            {
                const float xl = left[i];
                const float xr = right[i];
                const float wl = shape (ch, xl);
                const float wr = shape (ch + 1, xr);
                left[i] = blend (xl, wl, amounts);
                right[i] = blend (xr, wr, amounts);
            }
        }

        for (; ch < numChannels; ++ch)
        {
            auto* samples = block.getChannelPointer (ch);

            for (size_t i = 0; i < numSamples; ++i)
                samples[i] = blend (samples[i], shape (ch, samples[i]), amounts);
        }
    }
} // namespace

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
    setLatencySamples (latencyFor (static_cast<int> (parameters.getRawParameterValue (ParameterIDs::quality)->load())));
}

//==============================================================================
// Set-up and release.

void VelmoraAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const auto numChannels = static_cast<size_t> (getTotalNumOutputChannels());
    samplesPerBlock = juce::jmax (1, samplesPerBlock);

    oversamplerMid = makeOversampler (numChannels, 1, samplesPerBlock);
    oversamplerHigh = makeOversampler (numChannels, 2, samplesPerBlock);
    oversamplerBlockLimit = static_cast<size_t> (samplesPerBlock);

    for (const auto quality : { LOW, MID, HIGH })
    {
        const auto* oversampler = quality == HIGH ? oversamplerHigh.get() : quality == MID ? oversamplerMid.get() : nullptr;
        // The half-band cascade's latency is fractional at 4x (59.5); the host gets it truncated.
        latencyOfQuality[(size_t) quality] = oversampler != nullptr ? static_cast<int> (oversampler->getLatencyInSamples()) : 0;
    }

    transformerLowPeak.resize (numChannels);
    transformerHighShelf.resize (numChannels);
    loadDesign (transformerLowPeak, *makeToneFilter (transformerLowPeakDesign, sampleRate));
    loadDesign (transformerHighShelf, *makeToneFilter (transformerHighShelfDesign, sampleRate));

    tubePeak.resize (numChannels);
    loadDesign (tubePeak, *makeToneFilter (tubePeakDesign, sampleRate));

    magneticLowPeak.resize (numChannels);
    magneticLowPass.resize (numChannels);
    magnetisation.resize (numChannels, 0.0f);
    magneticLastInput.resize (numChannels, 0.0f);
    loadDesign (magneticLowPeak, *makeToneFilter (magneticLowPeakDesign, sampleRate));
    loadDesign (magneticLowPass, *makeToneFilter (magneticLowPassDesign, sampleRate));

    inputRms.resize (numChannels, 0.0f);
    outputRms.resize (numChannels, 0.0f);

    // Per-sample coefficient of a 100 ms one-pole, evaluated in single precision.
    rmsSmoothing = ::expf (-1.0f / (0.1f * static_cast<float> (sampleRate)));

    activeQuality = static_cast<int> (parameters.getRawParameterValue (ParameterIDs::quality)->load());
    inputFollowerDelay.prepare (numChannels);
    bypass.prepare (sampleRate, static_cast<int> (numChannels), samplesPerBlock,
                    *std::max_element (latencyOfQuality.begin(), latencyOfQuality.end()));
    reportLatencyOf (activeQuality);
}

void VelmoraAudioProcessor::releaseResources()
{
    clearSignalMemories();
    bypass.reset();
}

void VelmoraAudioProcessor::clearSignalMemories()
{
    if (oversamplerMid != nullptr)
        oversamplerMid->reset();
    if (oversamplerHigh != nullptr)
        oversamplerHigh->reset();

    for (auto* filters : { &transformerLowPeak, &transformerHighShelf, &tubePeak })
        for (auto& filter : *filters)
            filter.reset();

    std::fill (magnetisation.begin(), magnetisation.end(), 0.0f);
    std::fill (magneticLastInput.begin(), magneticLastInput.end(), 0.0f);

    for (auto* filters : { &magneticLowPeak, &magneticLowPass })
        for (auto& filter : *filters)
            filter.reset();

    std::fill (inputRms.begin(), inputRms.end(), 0.0f);
    std::fill (outputRms.begin(), outputRms.end(), 0.0f);
    inputFollowerDelay.clear();
}

bool VelmoraAudioProcessor::outputIsFinite (const juce::AudioBuffer<float>& buffer) const
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        if (! allFinite (buffer.getReadPointer (ch), buffer.getNumSamples()))
            return false;

    return true;
}

void VelmoraAudioProcessor::reportLatencyOf (int quality)
{
    // The host and the input followers are told the same delay.
    const auto latency = latencyFor (quality);
    setLatencySamples (latency);
    inputFollowerDelay.setLength (latency);
}

int VelmoraAudioProcessor::latencyFor (int quality) const
{
    return quality == MID || quality == HIGH ? latencyOfQuality[(size_t) quality] : 0;
}

size_t VelmoraAudioProcessor::preparedChannels() const noexcept
{
    return magnetisation.size();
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

    const auto numSamples = buffer.getNumSamples();

    for (auto ch = getTotalNumInputChannels(); ch < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()); ++ch)
        buffer.clear (ch, 0, numSamples);

    const float intensity = parameters.getRawParameterValue (ParameterIDs::intensity)->load();
    const int model = static_cast<int> (parameters.getRawParameterValue (ParameterIDs::model)->load());
    const int quality = static_cast<int> (parameters.getRawParameterValue (ParameterIDs::quality)->load());
    const float autoGain = parameters.getRawParameterValue (ParameterIDs::autoGain)->load();

    if (quality != activeQuality)
    {
        activeQuality = quality;
        reportLatencyOf (quality);

        if (oversamplerMid != nullptr)
            oversamplerMid->reset();
        if (oversamplerHigh != nullptr)
            oversamplerHigh->reset();
    }
    else if (getLatencySamples() != latencyFor (quality))
    {
        // A state restore told the host its quality's latency, and QUALITY came back to this
        // one before a block ran (an LV2 host restores, then sends its pending values).
        setLatencySamples (latencyFor (quality));
    }

    bypass.takeDry (buffer, latencyFor (activeQuality), bypassed);

    inputLevelDb.store (measurePeakDb (buffer), std::memory_order_relaxed);
    updateRmsFollowers (buffer, inputRms, &inputFollowerDelay);

    const bool modelIsKnown = model >= MAGNETIC && model <= DIODE;

    // Only the channels that were prepared have state; any extra channel a host squeezes in
    // passes through unshaped.
    const auto shapedChannels = juce::jmin (static_cast<size_t> (buffer.getNumChannels()), preparedChannels());

    if (quality == LOW)
    {
        if (buffer.getNumChannels() == 0)
        {
            outputLevelDb.store (silenceDb, std::memory_order_relaxed);
            return;
        }

        if (numSamples >= 1 && modelIsKnown && shapedChannels > 0)
            applySaturation (juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, shapedChannels), model, intensity);
    }
    else
    {
        auto* oversampler = quality == MID ? oversamplerMid.get() : oversamplerHigh.get();

        if (oversampler != nullptr && shapedChannels > 0)
            runOversampledModelStage (*oversampler,
                                      juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, shapedChannels),
                                      modelIsKnown ? model : -1,
                                      intensity);
    }

    // A NaN or an infinity (from the input, or made by a shaper from an extreme input) would
    // otherwise stay in the tone filters and the oversamplers for good. Such a block is muted
    // and every signal memory starts again from silence, so the next clean block is clean.
    if (! outputIsFinite (buffer))
    {
        buffer.clear();
        clearSignalMemories();
    }

    updateRmsFollowers (buffer, outputRms);

    if (autoGain > 0.5f)
        applyAutoGain (buffer);

    // The dry stream is the input as it came; one that would carry a NaN out is muted too.
    if (bypass.mix (buffer) && ! outputIsFinite (buffer))
    {
        buffer.clear();
        bypass.clearDelay();
    }

    outputLevelDb.store (measurePeakDb (buffer), std::memory_order_relaxed);
}

void VelmoraAudioProcessor::runOversampledModelStage (juce::dsp::Oversampling<float>& oversampler,
                                                      juce::dsp::AudioBlock<float> block,
                                                      int model,
                                                      float intensity)
{
    // Up- and down-sampling always run, so MID and HIGH carry the oversampler's filtering and
    // latency even when the model stage does nothing. A block longer than the prepared size
    // goes through in prepared-size pieces rather than overrunning the oversampler's buffers.
    const auto total = block.getNumSamples();
    size_t start = 0;

    do
    {
        const auto length = juce::jmin (total - start, oversamplerBlockLimit);
        auto piece = block.getSubBlock (start, length);

        auto upsampled = oversampler.processSamplesUp (piece);

        if (upsampled.getNumChannels() > 0 && upsampled.getNumSamples() > 0 && model >= MAGNETIC && model <= DIODE)
            applySaturation (upsampled, model, intensity);

        oversampler.processSamplesDown (piece);
        start += length;
    } while (start < total && oversamplerBlockLimit > 0);
}

//==============================================================================
// The saturation models.

void VelmoraAudioProcessor::applySaturation (juce::dsp::AudioBlock<float> block, int model, float intensity)
{
    if (intensity < 0.1f)
        return;

    switch (model)
    {
        case MAGNETIC:    applyMagnetic (block, intensity); break;
        case TUBE:        applyTube (block, intensity); break;
        case TRANSFORMER: applyTransformer (block, intensity); break;
        case DIODE:       applyDiode (block, intensity); break;
        default:          break;
    }
}

void VelmoraAudioProcessor::applyMagnetic (juce::dsp::AudioBlock<float>& block, float intensity)
{
    const auto amounts = mixAmountsFor (intensity, magneticDriveRange);

    // The hysteresis state lives in locals for the length of the block so that the two channels
    // of a pair form two register-only dependency chains the CPU can run side by side.
    struct Channel
    {
        float* samples;
        float magnetisation;
        float lastInput;
        juce::dsp::IIR::Filter<float>& lowPeak;
        juce::dsp::IIR::Filter<float>& lowPass;

        float shape (float x, float drive) noexcept
        {
            return magneticStep (x, drive, { magnetisation, lastInput });
        }

        float filter (float m) noexcept
        {
            return lowPass.processSample (lowPeak.processSample (m));
        }
    };

    auto open = [&] (size_t ch)
    {
        return Channel { block.getChannelPointer (ch), magnetisation[ch], magneticLastInput[ch], magneticLowPeak[ch], magneticLowPass[ch] };
    };

    auto close = [&] (size_t ch, const Channel& channel)
    {
        magnetisation[ch] = channel.magnetisation;
        magneticLastInput[ch] = channel.lastInput;
    };

    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();
    size_t ch = 0;

    for (; ch + 1 < numChannels; ch += 2)
    {
        auto left = open (ch);
        auto right = open (ch + 1);

        for (size_t i = 0; i < numSamples; ++i)
        {
            const float xl = left.samples[i];
            const float xr = right.samples[i];
            const float ml = left.shape (xl, amounts.drive);
            const float mr = right.shape (xr, amounts.drive);
            left.samples[i] = blend (xl, left.filter (ml), amounts);
            right.samples[i] = blend (xr, right.filter (mr), amounts);
        }

        close (ch, left);
        close (ch + 1, right);
    }

    for (; ch < numChannels; ++ch)
    {
        auto channel = open (ch);

        for (size_t i = 0; i < numSamples; ++i)
        {
            const float x = channel.samples[i];
            channel.samples[i] = blend (x, channel.filter (channel.shape (x, amounts.drive)), amounts);
        }

        close (ch, channel);
    }
}

void VelmoraAudioProcessor::applyTube (juce::dsp::AudioBlock<float>& block, float intensity)
{
    const auto amounts = mixAmountsFor (intensity, tubeDriveRange);

    shapeChannels (block, block.getNumChannels(), amounts, [&] (size_t ch, float x)
    {
        return tubePeak[ch].processSample (tubeShape (x, amounts.drive));
    });
}

void VelmoraAudioProcessor::applyTransformer (juce::dsp::AudioBlock<float>& block, float intensity)
{
    const auto amounts = mixAmountsFor (intensity, transformerDriveRange);

    shapeChannels (block, block.getNumChannels(), amounts, [&] (size_t ch, float x)
    {
        return transformerHighShelf[ch].processSample (transformerLowPeak[ch].processSample (transformerShape (x, amounts.drive)));
    });
}

void VelmoraAudioProcessor::applyDiode (juce::dsp::AudioBlock<float>& block, float intensity)
{
    const auto amounts = mixAmountsFor (intensity, diodeDriveRange);

    shapeChannels (block, block.getNumChannels(), amounts, [&] (size_t, float x)
    {
        return diodeShape (x, amounts.drive);
    });
}

//==============================================================================
// Metering and automatic gain.

float VelmoraAudioProcessor::measurePeakDb (const juce::AudioBuffer<float>& buffer) const
{
    return peakToDb (buffer.getMagnitude (0, buffer.getNumSamples()));
}

void VelmoraAudioProcessor::updateRmsFollowers (const juce::AudioBuffer<float>& buffer,
                                                std::vector<float>& followers,
                                                velmora::dsp::FollowerDelay* delay) const
{
    const auto numSamples = buffer.getNumSamples();

    // A block without samples has no RMS; the followers keep their values.
    if (numSamples == 0)
        return;

    const auto numChannels = juce::jmin (static_cast<size_t> (buffer.getNumChannels()), followers.size());

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        const auto* samples = buffer.getReadPointer (static_cast<int> (ch));
        const float sum = delay != nullptr ? delay->delayedSumOfSquares (ch, samples, numSamples)
                                           : sumOfSquares (samples, numSamples);

        const float rms = std::sqrt (sum / static_cast<float> (numSamples));
        followers[ch] = followRms (followers[ch], rms, rmsSmoothing);
    }

    if (delay != nullptr)
        delay->advance (numSamples);
}

void VelmoraAudioProcessor::applyAutoGain (juce::AudioBuffer<float>& buffer) const
{
    const auto numChannels = juce::jmin (static_cast<size_t> (buffer.getNumChannels()), outputRms.size());

    for (size_t ch = 0; ch < numChannels; ++ch)
        if (canMatchLoudness (outputRms[ch]))
            buffer.applyGain (static_cast<int> (ch), 0, buffer.getNumSamples(), autoGainFactor (inputRms[ch], outputRms[ch]));
}

//==============================================================================

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VelmoraAudioProcessor();
}
