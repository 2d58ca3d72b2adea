/*
 * Declares the four parameters the processor's tree holds, all at ID version 1; MODEL and QUALITY
 * take their texts from modelNames and qualityNames, so each choice index equals its Model or
 * Quality enum value.
 */
#include "PluginProcessor.h"

juce::AudioProcessorValueTreeState::ParameterLayout VelmoraAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Linear range from 0 to 100 in 0.1 steps (skew 1, not symmetric), defaulting to 50.
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { ParameterIDs::intensity, 1 },
        "Intensity",
        juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f, 1.0f, false),
        50.0f,
        juce::AudioParameterFloatAttributes().withLabel ("%")));

    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { ParameterIDs::model, 1 },
        "Model",
        juce::StringArray (modelNames, (int) std::size (modelNames)),
        MAGNETIC));

    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { ParameterIDs::quality, 1 },
        "Quality",
        juce::StringArray (qualityNames, (int) std::size (qualityNames)),
        MID));

    layout.add (std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { ParameterIDs::autoGain, 1 },
        "Auto Gain",
        false));

    return layout;
}
