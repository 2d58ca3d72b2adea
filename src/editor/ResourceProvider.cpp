#include "editor/ResourceProvider.h"

#include <BinaryData.h>

namespace velmora
{
    namespace
    {
        struct ServedFile
        {
            const char* path;
            const char* data;
            int size;
            const char* mimeType;
        };

        // Module scripts only run when served with a JavaScript MIME type.
        const ServedFile servedFiles[] {
            { "/", BinaryData::index_html, BinaryData::index_htmlSize, "text/html" },
            { "/index.html", BinaryData::index_html, BinaryData::index_htmlSize, "text/html" },
            { "", BinaryData::index_html, BinaryData::index_htmlSize, "text/html" },
            { "/js/juce/index.js", BinaryData::index_js, BinaryData::index_jsSize, "text/javascript" },
            { "/js/juce/check_native_interop.js", BinaryData::check_native_interop_js, BinaryData::check_native_interop_jsSize, "text/javascript" },
            { "/img/paper1.jpg", BinaryData::paper1_jpg, BinaryData::paper1_jpgSize, "image/jpeg" },
            { "/img/snake_mobot31753000317195_0068.png", BinaryData::snake_mobot31753000317195_0068_png, BinaryData::snake_mobot31753000317195_0068_pngSize, "image/png" },
            { "/img/snake_mobot31753000317195_0070.png", BinaryData::snake_mobot31753000317195_0070_png, BinaryData::snake_mobot31753000317195_0070_pngSize, "image/png" },
            { "/img/snake_NA_0145.png", BinaryData::snake_NA_0145_png, BinaryData::snake_NA_0145_pngSize, "image/png" },
            { "/img/snake_snakesaustralia00vusk_0145.png", BinaryData::snake_snakesaustralia00vusk_0145_png, BinaryData::snake_snakesaustralia00vusk_0145_pngSize, "image/png" },
        };
    } // namespace

    std::optional<juce::WebBrowserComponent::Resource> getResource (const juce::String& path)
    {
        for (const auto& file : servedFiles)
        {
            if (path == file.path)
            {
                const auto* bytes = reinterpret_cast<const std::byte*> (file.data);
                return juce::WebBrowserComponent::Resource { std::vector<std::byte> (bytes, bytes + file.size), file.mimeType };
            }
        }

        juce::Logger::outputDebugString ("Resource not found: " + path);
        return std::nullopt;
    }
} // namespace velmora
