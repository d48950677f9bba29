/*
 * Builds the status bar's single flat pane showing the application title and keeps the progress
 * gauge between fixed 250-pixel margins as the bar is resized.
 */
#include "app/status_bar.h"

#include "res/control_ids.h"
#include "res/string_table.h"

#include <algorithm>

namespace vt {

CRibbonStatusBarCls::CRibbonStatusBarCls(wxWindow* parent, wxWindowID id)
    : wxStatusBar(parent, id, wxSTB_DEFAULT_STYLE & ~wxSTB_SIZEGRIP)
{
    SetFieldsCount(1);
    const int styles[] = {wxSB_FLAT};
    SetStatusStyles(1, styles);
    SetStatusText(kAppTitle, 0);
    m_wndProgress = new wxGauge(this, ID_PROGRESS_BAR, 100, wxPoint(0, 0), wxSize(0, 0),
                                wxGA_HORIZONTAL | wxGA_SMOOTH);
    Bind(wxEVT_SIZE, &CRibbonStatusBarCls::OnSize, this);
    // The handler neither skips nor shows anything, so right-clicks on the bar open no menu.
    Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
}

wxRect CRibbonStatusBarCls::ProgressRect(int width)
{
    // A 1280-pixel bar gives x 250 and width 780. At 500 pixels or less the width clamps to 0.
    return wxRect(250, 3, std::max(0, width - 500), 17);
}

void CRibbonStatusBarCls::OnSize(wxSizeEvent& event)
{
    // Skip lets the base status bar still lay out its pane.
    event.Skip();
    if (m_wndProgress) {
        const wxRect rc = ProgressRect(event.GetSize().GetWidth());
        m_wndProgress->SetSize(rc.x, rc.y, rc.width, rc.height);
        m_wndProgress->Refresh();
    }
}

}  // namespace vt
