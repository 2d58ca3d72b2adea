// The built bundle's editor in the project's host, with the real web view, on an X display.

#include "EditorSession.h"
#include "PagePixels.h"
#include "TestDisplay.h"

using namespace velmora::editortest;

TEST (EditorPage, OpensAtItsFixedSizeAndShowsThePage)
{
    VELMORA_SKIP_WITHOUT_DISPLAY();
    EditorSession session;
    ASSERT_TRUE (session.isOpen());

    const auto bounds = session.getWindow().getEditorBounds();
    EXPECT_EQ (bounds.getWidth(), layout::width);
    EXPECT_EQ (bounds.getHeight(), layout::height);

    // The plug-in's view tells the host that it cannot be resized.
    ASSERT_NE (session.getWindow().getEditor(), nullptr);
    EXPECT_FALSE (session.getWindow().getEditor()->isResizable());

    const auto page = session.waitForPage();
    ASSERT_TRUE (page.isValid());
    saveArtefact (page, "page");

    EXPECT_EQ (findPageFaults (page).joinIntoString ("; "), "");

    // The first picture has been replaced by the parameters' defaults: MAGNETIC and MID.
    EXPECT_TRUE (looksActive (page, layout::magnetic));
    EXPECT_TRUE (looksActive (page, layout::mid));
    EXPECT_FALSE (looksActive (page, layout::low));
    EXPECT_FALSE (looksActive (page, layout::autogain));
}
