// The built bundle's editor in the project's host, with the real web view, on an X display.

#include "EditorSession.h"
#include "PagePixels.h"

using namespace velmora::editortest;

class EditorPage : public OpenEditorTest
{
};

TEST_F (EditorPage, OpensAtItsFixedSizeAndShowsThePage)
{
    const auto bounds = session->getWindow().getEditorBounds();
    EXPECT_EQ (bounds.getWidth(), layout::width);
    EXPECT_EQ (bounds.getHeight(), layout::height);

    // The plug-in's view tells the host that it cannot be resized.
    ASSERT_NE (session->getWindow().getEditor(), nullptr);
    EXPECT_FALSE (session->getWindow().getEditor()->isResizable());

    saveArtefact (firstPage, "page");
    EXPECT_EQ (findPageFaults (firstPage).joinIntoString ("; "), "");

    // The first picture has been replaced by the parameters' defaults: MAGNETIC and MID.
    EXPECT_TRUE (looksActive (firstPage, layout::magnetic));
    EXPECT_TRUE (looksActive (firstPage, layout::mid));
    EXPECT_FALSE (looksActive (firstPage, layout::low));
    EXPECT_FALSE (looksActive (firstPage, layout::autogain));
}
