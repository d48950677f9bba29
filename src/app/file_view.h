// The "Folder List" pane: the check-box folder tree inside a one-pixel frame.
#pragma once

#include <wx/imaglist.h>
#include <wx/panel.h>

namespace vt {

class CXHtmlTree;
class CMainFrame;

/// UI thread only. Registers itself with the frame when it is created.
class CFileView : public wxPanel {
public:
    CFileView(wxWindow* parent, wxWindowID id, CMainFrame& frame);
    ~CFileView() override;

    CXHtmlTree* GetTreeCtrl() const { return m_wndTree; }
    /// Places the tree at (1, 1), two pixels narrower and lower than the pane.
    void AdjustLayout();

private:
    void OnPaint(wxPaintEvent& event);

    CXHtmlTree* m_wndTree = nullptr;  // a child window
    wxImageList m_TreeImages;
};

}  // namespace vt
