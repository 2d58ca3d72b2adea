/*
 * Takes apart and builds the nested VST3 and LV2 state blocks that the host saves. xmlOf is the
 * shared test of whether bytes are the framework's binary-wrapped XML, and it decides what counts
 * as a plug-in block in toHostState, parseLv2State and pluginBlockOf. Host-state children are
 * found by tag and base-64 decoded, while splitComponentState reads the wrapper's trailer
 * backwards from the end of a component state. parseLv2State scans the Turtle text for two keys
 * instead of parsing it.
 */
#include "StateBlocks.h"

#include <cstring>

namespace velmora::host::state
{

namespace
{
    const juce::String hostStateTag { "VST3PluginState" };
    const juce::String componentTag { "IComponent" };
    const juce::String controllerTag { "IEditController" };
    constexpr const char* trailerMagic = "JUCEPrivateData";

    std::optional<juce::MemoryBlock> childStateOf (const juce::MemoryBlock& hostState, const juce::String& tag)
    {
        const auto xml = xmlOf (hostState);

        // Non-XML, XML with another root tag, a missing child and invalid base 64 all give
        // nothing, so callers cannot tell these cases apart.
        if (xml == nullptr || ! xml->hasTagName (hostStateTag))
            return std::nullopt;

        const auto* child = xml->getChildByName (tag);

        if (child == nullptr)
            return std::nullopt;

        juce::MemoryBlock data;

        if (! data.fromBase64Encoding (child->getAllSubText()))
            return std::nullopt;

        return data;
    }

    juce::uint64 readUInt64 (const char* bytes)
    {
        juce::uint64 value = 0;
        // memcpy avoids an unaligned read; the field is stored little-endian, and swapIfBigEndian
        // turns it into the native order.
        std::memcpy (&value, bytes, sizeof (value));
        return juce::ByteOrder::swapIfBigEndian (value);
    }
} // namespace

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    // getXmlFromBinary takes an int size, so larger blocks are rejected before the cast could
    // wrap.
    if (block.getSize() > static_cast<size_t> (std::numeric_limits<int>::max()))
        return nullptr;

    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
}

bool isHostState (const juce::MemoryBlock& block)
{
    const auto xml = xmlOf (block);
    return xml != nullptr && xml->hasTagName (hostStateTag);
}

std::optional<juce::MemoryBlock> componentStateOf (const juce::MemoryBlock& hostState)
{
    return childStateOf (hostState, componentTag);
}

std::optional<juce::MemoryBlock> controllerStateOf (const juce::MemoryBlock& hostState)
{
    return childStateOf (hostState, controllerTag);
}

juce::MemoryBlock hostStateFor (const juce::MemoryBlock& componentState)
{
    juce::XmlElement head (hostStateTag);
    // Only the component state is stored, so controllerStateOf finds nothing in the result.
    head.createNewChildElement (componentTag)->addTextElement (componentState.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (head, result);
    return result;
}

std::optional<juce::MemoryBlock> toHostState (const juce::MemoryBlock& block)
{
    if (isHostState (block))
        return componentStateOf (block).has_value() ? std::optional (block) : std::nullopt;

    // splitComponentState strips a trailer when there is one, so both a component state and a bare
    // plug-in block pass this test; the whole block, trailer included, is then wrapped.
    if (xmlOf (splitComponentState (block).pluginBlock) != nullptr)
        return hostStateFor (block);

    return std::nullopt;
}

std::optional<Lv2State> parseLv2State (const juce::MemoryBlock& block)
{
    const auto text = block.toString();

    // The text that follows a key, up to the closing delimiter.
    const auto valueAfter = [&text] (const juce::String& key, juce::juce_wchar open, juce::juce_wchar close) -> std::optional<juce::String>
    {
        const auto keyAt = text.indexOf (key);

        if (keyAt < 0)
            return std::nullopt;

        const auto rest = text.substring (keyAt + key.length()).trimStart();
        // Searching from index 1 skips the opening delimiter, which matters when open and close
        // are the same quote. Only the first occurrence of the key is used, and the value is not
        // unescaped.
        const auto end = rest.indexOfChar (1, close);

        if (! rest.startsWithChar (open) || end < 0)
            return std::nullopt;

        return rest.substring (1, end);
    };

    Lv2State state;

    if (const auto uri = valueAfter ("lv2:appliesTo", '<', '>'); uri.has_value() && uri->isNotEmpty())
        state.pluginUri = *uri;
    else
        return std::nullopt;

    // The property name is built from the URI found above, so a text whose two URIs differ is
    // rejected.
    const auto encoded = valueAfter ("<" + state.pluginUri + ":StateString>", '"', '"');

    if (! encoded.has_value() || ! state.pluginBlock.fromBase64Encoding (*encoded) || xmlOf (state.pluginBlock) == nullptr)
        return std::nullopt;

    return state;
}

std::optional<juce::MemoryBlock> pluginBlockOf (const juce::MemoryBlock& savedState)
{
    // LV2 is tried first; any other block must be a host state holding a component state.
    if (auto lv2State = parseLv2State (savedState))
        return std::move (lv2State->pluginBlock);

    const auto componentState = componentStateOf (savedState);

    if (! componentState.has_value())
        return std::nullopt;

    auto block = splitComponentState (*componentState).pluginBlock;

    if (xmlOf (block) == nullptr)
        return std::nullopt;

    return block;
}

ComponentState splitComponentState (const juce::MemoryBlock& componentState)
{
    ComponentState parts;

    // (Copying an empty block hands memcpy a null pointer inside the framework.)
    if (componentState.getSize() > 0)
        parts.pluginBlock = componentState;

    const auto* bytes = static_cast<const char*> (componentState.getData());
    const auto size = componentState.getSize();
    const auto magicLength = std::strlen (trailerMagic);
    const auto sizeField = sizeof (juce::uint64);

    // Needs at least the 15-byte magic and two 8-byte fields; anything shorter, or not ending in
    // the magic, is kept whole as a plug-in block without a trailer.
    if (size < magicLength + 2 * sizeField || std::memcmp (bytes + size - magicLength, trailerMagic, magicLength) != 0)
        return parts;

    const auto privateSize = readUInt64 (bytes + size - magicLength - sizeField);

    // Rejecting a size that does not fit keeps the subtractions below from wrapping. Example: a
    // 100-byte plug-in block and a 20-byte tree make 151 bytes; privateStart = 151 - 15 - 8 - 20 =
    // 108 and pluginSize = 108 - 8 = 100.
    if (privateSize > size - magicLength - 2 * sizeField)
        return parts;

    const auto privateStart = size - magicLength - sizeField - static_cast<size_t> (privateSize);
    // The 8 bytes in front of the tree are skipped without being checked.
    const auto pluginSize = privateStart - sizeField;

    parts.hasTrailer = true;
    parts.pluginBlock = juce::MemoryBlock (bytes, pluginSize);

    if (privateSize > 0)
    {
        const auto tree = juce::ValueTree::readFromData (bytes + privateStart, static_cast<size_t> (privateSize));

        // wrapperBypass stays empty when the tree is empty or has no Bypass property.
        if (tree.hasProperty ("Bypass"))
            parts.wrapperBypass = static_cast<bool> (tree.getProperty ("Bypass"));
    }

    return parts;
}

} // namespace velmora::host::state
