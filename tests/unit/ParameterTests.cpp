// The four parameters as hosts and the audio thread use them: their order, their defaults, the
// legal values a normalised value or a text turns into, and the choice texts by index.
#include <gtest/gtest.h>

#include <cmath>

#include "ExpectedParameters.h"
#include "PluginProcessor.h"

namespace
{
    juce::RangedAudioParameter& parameter (VelmoraAudioProcessor& processor, const char* id)
    {
        auto* p = processor.parameters.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    float plainValue (VelmoraAudioProcessor& processor, const char* id)
    {
        return processor.parameters.getRawParameterValue (id)->load();
    }
} // namespace

// Hosts keep automation and settings by parameter position and ID; neither may ever change.
TEST (ParameterSet, HostsSeeTheFourParametersInAFixedOrder)
{
    VelmoraAudioProcessor processor;
    const auto& list = processor.getParameters();
    const auto& hostOrder = velmora::expected::parameters;

    ASSERT_EQ (list.size(), static_cast<int> (std::size (hostOrder)));

    for (int i = 0; i < list.size(); ++i)
    {
        const auto* id = hostOrder[(size_t) i].id;
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), id);
        EXPECT_EQ (withId->getVersionHint(), 1) << id;
        EXPECT_TRUE (withId->isAutomatable()) << id;
    }
}

TEST (ParameterSet, NewInstanceHoldsTheDefaults)
{
    VelmoraAudioProcessor processor;

    for (const auto& expected : velmora::expected::parameters)
    {
        SCOPED_TRACE (expected.id);
        auto& p = parameter (processor, expected.id);
        EXPECT_EQ (plainValue (processor, expected.id), expected.defaultValue);
        EXPECT_FLOAT_EQ (p.getValue(), expected.normalised (expected.defaultValue));
        EXPECT_FLOAT_EQ (p.getDefaultValue(), expected.normalised (expected.defaultValue));
        EXPECT_EQ (p.getLabel(), expected.label);

        // A choice shows its text; a continuous value as many decimals as its step has.
        if (expected.choices.empty())
            EXPECT_EQ (p.getCurrentValueAsText(), juce::String (expected.defaultValue, (int) std::lround (-std::log10 (expected.step))));
        else
            EXPECT_EQ (p.getCurrentValueAsText(), expected.choices[(size_t) expected.defaultValue]);
    }
}

// What hosts show and the page's relays build their controls from: each parameter's name, range,
// step and texts.
TEST (ParameterSet, NamesRangesStepsAndTextsAreTheExpectedOnes)
{
    VelmoraAudioProcessor processor;

    for (const auto& expected : velmora::expected::parameters)
    {
        SCOPED_TRACE (expected.id);
        auto& p = parameter (processor, expected.id);
        const auto& range = p.getNormalisableRange();
        EXPECT_EQ (p.getName (64), expected.name);
        EXPECT_EQ (range.start, expected.minimum);
        EXPECT_EQ (range.end, expected.maximum);
        EXPECT_EQ (range.interval, expected.step);
        EXPECT_EQ (range.skew, 1.0f);
        EXPECT_EQ (p.getAllValueStrings(), juce::StringArray (expected.choices.data(), (int) expected.choices.size()));
    }
}

// The audio thread reads MODEL and QUALITY as indices: each choice's text must select the index
// the processor gives that name, and there is no choice beyond the last name.
TEST (ParameterSet, ChoiceTextsSelectTheIndicesOfTheirNames)
{
    struct Choice
    {
        const char* id;
        std::vector<const char*> names;
    };

    const Choice choices[] {
        { ParameterIDs::model, { std::begin (modelNames), std::end (modelNames) } },
        { ParameterIDs::quality, { std::begin (qualityNames), std::end (qualityNames) } },
    };

    for (const auto& choice : choices)
    {
        VelmoraAudioProcessor processor;
        auto& p = parameter (processor, choice.id);

        for (size_t index = 0; index < choice.names.size(); ++index)
        {
            SCOPED_TRACE (juce::String (choice.id) + " " + choice.names[index]);
            p.setValueNotifyingHost (p.getValueForText (choice.names[index]));
            EXPECT_EQ (plainValue (processor, choice.id), static_cast<float> (index));
            EXPECT_EQ (p.getCurrentValueAsText(), choice.names[index]);
        }

        p.setValueNotifyingHost (1.0f);
        EXPECT_EQ (plainValue (processor, choice.id), static_cast<float> (choice.names.size() - 1)) << choice.id;
    }
}

// What a host's normalised automation value turns into: the framework snaps it to a legal value.
TEST (ParameterSet, NormalisedValuesSnapToLegalValues)
{
    struct Case
    {
        const char* id;
        float normalised;
        float plain;
        const char* text;
    };

    const Case cases[] {
        { "INTENSITY", 0.12345f, 12.3f, "12.3" }, // steps of 0.1
        { "INTENSITY", 1.0f, 100.0f, "100.0" },
        { "INTENSITY", 0.0f, 0.0f, "0.0" },
        { "INTENSITY", 0.25f, 25.0f, "25.0" },    // linear, no skew
        { "MODEL", 2.0f / 3.0f, 2.0f, "TRANSFORMER" },
        { "MODEL", 1.0f, 3.0f, "DIODE" },
        { "QUALITY", 1.0f, 2.0f, "HIGH" },
        { "QUALITY", 0.0f, 0.0f, "LOW" },
        { "AUTOGAIN", 0.5f, 1.0f, "On" },
        { "AUTOGAIN", 0.49f, 0.0f, "Off" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " <- " + juce::String (c.normalised));
        VelmoraAudioProcessor processor;
        auto& p = parameter (processor, c.id);
        p.setValueNotifyingHost (c.normalised);
        EXPECT_FLOAT_EQ (plainValue (processor, c.id), c.plain);
        EXPECT_EQ (p.getCurrentValueAsText(), c.text);
    }
}

TEST (ParameterSet, TypedTextSelectsTheValue)
{
    VelmoraAudioProcessor processor;

    struct Case
    {
        const char* id;
        const char* text;
        float plain;
    };

    const Case cases[] {
        { "MODEL", "DIODE", 3.0f },
        { "QUALITY", "LOW", 0.0f },
        { "INTENSITY", "75.5", 75.5f },
        { "AUTOGAIN", "On", 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& p = parameter (processor, c.id);
        p.setValueNotifyingHost (p.getValueForText (c.text));
        EXPECT_FLOAT_EQ (plainValue (processor, c.id), c.plain);
    }
}
