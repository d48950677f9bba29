// The output pane: a tab window with the log list ("Log Window") and the preview viewer ("File Viewer").
#pragma once

#include <wx/aui/auibook.h>
#include <wx/listctrl.h>
#include <wx/panel.h>

namespace vt {

class CMainFrame;
class CVelmoraStaticViewer;

/// The output pane's tab window: tabs at the bottom, no close buttons, no context menu. UI thread only.
class CTabWnd : public wxAuiNotebook {
public:
    CTabWnd(wxWindow* parent, wxWindowID id);
};

/// The log list: report view, one 1500-pixel column, no header, single selection. UI thread only.
class CVelmoraListCtrl : public wxListCtrl {
public:
    CVelmoraListCtrl(wxWindow* parent, wxWindowID id);
};

/// UI thread only. Registers itself with the frame when it is created.
class COutputWnd : public wxPanel {
public:
    COutputWnd(wxWindow* parent, wxWindowID id, CMainFrame& frame);

    CTabWnd* GetTabWnd() const { return m_wndTabs; }
    CVelmoraListCtrl* GetLogListCtrl() const { return m_wndLogList; }
    CVelmoraStaticViewer* GetViewerCtrl() const { return m_wndViewer; }

private:
    wxFont m_Font;
    CTabWnd* m_wndTabs = nullptr;
    CVelmoraListCtrl* m_wndLogList = nullptr;
    CVelmoraStaticViewer* m_wndViewer = nullptr;
};

}  // namespace vt
