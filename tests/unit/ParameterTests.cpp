#include <gtest/gtest.h>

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

TEST (ParameterSet, ListsTheFourParametersInHostOrder)
{
    VelmoraAudioProcessor processor;
    const auto& list = processor.getParameters();

    const std::vector<std::pair<juce::String, juce::String>> expected {
        { "INTENSITY", "Intensity" },
        { "MODEL", "Model" },
        { "QUALITY", "Quality" },
        { "AUTOGAIN", "Auto Gain" },
    };

    ASSERT_EQ (list.size(), static_cast<int> (expected.size()));

    for (size_t i = 0; i < expected.size(); ++i)
    {
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (list[static_cast<int> (i)]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), expected[i].first);
        EXPECT_EQ (withId->getName (100), expected[i].second);
        EXPECT_EQ (withId->getVersionHint(), 1);
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isMetaParameter());
        EXPECT_FALSE (withId->isOrientationInverted());
    }
}

TEST (ParameterSet, NewInstanceHoldsTheDefaults)
{
    VelmoraAudioProcessor processor;

    struct Case
    {
        const char* id;
        float plain;
        float normalised;
        const char* text;
        const char* label;
    };

    const Case cases[] {
        { "INTENSITY", 50.0f, 0.5f, "50.0", "%" },
        { "MODEL", 0.0f, 0.0f, "MAGNETIC", "" },
        { "QUALITY", 1.0f, 0.5f, "MID", "" },
        { "AUTOGAIN", 0.0f, 0.0f, "Off", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& p = parameter (processor, c.id);
        EXPECT_EQ (plainValue (processor, c.id), c.plain);
        EXPECT_FLOAT_EQ (p.getValue(), c.normalised);
        EXPECT_FLOAT_EQ (p.getDefaultValue(), c.normalised);
        EXPECT_EQ (p.getCurrentValueAsText(), c.text);
        EXPECT_EQ (p.getLabel(), c.label);
    }
}

TEST (ParameterSet, RangesAndChoices)
{
    VelmoraAudioProcessor processor;

    const auto& intensity = parameter (processor, "INTENSITY").getNormalisableRange();
    EXPECT_EQ (intensity.start, 0.0f);
    EXPECT_EQ (intensity.end, 100.0f);
    EXPECT_FLOAT_EQ (intensity.interval, 0.1f);
    EXPECT_EQ (intensity.skew, 1.0f);
    EXPECT_FALSE (intensity.symmetricSkew);

    auto* model = dynamic_cast<juce::AudioParameterChoice*> (&parameter (processor, "MODEL"));
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (model->choices, juce::StringArray ({ "MAGNETIC", "TUBE", "TRANSFORMER", "DIODE" }));

    auto* quality = dynamic_cast<juce::AudioParameterChoice*> (&parameter (processor, "QUALITY"));
    ASSERT_NE (quality, nullptr);
    EXPECT_EQ (quality->choices, juce::StringArray ({ "LOW", "MID", "HIGH" }));

    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (&parameter (processor, "AUTOGAIN")), nullptr);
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
        { "INTENSITY", 0.12345f, 12.3f, "12.3" },
        { "INTENSITY", 1.0f, 100.0f, "100.0" },
        { "INTENSITY", 0.0f, 0.0f, "0.0" },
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
