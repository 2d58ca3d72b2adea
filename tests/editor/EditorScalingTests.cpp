// The editor at the scales a HiDPI desktop and a host give it: the whole page fills the window,
// drawn at one scale, and a click lands on the button drawn under the pointer.

#include <cmath>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include "EditorSession.h"
#include "PagePixels.h"
#include "XWindows.h"

using namespace velmora::editortest;

namespace
{
    // Where the scale comes from: a variable of the GTK environment or the display's X
    // resources, in place while the editor opens (as on a desktop that scales GTK programs or
    // their fonts), or the content scale a host gives the editor.
    struct ScaleSource
    {
        const char* name;
        const char* variable;
        const char* value;
        const char* resources;
        float hostScale;
        float windowScale; // the editor's window, relative to its 600 x 450 pixels at scale 1
    };

    const ScaleSource scaleSources[] {
        { "GdkScale2", "GDK_SCALE", "2", "", 1.0f, 1.0f },
        { "GdkDpiScale2", "GDK_DPI_SCALE", "2", "", 1.0f, 1.0f },
        { "XftDpi192", nullptr, nullptr, "Xft.dpi:\t192\n", 1.0f, 1.0f },
        { "HostScale2", nullptr, nullptr, "", 2.0f, 2.0f },
        { "HostScale1_5", nullptr, nullptr, "", 1.5f, 1.5f },
    };

    void PrintTo (const ScaleSource& source, std::ostream* stream)
    {
        *stream << source.name;
    }

    std::string sourceName (const testing::TestParamInfo<ScaleSource>& source)
    {
        return source.param.name;
    }

    class ScopedEnvironmentVariable
    {
    public:
        ScopedEnvironmentVariable (const char* nameToSet, const char* value)
            : name (nameToSet)
        {
            if (name == nullptr)
                return;

            if (const auto* old = std::getenv (name))
                previous = old;

            ::setenv (name, value, 1);
        }

        ~ScopedEnvironmentVariable()
        {
            if (name == nullptr)
                return;

            if (previous.has_value())
                ::setenv (name, previous->c_str(), 1);
            else
                ::unsetenv (name);
        }

    private:
        const char* name;
        std::optional<std::string> previous;
    };
} // namespace

class EditorScaling : public testing::TestWithParam<ScaleSource>
{
protected:
    // The page at scale 1, drawn once for the whole suite, is what every scale is compared with:
    // once it shows the parameters' values (QUALITY's MID, which the page's first picture does
    // not show) and has stopped changing.
    static void SetUpTestSuite()
    {
        if (! display::isAvailable())
            return;

        EditorSession session;
        session.waitForPicture ([] (const juce::Image& picture) { return looksActive (picture, layout::mid); }, pageTimeoutMs);
        pageAtScaleOne = session.waitForPage();
    }

    static void TearDownTestSuite() { pageAtScaleOne = {}; }

    static inline juce::Image pageAtScaleOne;
};

TEST_P (EditorScaling, ThePageFillsTheWindowAtOneScaleAndTakesClicksWhereItIsDrawn)
{
    VELMORA_SKIP_WITHOUT_DISPLAY();
    ASSERT_TRUE (pageAtScaleOne.isValid()) << "the editor drew no page at scale 1";
    const auto& source = GetParam();

    std::unique_ptr<EditorSession> session;
    {
        // The web view's helper process takes its environment and settings when the editor opens.
        const ScopedEnvironmentVariable variable (source.variable, source.value);
        const xwindows::ScopedResources resources (source.resources);
        session = std::make_unique<EditorSession> (source.hostScale);
    }

    ASSERT_TRUE (session->isOpen());
    const juce::Rectangle<int> expectedSize (juce::roundToInt (layout::width * source.windowScale),
                                             juce::roundToInt (layout::height * source.windowScale));

    // The page loads and hears the parameters' values over a while: wait until it matches.
    const auto page = session->waitForPicture ([&] (const juce::Image& picture)
    {
        return picture.getBounds() == expectedSize && findDifferencesFromPage (picture, pageAtScaleOne).isEmpty();
    }, pageTimeoutMs);
    ASSERT_TRUE (page.isValid()) << "the editor showed nothing";
    saveArtefact (page, juce::String ("scale-") + source.name);

    EXPECT_EQ (page.getBounds(), expectedSize);
    EXPECT_EQ (findDifferencesFromPage (page, pageAtScaleOne).joinIntoString ("; "), "");

    // MODEL starts at MAGNETIC.
    session->click (layout::transformer);
    EXPECT_TRUE (waitFor ([&] { return std::abs (session->getParameter ("MODEL") - 2.0f / 3.0f) < 1.0e-3f; }))
        << "MODEL is " << session->getParameter ("MODEL");
}

INSTANTIATE_TEST_SUITE_P (EachSource, EditorScaling, testing::ValuesIn (scaleSources), sourceName);
