/*
 * Builds and runs the save-options dialog. Controls sit at pixel positions scaled from dialog
 * units, and each radio button forms its own group with a hidden partner. The click handlers, all
 * going through Apply, keep one save type checked and enable only the options that type allows. OK
 * validates the destination folder, writes folder, type and both check boxes into the run state
 * and ends the modal loop; Cancel and the close box end it with wxID_CANCEL. The constructor
 * already creates the controls and sets the EML state, so DoModal only shows the dialog.
 */
#include "app/save_output_dlg.h"

#include "app/dialog_keys.h"
#include "app/file_pickers.h"
#include "jobs/run_state.h"
#include "os/file_system.h"
#include "os/text_convert.h"
#include "res/string_table.h"
#include "save/save_texts.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace vt {
namespace {

// The template's dialog units in pixels: about 1.63 vertically as for "MS Shell Dlg" 8, and 1.75 across,
// a little wider than that font, for this toolkit's wider default font.
wxPoint At(double x, double y)
{
    // Rounded to the nearest pixel: At(9, 5) gives 15.75 + 0.5, truncated to 16, across and 8.15 +
    // 0.5, truncated to 8, down.
    return wxPoint(static_cast<int>(x * 1.75 + 0.5), static_cast<int>(y * 1.63 + 0.5));
}
wxSize Size(double w, double h)
{
    // Same factors: Size(355, 184), the client size, becomes 621 by 300 pixels.
    return wxSize(static_cast<int>(w * 1.75 + 0.5), static_cast<int>(h * 1.63 + 0.5));
}

/// Widens a control whose text needs more room than its dialog-unit size gives in this toolkit's font.
template <class W>
W* Roomy(W* control)
{
    // Only grows: a control already larger than its best size keeps its size, and its position is
    // untouched.
    const wxSize best = control->GetBestSize();
    const wxSize now = control->GetSize();
    control->SetSize(std::max(now.x, best.x), std::max(now.y, best.y));
    return control;
}

/// The program's folder browser, the one the other dialogs use.
std::wstring PickFolderWithDialog(wxWindow* owner, const std::wstring& title)
{
    // Used as the picker when the caller passes none.
    return FilePickers().PickFolder(owner, title);
}

}  // namespace

wxBitmap AttachInfoIcon()
{
    // A 16 by 16, 32-bit bitmap with alpha; the inner scope closes the memory DC before the bitmap
    // is returned.
    wxBitmap bitmap(16, 16, 32);
    bitmap.UseAlpha();
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxTRANSPARENT_BRUSH);
        dc.Clear();
        dc.SetPen(wxPen(wxColour(31, 78, 160)));
        dc.SetBrush(wxBrush(wxColour(52, 112, 208)));
        dc.DrawEllipse(0, 0, 16, 16);
        dc.SetPen(*wxWHITE_PEN);
        dc.SetBrush(*wxWHITE_BRUSH);
        // The dot of the "i" covers rows 3 to 4 and its stem rows 6 to 12, both two pixels wide at
        // columns 7 and 8.
        dc.DrawRectangle(7, 3, 2, 2);
        dc.DrawRectangle(7, 6, 2, 7);
    }
    return bitmap;
}

CVelmoraSaveRecDataDlg::CVelmoraSaveRecDataDlg(wxWindow* parent, CRunState& options, MessageBoxFn messageBox,
                                               FolderPickerFn picker)
    : wxDialog(parent, wxID_ANY, kSaveOutputCaption, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      m_options(options), m_fnMessageBox(std::move(messageBox)),
      m_fnPicker(picker ? std::move(picker) : FolderPickerFn(&PickFolderWithDialog))
{
    SetClientSize(Size(355, 184));
    CreateControls();
    InstallDialogKeyFilter(*this);
    // The close box takes the same path as Cancel and ends the modal loop with wxID_CANCEL.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnBnClickedCancel(); });
    // OnInitDialog uses the controls, so it must follow CreateControls.
    OnInitDialog();
    CentreOnParent();
}

wxRadioButton* CVelmoraSaveRecDataDlg::LoneRadio(int id, const wxString& label, const wxPoint& at, const wxSize& size)
{
    // Each radio is a group of its own, so that clicking one never unchecks another: the handlers keep the
    // choice exclusive. A toolkit radio cannot be unchecked on its own, so each group holds a hidden second
    // button that takes the check when the visible one is cleared.
    auto* radio = Roomy(new wxRadioButton(this, id, label, at, size, wxRB_GROUP));
    // Created right after the visible radio and without wxRB_GROUP, so it joins that radio's group
    // before the next LoneRadio opens a new one.
    auto* partner = new wxRadioButton(this, wxID_ANY, wxEmptyString, at, wxSize(1, 1));
    partner->Hide();
    m_partners.emplace_back(radio, partner);
    // Checking the partner leaves the visible radio unchecked; OnInitDialog then checks EML.
    partner->SetValue(true);
    return radio;
}

void CVelmoraSaveRecDataDlg::SetRadio(wxRadioButton* radio, bool checked)
{
    // Checking needs no partner, because the toolkit clears the group's other member, the hidden
    // one.
    if (checked) {
        radio->SetValue(true);
        return;
    }
    // Unchecking checks the partner instead; a radio not made by LoneRadio has none, and the call
    // then does nothing.
    for (const auto& [visible, partner] : m_partners)
        if (visible == radio)
            partner->SetValue(true);
}

void CVelmoraSaveRecDataDlg::CreateControls()
{
    // Template order.
    m_radioPst = LoneRadio(IDC_SAVE_AS_PST, "Save as PST", At(9, 5), Size(55, 10));
    // The PST radio is the group box's heading: the box shows it where its label would be.
    auto* pstBox = new wxStaticBox(this, wxID_ANY, m_radioPst, At(11, 5), Size(331, 72));
    m_btnOk = new wxButton(this, wxID_OK, "OK", At(131, 164), Size(50, 16));
    m_btnOk->SetDefault();
    m_checkAttach = Roomy(new wxCheckBox(this, IDC_SAVE_ATTACH_PST, "Attach PST file to MS Outlook", At(17, 59),
                                         Size(109, 10)));
    m_btnAttachInfo = new wxBitmapButton(this, IDC_SAVE_ATTACH_INFO, AttachInfoIcon(), At(132, 56), Size(16, 16),
                                         wxBORDER_NONE);
    // Roomy may have widened the checkbox, so the info button is pushed right to stay 6 pixels
    // clear of it; it is never pulled left.
    const int attachRight = m_checkAttach->GetRect().GetRight() + 6;
    if (m_btnAttachInfo->GetPosition().x < attachRight)
        m_btnAttachInfo->Move(attachRight, m_btnAttachInfo->GetPosition().y);
    m_radioSeparate = LoneRadio(IDC_SAVE_SEPARATE_PST, "Create separate pst file per MBOX file", At(17, 21), Size(137, 10));
    m_radioSingle = LoneRadio(IDC_SAVE_SINGLE_PST, "Create single pst file for selected MBOX files", At(17, 40), Size(157, 10));
    new wxStaticBox(this, wxID_ANY, "Select folder path to save files", At(9, 106), Size(335, 50));
    m_editDestination = new wxTextCtrl(this, IDC_SAVE_DESTINATION, wxEmptyString, At(15, 120), Size(302, 15));
    m_btnBrowse = new wxButton(this, IDC_SAVE_BROWSE_DEST, "...", At(321, 119), Size(18, 18), wxBU_EXACTFIT);
    m_checkHierarchy =
        Roomy(new wxCheckBox(this, IDC_SAVE_HIERARCHY, "Save in folder hierarchy", At(16, 140), Size(92, 9)));
    m_radioMsg = LoneRadio(IDC_SAVE_AS_MSG, "Save as MSG", At(85, 86), Size(57, 10));
    m_radioRtf = LoneRadio(IDC_SAVE_AS_RTF, "Save as RTF", At(161, 86), Size(56, 10));
    m_radioHtml = LoneRadio(IDC_SAVE_AS_HTML, "Save as HTML", At(239, 86), Size(61, 10));
    m_radioEml = LoneRadio(IDC_SAVE_AS_EML, "Save as EML", At(10, 86), Size(56, 10));
    m_btnCancel = new wxButton(this, wxID_CANCEL, "Cancel", At(185, 164), Size(50, 16));
    // A group box hands its label's keyboard mnemonic to the next control in the tab order, which only a text
    // label can take; last in the order, the box has no next control.
    pstBox->MoveAfterInTabOrder(m_btnCancel);

    // Binds a radio to a member handler through a member-function pointer, so the seven bindings
    // share one shape.
    auto onRadio = [this](wxRadioButton* radio, void (CVelmoraSaveRecDataDlg::*handler)()) {
        radio->Bind(wxEVT_RADIOBUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); });
    };
    onRadio(m_radioEml, &CVelmoraSaveRecDataDlg::OnBnClickedSaveEml);
    onRadio(m_radioMsg, &CVelmoraSaveRecDataDlg::OnBnClickedSaveMsg);
    onRadio(m_radioPst, &CVelmoraSaveRecDataDlg::OnBnClickedSavePst);
    onRadio(m_radioSeparate, &CVelmoraSaveRecDataDlg::OnBnClickedSeparatePst);
    onRadio(m_radioSingle, &CVelmoraSaveRecDataDlg::OnBnClickedSinglePst);
    onRadio(m_radioRtf, &CVelmoraSaveRecDataDlg::OnBnClickedSaveRtf);
    onRadio(m_radioHtml, &CVelmoraSaveRecDataDlg::OnBnClickedSaveHtml);
    m_btnBrowse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedBrowseDest(); });
    m_btnAttachInfo->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedAttachInfo(); });
    m_btnOk->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedOk(); });
    m_btnCancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedCancel(); });
}

void CVelmoraSaveRecDataDlg::OnInitDialog()
{
    // Starts with EML: checks it and runs its handler, which unchecks the others and disables the
    // PST options.
    SetRadio(m_radioEml, true);
    OnBnClickedSaveEml();
    m_btnAttachInfo->SetBitmapLabel(AttachInfoIcon());
    m_btnAttachInfo->SetBackgroundColour(GetBackgroundColour());
    m_btnAttachInfo->SetToolTip(kAttachInfoTip);
    Refresh();
}

int CVelmoraSaveRecDataDlg::DoModal()
{
    return ShowModal();
}

void CVelmoraSaveRecDataDlg::Apply(std::initializer_list<wxRadioButton*> on, std::initializer_list<wxRadioButton*> off,
                                   std::initializer_list<wxWindow*> enable, std::initializer_list<wxWindow*> disable)
{
    // Checks come before unchecks, so a radio in both lists ends unchecked; likewise disable wins
    // over enable.
    for (auto* r : on) SetRadio(r, true);
    for (auto* r : off) SetRadio(r, false);
    for (auto* w : enable) w->Enable(true);
    for (auto* w : disable) w->Enable(false);
}

void CVelmoraSaveRecDataDlg::OnBnClickedSaveEml()
{
    // For each non-PST type, the PST sub-choices are unchecked and disabled together with the
    // attach option.
    Apply({m_radioEml}, {m_radioMsg, m_radioRtf, m_radioHtml, m_radioPst, m_radioSeparate, m_radioSingle}, {},
          {m_radioSeparate, m_radioSingle, m_checkAttach});
}

void CVelmoraSaveRecDataDlg::OnBnClickedSaveMsg()
{
    Apply({m_radioMsg}, {m_radioEml, m_radioPst, m_radioRtf, m_radioHtml, m_radioSeparate, m_radioSingle}, {},
          {m_radioSeparate, m_radioSingle, m_checkAttach});
}

void CVelmoraSaveRecDataDlg::OnBnClickedSaveRtf()
{
    Apply({m_radioRtf}, {m_radioEml, m_radioMsg, m_radioPst, m_radioSeparate, m_radioSingle, m_radioHtml}, {},
          {m_radioSeparate, m_radioSingle, m_checkAttach});
}

void CVelmoraSaveRecDataDlg::OnBnClickedSaveHtml()
{
    Apply({m_radioHtml}, {m_radioEml, m_radioMsg, m_radioPst, m_radioSeparate, m_radioSingle, m_radioRtf}, {},
          {m_radioSeparate, m_radioSingle, m_checkAttach});
}

void CVelmoraSaveRecDataDlg::OnBnClickedSavePst()
{
    // Choosing PST also checks Separate as its default sub-choice and enables both sub-choices and
    // the attach option.
    Apply({m_radioPst, m_radioSeparate}, {m_radioEml, m_radioMsg, m_radioRtf, m_radioHtml, m_radioSingle},
          {m_radioSeparate, m_radioSingle, m_checkAttach}, {});
}

void CVelmoraSaveRecDataDlg::OnBnClickedSeparatePst()
{
    // Switches between the two PST variants; the PST radio itself is left as it is, and the attach
    // option is enabled.
    Apply({m_radioSeparate}, {m_radioSingle, m_radioEml, m_radioMsg, m_radioRtf, m_radioHtml}, {m_checkAttach}, {});
}

void CVelmoraSaveRecDataDlg::OnBnClickedSinglePst()
{
    Apply({m_radioSingle}, {m_radioSeparate, m_radioEml, m_radioMsg, m_radioRtf, m_radioHtml}, {m_checkAttach}, {});
}

void CVelmoraSaveRecDataDlg::OnBnClickedBrowseDest()
{
    // Surrounding white space is trimmed first; a cancelled picker gives an empty path, and the
    // text box changes only when the path is an existing folder.
    const std::wstring path = TrimWhiteSpace(m_fnPicker(this, kBrowseDestinationTitle));
    if (!path.empty() && FolderExists(path))
        m_editDestination->ChangeValue(wxString(path.c_str()));
    if (path.empty() || !FileExists(path))
        m_fnMessageBox(kMsgSelectValidFolder, kAppTitle, wxOK | wxICON_INFORMATION, this);
}

void CVelmoraSaveRecDataDlg::OnBnClickedAttachInfo()
{
    // Only sets the tooltip again; the click shows no box of its own.
    m_btnAttachInfo->SetToolTip(kAttachInfoTip);
}

void CVelmoraSaveRecDataDlg::OnBnClickedOk()
{
    // Only an existing folder is accepted; on refusal nothing is stored and the dialog stays open.
    std::wstring destination = m_editDestination->GetValue().ToStdWstring();
    if (destination.empty() || !FolderExists(destination)) {  // a file is no place to save into
        m_fnMessageBox(kMsgSelectValidDestination, kAppTitle, wxOK | wxICON_INFORMATION, this);
        return;
    }
    // A separator is added when one is missing, so the stored folder always ends with
    // kPathSeparator.
    if (destination.back() != kPathSeparator)
        destination += kPathSeparator;
    m_options.m_strDestinationFolder = destination;
    // Read in this order, each checked radio setting its value.
    const std::pair<wxRadioButton*, int> types[] = {
        {m_radioEml, SAVE_EML}, {m_radioSingle, SAVE_SINGLE_PST}, {m_radioSeparate, SAVE_SEPARATE_PST},
        {m_radioMsg, SAVE_MSG}, {m_radioRtf, SAVE_RTF},           {m_radioHtml, SAVE_HTML},
    };
    // Later checked entries override earlier ones; the PST radio itself is not read, because its
    // variant decides. If none is checked, the previous save type stays.
    for (const auto& [radio, type] : types)
        if (radio->GetValue())
            m_options.m_nSaveType = type;
    // Both flags are stored as 1 or 0, read regardless of whether the check box is enabled.
    m_options.m_bAttachPstToOutlook = m_checkAttach->GetValue() ? 1 : 0;
    m_options.m_bSaveFolderHierarchy = m_checkHierarchy->GetValue() ? 1 : 0;
    EndWith(wxID_OK);
}

void CVelmoraSaveRecDataDlg::OnBnClickedCancel()
{
    EndWith(wxID_CANCEL);
}

void CVelmoraSaveRecDataDlg::EndWith(int code)
{
    // Outside a modal loop, as when a handler is called directly, only the return code is set and
    // the dialog stays.
    if (IsModal())
        EndModal(code);
    else
        SetReturnCode(code);
}

}  // namespace vt
