// What a host sees of each built bundle: its listing, buses and parameters. The latency it
// reports is checked in LatencyTests.cpp.

#include "TestSupport.h"

using namespace velmora;
using namespace velmora::hosttest;

namespace
{
    class HostScan : public testing::TestWithParam<FormatUnderTest>
    {
    };

    class HostParameters : public testing::TestWithParam<FormatUnderTest>
    {
    };
} // namespace

TEST_P (HostScan, ListsOneStereoEffectFromTarnwickAudio)
{
    const auto& f = GetParam();
    const auto format = host::HostedPlugin::formatForBundle (f.bundle);
    ASSERT_NE (format, nullptr);
    juce::OwnedArray<juce::PluginDescription> types;
    format->findAllTypesForFile (types, f.bundle.getFullPathName());

    ASSERT_EQ (types.size(), 1);
    const auto& d = *types.getFirst();
    EXPECT_EQ (d.name, "Velmora");
    EXPECT_EQ (d.manufacturerName, "Tarnwick Audio");
    EXPECT_EQ (d.pluginFormatName, f.format);
    EXPECT_EQ (d.fileOrIdentifier, f.identifier);
    EXPECT_FALSE (d.isInstrument);

    // The framework's LV2 host reports no version, and LV2 has its own plug-in classes.
    if (f.format == "VST3")
    {
        EXPECT_EQ (d.version, VELMORA_VERSION);
        EXPECT_TRUE (d.category.contains ("Fx")) << d.category;
    }

    // The scan's own channel counts stay 0 when a VST3 bundle carries a module description (the
    // framework then reads only that file), so the buses are checked on an instance.
    auto plugin = loadVelmora (f.bundle);
    ASSERT_NE (plugin, nullptr);

    const auto buses = plugin->getBuses();
    ASSERT_EQ (buses.size(), 2u);

    for (const auto& [bus, isInput, name] : { std::tuple { buses[0], true, "Input" }, std::tuple { buses[1], false, "Output" } })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (bus.isInput, isInput);
        EXPECT_EQ (bus.name, name);
        EXPECT_EQ (bus.numChannels, 2);
        EXPECT_EQ (bus.layout, juce::AudioChannelSet::stereo().getDescription());
        EXPECT_TRUE (bus.isEnabled);
    }

    auto& instance = plugin->getInstance();
    EXPECT_FALSE (instance.acceptsMidi());
    EXPECT_FALSE (instance.producesMidi());
    EXPECT_TRUE (instance.hasEditor());
    EXPECT_EQ (instance.getTailLengthSeconds(), 0.0);
}

// Hosts keep automation and project settings by parameter position and ID, so the plug-in's four
// parameters and the bypass keep their places in each format.
TEST_P (HostParameters, FourPluginParametersAndTheBypassInAFixedOrder)
{
    const auto& f = GetParam();
    auto plugin = loadVelmora (f.bundle);
    ASSERT_NE (plugin, nullptr);

    const auto params = plugin->getParameters();
    ASSERT_EQ (params.size(), f.parameterIds.size());

    for (size_t i = 0; i < params.size(); ++i)
    {
        SCOPED_TRACE (params[i].name);
        EXPECT_EQ (params[i].index, (int) i);
        EXPECT_EQ (params[i].isBypass, f.parameterIds[i] == "Bypass");
        EXPECT_TRUE (params[i].isAutomatable);
    }

    // Hosts know the plug-in's parameters by IDs the framework makes from the string IDs (a hash
    // for VST3, a property URI for LV2); finding them by string ID checks those, and so the
    // automation identities.
    for (size_t i = 0; i < f.parameterIds.size(); ++i)
        if (f.parameterIds[i] != "Bypass")
            EXPECT_EQ (plugin->findParameter (f.parameterIds[i]), plugin->getInstance().getParameters()[(int) i]) << f.parameterIds[i];
}

// What a host shows of each parameter agrees with itself: a new instance shows the default text,
// and every text a discrete parameter lists selects that choice, at its place in the list.
TEST_P (HostParameters, EachParameterShowsItsDefaultAndAcceptsEveryTextItLists)
{
    auto plugin = loadVelmora (GetParam().bundle);
    ASSERT_NE (plugin, nullptr);

    for (const auto& p : plugin->getParameters())
    {
        SCOPED_TRACE (p.name);
        EXPECT_EQ (p.text, p.defaultText);
        EXPECT_FLOAT_EQ (p.value, p.defaultValue);
        EXPECT_EQ (p.isDiscrete, ! p.valueTexts.isEmpty());

        for (int choice = 0; choice < p.valueTexts.size(); ++choice)
        {
            SCOPED_TRACE (p.valueTexts[choice]);
            ASSERT_TRUE (plugin->setParameterText (p.name, p.valueTexts[choice]).wasOk());
            EXPECT_EQ (plugin->getParameterText (p.name), p.valueTexts[choice]);
            EXPECT_NEAR (plugin->findParameter (p.name)->getValue(), (float) choice / (float) (p.valueTexts.size() - 1), 1.0e-6f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EachFormat, HostScan, testing::ValuesIn (formatsUnderTest()), formatName);
INSTANTIATE_TEST_SUITE_P (EachFormat, HostParameters, testing::ValuesIn (formatsUnderTest()), formatName);
