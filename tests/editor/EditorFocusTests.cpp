// A click or a drag on the page leaves the keyboard with the host's window: a DAW acts on the keys
// typed while the plug-in's window is in front (the transport's space bar, undo, its shortcuts),
// and the page has no use for them.

#include <cmath>
#include <functional>

#include "EditorSession.h"
#include "PagePixels.h"
#include "XWindows.h"

using namespace velmora;
using namespace velmora::editortest;

class EditorFocus : public OpenEditorTest
{
protected:
    void SetUp() override
    {
        OpenEditorTest::SetUp();

        if (HasFatalFailure() || IsSkipped())
            return;

        session->getWindow().onKeyPress = [this] (const juce::KeyPress& key) { keysReceived.add (key.getTextDescription()); };
    }

    // Types a space and waits until the host's window reports it.
    bool hostReceivesAKey()
    {
        const auto before = keysReceived.size();
        typeKey ("space");
        return waitFor ([&] { return keysReceived.size() > before; }) && keysReceived[before] == "spacebar";
    }

    juce::StringArray keysReceived;
};

TEST_F (EditorFocus, ClicksAndDragsOnThePageLeaveTheKeyboardWithTheHost)
{
    ASSERT_TRUE (hostReceivesAKey()) << "the host's window has no keyboard to begin with: the focus is on "
                                     << xwindows::describeWindow (xwindows::getInputFocus());

    // The page's knob covers its range in 200 pixels of travel, upward to raise it.
    constexpr int knobTravel = 40;
    constexpr float knobChange = knobTravel / 200.0f;

    struct Interaction
    {
        const char* control;
        std::function<void()> perform;
        const char* parameter;
        float expectedNormalised;
    };

    // Each one changes its parameter from its default (INTENSITY 50 %, MODEL MAGNETIC,
    // QUALITY MID, AUTOGAIN off), which shows that the page still gets the pointer.
    const Interaction interactions[] {
        { "knob", [&] { session->drag (layout::knob, { 0, -knobTravel }); }, "INTENSITY", 0.5f + knobChange },
        { "TUBE", [&] { session->click (layout::tube); }, "MODEL", 1.0f / 3.0f },
        { "HIGH", [&] { session->click (layout::high); }, "QUALITY", 1.0f },
        { "AUTOGAIN", [&] { session->click (layout::autogain); }, "AUTOGAIN", 1.0f },
    };

    for (const auto& interaction : interactions)
    {
        SCOPED_TRACE (interaction.control);
        const auto focusBefore = xwindows::getInputFocus();

        interaction.perform();

        EXPECT_TRUE (waitFor ([&] { return std::abs (session->getParameter (interaction.parameter) - interaction.expectedNormalised) < 1.0e-3f; }))
            << interaction.parameter << " is " << session->getParameter (interaction.parameter);

        // By now the page has handled the press, and the plug-in whatever its window was asked.
        EXPECT_EQ (xwindows::describeWindow (xwindows::getInputFocus()), xwindows::describeWindow (focusBefore))
            << "the keyboard moved";
        EXPECT_TRUE (hostReceivesAKey()) << "a key typed after it went to "
                                         << xwindows::describeWindow (xwindows::getInputFocus());
    }
}
