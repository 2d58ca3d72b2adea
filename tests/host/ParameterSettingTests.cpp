// Setting parameters by name or ID, from texts or normalised values, as velmora-host does.

#include "TestSupport.h"

using namespace velmora;
using namespace velmora::hosttest;

// Each case in the table below loads a new instance, so it starts from the defaults and a refused
// text is never masked by a value an earlier case set.
TEST (HostParameterSetting, AcceptsLegalTextsAndRefusesTheRest)
{
    struct Case
    {
        const char* parameter;
        const char* text;
        const char* shownAfterwards; // null: refused, and the value stays as it was
    };

    // The cases show that the text read back is the plug-in's own display form, not the text that
    // was typed: "75 %" shows as "75.0", and "12.34" snaps to "12.3", the nearest display step of
    // 0.1.
    const Case cases[] {
        { "Intensity", "75", "75.0" },
        { "Intensity", "75 %", "75.0" },
        { "Intensity", "0", "0.0" },
        { "Intensity", "100.0", "100.0" },
        { "intensity", "12.34", "12.3" },      // within half a display step: snapped
        { "INTENSITY", "33.3", "33.3" },       // by the plug-in's string ID
        { "Intensity", "150", nullptr },       // out of range
        { "Intensity", "-1", nullptr },
        { "Intensity", "abc", nullptr },       // the plug-in would read this as 0
        { "Intensity", "", nullptr },
        { "Model", "DIODE", "DIODE" },
        { "model", "tube", "TUBE" },           // case ignored
        { "Model", "FUZZ", nullptr },
        { "Model", "3", nullptr },             // choices go by text; use a normalised value for indices
        { "QUALITY", "HIGH", "HIGH" },
        { "autogain", "On", "On" },
        { "Auto Gain", "yes", nullptr },
        { "Bypass", "On", "On" },
        { "Drive", "10", nullptr },            // no such parameter
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.parameter) + " = \"" + c.text + "\"");
        auto plugin = loadVelmora();
        ASSERT_NE (plugin, nullptr);

        // The texts of every parameter are taken before the call, so a refusal can be checked to
        // leave all of them unchanged, not only the one that was named.
        const auto before = plugin->getParameters();
        const auto result = plugin->setParameterText (c.parameter, c.text);

        if (c.shownAfterwards != nullptr)
        {
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
            EXPECT_EQ (plugin->getParameterText (c.parameter), c.shownAfterwards);
        }
        else
        {
            EXPECT_TRUE (result.failed());
            // A refusal must come with a message, because velmora-host has only that to show the
            // user.
            EXPECT_TRUE (result.getErrorMessage().isNotEmpty());

            const auto after = plugin->getParameters();

            // The loop indexes before with the indices of after, which relies on the parameter
            // list having the same length and order both times.
            for (size_t i = 0; i < after.size(); ++i)
                EXPECT_EQ (after[i].text, before[i].text) << after[i].name;
        }
    }
}

TEST (HostParameterSetting, NormalisedValuesSnapToLegalValues)
{
    struct Case
    {
        const char* parameter;
        float value;
        const char* shown;
    };

    // Values are snapped to the nearest legal value rather than refused: 0.12345 of the 0 to 100
    // range is 12.345, which shows as "12.3"; 2/3 is choice index 2, TRANSFORMER; Auto Gain
    // switches to On at 0.5 and stays Off at 0.49.
    const Case cases[] {
        { "Intensity", 0.12345f, "12.3" },
        { "Intensity", 1.0f, "100.0" },
        { "Intensity", 0.0f, "0.0" },
        { "Model", 2.0f / 3.0f, "TRANSFORMER" },
        { "Quality", 1.0f, "HIGH" },
        { "Auto Gain", 0.5f, "On" },
        { "Auto Gain", 0.49f, "Off" },
    };

    // One instance serves every case, because each case reads back only the parameter it has just
    // set.
    auto plugin = loadVelmora();
    ASSERT_NE (plugin, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.parameter) + " = " + juce::String (c.value));
        ASSERT_TRUE (plugin->setParameterNormalised (c.parameter, c.value).wasOk());
        EXPECT_EQ (plugin->getParameterText (c.parameter), c.shown);
    }

    // Values below 0, above 1, and NaN must fail rather than be clamped.
    for (const auto bad : { -0.01f, 1.01f, std::numeric_limits<float>::quiet_NaN() })
        EXPECT_TRUE (plugin->setParameterNormalised ("Intensity", bad).failed()) << bad;

    EXPECT_TRUE (plugin->setParameterNormalised ("Drive", 0.5f).failed());
}
