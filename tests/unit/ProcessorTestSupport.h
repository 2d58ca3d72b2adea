#pragma once

#include "BufferCompare.h"
#include "PluginProcessor.h"
#include "reference/ReferenceSaturator.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Small helpers shared by the signal-processing tests: parameter settings, bus layouts,
// a deterministic programme signal, named views of the stages' state; the buffer comparisons
// are in BufferCompare.h.
namespace velmora::test
{
    /** Sets a parameter through its host-facing object, as automation would. */
    inline void setPlainValue (VelmoraAudioProcessor& processor, const char* id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    struct Settings
    {
        int model = MAGNETIC;
        int quality = MID;
        float intensity = 50.0f;
        bool autoGain = false;
    };

    /** Every MODEL x QUALITY x AUTOGAIN combination at one intensity. */
    inline std::vector<Settings> everySetting (float intensity)
    {
        std::vector<Settings> settings;

        for (int model = MAGNETIC; model <= DIODE; ++model)
            for (int quality = LOW; quality <= HIGH; ++quality)
                for (const bool autoGain : { false, true })
                    settings.push_back ({ model, quality, intensity, autoGain });

        return settings;
    }

    inline void applySettings (VelmoraAudioProcessor& processor, const Settings& settings)
    {
        setPlainValue (processor, ParameterIDs::intensity, settings.intensity);
        setPlainValue (processor, ParameterIDs::model, static_cast<float> (settings.model));
        setPlainValue (processor, ParameterIDs::quality, static_cast<float> (settings.quality));
        setPlainValue (processor, ParameterIDs::autoGain, settings.autoGain ? 1.0f : 0.0f);
    }

    inline std::string describe (const Settings& settings)
    {
        return std::string (modelNames[settings.model]) + " " + qualityNames[settings.quality]
             + " intensity " + std::to_string (settings.intensity)
             + (settings.autoGain ? " auto-gain on" : " auto-gain off");
    }

    /** The raw values the audio thread will read at the next block. */
    inline ReferenceSettings rawSettingsOf (VelmoraAudioProcessor& processor)
    {
        auto raw = [&processor] (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); };

        return { raw (ParameterIDs::intensity),
                 static_cast<int> (raw (ParameterIDs::model)),
                 static_cast<int> (raw (ParameterIDs::quality)),
                 raw (ParameterIDs::autoGain) };
    }

    inline juce::AudioChannelSet channelSetWith (int numChannels)
    {
        if (numChannels == 1)
            return juce::AudioChannelSet::mono();

        if (numChannels == 2)
            return juce::AudioChannelSet::stereo();

        return juce::AudioChannelSet::discreteChannels (numChannels);
    }

    /** Gives the processor the bus layout a host would propose; returns whether it took it. */
    inline bool setLayout (VelmoraAudioProcessor& processor, int numInputs, int numOutputs)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (channelSetWith (numInputs));
        layout.outputBuses.add (channelSetWith (numOutputs));
        return processor.setBusesLayout (layout);
    }

    inline void process (VelmoraAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    /** A deterministic programme: two tones and a little noise per channel, different on every
        channel, whose level steps through loud passages (peaks above 1.0), quiet ones and
        near-silence every 700 samples. */
    inline juce::AudioBuffer<float> makeProgramme (int numChannels, int numSamples, double sampleRate)
    {
        static constexpr double levels[] { 1.3, 0.4, 0.002, 1.05, 0.00003, 0.7 };
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        std::uint32_t noiseState = 0x1234567u;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* samples = buffer.getWritePointer (ch);

            for (int i = 0; i < numSamples; ++i)
            {
                noiseState = noiseState * 1664525u + 1013904223u;
                const auto noise = (static_cast<double> (noiseState >> 8) / 8388608.0 - 1.0) * 0.1;
                const auto t = i / sampleRate;
                const auto tone = 0.8 * std::sin (juce::MathConstants<double>::twoPi * (110.0 + 70.0 * ch) * t)
                                + 0.2 * std::sin (juce::MathConstants<double>::twoPi * (2500.0 + 900.0 * ch) * t + ch);
                const auto level = levels[static_cast<size_t> (i / 700 + ch) % std::size (levels)];
                samples[i] = static_cast<float> (level * (tone + noise));
            }
        }

        return buffer;
    }

    using FilterBank = velmora::dsp::SaturationStage::FilterBank;

    /** The model stage's five filter banks, each with a name for test messages. */
    inline std::vector<std::pair<const char*, const FilterBank*>> filterBanksOf (const velmora::dsp::SaturationStage& stage)
    {
        // By the enumeration's order.
        static constexpr const char* names[] { "transformerLowPeak", "transformerHighShelf", "tubePeak", "magneticLowPeak", "magneticLowPass" };
        std::vector<std::pair<const char*, const FilterBank*>> banks;

        for (const auto which : velmora::dsp::SaturationStage::allToneFilters)
            banks.emplace_back (names[static_cast<size_t> (which)], &stage.filters (which));

        return banks;
    }

    /** The processor's per-channel state, each with a name: the hysteresis memory and the
        RMS followers. */
    inline std::vector<std::pair<const char*, const std::vector<float>*>> channelStatesOf (const VelmoraAudioProcessor& processor)
    {
        return { { "magnetisation", &processor.saturationStage().magnetisation() },
                 { "magneticLastInput", &processor.saturationStage().magneticLastInput() },
                 { "inputRms", &processor.autoGainStage().inputRms() },
                 { "outputRms", &processor.autoGainStage().outputRms() } };
    }
} // namespace velmora::test
