// The resource provider against the page itself: every address the page, and each script it
// loads, refers to is served whole with the MIME type that kind of file needs; anything else is
// logged and not found.
#include <gtest/gtest.h>

#include <WebResourceSources.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "editor/ResourceProvider.h"

namespace
{
    std::string bytesOf (const std::vector<std::byte>& data)
    {
        return { reinterpret_cast<const char*> (data.data()), data.size() };
    }

    // What the web view needs for each kind of file: the page's scripts are modules, which only
    // run when served as JavaScript.
    std::string mimeTypeFor (const std::string& path)
    {
        static const std::map<std::string, std::string> byExtension {
            { ".html", "text/html" }, { ".js", "text/javascript" }, { ".jpg", "image/jpeg" }, { ".png", "image/png" },
        };

        const auto dot = path.rfind ('.');
        const auto found = dot == std::string::npos ? byExtension.end() : byExtension.find (path.substr (dot));
        return found != byExtension.end() ? found->second : "no type for " + path;
    }

    // The file the build took the served bytes from: under web/, or in the framework tree.
    std::string sourceBytesOf (const std::string& path)
    {
        for (const auto& source : velmora::webresources::sourceFiles)
            if (path == source.path)
            {
                juce::MemoryBlock data;
                EXPECT_TRUE (juce::File (source.file).loadFileAsData (data)) << source.file;
                return { static_cast<const char*> (data.getData()), data.getSize() };
            }

        ADD_FAILURE() << "no source file for " << path;
        return {};
    }

    // The addresses a page or script refers to: src and href attributes, url() in styles, import
    // specifiers, and quoted file names in scripts (the page picks its illustrations from a list).
    std::set<std::string> referencesIn (const std::string& text)
    {
        static const std::regex patterns[] {
            std::regex (R"re((?:src|href)\s*=\s*["']([^"']+)["'])re"),
            std::regex (R"re(url\(\s*["']?([^"')]+)["']?\s*\))re"),
            std::regex (R"re(\bimport\b[^"'();]*["']([^"']+)["'])re"),
            std::regex (R"re(["'`]([\w./-]+\.(?:html|js|mjs|css|png|jpe?g|gif|svg|webp|woff2?|ttf|json))["'`])re"),
        };

        std::set<std::string> found;

        for (const auto& pattern : patterns)
            for (auto match = std::sregex_iterator (text.begin(), text.end(), pattern); match != std::sregex_iterator(); ++match)
                found.insert ((*match)[1].str());

        return found;
    }

    // A reference resolved against the address of the file that makes it, as a browser does.
    std::string resolve (const std::string& reference, const std::string& from)
    {
        const auto joined = reference.rfind ('/', 0) == 0 ? reference : from.substr (0, from.rfind ('/') + 1) + reference;
        std::vector<std::string> segments;
        size_t start = 1;

        while (start <= joined.size())
        {
            const auto end = std::min (joined.find ('/', start), joined.size());
            const auto segment = joined.substr (start, end - start);

            if (segment == "..")
            {
                if (! segments.empty())
                    segments.pop_back();
            }
            else if (segment != ".")
            {
                segments.push_back (segment);
            }

            start = end + 1;
        }

        std::string resolved;

        for (const auto& segment : segments)
            resolved += "/" + segment;

        return resolved.empty() || joined.back() == '/' ? resolved + "/" : resolved;
    }

    struct Answer
    {
        std::optional<juce::WebBrowserComponent::Resource> resource;
        std::string logged;
    };

    Answer ask (const std::string& path)
    {
        testing::internal::CaptureStderr();
        auto resource = velmora::getResource (path);
        return { std::move (resource), testing::internal::GetCapturedStderr() };
    }
} // namespace

TEST (ResourceProvider, ServesThePageAtEachAddressTheWebViewMayAskFirst)
{
    const auto page = sourceBytesOf ("/index.html");
    ASSERT_FALSE (page.empty());

    for (const auto* address : { "/", "", "/index.html" })
    {
        SCOPED_TRACE ("\"" + std::string (address) + "\"");
        const auto answer = ask (address);
        ASSERT_TRUE (answer.resource.has_value());
        EXPECT_EQ (answer.logged, "");
        EXPECT_EQ (answer.resource->mimeType, "text/html");
        EXPECT_EQ (bytesOf (answer.resource->data), page);
    }
}

// Follows every reference from the page, and from the scripts it loads, as the web view would.
TEST (ResourceProvider, ServesEveryAddressThePageRefersToWholeAndWithItsType)
{
    std::vector<std::string> toVisit { "/index.html" };
    std::set<std::string> visited;

    while (! toVisit.empty())
    {
        const auto path = toVisit.back();
        toVisit.pop_back();

        if (! visited.insert (path).second)
            continue;

        SCOPED_TRACE (path);
        const auto answer = ask (path);
        ASSERT_TRUE (answer.resource.has_value()) << "the page needs it, but it is not served";
        EXPECT_EQ (answer.logged, "");
        EXPECT_EQ (answer.resource->mimeType.toStdString(), mimeTypeFor (path));

        const auto served = bytesOf (answer.resource->data);
        EXPECT_TRUE (served == sourceBytesOf (path)) << "the served bytes differ from the file's";

        if (answer.resource->mimeType == juce::String ("text/html") || answer.resource->mimeType == juce::String ("text/javascript"))
            for (const auto& reference : referencesIn (served))
                toVisit.push_back (resolve (reference, path));
    }

    // Nothing is compiled in that the page never asks for.
    for (const auto& source : velmora::webresources::sourceFiles)
        EXPECT_TRUE (visited.count (source.path) > 0) << source.path << " is served but nothing refers to it";

    EXPECT_GT (visited.size(), 2u) << "the references were not found";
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
        const auto answer = ask (path);
        EXPECT_FALSE (answer.resource.has_value());
        EXPECT_EQ (answer.logged, std::string ("Resource not found: ") + path + "\n");
    }
}

TEST (ResourceProvider, EachRequestGetsItsOwnCopy)
{
    auto first = velmora::getResource ("/img/paper1.jpg");
    const auto second = velmora::getResource ("/img/paper1.jpg");
    ASSERT_TRUE (first && second);
    EXPECT_EQ (first->data, second->data);
    EXPECT_NE (first->data.data(), second->data.data());

    const auto original = second->data[0];
    first->data[0] = ~original;
    EXPECT_NE (first->data, second->data);
    EXPECT_EQ (velmora::getResource ("/img/paper1.jpg")->data[0], original);
}
