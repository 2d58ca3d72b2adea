#include <gtest/gtest.h>

#include <BinaryData.h>

#include "editor/ResourceProvider.h"

namespace
{
    struct Served
    {
        const char* path;
        const char* data;
        int size;
        const char* mimeType;
    };

    const Served knownPaths[] {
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

    std::string bytesOf (const std::vector<std::byte>& data)
    {
        return { reinterpret_cast<const char*> (data.data()), data.size() };
    }
} // namespace

TEST (ResourceProvider, ServesEveryKnownPathWhole)
{
    for (const auto& known : knownPaths)
    {
        SCOPED_TRACE (known.path);
        testing::internal::CaptureStderr();
        const auto resource = velmora::getResource (known.path);
        EXPECT_EQ (testing::internal::GetCapturedStderr(), "");

        ASSERT_TRUE (resource.has_value());
        EXPECT_EQ (resource->mimeType, known.mimeType);
        EXPECT_EQ (bytesOf (resource->data), std::string (known.data, static_cast<size_t> (known.size)));
    }
}

TEST (ResourceProvider, UnknownPathsAreLoggedAndNotFound)
{
    const char* unknown[] {
        "/INDEX.HTML",
        "index.html",
        "/img/paper1.jpg?v=2",
        "/img/paper1.jpg#top",
        "/favicon.ico",
        "/js/juce/",
        "/img/../index.html",
        "/img/%70aper1.jpg",
        "/../../etc/passwd",
    };

    for (const auto* path : unknown)
    {
        SCOPED_TRACE (path);
        testing::internal::CaptureStderr();
        const auto resource = velmora::getResource (path);
        const auto logged = testing::internal::GetCapturedStderr();

        EXPECT_FALSE (resource.has_value());
        EXPECT_EQ (logged, std::string ("Resource not found: ") + path + "\n");
    }
}

TEST (ResourceProvider, EachRequestGetsItsOwnCopy)
{
    auto first = velmora::getResource ("/img/paper1.jpg");
    const auto second = velmora::getResource ("/img/paper1.jpg");
    ASSERT_TRUE (first && second);
    EXPECT_EQ (first->data, second->data);
    EXPECT_NE (first->data.data(), second->data.data());

    first->data[0] = std::byte { 0 };
    EXPECT_NE (first->data, second->data);
    EXPECT_EQ (static_cast<char> (second->data[0]), BinaryData::paper1_jpg[0]);
}

TEST (EmbeddedResources, TableOfIdentifiersAndFileNames)
{
    const std::pair<const char*, const char*> expected[] {
        { "index_html", "index.html" },
        { "index_js", "index.js" },
        { "check_native_interop_js", "check_native_interop.js" },
        { "paper1_jpg", "paper1.jpg" },
        { "snake_mobot31753000317195_0068_png", "snake_mobot31753000317195_0068.png" },
        { "snake_mobot31753000317195_0070_png", "snake_mobot31753000317195_0070.png" },
        { "snake_NA_0145_png", "snake_NA_0145.png" },
        { "snake_snakesaustralia00vusk_0145_png", "snake_snakesaustralia00vusk_0145.png" },
    };

    ASSERT_EQ (BinaryData::namedResourceListSize, 8);

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        EXPECT_STREQ (BinaryData::namedResourceList[i], expected[i].first);
        EXPECT_STREQ (BinaryData::originalFilenames[i], expected[i].second);
    }

    // The bridge scripts are the framework's own, byte for byte.
    EXPECT_EQ (BinaryData::index_jsSize, 17959);
    EXPECT_EQ (BinaryData::check_native_interop_jsSize, 4374);
    EXPECT_EQ (BinaryData::index_html[BinaryData::index_htmlSize], '\0') << "text resources are zero-terminated";
}

TEST (EmbeddedResources, LookupByIdentifier)
{
    struct Case
    {
        const char* name;
        const char* expectedData;
        int expectedSize;
    };

    const Case cases[] {
        { nullptr, nullptr, 0 },
        { "", nullptr, 0 },
        { "index_html", BinaryData::index_html, BinaryData::index_htmlSize },
        { "paper1_jpg", BinaryData::paper1_jpg, BinaryData::paper1_jpgSize },
        { "index.html", nullptr, 0 },     // a file name, not an identifier
        { "INDEX_HTML", nullptr, 0 },
        { "index_htm\xE9", nullptr, 0 }, // a high byte that matches nothing
        // Same hash as "index_html" once the 0xF0 byte counts as -16: a matching hash is a match.
        { "index_htq\xF0", BinaryData::index_html, BinaryData::index_htmlSize },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name == nullptr ? "(null)" : c.name);
        int size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (c.name, size), c.expectedData);
        EXPECT_EQ (size, c.expectedSize);
    }

    int size = 0;
    EXPECT_TRUE (juce::String (BinaryData::getNamedResource ("index_html", size)).startsWith ("<!DOCTYPE html>"));
}

TEST (EmbeddedResources, OriginalFilenameByExactIdentifier)
{
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("paper1_jpg"), "paper1.jpg");
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("snake_NA_0145_png"), "snake_NA_0145.png");
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("paper1.jpg"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("index_htq\xF0"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (""), nullptr);
}
