// The real main window driven with the real pointer and keyboard, as a user drives it. The pointer is shared by
// every window of the display, so this program runs alone.
#include "app_harness.h"

#include "app/file_dialog.h"
#include "app/ribbon_bar.h"
#include "foldertree/xhtml_tree.h"
#include "res/control_ids.h"
#include "res/string_table.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/hyperlink.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <functional>

namespace vt {
namespace {

using test::CAppHarness;

/// Runs `step` once, inside whichever event loop runs (a modal box's included), as soon as `ready` says so.
class CWhenReady : public wxTimer {
public:
    CWhenReady(std::function<bool()> ready, std::function<void()> step)
        : m_ready(std::move(ready)), m_step(std::move(step))
    {
        Start(30);
    }
    bool Done() const { return m_done; }

private:
    void Notify() override
    {
        if (m_done || m_running || !m_ready())
            return;
        m_running = true;
        Stop();
        m_step();
        m_done = true;
    }
    std::function<bool()> m_ready;
    std::function<void()> m_step;
    bool m_done = false;
    bool m_running = false;
};

class PointerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CAppHarness::Start());
        CAppHarness::Boxes().clear();
        theApp.SetProcessRunning(0);
        Frame().Raise();
        WaitUntilSettled(Frame());
    }
    CMainFrame& Frame() { return CAppHarness::Frame(); }

    /// Without a window manager a window's place settles a little after it is shown: wait until it stops moving.
    static void WaitUntilSettled(wxWindow& window)
    {
        wxPoint origin = window.GetScreenPosition();
        for (int i = 0; i < 50; ++i) {
            CAppHarness::Pump(20);
            const wxPoint now = window.GetScreenPosition();
            if (now == origin && window.IsShownOnScreen() && i >= 5)
                break;
            origin = now;
        }
    }

    /// Moves the real pointer to `target` (first a little off, so that arriving is a real motion).
    void MoveTo(const wxPoint& target)
    {
        m_sim.MouseMove(target + wxPoint(0, 12));
        CAppHarness::Pump(40);
        m_sim.MouseMove(target);
        CAppHarness::Pump(60);
    }
    void Click(const wxPoint& target)
    {
        MoveTo(target);
        m_sim.MouseDown();
        CAppHarness::Pump(40);
        m_sim.MouseUp();
        CAppHarness::Pump(80);
    }
    /// Presses on `from`, drags by `by` in small steps and lets go.
    void Drag(const wxPoint& from, const wxPoint& by)
    {
        MoveTo(from);
        m_sim.MouseDown();
        CAppHarness::Pump(60);
        constexpr int kSteps = 6;
        for (int i = 1; i <= kSteps; ++i) {
            m_sim.MouseMove(from + wxPoint(by.x * i / kSteps, by.y * i / kSteps));
            CAppHarness::Pump(40);
        }
        m_sim.MouseUp();
        CAppHarness::Pump(120);
    }
    /// The screen point of the ribbon button `id`.
    wxPoint RibbonButtonPoint(int id)
    {
        for (CRibbonButtonBarCls* bar : Frame().m_wndRibbonBar->m_buttonBars) {
            const wxRect rect = bar->GetItemRect(id);
            if (!rect.IsEmpty())
                return bar->ClientToScreen(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 3));
        }
        ADD_FAILURE() << "no ribbon button " << id;
        return wxPoint();
    }

    wxUIActionSimulator m_sim;
};

wxPoint Centre(const wxRect& rect)
{
    return rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2);
}

/// A point of the box's surface that no child covers.
wxPoint FreeSurfacePoint(wxDialog& dialog)
{
    const wxSize client = dialog.GetClientSize();
    for (int y = client.y - 3; y > 0; y -= 3)
        for (int x = 3; x < client.x / 4; x += 3) {
            bool covered = false;
            for (wxWindow* child : dialog.GetChildren())
                covered = covered || child->GetRect().Inflate(2).Contains(x, y);
            if (!covered)
                return dialog.ClientToScreen(wxPoint(x, y));
        }
    ADD_FAILURE() << "the box has no free surface";
    return wxPoint();
}

TEST_F(PointerTest, AboutBoxIsDraggedFromEachPartThenClosedWithOkAndOpenedAgain)
{
    CMainFrame& frame = Frame();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        bool closedByOk = false;
        CWhenReady drive(
            [&] {
                wxDialog* box = frame.m_dlgAbout.GetWindow();
                return box && box->IsModal() && box->IsShownOnScreen();
            },
            [&] {
                wxDialog& box = *frame.m_dlgAbout.GetWindow();
                WaitUntilSettled(box);
                wxStaticBitmap* banner = nullptr;
                for (wxWindow* child : box.GetChildren())
                    if (auto* picture = dynamic_cast<wxStaticBitmap*>(child))
                        banner = picture;
                ASSERT_NE(banner, nullptr);
                // Every text has room for its one line in the fonts this machine has, inside the box, and no two
                // overlap.
                CVelmoraAboutDlg& about = frame.m_dlgAbout;
                const std::vector<wxWindow*> texts = {about.m_wndProduct, about.m_wndNotice, about.m_wndWebsite,
                                                      about.m_wndSupport, about.m_wndSales};
                const wxRect client(box.GetClientSize());
                for (size_t i = 0; i < texts.size(); ++i) {
                    SCOPED_TRACE(texts[i]->GetLabel().ToStdString());
                    const wxSize line = texts[i]->GetTextExtent(texts[i]->GetLabel());
                    EXPECT_GE(texts[i]->GetSize().x, line.x);
                    EXPECT_GE(texts[i]->GetSize().y, line.y);
                    EXPECT_TRUE(client.Contains(texts[i]->GetRect())) << "runs past the box's edge";
                    for (size_t j = i + 1; j < texts.size(); ++j)
                        EXPECT_FALSE(texts[i]->GetRect().Intersects(texts[j]->GetRect()))
                            << "overlaps " << texts[j]->GetLabel();
                }
                EXPECT_TRUE(client.Contains(box.FindWindow(wxID_OK)->GetRect()));
                struct Part {
                    const char* name;
                    std::function<wxPoint()> point;
                };
                const Part parts[] = {
                    {"banner", [&] { return Centre(banner->GetScreenRect()); }},
                    {"product line", [&] { return Centre(frame.m_dlgAbout.m_wndProduct->GetScreenRect()); }},
                    {"notice line", [&] { return Centre(frame.m_dlgAbout.m_wndNotice->GetScreenRect()); }},
                    {"free surface", [&] { return FreeSurfacePoint(box); }},
                };
                const wxPoint by(36, 22);
                int sign = 1;
                for (const Part& part : parts) {
                    SCOPED_TRACE(part.name);
                    const wxPoint before = box.GetPosition();
                    Drag(part.point(), by * sign);
                    const wxPoint moved = box.GetPosition() - before;
                    EXPECT_NEAR(moved.x, by.x * sign, 2);
                    EXPECT_NEAR(moved.y, by.y * sign, 2);
                    EXPECT_EQ(wxWindow::GetCapture(), nullptr) << "the mouse is still captured after the release";
                    sign = -sign;
                }
                // Enter and Escape, typed over the box, leave it open.
                MoveTo(Centre(banner->GetScreenRect()));
                for (int key : {WXK_RETURN, WXK_ESCAPE}) {
                    m_sim.Char(key);
                    CAppHarness::Pump(80);
                }
                EXPECT_TRUE(box.IsModal());
                // OK, clicked with the pointer, closes the box.
                Click(Centre(box.FindWindow(wxID_OK)->GetScreenRect()));
                CAppHarness::PumpUntil([&] { return !box.IsModal(); }, 3000);
                closedByOk = !box.IsModal();
                if (box.IsModal()) {
                    ADD_FAILURE() << "OK did not close the box";
                    if (wxWindow* holder = wxWindow::GetCapture())
                        holder->ReleaseMouse();
                    box.EndModal(wxID_CANCEL);
                }
            });
        // The About button of the ribbon, clicked with the pointer, shows the box; the step above runs inside it.
        Click(RibbonButtonPoint(ID_ABOUT_SHOW));
        EXPECT_TRUE(CAppHarness::PumpUntil([&] { return drive.Done() && !frame.m_dlgAbout.GetWindow(); }, 20000));
        EXPECT_TRUE(closedByOk);
        EXPECT_EQ(wxWindow::GetCapture(), nullptr);
        CAppHarness::Pump(100);
    }
}

TEST_F(PointerTest, ARibbonButtonLetsGoOfItsTipItsLightAndItsPressBeforeItsDialogShows)
{
    CMainFrame& frame = Frame();
    CRibbonButtonBarCls* bar = nullptr;
    for (CRibbonButtonBarCls* b : frame.m_wndRibbonBar->m_buttonBars)
        if (!b->GetItemRect(ID_SNAPSHOT_SAVE).IsEmpty())
            bar = b;
    ASSERT_NE(bar, nullptr);
    // The snapshot's Save asks for a file once the tree holds an item.
    frame.m_pFolderTree->InsertTreeItem(L"held.mbox", 1, 1);
    MoveTo(RibbonButtonPoint(ID_SNAPSHOT_SAVE));
    CAppHarness::Pump(1200);  // long enough for the tip to come up
    EXPECT_NE(bar->GetHoveredItem(), nullptr);
    EXPECT_NE(bar->GetToolTip(), nullptr);

    bool asked = false;
    const bool shots = std::getenv("VT_SCREENSHOT_DIR") != nullptr;
    SetFileDialogFunction([&](const FileDialogRequest& request) {
        asked = true;
        EXPECT_EQ(bar->GetToolTip(), nullptr) << "the tip stays in front of the dialog";
        EXPECT_EQ(bar->GetHoveredItem(), nullptr) << "the button stays lit behind the dialog";
        EXPECT_EQ(bar->GetActiveItem(), nullptr) << "the button stays pressed behind the dialog";
        if (!shots)
            return std::wstring();
        // The system's own dialog, held up for a while so that a screenshot can be taken from outside, then
        // cancelled.
        CWhenReady close(
            [] {
                for (wxWindow* w : wxTopLevelWindows)
                    if (auto* d = dynamic_cast<wxFileDialog*>(w); d && d->IsModal())
                        return true;
                return false;
            },
            [] {
                CAppHarness::Pump(6000);
                for (wxWindow* w : wxTopLevelWindows)
                    if (auto* d = dynamic_cast<wxFileDialog*>(w); d && d->IsModal())
                        d->EndModal(wxID_CANCEL);
            });
        return ShowSystemFileDialog(request);
    });
    m_sim.MouseDown();
    CAppHarness::Pump(40);
    m_sim.MouseUp();
    EXPECT_TRUE(CAppHarness::PumpUntil([&] { return asked && theApp.IsProcessRunning() == 0; }, 20000));
    CAppHarness::Pump(100);
    SetFileDialogFunction(nullptr);
    EXPECT_EQ(bar->GetHoveredItem(), nullptr);
    EXPECT_EQ(bar->GetActiveItem(), nullptr);
    frame.m_pFolderTree->RemoveAllItems();
    MoveTo(frame.GetScreenRect().GetBottomRight() - wxPoint(40, 40));
}

}  // namespace
}  // namespace vt
