// The About box: banner, product line, the maker's notice and links to its web site and mail addresses.
#pragma once

#include <wx/font.h>

#include <string>

class wxDialog;
class wxHyperlinkCtrl;
class wxStaticText;
class wxWindow;

namespace vt {

/// UI thread only. The frame keeps one; every DoModal builds the box afresh and sets its texts again.
class CVelmoraAboutDlg {
public:
    CVelmoraAboutDlg();
    virtual ~CVelmoraAboutDlg();
    CVelmoraAboutDlg(const CVelmoraAboutDlg&) = delete;
    CVelmoraAboutDlg& operator=(const CVelmoraAboutDlg&) = delete;

    /// Shows the box modally, owned by `owner`; wxID_OK or wxID_CANCEL.
    int DoModal(wxWindow* owner);
    /// The box while it is shown, else null.
    wxDialog* GetWindow() const { return m_pDialog; }
    /// Ends the shown box with `code` (the OK button's handler).
    void OnOK();

    // The controls while the box is shown.
    wxHyperlinkCtrl* m_wndWebsite = nullptr;   // 1002
    wxHyperlinkCtrl* m_wndSupport = nullptr;   // 1003
    wxHyperlinkCtrl* m_wndSales = nullptr;     // 1010
    wxStaticText* m_wndNotice = nullptr;       // 1026
    wxStaticText* m_wndProduct = nullptr;      // 1027

private:
    void OnInitDialog();
    /// Gives every text the size it needs and moves what follows it, growing the box where a text is wider.
    void LayOutToFit(wxWindow& banner, wxWindow& separator, wxWindow& ok);

    wxFont m_font;
    wxDialog* m_pDialog = nullptr;
};

}  // namespace vt
