// Saving and restoring through the framework's hosts: what one instance saves, another restores,
// in each format; the layers of a VST3 state.

#include "StateBlocks.h"
#include "TestSupport.h"

using namespace velmora;
using namespace velmora::hosttest;

namespace
{
    juce::StringArray valuesOf (const host::HostedPlugin& plugin)
    {
        juce::StringArray values;

        for (const auto& p : plugin.getParameters())
            values.add (p.name + "=" + p.text);

        return values;
    }
} // namespace

class HostStateRoundTrip : public testing::TestWithParam<FormatUnderTest>
{
};

TEST_P (HostStateRoundTrip, AnotherInstanceRestoresTheSavedValues)
{
    const auto& f = GetParam();
    auto source = loadVelmora (f.bundle);
    auto target = loadVelmora (f.bundle);
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);

    const std::pair<const char*, const char*> settings[] { { "Intensity", "75" }, { "Model", "DIODE" }, { "Quality", "HIGH" }, { "Auto Gain", "On" } };

    for (const auto& [name, text] : settings)
        ASSERT_TRUE (source->setParameterText (name, text).wasOk()) << name;

    const auto saved = source->getState();
    ASSERT_TRUE (target->setState (saved).wasOk());

    EXPECT_EQ (valuesOf (*target), valuesOf (*source));

    for (const auto& [name, text] : settings)
        EXPECT_EQ (target->getParameterText (name).upToFirstOccurrenceOf (".", false, false), text) << name;

    // The restored quality is the one the next preparation reports.
    target->prepare (48000.0, 512);
    EXPECT_EQ (target->getLatencySamples(), expected::latencyOf ("HIGH"));
}

// A block that is not a state of the plug-in in the instance's format changes nothing.
TEST_P (HostStateRoundTrip, RefusesDataThatIsNotAState)
{
    const auto& f = GetParam();
    auto plugin = loadVelmora (f.bundle);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->setParameterText ("Model", "TUBE").wasOk());
    const auto before = valuesOf (*plugin);
    const auto saved = plugin->getState();
    const auto text = [] (const juce::String& t) { return juce::MemoryBlock (t.toRawUTF8(), t.getNumBytesAsUTF8()); };

    std::vector<std::pair<juce::String, juce::MemoryBlock>> malformed {
        { "empty", {} },
        { "text", text ("hello") },
        { "first half of a state", juce::MemoryBlock (saved.getData(), saved.getSize() / 2) },
    };

    if (f.format == "LV2")
        malformed.push_back ({ "a state of another plug-in", text (saved.toString().replace (VELMORA_LV2_URI, "urn:example:other")) });

    // The other format's state, where this tree builds both.
    for (const auto& other : formatsUnderTest())
        if (other.format != f.format)
            if (auto instance = loadVelmora (other.bundle))
                malformed.push_back ({ other.format + " state", instance->getState() });

    for (const auto& [what, block] : malformed)
    {
        SCOPED_TRACE (what);
        EXPECT_TRUE (plugin->setState (block).failed());
        EXPECT_EQ (valuesOf (*plugin), before);
    }
}

INSTANTIATE_TEST_SUITE_P (EachFormat, HostStateRoundTrip, testing::ValuesIn (formatsUnderTest()), formatName);

// The layers of a VST3 state: the framework's host block around the component state, which is
// the plug-in's own block followed by the wrapper's trailer.
TEST (HostState, CarriesThePluginBlockAndTheWrappersBypass)
{
    auto plugin = loadVelmora();
    ASSERT_NE (plugin, nullptr);

    // A new instance: the plug-in's own block holds the four defaults in alphabetical order of
    // their IDs, and the wrapper's trailer behind it holds Bypass off.
    {
        const auto component = host::state::componentStateOf (plugin->getState());
        ASSERT_TRUE (component.has_value());

        const auto parts = host::state::splitComponentState (*component);
        EXPECT_TRUE (parts.hasTrailer);
        EXPECT_EQ (parts.wrapperBypass, std::optional (false));

        const juce::String defaults = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters>"
                                      "<PARAM id=\"AUTOGAIN\" value=\"0.0\"/><PARAM id=\"INTENSITY\" value=\"50.0\"/>"
                                      "<PARAM id=\"MODEL\" value=\"0.0\"/><PARAM id=\"QUALITY\" value=\"1.0\"/></Parameters>";
        ASSERT_EQ (parts.pluginBlock.getSize(), 207u);
        EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (parts.pluginBlock.getData()) + 8, 198), defaults);
    }

    // Bypass is the wrapper's, saved in its trailer and restored by another instance.
    ASSERT_TRUE (plugin->setBypassed (true).wasOk());
    const auto saved = plugin->getState();
    EXPECT_EQ (host::state::splitComponentState (*host::state::componentStateOf (saved)).wrapperBypass, std::optional (true));

    auto other = loadVelmora();
    ASSERT_NE (other, nullptr);
    ASSERT_TRUE (other->setState (saved).wasOk());
    EXPECT_TRUE (other->isBypassed());
}

TEST (HostState, AcceptsABarePluginBlockAndRefusesOtherData)
{
    auto plugin = loadVelmora();
    ASSERT_NE (plugin, nullptr);

    // The plug-in's own block, as a processor saves it, without the wrapper's trailer.
    juce::MemoryBlock bare;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<Parameters><PARAM id=\"MODEL\" value=\"2.0\"/></Parameters>"), bare);
    ASSERT_TRUE (plugin->setState (bare).wasOk());
    EXPECT_EQ (plugin->getParameterText ("Model"), "TRANSFORMER");

    const char* const junk[] { "", "hello", "VC2!" };

    for (const auto* text : junk)
    {
        SCOPED_TRACE (text);
        EXPECT_TRUE (plugin->setState (juce::MemoryBlock (text, std::strlen (text))).failed());
    }

    EXPECT_EQ (plugin->getParameterText ("Model"), "TRANSFORMER");
}
