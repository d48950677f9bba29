#include "foldertree/check_box_images.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/window.h>

#include <string_view>

#include "foldertree/ux_theme.h"

namespace vt {
namespace {

/// One row of the image table: a blank cell or a box in a state.
struct StateImageRow {
    const char* label;
    CheckBoxState state;
};

// Blank cells keep only the background; the last cell (16) ends the table and stays blank as well.
const StateImageRow kStateImageRows[] = {
    {"unused", CheckBoxState::UncheckedNormal},
    {"unchecked normal", CheckBoxState::UncheckedNormal},
    {"checked normal", CheckBoxState::CheckedNormal},
    {"tri-state normal", CheckBoxState::MixedNormal},
    {"unused", CheckBoxState::UncheckedNormal},
    {"unchecked disabled", CheckBoxState::UncheckedDisabled},
    {"checked disabled", CheckBoxState::CheckedDisabled},
    {"tri-state disabled", CheckBoxState::MixedDisabled},
    {"unused", CheckBoxState::UncheckedNormal},
    {"unchecked normal", CheckBoxState::UncheckedHot},
    {"checked normal", CheckBoxState::CheckedHot},
    {"tri-state normal", CheckBoxState::MixedHot},
    {"unused", CheckBoxState::UncheckedNormal},
    {"unchecked disabled", CheckBoxState::UncheckedDisabled},
    {"checked disabled", CheckBoxState::CheckedDisabled},
    {"tri-state disabled", CheckBoxState::MixedDisabled},
    {nullptr, CheckBoxState::UncheckedNormal},
};

bool IsBlankRow(const StateImageRow& row)
{
    return std::string_view(row.label) == "unused";
}

}  // namespace

int DrawCheckBoxImages(wxWindow* window, wxImageList& list, int size, const wxColour& background)
{
    if (!window || size <= 0)
        return 0;
    if (list.GetSize() != wxSize(0, 0) && list.GetImageCount() > 0)
        list.RemoveAll();
    wxBitmap strip(kStateImageCount * size, size, 24);
    if (!strip.IsOk())
        return 0;
    if (!list.Create(size, size, true, kStateImageCount))
        return 0;
    wxMemoryDC dc;
    dc.SelectObject(strip);
    if (!dc.IsOk())
        return 0;
    const bool themed = CUxThemeLibrary::IsThemeActive() && CUxThemeLibrary::IsAppThemed();
    dc.SetBackground(wxBrush(background));
    dc.Clear();
    // The box is size - 2 pixels square, centred in its cell.
    const int inset = (size - (size - 2)) / 2;
    wxRect box(inset, inset, size - 2, size - 2);
    for (const StateImageRow& row : kStateImageRows) {
        if (!row.label)
            break;
        if (!IsBlankRow(row)) {
            // Themes may draw their boxes larger than asked: nothing leaves the box rectangle.
            wxDCClipper clip(dc, box);
            if (!themed || !CUxThemeLibrary::DrawThemeBackground(window, dc, row.state, box))
                CUxThemeLibrary::DrawClassicCheckBox(window, dc, row.state, box);
        }
        box.x += size;
    }
    dc.SelectObject(wxNullBitmap);
    // The mask colour (magenta) never occurs in the cells: the background stays as drawn.
    list.Add(strip, wxColour(255, 0, 255));
    return 1;
}

}  // namespace vt
