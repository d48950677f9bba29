// The "Save output" dialog: save type, PST options, destination folder and the folder-hierarchy choice.
#pragma once

#include "app/message_box.h"

#include <wx/dialog.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class wxBitmapButton;
class wxButton;
class wxCheckBox;
class wxRadioButton;
class wxTextCtrl;

namespace vt {

class CRunState;

/// Control ids of the "Save output" dialog.
enum : int {
    IDC_SAVE_HIERARCHY = 1000,
    IDC_SAVE_ATTACH_PST = 1001,
    IDC_SAVE_ATTACH_INFO = 1002,
    IDC_SAVE_BROWSE_DEST = 1013,
    IDC_SAVE_SINGLE_PST = 1021,
    IDC_SAVE_SEPARATE_PST = 1023,
    IDC_SAVE_AS_EML = 1024,
    IDC_SAVE_AS_MSG = 1025,
    IDC_SAVE_AS_PST = 1027,
    IDC_SAVE_AS_RTF = 1028,
    IDC_SAVE_AS_HTML = 1029,
    IDC_SAVE_DESTINATION = 1051,
};

/// UI thread only. Made on the stack of the Save command and shown modally; OK stores the choice in `options`
/// (the application's run state) after checking the destination. Every radio button is a group of its own:
/// the click handlers alone keep exactly one save type checked.
class CVelmoraSaveRecDataDlg : public wxDialog {
public:
    /// Shows the folder browser with `title`, owned by `owner`; the chosen folder, or empty when cancelled.
    using FolderPickerFn = std::function<std::wstring(wxWindow* owner, const std::wstring& title)>;

    /// `parent` may be null (the main window then owns it); `options` receives the choice on OK.
    CVelmoraSaveRecDataDlg(wxWindow* parent, CRunState& options, MessageBoxFn messageBox = &ShowMessageBox,
                           FolderPickerFn picker = {});

    /// Shows the dialog modally in its initial state: wxID_OK or wxID_CANCEL.
    int DoModal();

    void OnBnClickedSaveEml();
    void OnBnClickedSaveMsg();
    void OnBnClickedSavePst();
    void OnBnClickedSeparatePst();
    void OnBnClickedSinglePst();
    void OnBnClickedSaveRtf();
    void OnBnClickedSaveHtml();
    void OnBnClickedBrowseDest();
    void OnBnClickedAttachInfo();
    /// Checks the destination (a message and the dialog stays open when it does not exist), then stores the
    /// choice and ends the dialog with wxID_OK.
    void OnBnClickedOk();
    void OnBnClickedCancel();

    // The controls, bound at creation.
    wxTextCtrl* m_editDestination = nullptr;     // 1051
    wxButton* m_btnBrowse = nullptr;             // 1013
    wxRadioButton* m_radioEml = nullptr;         // 1024
    wxRadioButton* m_radioMsg = nullptr;         // 1025
    wxRadioButton* m_radioPst = nullptr;         // 1027
    wxCheckBox* m_checkAttach = nullptr;         // 1001
    wxBitmapButton* m_btnAttachInfo = nullptr;   // 1002
    wxButton* m_btnOk = nullptr;
    wxButton* m_btnCancel = nullptr;
    wxRadioButton* m_radioSeparate = nullptr;    // 1023
    wxRadioButton* m_radioSingle = nullptr;      // 1021
    wxCheckBox* m_checkHierarchy = nullptr;      // 1000
    wxRadioButton* m_radioRtf = nullptr;         // 1028
    wxRadioButton* m_radioHtml = nullptr;        // 1029

private:
    void CreateControls();
    void OnInitDialog();
    /// Checks `on`, unchecks `off`, enables `enable` and disables `disable`.
    void Apply(std::initializer_list<wxRadioButton*> on, std::initializer_list<wxRadioButton*> off,
               std::initializer_list<wxWindow*> enable, std::initializer_list<wxWindow*> disable);
    void EndWith(int code);
    wxRadioButton* LoneRadio(int id, const wxString& label, const wxPoint& at, const wxSize& size);
    void SetRadio(wxRadioButton* radio, bool checked);

    CRunState& m_options;
    MessageBoxFn m_fnMessageBox;
    FolderPickerFn m_fnPicker;
    std::vector<std::pair<wxRadioButton*, wxRadioButton*>> m_partners;  ///< each radio and its hidden partner
};

/// The 16 x 16 picture of the attach option's info button: a blue disc with a white "i".
wxBitmap AttachInfoIcon();

}  // namespace vt
