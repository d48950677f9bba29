/*
 * Keeps a map of tool ids to rectangles for hit testing, and shows a tip by setting word-wrapped
 * text as the owner window's own tooltip. Show remembers the unwrapped text, so repeating it does
 * nothing, and the destructor removes a tip that is still set.
 */
#include "foldertree/row_tooltip.h"

#include <wx/tooltip.h>
#include <wx/window.h>

namespace vt {

CRowToolTip::CRowToolTip(wxWindow* owner) : m_pOwner(owner) {}

CRowToolTip::~CRowToolTip()
{
    // The tip is only unset while the owner is alive and a tip is actually shown.
    if (IsWindow() && !m_shownText.empty())
        m_pOwner->UnsetToolTip();
}

bool CRowToolTip::IsWindow() const
{
    return m_pOwner && !m_pOwner->IsBeingDeleted();
}

void CRowToolTip::AddTool(int id, const wxRect& rect)
{
    m_tools[id] = rect;
}

void CRowToolTip::DelTool(int id)
{
    m_tools.erase(id);
}

wxRect CRowToolTip::GetToolRect(int id) const
{
    auto it = m_tools.find(id);
    return it == m_tools.end() ? wxRect() : it->second;
}

int CRowToolTip::ToolAt(const wxPoint& clientPos) const
{
    // The map iterates in ascending id order, so where rectangles overlap the lowest id wins. A
    // rectangle at (0,0) sized 10x10 has GetRight 9, yet x 10 still hits.
    for (const auto& [id, rect] : m_tools) {
        // Tool rectangles include their right and bottom edges.
        if (clientPos.x >= rect.GetLeft() && clientPos.x <= rect.GetRight() + 1 && clientPos.y >= rect.GetTop() &&
            clientPos.y <= rect.GetBottom() + 1)
            return id;
    }
    return -1;
}

std::wstring CRowToolTip::WrapText(wxWindow* window, const std::wstring& text, int maxWidth)
{
    if (!window || maxWidth <= 0 || text.empty())
        return text;
    std::wstring result;
    std::wstring line;
    size_t pos = 0;
    // Running while pos is at most the size lets the text after the last space form the final
    // word; pos then reaches size + 1 and the loop ends.
    while (pos <= text.size()) {
        size_t end = text.find(L' ', pos);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring word = text.substr(pos, end - pos);
        std::wstring candidate = line.empty() ? word : line + L' ' + word;
        // A break happens only when the line already holds a word, so an overlong first word stays
        // whole.
        if (!line.empty() && window->GetTextExtent(wxString(candidate)).x > maxWidth) {
            result += line;
            result += L'\n';
            line = word;
        } else {
            line = candidate;
        }
        pos = end + 1;
    }
    result += line;
    return result;
}

void CRowToolTip::Show(const std::wstring& text)
{
    // Repeating the shown text skips re-wrapping and resetting the tooltip.
    if (!IsWindow() || text == m_shownText)
        return;
    m_shownText = text;
    if (text.empty()) {
        m_wrappedText.clear();
        m_pOwner->UnsetToolTip();
        return;
    }
    m_wrappedText = WrapText(m_pOwner, text, m_nMaxTipWidth);
    m_pOwner->SetToolTip(wxString(m_wrappedText));
}

}  // namespace vt
