// Shared pieces of the window tests of the snapshot, log and report commands: the file dialog a test answers,
// a scan of mailbox files into the frame's model, and the tree's items read back.
#pragma once

#include "../app/app_harness.h"

#include "app/file_dialog.h"
#include "app/grid_ctrl.h"
#include "app/job_ports_wx.h"
#include "app/output_wnd.h"
#include "app/velmora_app.h"
#include "foldertree/xhtml_tree.h"
#include "jobs/scan_job.h"
#include "os/text_convert.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vt::test {

/// Answers every file dialog with the next queued path (empty: the user cancels) and records what was asked.
class DialogAnswers {
public:
    DialogAnswers()
    {
        SetFileDialogFunction([this](const FileDialogRequest& request) {
            requests.push_back(request);
            if (answers.empty())
                return std::wstring();
            std::wstring path = answers.front();
            answers.pop_front();
            return path;
        });
    }
    ~DialogAnswers() { SetFileDialogFunction({}); }
    DialogAnswers(const DialogAnswers&) = delete;
    DialogAnswers& operator=(const DialogAnswers&) = delete;

    std::deque<std::wstring> answers;
    std::vector<FileDialogRequest> requests;
};

inline std::wstring W(const std::filesystem::path& p)
{
    return FromUtf8(p.string());
}

/// Scans `paths` into the frame's model with the scan job itself (on this thread): entries with their indexed
/// readers, a file item per path and a folder item for each mailbox that opens. The scan's log lines and
/// message are dropped, so that a test sees only what its own commands did.
inline void ScanInto(CMainFrame& frame, std::vector<std::wstring> paths)
{
    frame.m_pFolderTree->RemoveAllItems();
    CFolderTreePortWx tree(frame.m_pFolderTree);
    frame.m_model.ReleaseAll();
    frame.m_model.fileCount = 0;
    JobContext site;
    site.frame = &frame;
    site.model = &frame.m_model;
    site.tree = &tree;
    theApp.SetProcessRunning(1);  // the index walks go on while the busy flag is set; the scan clears it
    RunScanJob(site, paths);
    theApp.SetProcessRunning(0);
    CAppHarness::Pump(50);
    frame.m_pLogList->DeleteAllItems();
    CAppHarness::Boxes().clear();
}

/// One top-level item of the tree with its first child.
struct TreeFile {
    std::wstring text;
    int image = -1;
    LPARAM data = 0;
    int checked = 0;
    bool hasFolder = false;
    std::wstring folderText;
    LPARAM folderData = 0;
    int folderChecked = 0;
    bool expanded = false;
};

inline std::vector<TreeFile> ReadTree(CXHtmlTree& tree)
{
    std::vector<TreeFile> files;
    for (wxTreeItemId item = tree.GetFirstRootItem(); item.IsOk(); item = tree.GetNextSibling(item)) {
        TreeFile f;
        f.text = tree.GetItemPlainText(item);
        f.image = tree.GetItemImage(item);
        f.data = tree.GetItemDataValue(item);
        f.checked = tree.IsItemChecked(item);
        wxTreeItemIdValue cookie;
        const wxTreeItemId child = tree.GetFirstChild(item, cookie);
        if (child.IsOk()) {
            f.hasFolder = true;
            f.folderText = tree.GetItemPlainText(child);
            f.folderData = tree.GetItemDataValue(child);
            f.folderChecked = tree.IsItemChecked(child);
            f.expanded = tree.IsExpanded(item);
        }
        files.push_back(f);
    }
    return files;
}

/// The lines of the log list.
inline std::vector<std::wstring> LogLines(CMainFrame& frame)
{
    std::vector<std::wstring> lines;
    for (int i = 0; i < frame.m_pLogList->GetItemCount(); ++i)
        lines.push_back(frame.m_pLogList->GetItemText(i, 0).ToStdWstring());
    return lines;
}

/// An mbox file of `count` small mails.
inline std::string MboxOf(int count, const std::string& tag = "m")
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "From sender@example.org Mon Dec 14 09:30:05 2026\nSubject: " + tag + std::to_string(i) +
                "\n\nBody " + std::to_string(i) + "\n";
    return text;
}

}  // namespace vt::test
