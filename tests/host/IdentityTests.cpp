// What a host sees of the built bundle: its listing, buses, parameters and latency.

#include "TestSupport.h"

using namespace velmora;
using namespace velmora::hosttest;

TEST (HostScan, ListsOneStereoEffectFromTarnwickAudio)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, builtBundle().getFullPathName());

    ASSERT_EQ (types.size(), 1);
    const auto& d = *types.getFirst();
    EXPECT_EQ (d.name, "Velmora");
    EXPECT_EQ (d.manufacturerName, "Tarnwick Audio");
    EXPECT_EQ (d.version, "1.1.3");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_TRUE (d.category.contains ("Fx")) << d.category;
    EXPECT_FALSE (d.isInstrument);

    // The scan's own channel counts stay 0 when the bundle carries a module description (the
    // framework then reads only that file), so the buses are checked on an instance.
    auto plugin = loadVelmora();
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

TEST (HostParameters, FourPluginParametersThenTheWrappersBypass)
{
    auto plugin = loadVelmora();
    ASSERT_NE (plugin, nullptr);

    struct Expected
    {
        const char* name;
        const char* defaultText;
        const char* label;
        float defaultValue;
        juce::StringArray texts; // empty for a continuous parameter
        bool isBypass;
    };

    const Expected expected[] {
        { "Intensity", "50.0", "%", 0.5f, {}, false },
        { "Model", "MAGNETIC", "", 0.0f, { "MAGNETIC", "TUBE", "TRANSFORMER", "DIODE" }, false },
        { "Quality", "MID", "", 0.5f, { "LOW", "MID", "HIGH" }, false },
        { "Auto Gain", "Off", "", 0.0f, { "Off", "On" }, false },
        { "Bypass", "Off", "", 0.0f, { "Off", "On" }, true },
    };

    const auto params = plugin->getParameters();
    ASSERT_EQ (params.size(), std::size (expected));

    for (size_t i = 0; i < params.size(); ++i)
    {
        const auto& p = params[i];
        const auto& e = expected[i];
        SCOPED_TRACE (e.name);

        EXPECT_EQ (p.index, (int) i);
        EXPECT_EQ (p.name, e.name);
        EXPECT_EQ (p.defaultText, e.defaultText);
        EXPECT_EQ (p.text, e.defaultText);
        EXPECT_EQ (p.label, e.label);
        EXPECT_FLOAT_EQ (p.defaultValue, e.defaultValue);
        EXPECT_EQ (p.isDiscrete, ! e.texts.isEmpty());
        EXPECT_EQ (p.valueTexts, e.texts);
        EXPECT_EQ (p.isBypass, e.isBypass);
        EXPECT_TRUE (p.isAutomatable);
    }

    // Hosts know the plug-in's parameters by VST3 IDs that the framework hashes from the string
    // IDs; finding them by string ID checks that hashing, and so the automation identities.
    EXPECT_EQ (plugin->findParameter ("INTENSITY"), plugin->getInstance().getParameters()[0]);
    EXPECT_EQ (plugin->findParameter ("MODEL"), plugin->getInstance().getParameters()[1]);
    EXPECT_EQ (plugin->findParameter ("QUALITY"), plugin->getInstance().getParameters()[2]);
    EXPECT_EQ (plugin->findParameter ("AUTOGAIN"), plugin->getInstance().getParameters()[3]);
}

TEST (HostLatency, FollowsQualityAtPreparationAndDuringPlayback)
{
    auto plugin = loadVelmora();
    ASSERT_NE (plugin, nullptr);

    const std::pair<const char*, int> latencies[] { { "LOW", 0 }, { "MID", 49 }, { "HIGH", 59 } };

    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& [quality, latency] : latencies)
        {
            SCOPED_TRACE (juce::String (sampleRate) + " Hz, " + quality);
            ASSERT_TRUE (plugin->setParameterText ("Quality", quality).wasOk());
            plugin->prepare (sampleRate, 512);
            EXPECT_EQ (plugin->getLatencySamples(), latency);
            plugin->release();
        }
    }

    // A change while processing is reported at the next block.
    ASSERT_TRUE (plugin->setParameterText ("Quality", "LOW").wasOk());
    plugin->prepare (48000.0, 256);
    ASSERT_EQ (plugin->getLatencySamples(), 0);

    juce::AudioBuffer<float> block (2, 256);

    for (const auto& [quality, latency] : { latencies[2], latencies[0], latencies[1] })
    {
        SCOPED_TRACE (quality);
        ASSERT_TRUE (plugin->setParameterText ("Quality", quality).wasOk());
        block.clear();
        plugin->process (block);
        EXPECT_EQ (plugin->getLatencySamples(), latency);
    }
}
