// The document and view of the main window: an empty document, and the view holding the mail grid.
#pragma once

#include <wx/panel.h>

namespace vt {

class CVelmoraGridCtrl;
class CGridFilterBar;
class CMainFrame;

/// The empty document: it holds no data; new, open and save touch nothing of the program.
class CVelmoraFerroxDoc {
public:
    int OnNewDocument() { return 1; }
};

/// UI thread only. The grid fills the view, below its filter bar; the view registers itself with the frame.
class CVelmoraFerroxView : public wxPanel {
public:
    CVelmoraFerroxView(wxWindow* parent, CMainFrame& frame);

    /// The view's grid (made by CreateGrid).
    CVelmoraGridCtrl* GetGridCtrl() const { return m_pGrid; }
    CGridFilterBar* GetFilterBar() const { return m_pFilterBar; }

private:
    CVelmoraGridCtrl* CreateGrid();

    CVelmoraGridCtrl* m_pGrid = nullptr;
    CGridFilterBar* m_pFilterBar = nullptr;
};

}  // namespace vt
