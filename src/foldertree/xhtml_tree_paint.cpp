// Painting: the item texts in the tree's own colours over the toolkit's rows, the background and colour changes.
#include "foldertree/xhtml_tree.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include "os/ui_thread.h"

namespace vt {

// ---------------------------------------------------------------------------------------------------------------------
// Painting

void CXHtmlTree::LoadSystemColors()
{
    CUiThread::Call([&] {
        m_crBackground = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
        m_crText = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
        m_crHighlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
        m_crHighlightText = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
        if (GetHandle()) {
            SetBackgroundColour(m_crBackground);
            SetForegroundColour(m_crText);
        }
    });
}

int CXHtmlTree::DrawItemText(wxDC& dc, const wxTreeItemId& item, const std::wstring& text, const wxColour& textColour,
                             const wxColour& textBackground, const wxColour& fill, const wxRect& rect)
{
    if (!dc.IsOk() || !item.IsOk() || rect.IsEmpty() || rect.width <= 0 || rect.height <= 0)
        return 0;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(fill));
    dc.DrawRectangle(rect);
    XHTMLTREEDATA* rec = DoGetItemRecord(item);
    if (!rec || text.empty())
        return 0;

    wxFont font = GetFont().IsOk() ? GetFont() : dc.GetFont();
    const wxFont oldFont = dc.GetFont();
    if (font.IsOk()) {
        font.SetWeight(wxFONTWEIGHT_NORMAL);
        font.SetStyle(wxFONTSTYLE_NORMAL);
        font.SetUnderlined(false);
        font.SetStrikethrough(false);
        dc.SetFont(font);
    }
    dc.SetTextForeground(textColour);
    dc.SetTextBackground(textBackground);
    const wxSize extent = dc.GetTextExtent(wxString(text));
    // The text cell: the text's extent from the left of the rectangle, centred vertically.
    const wxRect measured(rect.x, rect.y + (rect.height - extent.y) / 2, extent.x, extent.y);
    dc.SetBrush(wxBrush(textBackground));
    dc.DrawRectangle(measured);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.DrawText(wxString(text), measured.x, measured.y);
    rec->nTextRight = measured.x + measured.width;
    if (oldFont.IsOk())
        dc.SetFont(oldFont);
    return rec->nTextRight;
}

void CXHtmlTree::OnPaintEvent(wxPaintEvent& event)
{
    // The toolkit paints lines, buttons, check boxes and pictures; the texts are then painted over in our colours.
    wxGenericTreeCtrl::OnPaint(event);
    wxPaintDC dc(this);
    PaintItemTexts(dc);
}

void CXHtmlTree::PaintItemTexts(wxDC& dc)
{
    const wxTreeItemId root = GetRootItem();
    if (!root.IsOk())
        return;
    const wxSize client = GetClientSize();
    wxTreeItemIdValue cookie;
    wxTreeItemId item = GetFirstChild(root, cookie);
    while (item.IsOk()) {
        wxRect row;
        if (GetBoundingRect(item, row, false) && row.GetBottom() >= 0) {
            if (row.GetTop() >= client.y)
                break;
            if (m_bRowToolsDirty) {
                if (m_bToolTips)
                    SetupRowTooltips();
                if (!GetImageList())
                    m_bShowItemImages = 0;
                m_bRowToolsDirty = 0;
            }
            wxRect textRect;
            GetBoundingRect(item, textRect, true);
            // The toolkit's selection look reaches 3 pixels left of the text: the fill covers it.
            textRect.x -= 3;
            textRect.width = row.GetRight() - textRect.x + 1;
            textRect.y = row.y;
            textRect.height = row.height;
            wxColour textColour = m_crText;
            wxColour textBackground = m_crBackground;
            if (DoGetItemRecord(item) && (IsSelected(item) || item == m_hDropHighlight)) {
                textBackground = m_crHighlight;
                textColour = m_crHighlightText;
            }
            wxRect cell = textRect;
            wxRect fillLeft(cell.x, cell.y, 3, cell.height);
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(m_crBackground));
            if (fillLeft.width > 0)
                dc.DrawRectangle(fillLeft);
            cell.x += 3;
            cell.width -= 3;
            DrawItemText(dc, item, GetItemText(item).ToStdWstring(), textColour, textBackground, m_crBackground,
                         cell);
        }
        // Next visible item: into expanded children, else the next sibling of the item or of an ancestor.
        wxTreeItemId next;
        if (HasChildren(item) && IsExpanded(item)) {
            wxTreeItemIdValue c;
            next = GetFirstChild(item, c);
        }
        for (wxTreeItemId cur = item; !next.IsOk() && cur.IsOk() && cur != root; cur = GetItemParent(cur))
            next = GetNextSibling(cur);
        item = next;
    }
}

void CXHtmlTree::OnEraseBackground(wxEraseEvent& event)
{
    if (wxDC* dc = event.GetDC()) {
        dc->SetPen(*wxTRANSPARENT_PEN);
        dc->SetBrush(wxBrush(m_crBackground));
        dc->DrawRectangle(wxRect(GetClientSize()));
    }
}

void CXHtmlTree::OnSysColourChanged(wxSysColourChangedEvent& event)
{
    event.Skip();
    LoadSystemColors();
    Refresh();
}

}  // namespace vt
