#include "Presets.h"

#include "StateBlocks.h"

// The VST3 SDK that the framework compiles into its VST3 host: its preset file class is the
// file format's reference reader and writer.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

namespace velmora::host::presets
{

namespace
{
    bool isVst3 (const HostedPlugin& plugin)
    {
        return plugin.getIdentity().format == juce::VST3PluginFormat::getFormatName();
    }

    // What the framework's VST3 host offers of a hosted VST3 instance.
    struct Vst3Access final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { vst3 = &client; }
        const VST3Client* vst3 = nullptr;
    };

    // The preset's meta information, as the file format's XML of attributes.
    juce::String vst3MetaInfo (const HostedPlugin& plugin, const PresetDescription& description)
    {
        juce::XmlElement info ("MetaInfo");

        const auto add = [&info] (const char* id, const juce::String& value)
        {
            auto* attribute = info.createNewChildElement ("Attr");
            attribute->setAttribute ("id", id);
            attribute->setAttribute ("value", value);
            attribute->setAttribute ("type", "string");
            attribute->setAttribute ("flags", "writeProtected");
        };

        add ("MediaType", "VstPreset");
        add ("PlugInName", plugin.getIdentity().name);
        add ("PlugInCategory", plugin.getIdentity().category);
        add ("Name", description.name);

        if (description.comment.isNotEmpty())
            add ("MediaComment", description.comment);

        return info.toString();
    }

    juce::Result saveVst3 (HostedPlugin& plugin, const PresetDescription& description, juce::MemoryBlock& preset)
    {
        Vst3Access access;
        plugin.getInstance().getExtensions (access);

        if (access.vst3 == nullptr)
            return juce::Result::fail ("the VST3 host offers no preset of this instance");

        // The framework writes the header, the class ID and both states; the name goes into a
        // meta-information chunk added behind them, before the chunk list.
        auto written = access.vst3->getPreset();

        if (written.isEmpty())
            return juce::Result::fail ("the plug-in did not give its state for a preset");

        const auto xml = vst3MetaInfo (plugin, description).toStdString();
        Steinberg::MemoryStream stream;
        Steinberg::int32 count = 0;
        stream.write (written.getData(), (Steinberg::int32) written.getSize(), &count);

        Steinberg::Vst::PresetFile file (&stream);

        if (! file.readChunkList() || ! file.writeMetaInfo (xml.c_str(), (Steinberg::int32) xml.size()) || ! file.writeChunkList())
            return juce::Result::fail ("could not add the preset's name to the framework's preset file");

        Steinberg::int64 end = 0;
        stream.tell (&end);
        preset = juce::MemoryBlock (stream.getData(), (size_t) end);
        return juce::Result::ok();
    }

    juce::String turtleString (const juce::String& text)
    {
        return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"").replace ("\n", "\\n").replace ("\r", "\\r") + "\"";
    }

    juce::Result saveLv2 (HostedPlugin& plugin, const PresetDescription& description, juce::MemoryBlock& preset)
    {
        // The framework's LV2 host saves what the plug-in's state interface stores (the
        // plug-in's own block, base 64) beside the values of its control ports. A preset keeps
        // the former alone: loading it must not switch the host's bypass port, say.
        const auto saved = state::parseLv2State (plugin.getState());

        if (! saved.has_value())
            return juce::Result::fail ("the plug-in did not give an LV2 state");

        juce::String ttl;
        ttl << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
            << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
            << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
            << "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
            // The file itself is the preset, as in the files lilv writes: a copy of it is a
            // preset wherever it lies.
            << "<>\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo <" << saved->pluginUri << "> ;\n"
            << "\trdfs:label " << turtleString (description.name) << " ;\n";

        if (description.comment.isNotEmpty())
            ttl << "\trdfs:comment " << turtleString (description.comment) << " ;\n";

        ttl << "\tstate:state [\n"
            << "\t\t<" << saved->pluginUri << ":StateString> " << turtleString (saved->pluginBlock.toBase64Encoding()) << "\n"
            << "\t] .\n";

        preset.replaceAll (ttl.toRawUTF8(), ttl.getNumBytesAsUTF8());
        return juce::Result::ok();
    }

    juce::Result loadVst3 (HostedPlugin& plugin, const juce::File& file)
    {
        juce::MemoryBlock data;

        if (! file.loadFileAsData (data))
            return juce::Result::fail ("cannot read " + file.getFullPathName());

        Vst3Access access;
        plugin.getInstance().getExtensions (access);

        if (access.vst3 == nullptr || ! access.vst3->setPreset (data))
            return juce::Result::fail (file.getFullPathName() + " is not a preset of " + plugin.getIdentity().name);

        return juce::Result::ok();
    }
} // namespace

juce::Result save (HostedPlugin& plugin, const PresetDescription& description, juce::MemoryBlock& preset)
{
    if (description.name.trim().isEmpty())
        return juce::Result::fail ("a preset needs a name");

    return isVst3 (plugin) ? saveVst3 (plugin, description, preset) : saveLv2 (plugin, description, preset);
}

juce::Result load (HostedPlugin& plugin, const juce::String& fileNameOrUri)
{
    const auto asFile = fileNameOrUri.startsWith ("file://") ? juce::URL (fileNameOrUri).getLocalFile()
                                                             : juce::File::getCurrentWorkingDirectory().getChildFile (fileNameOrUri);

    if (asFile.existsAsFile())
    {
        if (isVst3 (plugin))
            return loadVst3 (plugin, asFile);

        if (! asFile.hasReadAccess())
            return juce::Result::fail ("cannot read " + asFile.getFullPathName());

        // A preset file names itself by a relative URI ("<>"), which means the file only once
        // the text is read with the file's address as its base.
        const auto text = "@base <" + juce::URL (asFile).toString (false) + "> .\n" + asFile.loadFileAsString();
        return plugin.setState (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    return plugin.setProgram (fileNameOrUri);
}

std::optional<juce::String> nameInVst3Preset (const juce::MemoryBlock& preset)
{
    Steinberg::MemoryStream stream (const_cast<void*> (preset.getData()), (Steinberg::TSize) preset.getSize());
    Steinberg::Vst::PresetFile file (&stream);
    Steinberg::int32 size = 0;

    if (! file.readChunkList() || ! file.readMetaInfo (nullptr, size) || size <= 0)
        return std::nullopt;

    juce::HeapBlock<char> text ((size_t) size + 1, true);

    if (! file.readMetaInfo (text.get(), size))
        return std::nullopt;

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.get(), size));

    if (xml == nullptr)
        return std::nullopt;

    for (const auto* attribute : xml->getChildWithTagNameIterator ("Attr"))
        if (attribute->getStringAttribute ("id") == "Name")
            return attribute->getStringAttribute ("value");

    return std::nullopt;
}

} // namespace velmora::host::presets
