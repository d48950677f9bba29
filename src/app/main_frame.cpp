/*
 * Turns the workers' user messages into updates of the status bar's gauge, the caption bar, the
 * preview viewer and the log list, and runs the ribbon's commands. A worker writes its text into
 * one of the frame's string fields, then sends the message whose handler reads that text through
 * MessageText. Several commands are refused while IsBusy holds. The window closes only through
 * CloseApplication, which releases the model, clears the temporary work folder, logs, opens the
 * product page and quits.
 */
#include "app/main_frame.h"

#include "app/caption_bar.h"
#include "app/file_view.h"
#include "app/ferrox_view.h"
#include "app/grid_ctrl.h"
#include "app/output_wnd.h"
#include "app/report_commands.h"
#include "app/ribbon_bar.h"
#include "app/save_command.h"
#include "app/snapshot_commands.h"
#include "app/static_viewer.h"
#include "app/status_bar.h"
#include "app/velmora_app.h"
#include "foldertree/xhtml_tree.h"
#include "jobs/job_messages.h"
#include "os/file_system.h"
#include "os/settings_store.h"
#include "os/shell_open.h"
#include "os/user_messages.h"
#include "res/control_ids.h"
#include "res/string_table.h"

#include <wx/log.h>
#include <wx/ribbon/buttonbar.h>

namespace vt {

// Clears the run state and reads the saved look; without a settings store the default look is
// used.
CMainFrame::CMainFrame()
    : m_fnShellOpen([](const std::wstring& target) { return ShellOpen(target); })
{
    theApp.SetProcessRunning(0);
    int look = ID_VIEW_APPLOOK_DEFAULT;
    if (CSettingsStore* settings = theApp.GetSettings())
        look = settings->GetInt(kWorkspaceSection, kApplicationLookKey, ID_VIEW_APPLOOK_DEFAULT);
    theApp.m_nVisualStyle = look;
}

CMainFrame::~CMainFrame()
{
    // Detaches the dock manager from the frame before the frame itself is torn down.
    m_dockManager.UnInit();
}

CXHtmlTree* CMainFrame::GetFolderTree() const
{
    return m_pFileView ? m_pFileView->GetTreeCtrl() : nullptr;
}

CVelmoraStaticViewer* CMainFrame::GetPreviewViewer() const
{
    return m_pOutputWnd ? m_pOutputWnd->GetViewerCtrl() : nullptr;
}

CTabWnd* CMainFrame::GetOutputTabs() const
{
    return m_pOutputWnd ? m_pOutputWnd->GetTabWnd() : nullptr;
}

CVelmoraListCtrl* CMainFrame::GetLogList() const
{
    return m_pOutputWnd ? m_pOutputWnd->GetLogListCtrl() : nullptr;
}

// ---- User messages ----------------------------------------------------------------------------------------------

LRESULT CMainFrame::OnMessage(unsigned msg, WPARAM wParam, LPARAM lParam)
{
    // Handlers that return nothing are answered with 1 here, so the sender sees them as handled.
    switch (msg) {
    case WM_FOLDER_SELECTED: OnFolderSelected(wParam, lParam); return 1;
    case WM_SET_PROGRESS_RANGE: return OnSetProgressRange(wParam, lParam);
    case WM_SET_PROGRESS_POS: return OnSetProgressPos(wParam, lParam);
    case WM_PREVIEW_MAIL: OnPreviewMail(wParam, lParam); return 1;
    case WM_SHOW_OUTPUT_TAB: return OnShowOutputTab(wParam, lParam);
    case WM_SET_CAPTION_TEXT: return OnSetCaptionText(wParam, lParam);
    case WM_NAVIGATE_PREVIEW: return OnNavigatePreview(wParam, lParam);
    case WM_APPEND_LOG: return OnAppendLog(wParam, lParam);
    case WM_APPEND_LOG_LINES: return OnAppendLogLines(wParam, lParam);
    case WM_SHOW_PROGRESS: return OnShowProgress(wParam, lParam);
    case WM_SHOW_JOB_MESSAGE: return OnShowJobMessage(wParam, lParam);
    default: return 0;  // WM_FOLDER_RCLICK and WM_MAIL_RCLICK have no handler
    }
}

LRESULT CMainFrame::OnSetProgressRange(WPARAM wParam, LPARAM lParam)
{
    if (m_wndStatusBar && m_wndStatusBar->m_wndProgress) {
        const auto lower = static_cast<std::int32_t>(wParam);
        // Example: bounds 0 and 250 give a range of 250; equal or reversed bounds give 1, so the
        // range is never zero.
        const auto upper = static_cast<std::int32_t>(lParam);
        // The gauge counts from 0: the range is kept as its width above the lower bound.
        m_wndStatusBar->m_wndProgress->SetRange(std::max(1, upper - lower));
        m_wndStatusBar->m_wndProgress->SetValue(0);
    }
    return 1;
}

LRESULT CMainFrame::OnSetProgressPos(WPARAM wParam, LPARAM)
{
    const auto pos = static_cast<std::int32_t>(wParam);
    // Positions of 0 or below are ignored, and positions past the range are clamped: 300 in a
    // range of 250 shows 250.
    if (pos > 0 && m_wndStatusBar && m_wndStatusBar->m_wndProgress) {
        wxGauge* gauge = m_wndStatusBar->m_wndProgress;
        gauge->SetValue(std::min(pos, gauge->GetRange()));
    }
    return 1;
}

LRESULT CMainFrame::OnShowOutputTab(WPARAM wParam, LPARAM)
{
    // A tab index beyond the page count is ignored.
    if (m_pOutputTabs && wParam < m_pOutputTabs->GetPageCount())
        m_pOutputTabs->SetSelection(wParam);
    return 1;
}

LRESULT CMainFrame::OnSetCaptionText(WPARAM, LPARAM lParam)
{
    if (m_wndCaptionBar)
        m_wndCaptionBar->SetText(std::wstring(MessageText(lParam, m_strCaptionText)));
    return 1;
}

LRESULT CMainFrame::OnNavigatePreview(WPARAM wParam, LPARAM lParam)
{
    if (m_pPreviewViewer) {
        const std::wstring path(MessageText(lParam, m_strPreviewPath));
        // A non-zero wParam points at a PreviewShown; only then is the path remembered in
        // m_strPreviewPath. A zero wParam only navigates the viewer to the path.
        if (wParam) {
            // A preview's page and header band, in one hand-over.
            const auto& shown = *reinterpret_cast<const PreviewShown*>(wParam);
            m_strPreviewPath = path;
            m_pPreviewViewer->ShowPreviewPage(path, shown.page);
            m_pPreviewViewer->ShowHeader(shown.header);
        } else {
            m_pPreviewViewer->NavigatePreview(path);
        }
        m_pPreviewViewer->Refresh(true);
    }
    return 1;
}

LRESULT CMainFrame::OnAppendLog(WPARAM, LPARAM lParam)
{
    if (m_pLogList)
        m_pLogList->AppendLine(MessageText(lParam, m_strLogLine));
    return 1;
}

LRESULT CMainFrame::OnAppendLogLines(WPARAM, LPARAM lParam)
{
    // lParam points at the sender's vector of lines; a zero lParam appends nothing.
    if (m_pLogList && lParam)
        m_pLogList->AppendLines(*reinterpret_cast<const std::vector<std::wstring>*>(lParam));
    return 1;
}

// ---- Commands ---------------------------------------------------------------------------------------------------

int CMainFrame::MessageBox(const std::wstring& text, long style)
{
    return m_fnMessageBox(text, kAppTitle, style, this);
}

bool CMainFrame::IsBusy()
{
    // A stopped worker that is still finishing counts as running, so two jobs never overlap.
    return theApp.IsProcessRunning() != 0 || m_jobRunner.IsWorkerActive();
}

bool CMainFrame::RefuseWhileBusy(const wchar_t* refusal)
{
    // Returns true after showing the refusal, so a caller only needs to return.
    if (!IsBusy())
        return false;
    MessageBox(refusal, wxOK | wxICON_INFORMATION);
    return true;
}

void CMainFrame::OnSave()
{
    RunSaveCommand(*this);
}

void CMainFrame::OnExportHtml()
{
    if (RefuseWhileBusy(kMsgStopToContinue))
        return;
    ExportGridAsHtml(*this, m_fnShellOpen);
}

void CMainFrame::OnSaveLog()
{
    if (RefuseWhileBusy(kMsgStopToContinue))
        return;
    SaveLogFile(*this);
}

void CMainFrame::OnLoadSnapshot()
{
    if (RefuseWhileBusy(kMsgStopToContinue))
        return;
    LoadSnapshot(*this);
}

void CMainFrame::OnSaveSnapshot()
{
    if (RefuseWhileBusy(kMsgStopToContinue))
        return;
    SaveSnapshot(*this);
}

void CMainFrame::OnStop()
{
    // Only a run state of exactly 1 can be stopped. Setting 0 clears the run state, yet IsBusy
    // still reports busy until the worker has finished.
    if (theApp.IsProcessRunning() != 1)
        return;
    if (MessageBox(kMsgConfirmStop, wxYES_NO | wxICON_INFORMATION) == wxYES)
        theApp.SetProcessRunning(0);
}

std::wstring CMainFrame::HelpFilePath()
{
    return ExecutableFolder() + kHelpFileName;
}

void CMainFrame::OnHelp()
{
    const std::wstring path = HelpFilePath();
    if (!FileExists(path)) {
        MessageBox(kMsgHelpNotFound, wxOK | wxICON_INFORMATION);
        return;
    }
    m_fnShellOpen(path);
}

void CMainFrame::OnAbout()
{
    m_dlgAbout.DoModal(this);
}

bool CMainFrame::IsCommandEnabled(int id) const
{
    // Stop is enabled for any non-zero run state; every other command is enabled at all times
    // here.
    if (id == ID_PROCESS_STOP)
        return theApp.IsProcessRunning() != 0;
    return true;
}

void CMainFrame::UpdateCommandStates()
{
    if (m_wndRibbonBar)
        m_wndRibbonBar->UpdateButtonStates([this](int id) { return IsCommandEnabled(id); });
}

void CMainFrame::RunCommand(int id)
{
    switch (id) {
    case ID_MBOX_OPEN: OnOpenMbox(); break;
    case ID_PROCESS_STOP: OnStop(); break;
    case ID_MAILS_SAVE: OnSave(); break;
    case ID_LIST_EXPORT_HTML: OnExportHtml(); break;
    case ID_LOG_SAVE: OnSaveLog(); break;
    case ID_SNAPSHOT_LOAD: OnLoadSnapshot(); break;
    case ID_SNAPSHOT_SAVE: OnSaveSnapshot(); break;
    case ID_HELP_CONTENTS: OnHelp(); break;
    case ID_ABOUT_SHOW: OnAbout(); break;
    case ID_VIEW_CAPTION_BAR: OnViewCaptionBar(); break;
    default:
        // The look commands form an id range, and the id itself tells OnApplicationLook which look
        // to apply.
        if (id >= ID_VIEW_APPLOOK_FIRST && id <= ID_VIEW_APPLOOK_LAST)
            OnApplicationLook(id);
        break;  // New, Open and Save of the empty document touch nothing
    }
}

void CMainFrame::OnRibbonButton(wxRibbonButtonBarEvent& event)
{
    const int id = event.GetId();
    // A click on a disabled command does nothing, even when the button has not yet been greyed
    // out.
    if (!IsCommandEnabled(id))
        return;
    // The command may open a dialog, which takes the pointer: the bar would keep the button pressed and lit and
    // its tooltip in front of the dialog until the dialog closed and the pointer came back.
    if (auto* bar = dynamic_cast<CRibbonButtonBarCls*>(event.GetBar()))
        bar->ReleaseButtons();
    RunCommand(id);
}

void CMainFrame::OnUpdateStop(wxUpdateUIEvent& event)
{
    event.Enable(IsCommandEnabled(ID_PROCESS_STOP));
}

// ---- Closing ----------------------------------------------------------------------------------------------------

void CMainFrame::OnClose(wxCloseEvent& event)
{
    // Vetoing whenever possible means a refusal or a No leaves the window open; the frame is
    // destroyed only by CloseApplication's Destroy.
    if (event.CanVeto())
        event.Veto();  // the window goes only through CloseApplication
    // Here the run state must be exactly 1, unlike IsBusy, which counts any non-zero state.
    if (theApp.IsProcessRunning() == 1 || m_jobRunner.IsWorkerActive()) {
        MessageBox(kMsgStopToClose, wxOK | wxICON_INFORMATION);
        return;
    }
    if (MessageBox(kMsgConfirmClose, wxYES_NO | wxICON_QUESTION) != wxYES)
        return;
    CloseApplication();
}

void CMainFrame::CloseApplication()
{
    m_model.ReleaseAll();
    theApp.CleanupTempWorkFolder();
    // The log handler reads this field, so it is written before the message is sent.
    m_strLogLine = kLogApplicationClosed;
    SendMessageTo(this, WM_APPEND_LOG);
    {
        // A product page that cannot be opened is not reported: no box holds the exit up.
        wxLogNull quiet;
        m_fnShellOpen(theApp.GetProductPageUrl());
    }
    // Posts the exit code 16, then destroys the frame.
    theApp.PostQuitMessage(16);
    Destroy();
}

}  // namespace vt
