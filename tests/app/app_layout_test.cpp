// The main window's layout as the user first sees it: the "Folder List" pane's width and the ribbon's look.
#include "app_harness.h"

#include "app/file_view.h"
#include "app/ribbon_bar.h"
#include "res/control_ids.h"

#include <gtest/gtest.h>

#include <wx/aui/dockart.h>

namespace vt {
namespace {

using test::CAppHarness;

class MainWindowLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CAppHarness::Start()); }
    CMainFrame& Frame() { return CAppHarness::Frame(); }
};

TEST_F(MainWindowLayoutTest, FolderListStartsTwoHundredPixelsWide)
{
    // The pane as the user sees it: its window with the gripper beside it and the border round both.
    CAppHarness::Pump(200);
    wxAuiDockArt* art = Frame().GetDockManager().GetArtProvider();
    const int frameWidth =
        art->GetMetric(wxAUI_DOCKART_GRIPPER_SIZE) + 2 * art->GetMetric(wxAUI_DOCKART_PANE_BORDER_SIZE);
    const wxAuiPaneInfo& pane = Frame().GetDockManager().GetPane(Frame().m_wndFileView);
    EXPECT_EQ(pane.rect.width, Frame().m_wndFileView->GetSize().x);
    EXPECT_EQ(Frame().m_wndFileView->GetSize().x + frameWidth, 200);
    EXPECT_GE(Frame().m_wndFileView->GetSize().y, 200);
}

}  // namespace
}  // namespace vt
