// The "Select File" dialog: the temporary base folder and the list of mailbox files to scan, filled by an
// add-files job on a worker thread.
#pragma once

#include "app/message_box.h"
#include "os/job_runner.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class wxButton;
class wxDialog;
class wxGauge;
class wxListCtrl;
class wxStaticText;
class wxTextCtrl;
class wxWindow;

namespace vt {

class CRunState;

/// The duplicate-path box: the text, an OK button and a "Do not show again" check box; no owner. Returns true
/// when the box was closed with the check box ticked. UI thread only.
using DuplicateBoxFn = std::function<bool(const std::wstring& text)>;
/// The real box (wxRichMessageDialog with its check box). UI thread only.
bool ShowDuplicateBox(const std::wstring& text);

/// UI thread only, except where a member says "any thread". Made on the stack of the Open command; DoModal
/// builds the window, runs it and takes it down again.
class CVelmoraFileSettingDlg {
public:
    CVelmoraFileSettingDlg(wxWindow* parent, CRunState& state, MessageBoxFn fnMessageBox,
                           DuplicateBoxFn fnDuplicateBox = &ShowDuplicateBox);
    ~CVelmoraFileSettingDlg();
    CVelmoraFileSettingDlg(const CVelmoraFileSettingDlg&) = delete;
    CVelmoraFileSettingDlg& operator=(const CVelmoraFileSettingDlg&) = delete;

    /// Shows the dialog modally: wxID_OK (paths appended to the run state's files) or wxID_CANCEL.
    int DoModal();
    /// The dialog while it is shown, else null.
    wxDialog* GetWindow() const { return m_pDialog; }

    // Handlers of the buttons.
    void OnBnClickedBrowseTemp();
    void OnBnClickedOk();
    void OnBnClickedCancel();
    void OnBnClickedAddFiles();
    void OnBnClickedRemove();
    void OnBnClickedRemoveAll();
    void OnBnClickedStop();

    /// Any thread: true from an Add Files click that starts a job until that job has finished.
    bool IsJobRunning() const { return m_bJobRunning.load(); }
    /// Any thread: 1 when no row's text equals `path` without regard to case, else 0.
    int IsPathNotInList(const std::wstring& path);
    /// The rows' texts in order.
    std::vector<std::wstring> GetListedPaths() const;

    /// Tests: runs once the dialog is up, from inside its modal loop.
    static std::function<void(CVelmoraFileSettingDlg&)>& ShownHook();

    // The controls while the dialog is shown.
    wxTextCtrl* m_editHidden = nullptr;     // 1000
    wxTextCtrl* m_editTempPath = nullptr;   // 1004
    wxButton* m_btnAddFiles = nullptr;      // 1033
    wxButton* m_btnRemove = nullptr;        // 1010
    wxButton* m_btnRemoveAll = nullptr;     // 1030
    wxListCtrl* m_listFiles = nullptr;      // 1032
    wxStaticText* m_staticStatus = nullptr; // 1034
    wxGauge* m_progress = nullptr;          // 1035
    wxButton* m_btnStop = nullptr;          // 1036
    wxButton* m_btnOk = nullptr;            // 3
    wxButton* m_btnCancel = nullptr;        // 4

private:
    void OnInitDialog();
    /// The add-files job (the worker thread): AddPickedFiles, then the dialog back to idle, also after an error.
    void AddFilesThreadProc();
    /// The picker and the pass over its paths; `inHand` is the picked path being added (empty between paths).
    void AddPickedFiles(std::wstring& inHand);
    /// The status line for the current row count ("Total number of files: [n]" or the empty-list text).
    void ShowRowCountStatus();
    /// Shows a message owned by the dialog; UI thread only.
    int Message(const std::wstring& text, long style);
    /// Any thread: Message on the UI thread.
    int MessageFromJob(const std::wstring& text, long style);

    wxWindow* m_pParent;
    CRunState& m_state;
    MessageBoxFn m_fnMessageBox;
    DuplicateBoxFn m_fnDuplicateBox;
    wxDialog* m_pDialog = nullptr;
    std::atomic<bool> m_bJobRunning{false};
    CJobRunner m_jobRunner;
};

}  // namespace vt
