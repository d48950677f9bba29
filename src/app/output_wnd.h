// The output pane: a tab window with the log list ("Log Window") and the preview viewer ("File Viewer").
#pragma once

#include <wx/aui/auibook.h>
#include <wx/listctrl.h>
#include <wx/panel.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

class CMainFrame;
class CVelmoraStaticViewer;

/// The output pane's tab window: tabs at the bottom, no close buttons, no context menu. UI thread only.
class CTabWnd : public wxAuiNotebook {
public:
    CTabWnd(wxWindow* parent, wxWindowID id);
};

/// The log list: report view, one 1500-pixel column, no header, single selection. It keeps its lines itself,
/// packed one after the other, and the control asks for the few it shows, so that a line is appended in the
/// same short time whether the log holds ten lines or hundreds of thousands. UI thread only.
class CVelmoraListCtrl : public wxListCtrl {
public:
    CVelmoraListCtrl(wxWindow* parent, wxWindowID id);

    /// Appends `line` (up to its first NUL character) as the last item.
    void AppendLine(std::wstring_view line);
    /// Appends each of `lines` as AppendLine does, telling the control of the new count once.
    void AppendLines(const std::vector<std::wstring>& lines);
    /// Removes every line.
    bool DeleteAllItems();

protected:
    wxString OnGetItemText(long item, long column) const override;

private:
    /// Adds `line` to the packed lines (see AppendLine), without telling the control.
    void PackLine(std::wstring_view line);

    std::string m_text;               ///< every line's characters, packed (see PackLine)
    std::vector<std::size_t> m_ends;  ///< where each line ends in m_text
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
