/*
 * Draws the caption band itself: a vertical gradient with a darker line along the bottom, and the
 * text in a bold GUI font one point larger, 10 pixels from the left and centred vertically.
 */
#include "app/caption_bar.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

namespace vt {

CCaptionBar::CCaptionBar(wxWindow* parent, wxWindowID id)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    m_font.SetPointSize(m_font.GetPointSize() + 1);
    m_font.SetWeight(wxFONTWEIGHT_BOLD);
    // Measured with the panel's own font, not m_font, plus 14 pixels of padding.
    const int height = GetTextExtent("Xg").GetHeight() + 14;
    SetMinSize(wxSize(-1, height));
    Bind(wxEVT_PAINT, &CCaptionBar::OnPaint, this);
    // The handler never skips, so the context-menu event stops here instead of reaching the
    // parent.
    Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
}

void CCaptionBar::SetText(const std::wstring& text)
{
    m_strText = text;
    // Update paints at once instead of waiting for the next paint event.
    Refresh(true);
    Update();
}

void CCaptionBar::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxRect rc = GetClientRect();
    dc.GradientFillLinear(rc, wxColour(233, 238, 246), wxColour(214, 223, 237), wxSOUTH);
    dc.SetPen(wxPen(wxColour(160, 174, 198)));
    dc.DrawLine(rc.GetLeft(), rc.GetBottom(), rc.GetRight() + 1, rc.GetBottom());
    dc.SetFont(m_font);
    dc.SetTextForeground(wxColour(30, 52, 92));
    const wxSize extent = dc.GetTextExtent(wxString(m_strText.c_str()));
    dc.DrawText(wxString(m_strText.c_str()), 10, (rc.GetHeight() - extent.GetHeight()) / 2);
}

}  // namespace vt
