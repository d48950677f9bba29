// The caption bar under the ribbon: one left-aligned line of text on a flat band.
#pragma once

#include <wx/panel.h>

#include <string>

namespace vt {

/// UI thread only.
class CCaptionBar : public wxPanel {
public:
    CCaptionBar(wxWindow* parent, wxWindowID id);

    /// Shows a copy of `text`, aligned left, and repaints at once.
    void SetText(const std::wstring& text);
    const std::wstring& GetText() const { return m_strText; }

private:
    void OnPaint(wxPaintEvent& event);

    std::wstring m_strText;
    wxFont m_font;
};

}  // namespace vt
