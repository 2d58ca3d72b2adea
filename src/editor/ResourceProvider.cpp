#include "editor/ResourceProvider.h"

#include <cstring>

#include <BinaryData.h>
#include <WebResourceTable.h>

namespace velmora
{
    namespace
    {
        // The compiled-in file of that original name; the build checks that names are unique.
        std::optional<juce::WebBrowserComponent::Resource> compiledIn (const char* fileName, const char* mimeType)
        {
            for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
            {
                if (std::strcmp (BinaryData::originalFilenames[i], fileName) != 0)
                    continue;

                int size = 0;
                const auto* bytes = reinterpret_cast<const std::byte*> (BinaryData::getNamedResource (BinaryData::namedResourceList[i], size));
                return juce::WebBrowserComponent::Resource { std::vector<std::byte> (bytes, bytes + size), mimeType };
            }

            return std::nullopt;
        }
    } // namespace

    std::optional<juce::WebBrowserComponent::Resource> getResource (const juce::String& path)
    {
        // The table comes from web/resources.json. Module scripts only run when served with a
        // JavaScript MIME type, which the list gives with every file.
        for (const auto& file : webresources::servedFiles)
            if (path == file.path)
                if (auto resource = compiledIn (file.fileName, file.mimeType))
                    return resource;

        juce::Logger::outputDebugString ("Resource not found: " + path);
        return std::nullopt;
    }
} // namespace velmora
