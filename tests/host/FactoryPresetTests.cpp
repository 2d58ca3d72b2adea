// The factory presets' VST3 files, read by the framework's own reader of the file format into the
// built bundle: each one sounds exactly as its settings in the table set directly, and a file
// that is not a preset of this plug-in is refused without touching the instance.

#if defined(VELMORA_TEST_PRESETS_DIR)

#include "Presets.h"
#include "TestSupport.h"

using namespace velmora;
using namespace velmora::hosttest;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    struct FactoryPreset
    {
        juce::String name;
        std::vector<std::pair<juce::String, juce::String>> settings; // parameter ID, value text
    };

    std::vector<FactoryPreset> factoryPresets()
    {
        const auto table = juce::JSON::parse (juce::File (VELMORA_TEST_PRESET_TABLE));
        std::vector<FactoryPreset> presets;

        if (const auto* list = table["presets"].getArray())
        {
            for (const auto& row : *list)
            {
                FactoryPreset preset { row["name"].toString(), {} };

                if (const auto* settings = row["settings"].getDynamicObject())
                    for (const auto& [id, value] : settings->getProperties())
                        preset.settings.emplace_back (id.toString(), value.toString());

                presets.push_back (std::move (preset));
            }
        }

        return presets;
    }

    // Where the build wrote the VST3 presets: laid out as the per-user preset folder, by the
    // vendor and the name under which a host lists the plug-in.
    juce::File presetFolder (const host::HostedPlugin& plugin)
    {
        return juce::File (VELMORA_TEST_PRESETS_DIR).getChildFile ("vst3")
            .getChildFile (plugin.getIdentity().manufacturer)
            .getChildFile (plugin.getIdentity().name);
    }

    juce::MemoryBlock contentsOf (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        return data;
    }

    bool loadThroughFramework (host::HostedPlugin& plugin, const juce::MemoryBlock& preset)
    {
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
        return juce::VST3PluginFormat::setStateFromVSTPresetFile (&plugin.getInstance(), preset);
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    }

    // A few seconds of the test signal through the instance at its current settings.
    juce::AudioBuffer<float> render (host::HostedPlugin& plugin)
    {
        plugin.prepare (sampleRate, blockSize);
        const auto input = makeTestSignal (2, 3 * blockSize * 31, sampleRate);
        juce::AudioBuffer<float> output (input);
        juce::AudioBuffer<float> block (2, blockSize);

        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, input, ch, start, blockSize);

            plugin.process (block);

            for (int ch = 0; ch < 2; ++ch)
                output.copyFrom (ch, start, block, ch, 0, blockSize);
        }

        plugin.release();
        return output;
    }

    std::unique_ptr<host::HostedPlugin> loadWithSettings (const FactoryPreset& preset)
    {
        auto plugin = loadVelmora();

        if (plugin == nullptr)
            return plugin;

        for (const auto& [id, text] : preset.settings)
        {
            EXPECT_TRUE (plugin->setParameterText (id, text).wasOk()) << id << " = " << text;
        }

        return plugin;
    }
} // namespace

TEST (FactoryPresets, EachVst3FileSoundsAsItsSettingsSetDirectly)
{
    const auto presets = factoryPresets();
    ASSERT_FALSE (presets.empty());

    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.name);
        auto direct = loadWithSettings (preset);
        auto loaded = loadVelmora();
        ASSERT_NE (direct, nullptr);
        ASSERT_NE (loaded, nullptr);

        const auto file = presetFolder (*loaded).getChildFile (preset.name + ".vstpreset");
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
        const auto data = contentsOf (file);

        EXPECT_EQ (host::presets::nameInVst3Preset (data).value_or ("(none)"), preset.name);
        ASSERT_TRUE (loadThroughFramework (*loaded, data));

        const auto expected = render (*direct);
        const auto output = render (*loaded);
        EXPECT_TRUE (allFinite (output));
        EXPECT_TRUE (test::bitIdentical (output, expected)) << "largest difference " << maxDifference (output, expected);
    }
}

// Damaged or foreign files: the framework's reader or the plug-in refuses each, and the instance
// renders as it did before.
TEST (FactoryPresets, AFileOfAnotherPluginOrCutShortIsRefusedAndChangesNothing)
{
    const auto presets = factoryPresets();
    ASSERT_GE (presets.size(), 2u);

    auto probe = loadVelmora();
    ASSERT_NE (probe, nullptr);
    const auto good = contentsOf (presetFolder (*probe).getChildFile (presets.back().name + ".vstpreset"));
    ASSERT_GT (good.getSize(), 48u);

    // The header: "VST3", a version, the class ID as 32 hexadecimal characters, then the chunk
    // list's offset; the chunk list ends the file.
    constexpr size_t classIdAt = 8, classIdLength = 32;

    const auto withOtherClassId = [&]
    {
        auto data = good;
        auto* id = static_cast<char*> (data.getData()) + classIdAt;
        id[classIdLength - 1] = id[classIdLength - 1] == '0' ? '1' : '0';
        return data;
    }();

    const auto cutShort = [&] (size_t bytes) { return juce::MemoryBlock (good.getData(), bytes); };

    // The component state's chunk cut short, the file otherwise whole: its size in the chunk
    // list (the first entry, after "List" and the count: an ID, then offset and size as 64-bit
    // numbers) is made smaller than the state the plug-in wrote.
    const auto withShortComponentChunk = [&] (juce::int64 size)
    {
        auto data = good;
        auto* bytes = static_cast<char*> (data.getData());
        const auto listAt = (size_t) juce::ByteOrder::littleEndianInt64 (bytes + classIdAt + classIdLength);
        const auto sizeAt = listAt + 4 + 4 + 4 + 8;
        EXPECT_EQ (juce::String (bytes + listAt + 8, 4), "Comp");
        const auto wrote = juce::ByteOrder::littleEndianInt64 (bytes + sizeAt);
        EXPECT_GT (wrote, size);
        const auto shorter = juce::ByteOrder::swapIfBigEndian (size);
        std::memcpy (bytes + sizeAt, &shorter, sizeof (shorter));
        return data;
    };

    // Whether the file format's reader refuses the file itself. A component chunk cut short is
    // still read and handed to the plug-in, which refuses a block that is cut short.
    const struct
    {
        const char* label;
        juce::MemoryBlock data;
        bool readerRefuses;
    } cases[] {
        { "another plug-in's class ID", withOtherClassId, true },
        { "file cut inside the component state", cutShort (classIdAt + classIdLength + 8 + 40), true },
        { "only the header", cutShort (classIdAt + classIdLength + 8), true },
        { "empty", juce::MemoryBlock(), true },
        { "component chunk cut inside the plug-in's block", withShortComponentChunk (40), false },
    };

    const auto& before = presets.front();
    auto reference = loadWithSettings (before);
    ASSERT_NE (reference, nullptr);
    const auto expected = render (*reference);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto plugin = loadWithSettings (before);
        ASSERT_NE (plugin, nullptr);

        const auto loaded = loadThroughFramework (*plugin, c.data);

        if (c.readerRefuses)
        {
            EXPECT_FALSE (loaded);
        }

        EXPECT_TRUE (test::bitIdentical (render (*plugin), expected));
    }
}

#endif
