/*
 * Runs the file-selection dialog. DoModal builds a wxDialog on its own stack each time, keeps raw
 * pointers to its controls only while it is shown, and clears them afterwards. Adding files runs
 * on a worker started through m_jobRunner; the worker reaches every control through
 * CUiThread::Call and stops once the process busy flag leaves 1, which Stop clears. m_bJobRunning
 * is set on the UI thread before the worker starts and cleared in its last hand-over; meanwhile
 * OK, Cancel and the close box refuse. OK checks and stores the temp folder and appends the listed
 * paths to the run state's mbox list.
 */
#include "app/select_file_dlg.h"

#include "app/dialog_keys.h"
#include "app/file_pickers.h"
#include "jobs/job_messages.h"
#include "jobs/run_state.h"
#include "os/busy_flag.h"
#include "os/escaped_error.h"
#include "os/file_system.h"
#include "os/text_convert.h"
#include "os/ui_thread.h"
#include "res/string_table.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/richmsgdlg.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>


namespace vt {

namespace {

// OK and Cancel use their own ids rather than wxID_OK and wxID_CANCEL, so the toolkit's default OK
// and Cancel handling does not apply to them and the bound handlers decide.
constexpr int IDC_SF_OK = 3;
constexpr int IDC_SF_CANCEL = 4;
constexpr int IDC_SF_HIDDEN_EDIT = 1000;
constexpr int IDC_SF_HIDDEN_BUTTON = 1001;
constexpr int IDC_SF_TEMP_PATH = 1004;
constexpr int IDC_SF_BROWSE_TEMP = 1006;
constexpr int IDC_SF_ADD_FILES = 1033;
constexpr int IDC_SF_REMOVE = 1010;
constexpr int IDC_SF_REMOVE_ALL = 1030;
constexpr int IDC_SF_FILE_LIST = 1032;
constexpr int IDC_SF_STATUS = 1034;
constexpr int IDC_SF_PROGRESS = 1035;
constexpr int IDC_SF_STOP = 1036;

constexpr const wchar_t* kSelectFileCaption = L"Select File";
constexpr const wchar_t* kStatusAddFiles = L"Add files to continue the process.";
constexpr const wchar_t* kStatusPleaseWait = L"Please wait while process is running.";
constexpr const wchar_t* kBrowseTempTitle = L"Select location to select mbox file(s).";
constexpr const wchar_t* kMsgStopToAdd = L"Please stop the running process to add file(s) in the list.";
constexpr const wchar_t* kMsgStopToRemove = L"Please stop the running process to remove file(s) from the list.";
constexpr const wchar_t* kMsgNothingToRemove = L"No file(s) is present in the list to remove.";
constexpr const wchar_t* kMsgNoneSelected = L"No file(s) selected to remove.";
constexpr const wchar_t* kMsgNothingToRemoveAll = L"No file is present in the list to remove";
constexpr const wchar_t* kMsgFileNotValid = L"Selected file is not valid.";
constexpr const wchar_t* kMsgAlreadyInList = L"already exist in the list.";
constexpr const wchar_t* kMsgInvalidTempFolder =
    L"Please select valid temporary folder path to create temporary files during conversion process.";
constexpr const wchar_t* kMsgSelectFiles = L"Please select files to continue the process.";
constexpr const wchar_t* kMsgConfirmStopAdding = L"Do you want to stop the running process.";
constexpr const wchar_t* kDoNotShowAgain = L"Do not show again";

/// Every ":\\" (a colon and two backslashes) becomes ":\".
std::wstring CollapseDriveSeparators(std::wstring path)
{
    // The search resumes past the colon just handled: "D:" followed by two backslashes becomes
    // "D:" and one backslash, and three backslashes become two.
    for (auto at = path.find(L":\\\\"); at != std::wstring::npos; at = path.find(L":\\\\", at + 1))
        path.erase(at + 1, 1);
    return path;
}

}  // namespace

bool ShowDuplicateBox(const std::wstring& text)
{
    // The box has no parent window.
    wxRichMessageDialog box(nullptr, text, kAppTitle, wxOK | wxICON_INFORMATION);
    box.ShowCheckBox(kDoNotShowAgain);
    // True only when the box closes with OK and the checkbox is ticked.
    return box.ShowModal() == wxID_OK && box.IsCheckBoxChecked();
}

std::function<void(CVelmoraFileSettingDlg&)>& CVelmoraFileSettingDlg::ShownHook()
{
    // A function-local static, so one hook is shared by every instance.
    static std::function<void(CVelmoraFileSettingDlg&)> hook;
    return hook;
}

// Only stores its arguments; the controls exist only during DoModal.
CVelmoraFileSettingDlg::CVelmoraFileSettingDlg(wxWindow* parent, CRunState& state, MessageBoxFn fnMessageBox,
                                               DuplicateBoxFn fnDuplicateBox)
    : m_pParent(parent), m_state(state), m_fnMessageBox(std::move(fnMessageBox)),
      m_fnDuplicateBox(std::move(fnDuplicateBox))
{
}

CVelmoraFileSettingDlg::~CVelmoraFileSettingDlg() = default;

int CVelmoraFileSettingDlg::DoModal()
{
    wxDialog dialog(m_pParent, wxID_ANY, kSelectFileCaption, wxDefaultPosition, wxDefaultSize,
                    wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    m_pDialog = &dialog;
    // Positions are in dialog units of the dialog's own font, converted by the toolkit.
    auto at = [&](int x, int y) { return dialog.ConvertDialogToPixels(wxPoint(x, y)); };
    auto size = [&](int w, int h) { return dialog.ConvertDialogToPixels(wxSize(w, h)); };
    dialog.SetClientSize(size(361, 280));

    new wxStaticBox(&dialog, wxID_ANY, "Select temp path:", at(5, 5), size(351, 30));
    new wxStaticBox(&dialog, wxID_ANY, "Add Files:", at(4, 40), size(352, 216));
    m_btnOk = new wxButton(&dialog, IDC_SF_OK, "OK", at(129, 262), size(50, 15));
    m_btnOk->SetDefault();
    m_btnCancel = new wxButton(&dialog, IDC_SF_CANCEL, "Cancel", at(184, 262), size(50, 15));
    m_editHidden = new wxTextCtrl(&dialog, IDC_SF_HIDDEN_EDIT, wxEmptyString, at(344, 2), size(12, 15));
    m_editHidden->Hide();
    auto* hiddenButton = new wxButton(&dialog, IDC_SF_HIDDEN_BUTTON, "...", at(346, 7), size(6, 8));
    hiddenButton->Hide();
    m_editTempPath = new wxTextCtrl(&dialog, IDC_SF_TEMP_PATH, wxEmptyString, at(11, 16), size(313, 14));
    auto* browse = new wxButton(&dialog, IDC_SF_BROWSE_TEMP, "...", at(329, 16), size(21, 14));
    m_btnAddFiles = new wxButton(&dialog, IDC_SF_ADD_FILES, "Add Files", at(11, 53), size(55, 16));
    m_btnRemove = new wxButton(&dialog, IDC_SF_REMOVE, "Remove ", at(72, 53), size(55, 16));
    m_btnRemoveAll = new wxButton(&dialog, IDC_SF_REMOVE_ALL, "Remove All", at(133, 53), size(55, 16));
    // A report-mode list whose single column is added in OnInitDialog.
    m_listFiles = new wxListCtrl(&dialog, IDC_SF_FILE_LIST, at(10, 73), size(340, 144),
                                 wxLC_REPORT | wxLC_HRULES | wxLC_VRULES | wxBORDER_THEME);
    m_staticStatus = new wxStaticText(&dialog, IDC_SF_STATUS, wxEmptyString, at(11, 222), size(337, 14),
                                      wxALIGN_LEFT | wxST_NO_AUTORESIZE);
    // The range is 1 here; each add job sets its own.
    m_progress = new wxGauge(&dialog, IDC_SF_PROGRESS, 1, at(10, 241), size(298, 10), wxGA_HORIZONTAL);
    m_btnStop = new wxButton(&dialog, IDC_SF_STOP, "Stop", at(311, 239), size(38, 14));

    browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedBrowseTemp(); });
    m_btnOk->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedOk(); });
    m_btnCancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedCancel(); });
    m_btnAddFiles->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedAddFiles(); });
    m_btnRemove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedRemove(); });
    m_btnRemoveAll->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedRemoveAll(); });
    m_btnStop->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedStop(); });
    // The close box cancels, except while an add-files job still works on the dialog's controls.
    dialog.Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        // The veto applies only when the event allows it; a close that cannot be vetoed goes to
        // OnBnClickedCancel, which itself refuses while the job runs.
        if (IsJobRunning() && event.CanVeto()) {
            event.Veto();
            return;
        }
        OnBnClickedCancel();
    });
    InstallDialogKeyFilter(dialog);

    OnInitDialog();
    dialog.CentreOnParent();
    // CallAfter runs once the modal loop processes events, after the dialog is shown; the hook is
    // checked again there since it may have been cleared meanwhile.
    if (ShownHook())
        dialog.CallAfter([this] {
            if (ShownHook())
                ShownHook()(*this);
        });
    const int result = dialog.ShowModal();
    m_jobRunner.Join();  // the job ended before the dialog could; this only collects its thread
    // The controls are destroyed with the dialog at return, so their pointers are cleared and
    // nothing reads them afterwards.
    m_pDialog = nullptr;
    m_editHidden = m_editTempPath = nullptr;
    m_btnAddFiles = m_btnRemove = m_btnRemoveAll = m_btnStop = m_btnOk = m_btnCancel = nullptr;
    m_listFiles = nullptr;
    m_staticStatus = nullptr;
    m_progress = nullptr;
    // Any other result, such as from a close, counts as cancel.
    return result == wxID_OK ? wxID_OK : wxID_CANCEL;
}

void CVelmoraFileSettingDlg::OnInitDialog()
{
    // Prefilled with the system temp folder; the column is 500 pixels wide, and the progress row
    // shows only during a job.
    m_editTempPath->ChangeValue(SystemTempFolder());
    m_listFiles->InsertColumn(0, "File Name", wxLIST_FORMAT_LEFT, 500);
    m_progress->Hide();
    m_btnStop->Hide();
    m_staticStatus->SetLabel(kStatusAddFiles);
}

int CVelmoraFileSettingDlg::Message(const std::wstring& text, long style)
{
    // The box is owned by the dialog while it is shown; m_pDialog is null outside DoModal.
    return m_fnMessageBox(text, kAppTitle, style, m_pDialog);
}

int CVelmoraFileSettingDlg::MessageFromJob(const std::wstring& text, long style)
{
    // Used by the worker: the box is shown on the UI thread, and Call hands back its result, so
    // the worker waits until it closes.
    return CUiThread::Call([&] { return Message(text, style); });
}

void CVelmoraFileSettingDlg::ShowRowCountStatus()
{
    const int rows = m_listFiles->GetItemCount();
    // For example, 3 rows give "Total number of files: [3]", and zero rows give the add-files
    // prompt.
    m_staticStatus->SetLabel(rows > 0 ? L"Total number of files: [" + std::to_wstring(rows) + L"]"
                                      : std::wstring(kStatusAddFiles));
}

void CVelmoraFileSettingDlg::OnBnClickedBrowseTemp()
{
    const std::wstring path = BrowseForFolder(m_pDialog, kBrowseTempTitle, m_fnMessageBox);
    if (!path.empty())
        m_editTempPath->ChangeValue(path);
}

void CVelmoraFileSettingDlg::OnBnClickedOk()
{
    if (IsJobRunning())
        return;  // the buttons are disabled meanwhile; a programmatic click changes nothing either
    const std::wstring folder = m_editTempPath->GetValue().ToStdWstring();
    if (folder.empty() || !FolderExists(folder)) {
        Message(kMsgInvalidTempFolder, wxOK | wxICON_INFORMATION);
        return;
    }
    std::wstring reason;
    // Besides existing, the folder must allow temp files; the check fills reason, which the box
    // then shows.
    if (!CRunState::CanMakeTempFilesUnder(folder, reason)) {
        // A folder the system lists but will not write to (such as /proc) would give every mail of a listing no
        // row, and the preview and the saves no file.
        Message(kMsgNoTempFilesIn + folder + L": " + reason + kMsgChooseAnotherTempFolder, wxOK | wxICON_INFORMATION);
        return;
    }
    // When the base folder changes, the current work folder is cleaned first.
    if (folder != m_state.m_strTempBaseFolder) {
        // The old work folder keeps no copy of a mail (the last preview's file) once another one takes its place.
        m_state.CleanupTempWorkFolder();
    }
    // Stored even when the list then turns out empty and the dialog stays open.
    m_state.m_strTempBaseFolder = folder;
    if (m_listFiles->GetItemCount() == 0) {
        Message(kMsgSelectFiles, wxOK | wxICON_INFORMATION);
        return;
    }
    // Appended after any paths already in the run state, in list order.
    for (std::wstring& path : GetListedPaths())
        m_state.m_arrMboxFiles.push_back(std::move(path));
    m_pDialog->EndModal(wxID_OK);
}

void CVelmoraFileSettingDlg::OnBnClickedCancel()
{
    if (IsJobRunning() || !m_pDialog || !m_pDialog->IsModal())
        return;
    m_pDialog->EndModal(wxID_CANCEL);
}

void CVelmoraFileSettingDlg::OnBnClickedAddFiles()
{
    // Refused while any process holds the busy flag or this dialog's job runs.
    if (ProcessBusyFlag().Get() == 1 || IsJobRunning()) {
        Message(kMsgStopToAdd, wxOK | wxICON_INFORMATION);
        return;
    }
    // The last job has made its last hand-over; only its thread may still be returning.
    m_jobRunner.Join();
    // Set before the worker starts so OK, Cancel and the close box refuse from the first moment;
    // it is rolled back when the start fails.
    m_bJobRunning = true;
    m_btnOk->Disable();
    m_btnCancel->Disable();
    if (!m_jobRunner.Start([this] { AddFilesThreadProc(); })) {
        m_bJobRunning = false;
        m_btnOk->Enable();
        m_btnCancel->Enable();
    }
}

void CVelmoraFileSettingDlg::AddFilesThreadProc()
{
    std::wstring inHand;  // the picked path being added
    // Every exception is caught here, so the final hand-over below runs in all cases.
    try {
        AddPickedFiles(inHand);
    } catch (...) {
        // An unexpected error ends the job, not the dialog: the rows added so far stay, and the box says where
        // it stopped and why.
        const std::wstring why = UnexpectedEndReason(L"adding of files", CurrentErrorReason());
        try {
            MessageFromJob(inHand.empty() ? why : inHand + L": " + why, wxOK | wxICON_INFORMATION);
        } catch (...) {
        }
    }
    // The last hand-over: after it the dialog may end, so the job touches nothing of it any more.
    CUiThread::Call([this] {
        // Runs whether the job finished, was stopped or threw: the busy flag goes back to 0 and
        // the buttons are enabled again.
        m_btnStop->Hide();
        m_progress->Hide();
        ProcessBusyFlag().Set(0);
        ShowRowCountStatus();
        m_btnOk->Enable();
        m_btnCancel->Enable();
        m_bJobRunning = false;
    });
}

void CVelmoraFileSettingDlg::AddPickedFiles(std::wstring& inHand)
{
    std::vector<std::wstring> picked;
    // The picker runs on the UI thread; a cancelled pick lets the job end with nothing shown.
    const bool chosen = CUiThread::Call([&] { return FilePickers().PickFiles(picked); });
    if (chosen) {
        CUiThread::Call([&] {
            m_staticStatus->SetLabel(kStatusPleaseWait);
            ProcessBusyFlag().Set(1);
            m_btnStop->Show();
            m_progress->Show();
            // At least 1, so an empty pick still gives a valid range: 0 paths give range 1.
            m_progress->SetRange(std::max<int>(1, static_cast<int>(picked.size())));
            m_progress->SetValue(0);
        });
        bool silentDuplicates = false;
        int handled = 0;
        for (const std::wstring& pickedPath : picked) {
            // Stop clears the flag, and this check before each path ends the loop with the rows
            // added so far.
            if (ProcessBusyFlag().Get() != 1)
                break;
            // Counts every visited path, duplicates and invalid files included, so with 5 picks
            // the third sets the bar to 3 of 5.
            ++handled;
            inHand = pickedPath;
            const std::wstring path = CollapseDriveSeparators(pickedPath);
            // Looked up after collapsing, so a doubled drive separator does not make a second row;
            // names compare case-insensitively.
            if (IsPathNotInList(path) == 1) {
                // Checked again because the lookup waited for the UI thread, where Stop may have
                // run.
                if (ProcessBusyFlag().Get() != 1)
                    break;
                // A missing file gets a box, and the loop goes on with the next path.
                if (!FileExists(path)) {
                    MessageFromJob(kMsgFileNotValid, wxOK | wxICON_INFORMATION);
                    continue;
                }
                CUiThread::Call([&] {
                    m_listFiles->InsertItem(m_listFiles->GetItemCount(), wxString(path));
                    m_progress->SetValue(std::min(handled, m_progress->GetRange()));
                    m_staticStatus->SetLabel(wxString(path));
                });
            } else if (!silentDuplicates) {
                // Once the user ticks "Do not show again", later duplicates in this pick are
                // skipped without a box; the next job asks again.
                silentDuplicates = CUiThread::Call([&] { return m_fnDuplicateBox(path + kMsgAlreadyInList); });
            }
        }
        // Cleared so that an error past the loop is not reported against the last path.
        inHand.clear();
        // The bar is filled even when Stop ended the loop early.
        CUiThread::Call([&] { m_progress->SetValue(m_progress->GetRange()); });
    }
}

void CVelmoraFileSettingDlg::OnBnClickedRemove()
{
    if (ProcessBusyFlag().Get() == 1) {
        Message(kMsgStopToRemove, wxOK | wxICON_INFORMATION);
        return;
    }
    if (m_listFiles->GetItemCount() == 0) {
        Message(kMsgNothingToRemove, wxOK | wxICON_INFORMATION);
        return;
    }
    // Asked row by row: the generic list control can keep a stale selected count after deletions.
    if (m_listFiles->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) == -1) {
        Message(kMsgNoneSelected, wxOK | wxICON_INFORMATION);
        return;
    }
    // Each pass asks again from the top, since deleting a row shifts the indices of the rows after
    // it.
    for (long row = m_listFiles->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = m_listFiles->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        m_listFiles->DeleteItem(row);
    ShowRowCountStatus();
}

void CVelmoraFileSettingDlg::OnBnClickedRemoveAll()
{
    if (ProcessBusyFlag().Get() == 1) {
        Message(kMsgStopToRemove, wxOK | wxICON_INFORMATION);
        return;
    }
    if (m_listFiles->GetItemCount() == 0) {
        Message(kMsgNothingToRemoveAll, wxOK | wxICON_INFORMATION);
        return;
    }
    m_listFiles->DeleteAllItems();
    // Resets the status to the prompt, as ShowRowCountStatus shows for zero rows.
    m_staticStatus->SetLabel(kStatusAddFiles);
}

void CVelmoraFileSettingDlg::OnBnClickedStop()
{
    // Only clears the flag; the worker notices before its next path, so the current path is still
    // finished.
    if (Message(kMsgConfirmStopAdding, wxYES_NO | wxICON_INFORMATION) == wxYES)
        ProcessBusyFlag().Set(0);
}

int CVelmoraFileSettingDlg::IsPathNotInList(const std::wstring& path)
{
    // Runs on the UI thread because the worker calls it; returns 1 when no row matches the path
    // case-insensitively, and 0 when one does.
    return CUiThread::Call([&] {
        const int rows = m_listFiles->GetItemCount();
        for (int row = 0; row < rows; ++row)
            if (EqualsNoCase(m_listFiles->GetItemText(row).ToStdWstring(), path))
                return 0;
        return 1;
    });
}

std::vector<std::wstring> CVelmoraFileSettingDlg::GetListedPaths() const
{
    std::vector<std::wstring> paths;
    // Empty when the dialog is not shown, since m_listFiles is null then.
    const int rows = m_listFiles ? m_listFiles->GetItemCount() : 0;
    for (int row = 0; row < rows; ++row)
        paths.push_back(m_listFiles->GetItemText(row).ToStdWstring());
    return paths;
}

}  // namespace vt
