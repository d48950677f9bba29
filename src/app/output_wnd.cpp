#include "app/output_wnd.h"

#include "app/main_frame.h"
#include "app/static_viewer.h"
#include "res/control_ids.h"
#include "res/string_table.h"

#include <wx/settings.h>
#include <wx/sizer.h>

namespace vt {

CTabWnd::CTabWnd(wxWindow* parent, wxWindowID id)
    : wxAuiNotebook(parent, id, wxDefaultPosition, wxDefaultSize,
                    wxAUI_NB_BOTTOM | wxAUI_NB_TAB_MOVE | wxAUI_NB_TAB_SPLIT | wxAUI_NB_SCROLL_BUTTONS |
                        wxBORDER_NONE)
{
    Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
    Bind(wxEVT_AUINOTEBOOK_TAB_RIGHT_DOWN, [](wxAuiNotebookEvent&) {});
}

CVelmoraListCtrl::CVelmoraListCtrl(wxWindow* parent, wxWindowID id)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_NO_HEADER | wxHSCROLL | wxVSCROLL | wxBORDER_NONE)
{
    Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
}

COutputWnd::COutputWnd(wxWindow* parent, wxWindowID id, CMainFrame& frame)
    : wxPanel(parent, id, wxDefaultPosition, wxSize(100, 100), wxBORDER_NONE)
{
    m_Font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    m_wndTabs = new CTabWnd(this, ID_OUTPUT_TABS);
    m_wndViewer = new CVelmoraStaticViewer(m_wndTabs, ID_PREVIEW_VIEWER);
    m_wndViewer->SetFont(m_Font);
    m_wndLogList = new CVelmoraListCtrl(m_wndTabs, ID_LOG_LIST);
    m_wndLogList->InsertColumn(0, "rtrt", wxLIST_FORMAT_LEFT, 1500);
    m_wndLogList->SetFont(m_Font);
    m_wndTabs->AddPage(m_wndLogList, kTabLogWindowText, true);
    m_wndTabs->AddPage(m_wndViewer, kTabFileViewerText, false);
    m_wndTabs->SetSelection(kTabLogWindow);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_wndTabs, 1, wxEXPAND);
    SetSizer(sizer);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        if (m_wndLogList)
            m_wndLogList->Refresh(true);
        if (m_wndViewer)
            m_wndViewer->Refresh(true);
    });
    Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
    frame.SetOutputWnd(this);
}

}  // namespace vt
