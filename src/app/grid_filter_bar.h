// The filter bar over the mail grid: one text field with the prompt "<Filter>" above each of the columns 3 to 6.
#pragma once

#include <wx/panel.h>
#include <wx/textctrl.h>

#include <array>

namespace vt {

class CVelmoraGridCtrl;

/// UI thread only. Keeps its fields over their columns when the columns are resized or scrolled.
class CGridFilterBar : public wxPanel {
public:
    CGridFilterBar(wxWindow* parent, CVelmoraGridCtrl& grid);

    /// The field over column `col` (3 to 6), or null.
    wxTextCtrl* GetField(int col);
    /// Places the fields over their columns.
    void LayoutFields();

private:
    CVelmoraGridCtrl& m_grid;
    std::array<wxTextCtrl*, 4> m_fields{};
};

}  // namespace vt
