/*
 * Implements two frame commands: saving the log list as a text file, and exporting the mail grid's
 * rows as an HTML report that is then handed to shellOpen. Each one refuses with a message box
 * when there is nothing to save, then asks for a path. It raises the application's process-running
 * flag around the write and lowers it on every exit after that. Each of the writer's three
 * statuses leads to its own outcome.
 */
#include "app/report_commands.h"

#include "app/file_command_support.h"
#include "app/grid_ctrl.h"
#include "app/mail_grid_report_rows.h"
#include "app/main_frame.h"
#include "app/output_wnd.h"
#include "app/velmora_app.h"
#include "foldertree/xhtml_tree.h"
#include "os/user_messages.h"
#include "save/log_file.h"

#include <wx/utils.h>

namespace vt {

void SaveLogFile(CMainFrame& frame)
{
    // There is nothing to save unless the folder tree exists and holds at least one item; the log
    // list itself may still be empty.
    if (!frame.m_pFolderTree || frame.m_pFolderTree->GetTreeItemCount() == 0) {
        frame.MessageBox(kMsgSelectMboxToRecover, wxOK | wxICON_INFORMATION);
        return;
    }
    // The flag is raised before the file dialog, so every return below must lower it again.
    theApp.SetProcessRunning(1);
    const std::wstring path = AskForFileToSave(kLogFileFilter, kLogFileExtension);  // no owner window
    if (path.empty()) {
        theApp.SetProcessRunning(0);
        return;
    }
    std::vector<std::wstring> lines;
    // Only the first column of each row is written, one line per row, in list order.
    if (frame.m_pLogList) {
        const int n = frame.m_pLogList->GetItemCount();
        lines.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            lines.push_back(frame.m_pLogList->GetItemText(i, 0).ToStdWstring());
    }
    const TextFileResult result = WriteLogFile(path, lines);
    switch (result.status) {
    case TextFileStatus::CannotCreate:
        theApp.SetProcessRunning(0);
        ShowFileFailure(frame, L"The file " + path + L" cannot be created: " + result.error);
        return;
    case TextFileStatus::WriteFailed:
        theApp.SetProcessRunning(0);
        ShowFileFailure(frame, L"The log file " + path + L" is incomplete, writing it failed: " + result.error);
        return;
    case TextFileStatus::Written:
        break;
    }
    // An empty list still leaves an empty file written, but the save is neither logged nor
    // announced.
    if (lines.empty()) {
        theApp.SetProcessRunning(0);
        return;
    }
    AppendLogLine(frame, kMsgLogSaved);
    theApp.SetProcessRunning(0);
    frame.MessageBox(kMsgLogSaved, wxOK | wxICON_INFORMATION);
}

void ExportGridAsHtml(CMainFrame& frame, const ShellOpenFn& shellOpen)
{
    if (!frame.m_pMailGrid || frame.m_pMailGrid->GetRowCount() == 0) {
        frame.MessageBox(kMsgNoItemForHtml, wxOK | wxICON_INFORMATION);
        return;
    }
    // The busy cursor lasts for the rest of the command, over the file dialog and the write.
    wxBusyCursor wait;
    const std::wstring path = AskForFileToSave(kHtmlReportFilter, kHtmlReportExtension, &frame);
    // Unlike the log command, cancelling the dialog here shows a message.
    if (path.empty()) {
        frame.MessageBox(kMsgSelectValidHtmlPath, wxOK | wxICON_INFORMATION);
        return;
    }
    theApp.SetProcessRunning(1);
    SendMessageTo(&frame, WM_SHOW_OUTPUT_TAB, 0);
    frame.m_pMailGrid->AdjustLayout();  // rows still waiting for their layout are shown first
    const CMailGridReportRows rows(frame.m_pMailGrid->GetMailTable());
    const TextFileResult result = WriteHtmlReport(path, rows);
    // The flag is lowered before the result is shown, so the boxes below appear with no process
    // marked running.
    theApp.SetProcessRunning(0);
    switch (result.status) {
    case TextFileStatus::CannotCreate:
        frame.MessageBox(kMsgHtmlCreateFailed, wxOK | wxICON_INFORMATION);
        return;
    case TextFileStatus::WriteFailed:
        ShowFileFailure(frame, L"The HTML file " + path + L" is incomplete, writing it failed: " + result.error);
        return;
    case TextFileStatus::Written:
        break;
    }
    frame.MessageBox(kMsgHtmlSaved, wxOK | wxICON_INFORMATION);
    if (shellOpen)
        shellOpen(path);  // no program for the type: nothing happens, the report stays on disk
}

}  // namespace vt
