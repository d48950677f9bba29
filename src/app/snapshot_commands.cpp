#include "app/snapshot_commands.h"

#include "app/file_command_support.h"
#include "app/file_dialog.h"
#include "app/grid_ctrl.h"
#include "app/job_ports_wx.h"
#include "app/mailbox_tree_items.h"
#include "app/main_frame.h"
#include "app/static_viewer.h"
#include "app/status_bar.h"
#include "app/velmora_app.h"
#include "foldertree/xhtml_tree.h"
#include "jobs/job_messages.h"
#include "jobs/mail_extract.h"
#include "mailbox/mbox_file.h"
#include "jobs/preview_job.h"
#include "jobs/scan_job.h"
#include "os/user_messages.h"
#include "os/text_convert.h"
#include "save/snapshot_file.h"

#include <wx/gauge.h>
#include <wx/utils.h>

#include <ctime>
#include <memory>
#include <vector>

namespace vt {
namespace {

constexpr int kLoadedFileItemImage = 0;  // a scan gives its file items image 1

// Everything a scan would replace, in the order a scan replaces it.
void ResetScanState(CMainFrame& frame)
{
    frame.m_model.fileCount = 0;
    frame.ClearFolderTree();
    if (frame.m_pMailGrid)
        frame.m_pMailGrid->RemoveAll();
    if (frame.m_pPreviewViewer)
        frame.m_pPreviewViewer->ResetPreview();
    frame.m_strPreviewPath = CreateBlankPreviewPage(theApp.GetTempWorkFolder());
    SendMessageTo(&frame, WM_NAVIGATE_PREVIEW);
    SendMessageTo(&frame, WM_SHOW_OUTPUT_TAB, 0);
    frame.m_model.ReleaseAll();
}

void HideProgress(CMainFrame& frame)
{
    if (frame.m_wndStatusBar && frame.m_wndStatusBar->m_wndProgress)
        frame.m_wndStatusBar->m_wndProgress->Hide();
}

/// A loaded mailbox whose stored offsets no longer fit it: indexed anew once every record is in.
struct StaleMailbox {
    std::size_t entry = 0;  ///< its element of the frame's entries
    IFolderTreePort::Item fileItem = 0;
};

// One record of the file becomes a file item, an entry with its reader and, when the mailbox opens, a folder item
// (a mailbox that changed since gets its folder item once it is indexed anew, in `stale`).
void AddRecord(CMainFrame& frame, IFolderTreePort& tree, SnapshotRecord& record, std::vector<StaleMailbox>& stale)
{
    const std::wstring path = record.path;
    MailboxModel& model = frame.m_model;
    model.fileCount += 1;
    const IFolderTreePort::Item fileItem = InsertMailboxFileItem(tree, path, kLoadedFileItemImage, model.fileCount);

    // The stored flags are not used: they are worked out again from the path, as a scan does.
    MboxFileEntry entry = MakeMboxFileEntry(path);
    CMboxFile& mailbox = *entry.pMboxFile;
    mailbox.m_hNotifyWnd = &frame;
    mailbox.m_offsets = std::move(record.offsets);
    mailbox.m_indexFormat = entry.bIsImm ? MailboxFormat::Imm : MailboxFormat::Mbox;  // as the scan found them
    model.entries.push_back(std::move(entry));

    if (mailbox.OpenMailbox(path) != 1) {
        // The file item stays without a folder item; the log says why, since nothing else would.
        AppendLogLine(frame, L"The mailbox " + path + L" cannot be opened: it is listed without its mails.");
        return;
    }
    const std::uint64_t length = mailbox.GetLength();
    if (!mailbox.m_offsets.empty() && mailbox.m_offsets.back() != length) {
        // The stored offsets no longer name this file's mails (a mail added in front moves every one of them):
        // cutting at them would give pieces of mails. The mailbox is indexed anew, as a scan would.
        AppendLogLine(frame, L"The mailbox " + path + L" has changed since the snapshot was saved (it holds " +
                       std::to_wstring(length) + L" bytes, the snapshot indexed " +
                       std::to_wstring(mailbox.m_offsets.back()) + L"): it is indexed anew.");
        mailbox.m_offsets.clear();
        if (fileItem != 0)
            stale.push_back(StaleMailbox{model.entries.size() - 1, fileItem});
        return;
    }
    mailbox.CloseUntilUsed();  // as after a scan: opened again when it is used
    if (fileItem != 0)
        InsertMailboxFolderItem(tree, fileItem, path, MailCount(mailbox), model.fileCount);
}

/// The load's end: the progress bar goes, the busy flag clears, the closing line and box. Any thread.
void FinishLoad(CMainFrame& frame)
{
    SendShowProgress(&frame, false);
    theApp.SetProcessRunning(0);
    SendLogLine(&frame, kMsgLoadingSnapshotCompleted);
    SendJobMessage(&frame, kMsgLoadingSnapshotCompleted);
}

}  // namespace

std::wstring SnapshotTimeText()
{
    static const wchar_t* const kMonths[] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                             L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);  // UI thread only: the one caller of the static buffer
    if (!local)
        return {};
    const int hour12 = local->tm_hour % 12 == 0 ? 12 : local->tm_hour % 12;
    wchar_t text[64];
    std::swprintf(text, sizeof text / sizeof text[0], L"%ls-%02d-%04d(%02d-%02d-%02d-%ls)", kMonths[local->tm_mon],
                  local->tm_mday, local->tm_year + 1900, hour12, local->tm_min, local->tm_sec,
                  local->tm_hour < 12 ? L"AM" : L"PM");
    return text;
}

void SaveSnapshot(CMainFrame& frame)
{
    if (!frame.m_pFolderTree || frame.m_pFolderTree->GetTreeItemCount() == 0) {
        frame.MessageBox(kMsgSelectFileToRecover, wxOK | wxICON_INFORMATION);
        return;
    }
    wxBusyCursor wait;
    const std::wstring path = AskForFileToSave(kSnapshotFilter, kSnapshotExtension);
    if (!path.empty()) {
        theApp.SetProcessRunning(1);
        SendMessageTo(&frame, WM_SHOW_OUTPUT_TAB, 0);
        AppendLogLine(frame, path + kLogSnapshotSaving + SnapshotTimeText());
        CSnapshotWriter writer;
        bool ok = writer.Create(path);
        if (ok) {
            ok = writer.WriteFileCount(static_cast<std::uint32_t>(frame.m_model.entries.size()));
            static const std::vector<std::uint64_t> kNoOffsets;
            for (const auto& entry : frame.m_model.entries) {
                if (!ok)
                    break;
                const auto& offsets = entry.pMboxFile ? entry.pMboxFile->m_offsets : kNoOffsets;
                ok = writer.WriteRecord(entry.strPath, entry.bIsImm, entry.bHasAttachmentsFolder, offsets);
            }
            ok = writer.Close() && ok;
        }
        if (!ok)
            ShowFileFailure(frame, L"The snapshot file " + path + L" could not be saved: " + writer.GetError(), true);
    }
    theApp.SetProcessRunning(0);
}

void LoadSnapshot(CMainFrame& frame)
{
    FileDialogRequest request;
    request.bSave = false;
    request.strFilter = kSnapshotFilter;
    request.bFileMustExist = true;
    request.bHideReadOnly = true;
    request.pOwner = &frame;
    const std::wstring path = ShowFileDialog(request);
    if (path.empty())
        return;
    theApp.SetProcessRunning(1);
    ResetScanState(frame);
    AppendLogLine(frame, kLogLoadingSnapshot);

    std::vector<SnapshotRecord> records;
    std::wstring reason;
    if (LoadSnapshotFile(path, records, reason) != 1) {
        // A damaged file is refused as a whole: a tree from part of it would hide that mailboxes are missing.
        const std::wstring text = L"The snapshot file " + path + L" cannot be loaded: " + reason + L".";
        HideProgress(frame);
        theApp.SetProcessRunning(0);
        ShowFileFailure(frame, text, true);
        return;
    }
    auto tree = std::make_shared<CFolderTreePortWx>(frame.m_pFolderTree);
    std::vector<StaleMailbox> stale;
    for (auto& record : records)
        AddRecord(frame, *tree, record, stale);
    if (stale.empty()) {
        FinishLoad(frame);
        return;
    }
    // The mailboxes that changed are indexed on a worker, as a scan indexes them: the window stays live, the
    // progress bar runs and Stop ends an index early. The busy flag stays set until the worker is done.
    SendMessageTo(&frame, WM_SHOW_PROGRESS, 1);
    SendProgressRange(&frame, 0, 1000);
    CMainFrame* owner = &frame;
    const bool started = frame.GetJobRunner().Start([owner, tree, stale] {
        for (const StaleMailbox& m : stale) {
            MboxFileEntry& entry = owner->m_model.entries[m.entry];
            CMboxFile& mailbox = *entry.pMboxFile;
            mailbox.OpenForUse();
            if (entry.bIsImm)
                mailbox.BuildImmIndex(entry.strPath);
            else
                mailbox.BuildMboxIndex();
            mailbox.CloseUntilUsed();
            InsertMailboxFolderItem(*tree, m.fileItem, entry.strPath, MailCount(mailbox),
                                    static_cast<LPARAM>(m.entry + 1));
        }
        FinishLoad(*owner);
    });
    if (!started)
        FinishLoad(frame);
}

}  // namespace vt
