// The real main window: title, ribbon, command rules, panes, caption and status bars, log, grid and viewer.
#include "app_harness.h"

#include "app/caption_bar.h"
#include "app/ferrox_view.h"
#include "app/file_view.h"
#include "app/grid_ctrl.h"
#include "app/file_dialog.h"
#include "app/grid_filter_bar.h"
#include "app/mail_grid_table.h"
#include "app/output_wnd.h"
#include "app/ribbon_bar.h"
#include "app/select_file_dlg.h"
#include "app/static_viewer.h"
#include "app/status_bar.h"
#include "app/web_browser.h"
#include "foldertree/xhtml_tree.h"
#include "os/settings_store.h"
#include "os/text_convert.h"
#include "os/user_messages.h"
#include "res/control_ids.h"
#include "res/string_table.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/hyperlink.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/stattext.h>
#include <wx/webview.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <thread>

namespace vt {
namespace {

using test::CAppHarness;

// Every test shares the one main window that CAppHarness::Start brings up, so SetUp and TearDown
// put back whatever a test may have changed in it.
class MainWindowTest : public ::testing::Test {
protected:
    // Boxes() and Answers() are emptied before each test, because tests count the recorded boxes
    // and read them by index (Boxes()[0]), and queued answers are used up in order.
    void SetUp() override
    {
        ASSERT_TRUE(CAppHarness::Start());
        CAppHarness::Boxes().clear();
        CAppHarness::Answers().clear();
        // A flag left at 1 by another test would make every job command refuse with
        // kMsgStopToContinue, as JobCommandsRefuseWhileBusy shows.
        theApp.SetProcessRunning(0);
    }
    void TearDown() override
    {
        // A job a test started (a row click previews) has ended before the next test: its worker would still
        // hand calls to the UI thread, and while it runs every command is refused.
        EXPECT_TRUE(CAppHarness::PumpUntil(Idle)) << "a job was still running at the end of the test";
        // Tests set the flag to 1 to provoke refusals; clearing it here also covers a test that
        // stopped at a failed ASSERT before clearing it itself.
        theApp.SetProcessRunning(0);
        // Both overrides outlive the test that set them; a test that failed between setting and
        // resetting them would leave them answering dialogs in later tests.
        SetFileDialogFunction(nullptr);
        CVelmoraFileSettingDlg::ShownHook() = nullptr;
        RestoreStartingPreview(Frame());
        RestoreEmptyGrid(Frame());
    }
    // Always the same frame for the whole program, never a fresh one per test.
    CMainFrame& Frame() { return CAppHarness::Frame(); }

    // Static and without captures, so it can be passed to PumpUntil directly and called from a
    // capture-less lambda.
    static bool Idle() { return !CAppHarness::Frame().GetJobRunner().IsWorkerActive(); }

    /// The one main window lives as long as the test program. A preview puts the viewer into the header layout,
    /// which the program keeps for as long as it runs, and leaves its page in the browser: the viewer gets back
    /// the layout and page it was created with, so that no test sees what an earlier one showed.
    static void RestoreStartingPreview(CMainFrame& frame)
    {
        // The five header texts are emptied so that a later paint shows no subject, sender,
        // recipient or date from an earlier preview.
        CVelmoraStaticViewer& viewer = *frame.m_pPreviewViewer;
        for (std::wstring* text : {&viewer.m_strSubject, &viewer.m_strFrom, &viewer.m_strTo, &viewer.m_strDate,
                                   &viewer.m_strAttachmentsLabel})
            text->clear();
        // The attachment list starts out empty and hidden; ViewerLayoutModes checks exactly that
        // before calling ResetPreview.
        viewer.m_wndAttachmentList->DeleteAllItems();
        viewer.m_wndAttachmentList->Hide();
        // 1 is the full-pane layout, where BrowserRect(800x400) is (10,10)-(789,389);
        // LayoutControls applies it to the controls and Refresh repaints the header band away.
        viewer.m_bBrowserFillsPane = 1;
        viewer.LayoutControls();
        viewer.Refresh();
        // Emptied so that no path from an earlier preview stays in the frame.
        frame.m_strPreviewPath.clear();
        const std::wstring productPage = theApp.GetProductPageUrl();
        // The browser navigates only when it is not already on the product page, which spares a
        // reload in the usual case; the wait accepts a null web view and gives up after 5000 ms.
        if (viewer.m_wndBrowser->GetLocation() != productPage) {
            viewer.m_wndBrowser->Navigate(productPage);
            wxWebView* web = viewer.m_wndBrowser->GetWebView();
            CAppHarness::PumpUntil([web] { return !web || !web->IsBusy(); }, 5000);
        }
    }

    /// A test that stopped half-way leaves no rows, sort order or filter text to the next one.
    static void RestoreEmptyGrid(CMainFrame& frame)
    {
        // Only fields holding text are emptied, since SetValue filters the grid at once; GetField
        // may return null, as it does for column 2.
        for (int col = 3; col < kMailGridColumns; ++col)
            if (wxTextCtrl* field = frame.m_pView->GetFilterBar()->GetField(col); field && !field->IsEmpty())
                field->SetValue("");
        // -1 drops the sort column before the rows go, the same order the grid test uses at its
        // end.
        frame.m_pMailGrid->SortByColumn(-1, true);
        frame.m_pMailGrid->RemoveAll();
    }
};

TEST_F(MainWindowTest, StartsWithTitleIdleStateAndStoredLook)
{
    CMainFrame& frame = Frame();
    EXPECT_EQ(frame.GetTitle().ToStdWstring(), kAppTitle);
    EXPECT_TRUE(frame.IsShown());
    // A maximize request may not be honoured without a window manager, so covering the display's
    // client area also counts.
    EXPECT_TRUE(frame.IsMaximized() || frame.GetSize() == wxGetClientDisplayRect().GetSize());
    EXPECT_EQ(theApp.IsProcessRunning(), 0);
    EXPECT_TRUE(theApp.m_arrMboxFiles.empty());
    // 215 is checked both in memory and in the settings file; the fallback 0 makes a missing key
    // fail rather than pass.
    EXPECT_EQ(theApp.m_nVisualStyle, 215);
    CSettingsStore stored(kSettingsAppName);  // a second reader of the same file
    EXPECT_EQ(stored.GetInt(kWorkspaceSection, kApplicationLookKey, 0), 215);
    EXPECT_TRUE(CAppHarness::Boxes().empty());
    // The preview starts on the product page, shown as a local page: nothing is fetched.
    EXPECT_EQ(frame.m_pPreviewViewer->m_wndBrowser->GetLocation(), kDefaultProductPageUrl);
}

TEST_F(MainWindowTest, RibbonHasTheNineButtonsInThreePanels)
{
    struct Expected {
        int id;
        const wchar_t* text;
        const wchar_t* tooltip;
        int image;
    };
    // Position i must match the i-th button of GetAllButtons; the ids are not contiguous (343 sits
    // between 315 and 317) and none of these buttons uses image 3.
    const Expected expected[] = {
        {313, L"Open", L"Select mbox file to recover.", 0},
        {314, L"Stop", L"Stop the process.", 1},
        {315, L"Save", L"Select folders to save data.", 2},
        {343, L"Export", L"Save list data to HTML file..", 4},
        {317, L"Log", L"Save log file for the recovery process.", 5},
        {318, L"Load", L"Load PST Recovery Snapshot.", 6},
        {319, L"Save", L"Save PST Recovery Snapshot.", 7},
        {322, L"Help", L"Help for Velmora Tidewell.", 8},
        {323, L"About", L"About Velmora Tidewell.", 9},
    };
    const auto buttons = Frame().m_wndRibbonBar->GetAllButtons();
    // Asserted first so that indexing both arrays in the loop stays in range.
    ASSERT_EQ(buttons.size(), std::size(expected));
    for (size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(buttons[i].id, expected[i].id);
        EXPECT_EQ(buttons[i].text, expected[i].text);
        EXPECT_EQ(buttons[i].tooltip, expected[i].tooltip);
        EXPECT_EQ(buttons[i].image, expected[i].image);
    }
    // One page holding three panels, compared as an ordered list: two panels carry the page's own
    // label, and wxDynamicCast skips children that are not panels.
    ASSERT_EQ(Frame().m_wndRibbonBar->GetPageCount(), 1u);
    wxRibbonPage* page = Frame().m_wndRibbonBar->GetPage(0);
    EXPECT_EQ(page->GetLabel(), "Velmora Tidewell");
    std::vector<wxString> panels;
    for (wxWindow* child : page->GetChildren())
        if (auto* panel = wxDynamicCast(child, wxRibbonPanel))
            panels.push_back(panel->GetLabel());
    EXPECT_EQ(panels, (std::vector<wxString>{"Velmora Tidewell", "Recovery Snapshots", "Velmora Tidewell"}));
}

TEST_F(MainWindowTest, StopIsEnabledExactlyWhileBusyAndAsksBeforeStopping)
{
    CMainFrame& frame = Frame();
    // The buttons' enabled state is checked only after events are pumped, so each change of the
    // flag is followed by a Pump before it is read.
    CAppHarness::Pump(50);
    EXPECT_FALSE(frame.m_wndRibbonBar->FindButton(ID_PROCESS_STOP)->enabled);
    EXPECT_TRUE(frame.m_wndRibbonBar->FindButton(ID_MBOX_OPEN)->enabled);
    frame.OnStop();  // idle: nothing, not even a question
    EXPECT_TRUE(CAppHarness::Boxes().empty());

    theApp.SetProcessRunning(1);
    CAppHarness::Pump(50);
    EXPECT_TRUE(frame.m_wndRibbonBar->FindButton(ID_PROCESS_STOP)->enabled);
    // Answers are used in order: the first OnStop box gets wxNO and leaves the job running, the
    // second gets wxYES.
    CAppHarness::Answers() = {wxNO, wxYES};
    frame.OnStop();
    EXPECT_EQ(theApp.IsProcessRunning(), 1);  // No: the job runs on
    frame.OnStop();
    EXPECT_EQ(theApp.IsProcessRunning(), 0);  // Yes: cleared at once
    ASSERT_EQ(CAppHarness::Boxes().size(), 2u);
    EXPECT_EQ(CAppHarness::Boxes()[0].text, kMsgConfirmStop);
    EXPECT_EQ(CAppHarness::Boxes()[0].caption, kAppTitle);
    EXPECT_TRUE(CAppHarness::Boxes()[0].style & wxYES_NO);
    // The question must belong to the frame, not float unowned on the screen.
    EXPECT_TRUE(CAppHarness::Boxes()[0].owned);
    CAppHarness::Pump(50);
    EXPECT_FALSE(frame.m_wndRibbonBar->FindButton(ID_PROCESS_STOP)->enabled);
}

TEST_F(MainWindowTest, JobCommandsRefuseWhileBusyAndHelpReportsAMissingFile)
{
    CMainFrame& frame = Frame();
    const int jobCommands[] = {ID_MBOX_OPEN, ID_MAILS_SAVE, ID_LIST_EXPORT_HTML, ID_LOG_SAVE, ID_SNAPSHOT_LOAD,
                               ID_SNAPSHOT_SAVE};
    // Idle, the file commands show their file dialog: cancelled here, they change nothing.
    SetFileDialogFunction([](const FileDialogRequest&) { return std::wstring(); });
    // Idle, Open shows the "Select File" dialog: cancelled here, it changes nothing.
    CVelmoraFileSettingDlg::ShownHook() = [](CVelmoraFileSettingDlg& dialog) { dialog.OnBnClickedCancel(); };
    // Each id is run twice: busy, it must give exactly one refusal box; idle, any box after index
    // 0 must be the command's own, never a second refusal.
    for (int id : jobCommands) {
        SCOPED_TRACE(id);
        CAppHarness::Boxes().clear();
        // Set again each round because the round before ended idle.
        theApp.SetProcessRunning(1);
        frame.RunCommand(id);
        ASSERT_EQ(CAppHarness::Boxes().size(), 1u);
        EXPECT_EQ(CAppHarness::Boxes()[0].text, kMsgStopToContinue);
        EXPECT_EQ(CAppHarness::Boxes()[0].caption, kAppTitle);
        EXPECT_TRUE(CAppHarness::Boxes()[0].style & wxICON_INFORMATION);
        theApp.SetProcessRunning(0);
        frame.RunCommand(id);
        // Idle: no busy refusal (the command may still answer with its own box, e.g. an empty tree).
        for (std::size_t k = 1; k < CAppHarness::Boxes().size(); ++k)
            EXPECT_NE(CAppHarness::Boxes()[k].text, kMsgStopToContinue);
        // A cancelled file dialog or Select File dialog starts no job.
        EXPECT_EQ(theApp.IsProcessRunning(), 0);
    }
    SetFileDialogFunction(nullptr);
    CVelmoraFileSettingDlg::ShownHook() = nullptr;
    // A click on a grid row is refused the same way.
    CAppHarness::Boxes().clear();
    theApp.SetProcessRunning(1);
    // Even refused, the message reports 1 as handled, and exactly one refusal box is recorded.
    EXPECT_EQ(SendMessageTo(&frame, WM_PREVIEW_MAIL, 0, 0), 1);
    ASSERT_EQ(CAppHarness::Boxes().size(), 1u);
    EXPECT_EQ(CAppHarness::Boxes()[0].text, kMsgStopToContinue);

    // Help does not look at the flag; without the help file beside the program it says so.
    CAppHarness::Boxes().clear();
    // Without this precondition the calls below would open the help instead of reporting it
    // missing.
    ASSERT_FALSE(std::filesystem::exists(ToFsPath(CMainFrame::HelpFilePath())));
    // The flag is still 1 from the grid click above: Help runs regardless, so the two calls, busy
    // and idle, give one box each and neither is a refusal.
    frame.RunCommand(ID_HELP_CONTENTS);
    theApp.SetProcessRunning(0);
    frame.RunCommand(ID_HELP_CONTENTS);
    ASSERT_EQ(CAppHarness::Boxes().size(), 2u);
    EXPECT_EQ(CAppHarness::Boxes()[1].text, kMsgHelpNotFound);

    // The empty document's keys change none of the run state.
    CAppHarness::Boxes().clear();
    // The menu events go straight into the frame's handlers; a box or a started job would show in
    // the checks below.
    for (int id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE}) {
        wxCommandEvent key(wxEVT_MENU, id);
        frame.ProcessWindowEvent(key);
    }
    EXPECT_TRUE(CAppHarness::Boxes().empty());
    EXPECT_EQ(theApp.IsProcessRunning(), 0);
    EXPECT_TRUE(theApp.m_arrMboxFiles.empty());
}

TEST_F(MainWindowTest, PanesTabsCaptionAndHiddenProgressBar)
{
    CMainFrame& frame = Frame();
    // GetPane hands back the manager's own pane info; IsOk is false when the window is not
    // managed, hence the ASSERT.
    wxAuiPaneInfo& folders = frame.GetDockManager().GetPane(frame.m_wndFileView);
    ASSERT_TRUE(folders.IsOk());
    EXPECT_EQ(folders.caption, "Folder List");
    EXPECT_TRUE(folders.IsShown());
    EXPECT_EQ(folders.dock_direction, wxAUI_DOCK_LEFT);
    EXPECT_TRUE(folders.IsLeftDockable());
    EXPECT_FALSE(folders.IsRightDockable() || folders.IsTopDockable() || folders.IsBottomDockable());
    EXPECT_FALSE(folders.HasCloseButton() || folders.HasPinButton() || folders.HasMaximizeButton());

    wxAuiPaneInfo& output = frame.GetDockManager().GetPane(frame.m_wndOutput);
    ASSERT_TRUE(output.IsOk());
    EXPECT_EQ(output.dock_direction, wxAUI_DOCK_BOTTOM);
    EXPECT_FALSE(output.HasCaption());
    EXPECT_FALSE(output.HasCloseButton() || output.HasPinButton());
    EXPECT_TRUE(output.IsLeftDockable() && output.IsRightDockable() && output.IsTopDockable());

    // The tree sits at (1, 1) inside the pane's one-pixel frame and reports to the frame.
    ASSERT_NE(frame.m_pFolderTree, nullptr);
    // One pixel of frame on each side: with a client area of 200x500 the tree is 198x498 at (1,1).
    EXPECT_EQ(frame.m_pFolderTree->GetPosition(), wxPoint(1, 1));
    EXPECT_EQ(frame.m_pFolderTree->GetSize(), frame.m_pFileView->GetClientSize() - wxSize(2, 2));
    // Folder notifications go to the frame itself.
    EXPECT_EQ(frame.m_pFolderTree->m_hFolderNotifyWnd, &frame);
    EXPECT_EQ(frame.m_pFolderTree->GetCheckBoxes(), 1);
    EXPECT_EQ(frame.m_pFolderTree->GetCheckPropagation(), 1);

    ASSERT_NE(frame.m_pOutputTabs, nullptr);
    ASSERT_EQ(frame.m_pOutputTabs->GetPageCount(), 2u);
    EXPECT_EQ(frame.m_pOutputTabs->GetPageText(0), "Log Window");
    EXPECT_EQ(frame.m_pOutputTabs->GetPageText(1), "File Viewer");
    EXPECT_EQ(frame.m_pOutputTabs->GetSelection(), 0);
    EXPECT_TRUE(frame.m_pOutputTabs->HasFlag(wxAUI_NB_BOTTOM));
    EXPECT_FALSE(frame.m_pOutputTabs->HasFlag(wxAUI_NB_CLOSE_BUTTON) ||
                 frame.m_pOutputTabs->HasFlag(wxAUI_NB_CLOSE_ON_ACTIVE_TAB) ||
                 frame.m_pOutputTabs->HasFlag(wxAUI_NB_CLOSE_ON_ALL_TABS));
    // The WPARAM selects the tab; the second send puts the log tab back so that later tests find
    // tab 0 selected.
    EXPECT_EQ(SendMessageTo(&frame, WM_SHOW_OUTPUT_TAB, 1, 0), 1);
    EXPECT_EQ(frame.m_pOutputTabs->GetSelection(), 1);
    SendMessageTo(&frame, WM_SHOW_OUTPUT_TAB, 0, 0);
    EXPECT_EQ(frame.m_pOutputTabs->GetSelection(), 0);

    ASSERT_NE(frame.m_pLogList, nullptr);
    EXPECT_TRUE(frame.m_pLogList->HasFlag(wxLC_REPORT));
    EXPECT_TRUE(frame.m_pLogList->HasFlag(wxLC_NO_HEADER));
    EXPECT_TRUE(frame.m_pLogList->HasFlag(wxLC_SINGLE_SEL));
    EXPECT_EQ(frame.m_pLogList->GetColumnCount(), 1);
    // A single headerless column wide enough that long log lines are not cut at the pane's width.
    EXPECT_EQ(frame.m_pLogList->GetColumnWidth(0), 1500);

    EXPECT_EQ(frame.m_wndCaptionBar->GetText(), L"Velmora Tidewell");
    EXPECT_TRUE(frame.m_wndCaptionBar->IsShown());
    // The text travels in a frame member and the message only says to apply it; the caption is set
    // back the same way.
    frame.m_strCaptionText = L"Listing";
    EXPECT_EQ(SendMessageTo(&frame, WM_SET_CAPTION_TEXT), 1);
    EXPECT_EQ(frame.m_wndCaptionBar->GetText(), L"Listing");
    frame.m_strCaptionText = L"Velmora Tidewell";
    SendMessageTo(&frame, WM_SET_CAPTION_TEXT);

    EXPECT_EQ(frame.GetStatusBar()->GetStatusText(0).ToStdWstring(), kAppTitle);
    wxGauge* progress = frame.m_wndStatusBar->m_wndProgress;
    EXPECT_FALSE(progress->IsShown());
    // ProgressRect depends only on the width: at 1000 the gauge spans x 250 to 750, 3 pixels down
    // and 17 high; at 480 it gets no width at all.
    EXPECT_EQ(CRibbonStatusBarCls::ProgressRect(1000), wxRect(250, 3, 500, 17));
    EXPECT_EQ(CRibbonStatusBarCls::ProgressRect(480).GetWidth(), 0);
}

TEST_F(MainWindowTest, ProgressMessagesKeepTheirRules)
{
    CMainFrame& frame = Frame();
    wxGauge* progress = frame.m_wndStatusBar->m_wndProgress;
    // The range travels in the LPARAM; the message reports 1 when handled.
    EXPECT_EQ(SendMessageTo(&frame, WM_SET_PROGRESS_RANGE, 0, 1000), 1);
    EXPECT_EQ(progress->GetRange(), 1000);
    SendMessageTo(&frame, WM_SET_PROGRESS_POS, 300, 0);
    EXPECT_EQ(progress->GetValue(), 300);
    SendMessageTo(&frame, WM_SET_PROGRESS_POS, 0, 0);  // 0 and negative positions are ignored
    EXPECT_EQ(progress->GetValue(), 300);
    // -5 passes through the unsigned WPARAM and is ignored just like 0.
    SendMessageTo(&frame, WM_SET_PROGRESS_POS, static_cast<WPARAM>(-5), 0);
    EXPECT_EQ(progress->GetValue(), 300);
    // 70000 is above 65535; setting a new range also puts the position back to 0.
    SendMessageTo(&frame, WM_SET_PROGRESS_RANGE, 0, 70000);  // beyond 16 bits; the position starts again
    EXPECT_EQ(progress->GetRange(), 70000);
    EXPECT_EQ(progress->GetValue(), 0);
    SendMessageTo(&frame, WM_SET_PROGRESS_POS, 69000, 0);
    EXPECT_EQ(progress->GetValue(), 69000);
    // Messages without a handler report 0, unlike the 1 of handled ones.
    EXPECT_EQ(SendMessageTo(&frame, WM_FOLDER_RCLICK, 0, 0), 0);  // no handler
    EXPECT_EQ(SendMessageTo(&frame, WM_MAIL_RCLICK, 0, 0), 0);
}

TEST_F(MainWindowTest, LogListTakesLinesFromAWorkerThread)
{
    CMainFrame& frame = Frame();
    const long before = frame.m_pLogList->GetItemCount();
    std::atomic<bool> done{false};
    // Written only by the worker and read only after join, so no lock is needed.
    std::vector<LRESULT> results;
    std::thread worker([&] {
        for (const wchar_t* line : {L"Processing File: /data/a.mbox", L"Total number of emails found: (3)",
                                    L"Scanning process completed"}) {
            frame.m_strLogLine = line;  // written, then handed over: the handler reads it while we wait
            // The send waits for the UI thread's handler, so m_strLogLine can be rewritten on the
            // next pass; the main thread must keep pumping meanwhile or the worker would wait.
            results.push_back(SendMessageTo(&frame, WM_APPEND_LOG));
        }
        done = true;
    });
    EXPECT_TRUE(CAppHarness::PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(results, (std::vector<LRESULT>{1, 1, 1}));
    // Counted from `before`, because the shared log already holds lines from earlier tests.
    ASSERT_EQ(frame.m_pLogList->GetItemCount(), before + 3);
    EXPECT_EQ(frame.m_pLogList->GetItemText(before), "Processing File: /data/a.mbox");
    EXPECT_EQ(frame.m_pLogList->GetItemText(before + 1), "Total number of emails found: (3)");
    EXPECT_EQ(frame.m_pLogList->GetItemText(before + 2), "Scanning process completed");
}

TEST_F(MainWindowTest, LogListGivesBackEveryLineAsItWasAppended)
{
    CMainFrame& frame = Frame();
    CVelmoraListCtrl& log = *frame.m_pLogList;
    // Emptied so that item i holds case i.
    log.DeleteAllItems();
    struct Case {
        std::wstring line;
        std::wstring shown;
    };
    // Non-ASCII text round-trips unchanged, including a code point above 0xFFFF in one wchar_t, a
    // lone surrogate and the UTF-8 length limits 0x7F, 0x800 and 0xFFFF; an empty line still makes
    // an item; text after an embedded NUL is dropped.
    const std::vector<Case> cases = {
        {L"Saving: /data/a.mbox/1.eml", L"Saving: /data/a.mbox/1.eml"},
        {L"", L""},
        {L"Mail 2 of /data/caf\u00e9 \u20ac.mbox was not processed", L"Mail 2 of /data/caf\u00e9 \u20ac.mbox was not processed"},
        {std::wstring(L"wide ") + static_cast<wchar_t>(0x1F600) + L" and odd " + static_cast<wchar_t>(0xDC80) +
             static_cast<wchar_t>(0x7F) + static_cast<wchar_t>(0x800) + static_cast<wchar_t>(0xFFFF),
         std::wstring(L"wide ") + static_cast<wchar_t>(0x1F600) + L" and odd " + static_cast<wchar_t>(0xDC80) +
             static_cast<wchar_t>(0x7F) + static_cast<wchar_t>(0x800) + static_cast<wchar_t>(0xFFFF)},
        {std::wstring(L"cut\0after the NUL", 18), L"cut"},
    };
    for (const auto& c : cases) {
        frame.m_strLogLine = c.line;
        SendMessageTo(&frame, WM_APPEND_LOG);
    }
    // One item per case, the empty line's included.
    ASSERT_EQ(log.GetItemCount(), static_cast<int>(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(log.GetItemText(static_cast<long>(i)).ToStdWstring(), cases[i].shown) << i;
    // After clearing, the next line lands at row 0 again.
    log.DeleteAllItems();
    EXPECT_EQ(log.GetItemCount(), 0);
    frame.m_strLogLine = L"after clearing";
    SendMessageTo(&frame, WM_APPEND_LOG);
    ASSERT_EQ(log.GetItemCount(), 1);
    EXPECT_EQ(log.GetItemText(0), "after clearing");
}

TEST_F(MainWindowTest, GridSortsFiltersAndPreviewsThroughRowData)
{
    CMainFrame& frame = Frame();
    CVelmoraGridCtrl& grid = *frame.m_pMailGrid;
    grid.RemoveAll();
    struct Mail {
        const wchar_t* to;
        const wchar_t* from;
        const wchar_t* subject;
        bool attachments;
        LPARAM index;
    };
    // Mail 3 was skipped by the listing: the fourth row carries index 4.
    const Mail mails[] = {{L"ann@x.example", L"zoe@y.example", L"delta", false, 0},
                          {L"bob@x.example", L"yan@y.example", L"Alpha", true, 1},
                          {L"cat@x.example", L"xia@y.example", L"charlie", false, 2},
                          {L"dan@x.example", L"wes@y.example", L"bravo", true, 4}};
    std::atomic<bool> done{false};
    // The rows are added from a worker thread, as a listing would add them, while the main thread
    // pumps until it finishes.
    std::thread worker([&] {
        for (const Mail& m : mails)
            grid.AddMailRow(MailHeaderInfo{m.to, m.from, m.subject, L"01/02/2026 10:00:00", m.attachments}, m.index);
        grid.AdjustLayout();
        done = true;
    });
    EXPECT_TRUE(CAppHarness::PumpUntil([&] { return done.load(); }));
    worker.join();
    ASSERT_EQ(grid.GetRowCount(), 4);
    EXPECT_EQ(grid.GetNumberRows(), 4);
    // Column 0 shows the index passed in, not the row position: row 3 shows "4".
    EXPECT_EQ(grid.GetCellText(3, 0), L"4");
    EXPECT_EQ(grid.GetCellText(3, 1), L"Email");
    EXPECT_EQ(grid.GetCellText(0, 2), L"");
    // Column 2 shows "Yes" and image 56 for a mail with attachments, an empty text and no image
    // (-1) otherwise.
    EXPECT_EQ(grid.GetCellText(1, 2), L"Yes");
    EXPECT_EQ(grid.GetMailTable().GetCellImage(0, 2), -1);
    EXPECT_EQ(grid.GetMailTable().GetCellImage(1, 2), 56);
    LPARAM data = -1;
    ASSERT_TRUE(grid.GetRowData(3, data));
    EXPECT_EQ(data, 4);

    // A header click on "Subject" sorts by its text; a second click reverses.
    wxGridEvent click(grid.GetId(), wxEVT_GRID_COL_SORT, &grid, -1, 5);
    grid.ProcessWindowEvent(click);
    EXPECT_TRUE(grid.IsSortingBy(5));
    std::vector<std::wstring> subjects;
    for (int id = 0; id < 4; ++id)
        subjects.push_back(grid.GetCellText(id, 5));
    EXPECT_EQ(subjects, (std::vector<std::wstring>{L"Alpha", L"bravo", L"charlie", L"delta"}));
    // The row data moves with its row: after sorting, row 0 is "Alpha", whose index is 1.
    ASSERT_TRUE(grid.GetRowData(0, data));
    EXPECT_EQ(data, 1);
    wxGridEvent again(grid.GetId(), wxEVT_GRID_COL_SORT, &grid, -1, 5);
    grid.ProcessWindowEvent(again);
    EXPECT_FALSE(grid.IsSortOrderAscending());
    EXPECT_EQ(grid.GetCellText(0, 5), L"delta");

    // Clicking the top row previews that row: the frame gets its identifier, the data gives the mail.
    theApp.SetProcessRunning(0);
    // -1 marks "no preview asked", so a click that does nothing leaves it unchanged.
    frame.m_nPreviewRow = -1;
    // After the descending sort, row 0 is the "delta" mail.
    grid.ClickRow(0, false);
    EXPECT_EQ(frame.m_nPreviewRow, 0);
    EXPECT_TRUE(grid.IsInSelection(0, 0));
    // The preview runs as a job (no mailbox is open here, so it shows nothing); the next click waits for it.
    ASSERT_TRUE(CAppHarness::PumpUntil([] { return Idle() && theApp.IsProcessRunning() == 0; }));
    frame.m_nPreviewRow = -1;
    CAppHarness::Boxes().clear();
    // Row 7 lies beyond the four rows.
    grid.ClickRow(7, false);  // below the last row: nothing, not even a refusal
    EXPECT_EQ(frame.m_nPreviewRow, -1);
    EXPECT_TRUE(CAppHarness::Boxes().empty());

    // The filter bar's field over "From" keeps the matching rows only; emptying it brings all back.
    wxTextCtrl* from = frame.m_pView->GetFilterBar()->GetField(4);
    ASSERT_NE(from, nullptr);
    EXPECT_EQ(from->GetHint(), "<Filter>");
    EXPECT_EQ(frame.m_pView->GetFilterBar()->GetField(2), nullptr);
    from->SetValue("YAN@");
    EXPECT_EQ(grid.GetShownRowCount(), 1);
    EXPECT_EQ(grid.GetNumberRows(), 1);
    EXPECT_EQ(grid.GetCellText(0, 4), L"yan@y.example");
    from->SetValue("");
    EXPECT_EQ(grid.GetShownRowCount(), 4);
    // The grid is emptied here too, so the test leaves nothing even when TearDown has nothing left
    // to do.
    grid.SortByColumn(-1, true);
    grid.RemoveAll();
    EXPECT_EQ(grid.GetNumberRows(), 0);
}

TEST_F(MainWindowTest, ViewerShowsARenderedMhtWithoutRunningItsScript)
{
    CMainFrame& frame = Frame();
    test::TempDir dir("vt-mht");
    // If the page's script ran, the title would turn from "Preview" into "script ran".
    const std::string mail =
        "From: Ann <ann@x.example>\r\nTo: bob@x.example\r\nSubject: Hello\r\nMIME-Version: 1.0\r\n"
        "Content-Type: text/html; charset=utf-8\r\n\r\n"
        "<html><head><title>Preview</title></head><body><p>Hello mail</p>"
        "<script>document.title = 'script ran';</script></body></html>\r\n";
    const auto path = dir.Write("Tmp1A2B.mht", mail);
    wxWebView* web = frame.m_pPreviewViewer->m_wndBrowser->GetWebView();
    ASSERT_NE(web, nullptr);
    bool loaded = false;
    // Skip lets the viewer's own handlers still see the load event.
    auto onLoaded = [&loaded](wxWebViewEvent& e) { loaded = true; e.Skip(); };
    web->Bind(wxEVT_WEBVIEW_LOADED, onLoaded);
    frame.m_strPreviewPath = FromFsPath(path);
    EXPECT_EQ(SendMessageTo(&frame, WM_NAVIGATE_PREVIEW), 1);
    // The extra 300 ms after the load give a script time to change the title before it is checked
    // again.
    EXPECT_TRUE(CAppHarness::PumpUntil([&] { return loaded && web->GetCurrentTitle() == "Preview"; }, 15000));
    CAppHarness::Pump(300);
    EXPECT_EQ(web->GetCurrentTitle(), "Preview");
    EXPECT_FALSE(web->IsContextMenuEnabled());
    // The handler refers to the local `loaded`, and the web view outlives this test, so it must be
    // unbound before the test returns.
    web->Unbind(wxEVT_WEBVIEW_LOADED, onLoaded);
}

TEST_F(MainWindowTest, ViewerLayoutModesAndGradientFrame)
{
    CVelmoraStaticViewer& viewer = *Frame().m_pPreviewViewer;
    const wxSize size(800, 400);
    EXPECT_EQ(viewer.m_bBrowserFillsPane, 1);
    EXPECT_FALSE(viewer.m_wndAttachmentList->IsShown());
    // Full pane: a 10-pixel margin on every side of 800x400, so the right edge is 800 - 1 - 10 =
    // 789.
    EXPECT_EQ(viewer.BrowserRect(size), wxRect(wxPoint(10, 10), wxPoint(789, 389)));
    EXPECT_EQ(theApp.GetProductPageUrl(), kDefaultProductPageUrl);
    viewer.m_strSubject = L"Old";
    // ResetPreview switches to the header layout: the browser moves down to y 125 and the
    // attachment list shows above it; TearDown brings back the full-pane layout.
    viewer.ResetPreview();
    EXPECT_EQ(viewer.m_bBrowserFillsPane, 0);
    EXPECT_TRUE(viewer.m_strSubject.empty());
    EXPECT_TRUE(viewer.m_wndAttachmentList->IsShown());
    EXPECT_EQ(viewer.BrowserRect(size), wxRect(wxPoint(10, 125), wxPoint(789, 379)));
    EXPECT_EQ(viewer.AttachmentListRect(size), wxRect(wxPoint(120, 75), wxPoint(789, 114)));

    wxBitmap bitmap(100, 60, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        const wxRect inner = CVelmoraStaticViewer::DrawGradientFrame(dc, wxRect(0, 0, 100, 60), 6,
                                                                     wxColour(138, 146, 166), wxColour(106, 112, 128));
        // With width 6 on a 100x60 rectangle the inner rectangle is 5 pixels in on each side,
        // (5,5)-(94,54), with the black line on its edge.
        EXPECT_EQ(inner, wxRect(wxPoint(5, 5), wxPoint(94, 54)));
    }
    const wxImage image = bitmap.ConvertToImage();
    const auto rgb = [&image](int x, int y) {
        return std::array<int, 3>{image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
    };
    EXPECT_EQ(rgb(50, 0), (std::array<int, 3>{138, 146, 166}));   // outermost top
    EXPECT_EQ(rgb(0, 30), (std::array<int, 3>{138, 146, 166}));   // outermost left
    EXPECT_EQ(rgb(50, 59), (std::array<int, 3>{131, 139, 158}));  // outermost bottom
    EXPECT_EQ(rgb(99, 30), (std::array<int, 3>{131, 139, 158}));  // outermost right
    EXPECT_EQ(rgb(50, 5), (std::array<int, 3>{0, 0, 0}));         // the black line 5 pixels in
    EXPECT_EQ(rgb(5, 30), (std::array<int, 3>{0, 0, 0}));
    // The centre stays white: only the frame is painted.
    EXPECT_EQ(rgb(50, 30), (std::array<int, 3>{255, 255, 255}));
}

TEST_F(MainWindowTest, ViewerDateShowsWholeInsideTheBandAtEveryWidth)
{
    CVelmoraStaticViewer& viewer = *Frame().m_pPreviewViewer;
    wxBitmap bitmap(10, 10, 24);
    wxMemoryDC dc(bitmap);
    dc.SetFont(viewer.m_fontNormal);
    // Measured in the viewer's own font, so the cases use the width a real date has on this
    // machine.
    const wxSize date = dc.GetTextExtent("2021-03-15 10:00:00");
    struct Case {
        int width;
        wxSize text;
        int x;  // expected left edge; 0: anywhere that shows the text whole
    };
    const Case cases[] = {
        {800, wxSize(100, 15), 664},  // a date that fits keeps its place 130 pixels left of the band's edge
        {1400, date, 0},
        {800, date, 0},
        {320, date, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const wxSize client(c.width, 400);
        const wxRect band = CVelmoraStaticViewer::HeaderBand(client);
        const wxRect rect = CVelmoraStaticViewer::DateTextRect(client, c.text);
        EXPECT_EQ(rect.GetSize(), c.text);
        // Whatever the width, the date keeps its size, sits 45 pixels below the band's top and
        // stays between 10 pixels past the band's left edge and its right edge.
        EXPECT_EQ(rect.GetTop(), band.GetTop() + 45);
        EXPECT_LT(rect.GetRight(), band.GetRight());
        EXPECT_GE(rect.GetLeft(), band.GetLeft() + 10);
        if (c.x) {
            EXPECT_EQ(rect.GetLeft(), c.x);
        }
    }
    // A band narrower than the date: the date starts where the To text does and only its end is cut.
    EXPECT_EQ(CVelmoraStaticViewer::DateTextRect(wxSize(date.GetWidth() / 2, 400), date).GetLeft(), 16);
}

TEST_F(MainWindowTest, AboutBoxShowsItsTextsEachTimeAndIgnoresEnterAndEscape)
{
    CMainFrame& frame = Frame();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        bool checked = false;
        // The checks are queued to run inside the modal loop that OnAbout starts below, while the
        // box is up.
        wxTheApp->CallAfter([&] {
            CVelmoraAboutDlg& about = frame.m_dlgAbout;
            wxDialog* dialog = about.GetWindow();
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->GetTitle().ToStdWstring(), kAppTitle);
            EXPECT_EQ(about.m_wndProduct->GetLabel(), "Velmora Tidewell v2.0.");
            EXPECT_FALSE(about.m_wndNotice->GetLabel().empty());
            EXPECT_EQ(about.m_wndWebsite->GetURL().ToStdWstring(), kDefaultCompanyWebSiteUrl);
            EXPECT_EQ(about.m_wndSupport->GetURL().ToStdWstring(),
                      std::wstring(L"mailto:") + kDefaultSupportEmailAddress);
            EXPECT_EQ(about.m_wndSales->GetURL().ToStdWstring(), std::wstring(L"mailto:") + kDefaultSalesEmailAddress);
            EXPECT_EQ(about.m_wndSupport->GetLabel().ToStdWstring(), kDefaultSupportEmailAddress);
            EXPECT_EQ(about.m_wndWebsite->GetToolTipText(), "Company website");
            EXPECT_EQ(about.m_wndSupport->GetToolTipText(), "Support email address");
            EXPECT_EQ(about.m_wndSales->GetToolTipText(), "Sales email address");
            // Return, Escape and keypad Enter go to the box as char-hook events, the way key
            // presses reach a dialog.
            for (int key : {WXK_RETURN, WXK_ESCAPE, WXK_NUMPAD_ENTER}) {
                wxKeyEvent press(wxEVT_CHAR_HOOK);
                press.m_keyCode = key;
                press.SetEventObject(dialog);
                dialog->ProcessWindowEvent(press);
            }
            // Queued again so the check runs after the keys were handled; it takes `dialog` by
            // value because the outer lambda's locals are gone by then.
            wxTheApp->CallAfter([&, dialog] {
                EXPECT_TRUE(dialog->IsModal());  // Enter and Escape did not close it
                checked = true;
                wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                ok.SetEventObject(dialog->FindWindow(wxID_OK));
                // OK is pressed as a button event; this ends the modal loop and lets OnAbout
                // return.
                dialog->FindWindow(wxID_OK)->ProcessWindowEvent(ok);
            });
        });
        // Returns only after the box closed, so `checked` is already set when it is read.
        frame.OnAbout();
        EXPECT_TRUE(checked);
        // The box is gone after each showing; the second round checks that a new one shows the
        // same texts.
        EXPECT_EQ(frame.m_dlgAbout.GetWindow(), nullptr);
    }
}

}  // namespace
}  // namespace vt
