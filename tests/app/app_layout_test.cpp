// The main window's layout as the user first sees it on the screen: the "Folder List" pane's width and the ribbon.
// It reads the screen, so it runs in the program that runs alone.
#include "app_harness.h"

#include "app/file_view.h"
#include "app/ribbon_bar.h"
#include "app/velmora_app.h"
#include "res/control_ids.h"

#include <gtest/gtest.h>

#include <wx/aui/dockart.h>
#include <wx/image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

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

TEST_F(MainWindowLayoutTest, RibbonHasTheApplicationButtonInItsCorner)
{
    CAppHarness::Pump(100);
    CRibbonMainButton* button = Frame().m_MainButton;
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->IsShownOnScreen());
    EXPECT_EQ(button->GetSize(), wxSize(42, 42));
    EXPECT_EQ(button->GetBitmap().GetSize(), wxSize(42, 42));
    EXPECT_TRUE(button->GetLabel().empty());
    EXPECT_EQ(button->GetToolTipText(), "Velmora Tidewell");
    // Top left, beside the ribbon, overlapping nothing of it.
    const wxRect rect = button->GetScreenRect();
    const wxPoint client = Frame().ClientToScreen(wxPoint(0, 0));
    EXPECT_LE(rect.x - client.x, 4);
    EXPECT_LE(rect.y - client.y, 4);
    EXPECT_FALSE(rect.Intersects(Frame().m_wndRibbonBar->GetScreenRect()));
}

/// What the screen shows in `rect`, read from the display server (the toolkit's screen reading may show an older
/// picture), or an empty image.
wxImage ScreenImage(const wxRect& rect)
{
    const std::string file = CAppHarness::IsolatedFolder() + "/screen.png";
    const std::string command = "import -silent -window root -crop " + std::to_string(rect.width) + "x" +
                                std::to_string(rect.height) + "+" + std::to_string(rect.x) + "+" +
                                std::to_string(rect.y) + " +repage '" + file + "'";
    if (std::system(command.c_str()) != 0)
        return wxImage();
    wxImage image;
    image.LoadFile(file, wxBITMAP_TYPE_PNG);
    std::remove(file.c_str());
    return image;
}

/// The darkest pixel's brightness (0 to 255) in the lower third of a ribbon button, where its label is, as the
/// screen shows it.
int DarkestLabelPixel(CRibbonBarCls& ribbon, int id)
{
    for (CRibbonButtonBarCls* bar : ribbon.m_buttonBars) {
        const wxRect item = bar->GetItemRect(id);
        if (item.IsEmpty())
            continue;
        const wxImage image = ScreenImage(wxRect(bar->ClientToScreen(wxPoint(item.x, item.y + item.height * 2 / 3)),
                                                 wxSize(item.width, item.height / 3)));
        EXPECT_TRUE(image.IsOk()) << "the screen could not be read";
        int darkest = 255;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                darkest = std::min(darkest, (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y)) / 3);
        return darkest;
    }
    ADD_FAILURE() << "no ribbon button " << id;
    return -1;
}

TEST_F(MainWindowLayoutTest, DisabledStopGreysItsLabel)
{
    theApp.SetProcessRunning(0);
    Frame().Raise();
    CAppHarness::Pump(200);
    ASSERT_FALSE(Frame().m_wndRibbonBar->FindButton(ID_PROCESS_STOP)->enabled);
    const int open = DarkestLabelPixel(*Frame().m_wndRibbonBar, ID_MBOX_OPEN);
    const int stop = DarkestLabelPixel(*Frame().m_wndRibbonBar, ID_PROCESS_STOP);
    EXPECT_LT(open, 90) << "the enabled label is dark";
    EXPECT_GT(stop, open + 60) << "the disabled label is grey";

    theApp.SetProcessRunning(1);
    CAppHarness::Pump(200);
    ASSERT_TRUE(Frame().m_wndRibbonBar->FindButton(ID_PROCESS_STOP)->enabled);
    EXPECT_LT(DarkestLabelPixel(*Frame().m_wndRibbonBar, ID_PROCESS_STOP), 90) << "enabled again: dark";
    theApp.SetProcessRunning(0);
    CAppHarness::Pump(100);
}

}  // namespace
}  // namespace vt
