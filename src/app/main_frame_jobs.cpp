// The main frame's side of the jobs: Open with the "Select File" dialog and the scan, a folder click with the
// listing, a row click with the preview; and the jobs' own messages (progress bar shown or hidden, message box).
#include "app/main_frame.h"

#include "app/grid_ctrl.h"
#include "app/job_ports_wx.h"
#include "app/output_wnd.h"
#include "app/select_file_dlg.h"
#include "app/static_viewer.h"
#include "app/status_bar.h"
#include "app/velmora_app.h"
#include "foldertree/xhtml_tree.h"
#include "jobs/job_messages.h"
#include "jobs/job_texts.h"
#include "jobs/listing_job.h"
#include "jobs/preview_job.h"
#include "jobs/scan_job.h"
#include "os/file_system.h"
#include "res/string_table.h"
#include "os/user_messages.h"

#include <memory>

namespace vt {

std::shared_ptr<CFrameJobSite> CMainFrame::NewJobSite()
{
    return std::make_shared<CFrameJobSite>(this, &m_model, m_pFolderTree, m_pMailGrid, m_pPreviewViewer,
                                           theApp.GetTempWorkFolder());
}

void CMainFrame::NavigateToBlankPage()
{
    m_strPreviewPath = CreateBlankPreviewPage(theApp.GetTempWorkFolder());
    SendMessageTo(this, WM_NAVIGATE_PREVIEW);
}

LRESULT CMainFrame::OnShowProgress(WPARAM wParam, LPARAM)
{
    if (m_wndStatusBar && m_wndStatusBar->m_wndProgress) {
        wxGauge* gauge = m_wndStatusBar->m_wndProgress;
        if (wParam == 0)
            gauge->SetValue(0);
        gauge->Show(wParam != 0);
    }
    return 1;
}

LRESULT CMainFrame::OnShowJobMessage(WPARAM, LPARAM lParam)
{
    MessageBox(MessageText(lParam, std::wstring()), wxOK | wxICON_INFORMATION);
    return 1;
}

// ---- Open and the scan --------------------------------------------------------------------------------------

void CMainFrame::OnOpenMbox()
{
    if (RefuseWhileBusy(kMsgStopToContinue))
        return;
    {
        CVelmoraFileSettingDlg dialog(this, theApp, m_fnMessageBox, m_fnDuplicateBox);
        if (dialog.DoModal() != wxID_OK)
            return;
    }
    StartScan();
}

void CMainFrame::StartScan()
{
    theApp.SetProcessRunning(1);
    DeleteFolderContents(theApp.GetTempWorkFolder());
    if (m_pPreviewViewer)
        m_pPreviewViewer->ResetPreview();
    m_hShownFolderItem = wxTreeItemId();  // its item goes with the others
    m_model.fileCount = 0;
    if (m_pMailGrid)
        m_pMailGrid->RemoveAll();
    SendMessageTo(this, WM_SHOW_OUTPUT_TAB, 0);
    m_strCaptionText.clear();
    SendMessageTo(this, WM_SET_CAPTION_TEXT);
    // The line names the files just chosen (the current path still names the file an earlier job worked on).
    std::vector<std::wstring> selected;
    selected.reserve(theApp.m_arrMboxFiles.size());
    for (const std::wstring& path : theApp.m_arrMboxFiles)
        selected.push_back(path + kLogFileSelectedSuffix);
    SendLogLines(this, selected);  // one update of the list for thousands of files
    SendMessageTo(this, WM_SHOW_PROGRESS, 1);
    SendProgressRange(this, 0, 1000);
    m_model.ReleaseAll();

    // The scan starts once the old items are gone. Tens of thousands of them take longer to remove than the
    // window may stand still: they go in steps, the window handling its events in between (the busy flag
    // keeps commands and clicks away).
    auto start = [this] {
        auto job = NewJobSite();
        const bool started = m_jobRunner.Start([job] { RunScanJob(job->ctx, theApp.m_arrMboxFiles); });
        if (!started)
            theApp.SetProcessRunning(0);
    };
    if (m_pFolderTree)
        m_pFolderTree->RemoveAllItemsInSteps(start);
    else
        start();
}

void CMainFrame::ClearFolderTree()
{
    if (m_pFolderTree)
        m_pFolderTree->RemoveAllItems();
    m_hShownFolderItem = wxTreeItemId();  // its item is gone with the others
}

// ---- Folder click and the listing ---------------------------------------------------------------------------

LRESULT CMainFrame::OnFolderSelected(WPARAM, LPARAM lParam)
{
    // A stopped worker that is still finishing counts as running: no job touches the reader, the grid or the
    // viewer until it has returned. The click has already moved the selection: it goes back to the listed folder
    // (none when nothing is listed) before the refusal shows.
    if (IsBusy()) {
        if (m_pFolderTree) {
            m_pFolderTree->SelectAsClicked(m_hShownFolderItem);
            if (!m_hShownFolderItem.IsOk())
                m_pFolderTree->Unselect();
        }
        MessageBox(kMsgStopToContinue, wxOK | wxICON_INFORMATION);
        return 0;
    }
    auto job = NewJobSite();
    DeleteFolderContents(job->ctx.tempWorkFolder);
    m_hShownFolderItem = ItemFromLParam(lParam);
    theApp.SetProcessRunning(1);
    if (m_pPreviewViewer)
        m_pPreviewViewer->ResetPreview();
    NavigateToBlankPage();
    SendMessageTo(this, WM_SHOW_OUTPUT_TAB, 0);
    if (m_pMailGrid)
        m_pMailGrid->RemoveAll();

    const IFolderTreePort::Item item = lParam;
    const bool started = m_jobRunner.Start([job, item] {
        ListingJobSite site{job->ctx};
        RunListingJob(site, item);
    });
    if (!started) {
        theApp.SetProcessRunning(0);
        return 0;
    }
    return 1;
}

// ---- Row click and the preview ------------------------------------------------------------------------------

LRESULT CMainFrame::OnPreviewMail(WPARAM wParam, LPARAM)
{
    if (RefuseWhileBusy(kMsgStopToContinue))
        return 0;
    m_nPreviewRow = static_cast<int>(wParam);
    theApp.SetProcessRunning(1);
    if (m_pPreviewViewer)
        m_pPreviewViewer->ResetPreview();
    NavigateToBlankPage();

    // The row's mail, and the mailbox of the folder the grid lists (whatever another job did since that
    // listing), are looked up here on the UI thread that owns the grid and the tree; the worker only hands back
    // what it shows. No such row or mailbox: the viewer stays reset and blank.
    auto job = NewJobSite();
    LPARAM data = 0;
    MboxFileEntry* entry = job->ctx.tree && job->ctx.model
                               ? FolderEntry(*job->ctx.tree, *job->ctx.model, ItemToLParam(m_hShownFolderItem))
                               : nullptr;
    if (!entry || !m_pMailGrid || !m_pMailGrid->GetRowData(m_nPreviewRow, data) || data < 0) {
        theApp.SetProcessRunning(0);
        return 0;
    }
    const auto mailIndex = static_cast<std::size_t>(data);
    const bool started = m_jobRunner.Start([job, entry, mailIndex] {
        PreviewJobSite site{job->ctx, entry};
        PreviewMailAt(site, mailIndex);
        theApp.SetProcessRunning(0);
    });
    if (!started) {
        theApp.SetProcessRunning(0);
        return 0;
    }
    return 1;
}

}  // namespace vt
