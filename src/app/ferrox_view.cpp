/*
 * Builds the main window's view: a filter bar above the grid, stacked vertically, with the grid
 * taking all the extra height.
 */
#include "app/ferrox_view.h"

#include "app/grid_ctrl.h"
#include "app/grid_filter_bar.h"
#include "app/main_frame.h"

#include <wx/sizer.h>

namespace vt {

CVelmoraFerroxView::CVelmoraFerroxView(wxWindow* parent, CMainFrame& frame)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE)
{
    // The grid is made first because the filter bar is built with a reference to it.
    m_pGrid = CreateGrid();
    m_pFilterBar = new CGridFilterBar(this, *m_pGrid);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pFilterBar, 0, wxEXPAND);
    sizer->Add(m_pGrid, 1, wxEXPAND);
    SetSizer(sizer);
    Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
    // Registers with the frame last, once the grid and the bar exist.
    frame.SetView(this);
}

CVelmoraGridCtrl* CVelmoraFerroxView::CreateGrid()
{
    return new CVelmoraGridCtrl(this);
}

}  // namespace vt
