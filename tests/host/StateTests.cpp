// Saving and restoring through the VST3 host: what one instance saves, another restores.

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

TEST (HostState, AnotherInstanceRestoresTheSavedValues)
{
    auto source = loadVelmora();
    auto target = loadVelmora();
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);

    for (const auto& [name, text] : { std::pair { "Intensity", "75" }, { "Model", "DIODE" }, { "Quality", "HIGH" }, { "Auto Gain", "On" } })
        ASSERT_TRUE (source->setParameterText (name, text).wasOk()) << name;

    const auto saved = source->getState();
    ASSERT_TRUE (target->setState (saved).wasOk());

    const juce::StringArray expected { "Intensity=75.0", "Model=DIODE", "Quality=HIGH", "Auto Gain=On", "Bypass=Off" };
    EXPECT_EQ (valuesOf (*source), expected);
    EXPECT_EQ (valuesOf (*target), expected);

    // The restored quality is the one the next preparation reports.
    target->prepare (48000.0, 512);
    EXPECT_EQ (target->getLatencySamples(), 59);
}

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
