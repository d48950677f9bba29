/*
 * Places four text fields, for columns 3 to 6, in a strip above the mail grid and keeps each field
 * over its column. Each keystroke passes the field's full text to
 * CVelmoraGridCtrl::SetColumnFilter. Column resizes and scroll events on the grid are skipped on
 * to wxGrid, and the relayout is deferred with CallAfter so that LayoutFields reads the new widths
 * and scroll position.
 */
#include "app/grid_filter_bar.h"

#include "app/grid_ctrl.h"
#include "res/string_table.h"

namespace vt {

CGridFilterBar::CGridFilterBar(wxWindow* parent, CVelmoraGridCtrl& grid)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL), m_grid(grid)
{
    SetBackgroundColour(wxColour(240, 243, 248));
    int height = 0;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        // Field i belongs to grid column i + 3: m_fields[0] is column 3 and m_fields[3] is column
        // 6.
        const int col = static_cast<int>(i) + 3;
        auto* field = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                     wxTE_PROCESS_ENTER);
        field->SetHint(kFilterPrompt);
        field->Bind(wxEVT_TEXT, [this, col, field](wxCommandEvent&) {
            m_grid.SetColumnFilter(col, field->GetValue().ToStdWstring());
        });
        field->Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
        m_fields[i] = field;
        height = std::max(height, field->GetBestSize().GetHeight());
    }
    // The bar is 4 pixels taller than its tallest field, leaving 2 pixels above and 2 below.
    SetMinSize(wxSize(-1, height + 4));
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) { e.Skip(); LayoutFields(); });
    m_grid.Bind(wxEVT_GRID_COL_SIZE, [this](wxGridSizeEvent& e) { e.Skip(); CallAfter([this] { LayoutFields(); }); });
    m_grid.Bind(wxEVT_SCROLLWIN_THUMBTRACK, [this](wxScrollWinEvent& e) { e.Skip(); CallAfter([this] { LayoutFields(); }); });
    m_grid.Bind(wxEVT_SCROLLWIN_THUMBRELEASE, [this](wxScrollWinEvent& e) { e.Skip(); CallAfter([this] { LayoutFields(); }); });
    m_grid.Bind(wxEVT_SCROLLWIN_LINEUP, [this](wxScrollWinEvent& e) { e.Skip(); CallAfter([this] { LayoutFields(); }); });
    m_grid.Bind(wxEVT_SCROLLWIN_LINEDOWN, [this](wxScrollWinEvent& e) { e.Skip(); CallAfter([this] { LayoutFields(); }); });
    m_grid.GetGridWindow()->Bind(wxEVT_SCROLLWIN_THUMBTRACK, [this](wxScrollWinEvent& e) { e.Skip(); CallAfter([this] { LayoutFields(); }); });
}

wxTextCtrl* CGridFilterBar::GetField(int col)
{
    if (col < 3 || col > 6)
        return nullptr;
    return m_fields[static_cast<size_t>(col - 3)];
}

void CGridFilterBar::LayoutFields()
{
    int scrollX = 0, scrollY = 0;
    // Mapping the origin gives the horizontal scroll as an x of zero or less, so the fields move
    // left as the grid scrolls.
    m_grid.CalcScrolledPosition(0, 0, &scrollX, &scrollY);
    // With 30-pixel row labels, no scroll and columns 0 to 2 of 20 pixels each, column 3 starts at
    // 90; its 150-pixel column gets a field at x 91 with width 148.
    int left = m_grid.GetRowLabelSize() + scrollX;
    const int height = std::max(0, GetClientSize().GetHeight() - 4);
    for (int col = 0; col < m_grid.GetNumberCols(); ++col) {
        const int width = m_grid.GetColSize(col);
        if (wxTextCtrl* field = GetField(col))
            field->SetSize(left + 1, 2, std::max(0, width - 2), height);
        left += width;
    }
}

}  // namespace vt
