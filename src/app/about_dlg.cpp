/*
 * Builds the About box afresh on each call. DoModal creates the dialog and its controls at places
 * scaled from dialog units. OnInitDialog then fills the texts and links from the application's
 * settings and strings, and LayOutToFit grows the controls to their texts and moves what follows
 * them. The control pointers and m_pDialog point at live windows only while DoModal runs and are
 * cleared once the modal loop ends. The banner, product and notice texts double as drag handles.
 */
#include "app/about_dlg.h"

#include "app/about_dlg_drag.h"
#include "app/dialog_keys.h"
#include "app/velmora_app.h"
#include "os/shell_open.h"
#include "res/app_art.h"
#include "res/control_ids.h"
#include "res/string_table.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/hyperlink.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>

namespace vt {
namespace {

// The box is laid out on the banner's scale: 395 x 271 pixels for its 263 x 166 dialog units.
wxPoint At(double x, double y)
{
    // Scales and rounds to the nearest pixel: At(3, 121) gives 3*1.5+0.5 = 5 and 121*1.63+0.5 =
    // 197.73, truncated to 197.
    return wxPoint(static_cast<int>(x * 1.5 + 0.5), static_cast<int>(y * 1.63 + 0.5));
}
wxSize Size(double w, double h)
{
    return wxSize(static_cast<int>(w * 1.5 + 0.5), static_cast<int>(h * 1.63 + 0.5));
}

}  // namespace

CVelmoraAboutDlg::CVelmoraAboutDlg()
    : m_font(wxFontInfo(wxSize(0, 15)).FaceName("Arial").Family(wxFONTFAMILY_SWISS))
{
    // The notice and product texts share this 15-pixel Arial at weight 600.
    m_font.SetNumericWeight(600);
}

CVelmoraAboutDlg::~CVelmoraAboutDlg() = default;

int CVelmoraAboutDlg::DoModal(wxWindow* owner)
{
    wxDialog dialog(owner, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                    wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    // Points at the dialog on this stack frame, so it must be cleared before the call returns.
    m_pDialog = &dialog;
    dialog.SetBackgroundColour(wxColour(250, 251, 253));
    dialog.SetClientSize(Size(263, 166));

    // The texts hold a placeholder until OnInitDialog sets them. The dialog owns every control and
    // destroys them with itself.
    auto* banner = new wxStaticBitmap(&dialog, wxID_ANY, art::AboutBanner(), At(0, 0), wxSize(395, 85));
    m_wndNotice = new wxStaticText(&dialog, IDC_ABOUT_NOTICE, "d", At(3, 121), Size(257, 15), wxALIGN_LEFT);
    auto* ok = new wxButton(&dialog, wxID_OK, "OK", At(109, 146), Size(50, 14));
    ok->SetDefault();
    m_wndProduct = new wxStaticText(&dialog, IDC_ABOUT_PRODUCT, "d", At(59, 65), Size(199, 12), wxALIGN_LEFT);
    auto* separator = new wxStaticLine(&dialog, wxID_ANY, At(10, 138), Size(245, 1));
    m_wndWebsite = new wxHyperlinkCtrl(&dialog, IDC_ABOUT_WEBSITE, "d", "d", At(89, 82), wxDefaultSize,
                                       wxHL_ALIGN_LEFT | wxNO_BORDER);
    m_wndSupport = new wxHyperlinkCtrl(&dialog, IDC_ABOUT_SUPPORT, "d", "d", At(89, 92), wxDefaultSize,
                                       wxHL_ALIGN_LEFT | wxNO_BORDER);
    m_wndSales = new wxHyperlinkCtrl(&dialog, IDC_ABOUT_SALES, "d", "d", At(89, 103), wxDefaultSize,
                                     wxHL_ALIGN_LEFT | wxNO_BORDER);

    // Enter and Escape are swallowed by the key filter below, so they neither press OK nor close
    // the box.
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
    for (auto* link : {m_wndWebsite, m_wndSupport, m_wndSales}) {
        link->Bind(wxEVT_HYPERLINK, [](wxHyperlinkEvent& e) {
            wxBusyCursor wait;
            // Each link opens its own URL through the shell, with the busy cursor shown until
            // ShellOpen returns.
            ShellOpen(e.GetURL().ToStdWstring());
        });
    }
    InstallDialogKeyFilter(dialog);
    // Pressing anywhere that is not a control and dragging moves the box.
    CWindowDragger dragger(dialog);
    dragger.AddHandle(*banner);
    dragger.AddHandle(*m_wndNotice);
    dragger.AddHandle(*m_wndProduct);

    // The texts must be in place before LayOutToFit, which sizes each control to the label it
    // holds.
    OnInitDialog();
    LayOutToFit(*banner, *separator, *ok);
    dialog.CentreOnParent();
    const int result = dialog.ShowModal();
    // Ends any drag and releases the capture while the dialog still exists; the dragger then
    // unbinds from it as it leaves scope, before the dialog does.
    dragger.Stop();
    // The dialog and its controls die with this scope, so every pointer to them is cleared; a
    // later OnOK or GetWindow finds null.
    m_pDialog = nullptr;
    m_wndWebsite = m_wndSupport = m_wndSales = nullptr;
    m_wndNotice = m_wndProduct = nullptr;
    return result;
}

void CVelmoraAboutDlg::OnOK()
{
    // Does nothing when no box is shown or it is no longer modal.
    if (m_pDialog && m_pDialog->IsModal())
        m_pDialog->EndModal(wxID_OK);
}

void CVelmoraAboutDlg::OnInitDialog()
{
    struct Link {
        wxHyperlinkCtrl* ctrl;
        const wchar_t* prefix;
        std::wstring target;
        const wchar_t* tip;
    };
    // The web site link uses the bare address. Support and sales get a mailto: prefix in the URL
    // while the label shows the address alone; each setting falls back to its default.
    const Link links[] = {
        {m_wndWebsite, L"", theApp.GetStringSetting(kCompanyWebSiteUrlKey, kDefaultCompanyWebSiteUrl),
         kAboutWebsiteTip},
        {m_wndSupport, L"mailto:", theApp.GetStringSetting(kSupportEmailAddressKey, kDefaultSupportEmailAddress),
         kAboutSupportTip},
        {m_wndSales, L"mailto:", theApp.GetStringSetting(kSalesEmailAddressKey, kDefaultSalesEmailAddress),
         kAboutSalesTip},
    };
    for (const auto& link : links) {
        link.ctrl->SetLabel(wxString(link.target.c_str()));
        link.ctrl->SetURL(wxString((std::wstring(link.prefix) + link.target).c_str()));
        link.ctrl->SetToolTip(link.tip);
        // Takes the new label's best size; LayOutToFit may still grow it.
        link.ctrl->SetSize(link.ctrl->GetBestSize());
    }
    m_wndNotice->SetLabel(kAboutNoticeLine);
    m_wndNotice->SetFont(m_font);
    m_wndNotice->Refresh();
    m_wndProduct->SetLabel(kAboutProductLine);
    m_wndProduct->SetFont(m_font);
    m_wndProduct->Refresh();
    m_pDialog->SetTitle(kAppTitle);
}

void CVelmoraAboutDlg::LayOutToFit(wxWindow& banner, wxWindow& separator, wxWindow& ok)
{
    // The places are the banner's scale of the design; the sizes follow the texts in the fonts this machine has, and
    // what the texts push down or out moves with them.
    constexpr int kMargin = 6;
    // Each text becomes the largest of its current size, its best size and its one-line extent
    // plus 2 pixels, so nothing shrinks.
    for (wxWindow* text : std::initializer_list<wxWindow*>{m_wndProduct, m_wndNotice, m_wndWebsite, m_wndSupport,
                                                           m_wndSales}) {
        // A static text's own best size may already be wrapped to its current width: the line is measured too.
        const wxSize best = text->GetBestSize();
        const wxSize line = text->GetTextExtent(text->GetLabel()) + wxSize(2, 2);
        const wxSize now = text->GetSize();
        text->SetSize(std::max({now.x, best.x, line.x}), std::max({now.y, best.y, line.y}));
    }
    // The links stack without overlapping, the notice lies below the last one.
    int y = m_wndWebsite->GetPosition().y;
    // y carries the previous link's bottom, and a link moves down only when it would overlap. For
    // example, the website link at 134 with height 20 gives y = 154, so a support link placed at
    // 150 moves to 154.
    for (wxWindow* link : std::initializer_list<wxWindow*>{m_wndWebsite, m_wndSupport, m_wndSales}) {
        y = std::max(y, link->GetPosition().y);
        link->Move(link->GetPosition().x, y);
        y += link->GetSize().y;
    }
    // The notice keeps at least 2 pixels below the last link.
    if (m_wndNotice->GetPosition().y < y + 2)
        m_wndNotice->Move(m_wndNotice->GetPosition().x, y + 2);
    const int noticeBottom = m_wndNotice->GetRect().GetBottom() + 1;
    const wxPoint lineAt = separator.GetPosition();
    // The separator moves down only if the notice's bottom plus 4 passes its designed place. okGap
    // keeps OK at its designed distance below the line.
    const int lineY = std::max(lineAt.y, noticeBottom + 4);
    const int okGap = ok.GetPosition().y - lineAt.y;

    // Width starts at the banner's and grows to the rightmost text edge plus the margin.
    int width = banner.GetSize().x;
    for (wxWindow* text : std::initializer_list<wxWindow*>{m_wndProduct, m_wndNotice, m_wndWebsite, m_wndSupport,
                                                           m_wndSales})
        width = std::max(width, text->GetRect().GetRight() + 1 + kMargin);
    // OK never shrinks below its current or best size.
    const wxSize okSize(std::max(ok.GetSize().x, ok.GetBestSize().x), std::max(ok.GetSize().y, ok.GetBestSize().y));
    // Spans the width less the separator's left inset on each side.
    separator.SetSize(lineAt.x, lineY, width - 2 * lineAt.x, separator.GetSize().y);
    ok.SetSize((width - okSize.x) / 2, lineY + okGap, okSize.x, okSize.y);
    banner.Move((width - banner.GetSize().x) / 2, 0);
    // The client area ends 10 pixels (margin plus 4) below the OK button.
    m_pDialog->SetClientSize(width, ok.GetRect().GetBottom() + 1 + kMargin + 4);
}

}  // namespace vt
