/*
 * Builds the folder pane: a CXHtmlTree child placed one pixel inside the panel, with closed and
 * open folder pictures and check boxes that propagate. The tree is pointed at the frame for its
 * messages. Size events re-place the tree, paint events draw the one-pixel frame around it, and
 * focus given to the panel passes on to the tree.
 */
#include "app/file_view.h"

#include "app/main_frame.h"
#include "foldertree/xhtml_tree.h"
#include "res/app_art.h"
#include "res/control_ids.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

namespace vt {

CFileView::CFileView(wxWindow* parent, wxWindowID id, CMainFrame& frame)
    : wxPanel(parent, id, wxDefaultPosition, wxSize(200, 200), wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      m_TreeImages(16, 16, true, 0)
{
    m_wndTree = new CXHtmlTree(this, ID_FOLDER_TREE, wxPoint(1, 1), wxDefaultSize,
                               kFolderTreeStyle | wxTR_FULL_ROW_HIGHLIGHT | wxBORDER_NONE);
    m_TreeImages.Add(art::TreeImage(art::kTreeFolderClosed));
    m_TreeImages.Add(art::TreeImage(art::kTreeFolderOpen));
    m_wndTree->SetImageList(&m_TreeImages);
    m_wndTree->InitCheckTree(1, 1);
    m_wndTree->EnableCheckPropagation(1).ShowItemImages(1).SetReadOnlyTree(0);
    // Both targets are the frame, so the tree's folder notifications and main-window messages
    // reach the same window.
    m_wndTree->m_hFolderNotifyWnd = &frame;
    m_wndTree->m_hMainWnd = &frame;

    Bind(wxEVT_PAINT, &CFileView::OnPaint, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) { e.Skip(); AdjustLayout(); });
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) { e.Skip(); if (m_wndTree) m_wndTree->SetFocus(); });
    // Without Skip the context-menu event stops here and reaches no parent window.
    Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
    frame.SetFileView(this);
    AdjustLayout();
}

CFileView::~CFileView()
{
    // The member image list is destroyed before the base panel destroys its child tree, so the
    // tree must stop pointing at it first.
    if (m_wndTree)
        m_wndTree->SetImageList(nullptr);
}

void CFileView::AdjustLayout()
{
    if (!m_wndTree)
        return;
    const wxSize size = GetClientSize();
    m_wndTree->SetSize(1, 1, std::max(0, size.GetWidth() - 2), std::max(0, size.GetHeight() - 2));
}

void CFileView::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (!m_wndTree)
        return;
    wxRect rc = m_wndTree->GetRect();
    // Growing the tree's rectangle by one pixel puts the frame line in the one-pixel gap that
    // AdjustLayout leaves.
    rc.Inflate(1, 1);
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(rc);
}

}  // namespace vt
