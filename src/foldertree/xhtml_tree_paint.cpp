// Painting: the item texts in the tree's own colours over the toolkit's rows, the background and colour changes.
#include "foldertree/xhtml_tree.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include "os/ui_thread.h"

#include <algorithm>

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
    // Its own painting visits every item of the tree to find the few on screen, which takes longer than a frame
    // once the tree holds tens of thousands: while the layout is current only the rows on screen are visited.
    // A layout still to come (items inserted since the last one) is made by the toolkit's painting itself.
    if (m_dirty || !m_anchor)
        wxGenericTreeCtrl::OnPaint(event);
    else
        PaintExposedRows();
    wxPaintDC dc(this);
    PaintItemTexts(dc);
}

wxTreeItemId CXHtmlTree::TopLevelItem(std::size_t index) const
{
    // The generic tree's child cookie is the index of the next child.
    wxTreeItemIdValue cookie = reinterpret_cast<wxTreeItemIdValue>(index);
    return GetNextChild(GetRootItem(), cookie);
}

int CXHtmlTree::RowTop(const wxTreeItemId& item) const
{
    wxRect row;
    if (!item.IsOk() || !GetBoundingRect(item, row, false))
        return 0;
    return CalcUnscrolledPosition(wxPoint(0, row.y)).y;
}

std::size_t CXHtmlTree::TopLevelIndexAt(int y) const
{
    // The top-level items are laid out from the top down: the last one that starts at or above `y` holds the
    // row at `y` (itself or one of its children), or the first one when none does.
    std::size_t low = 0;
    std::size_t high = GetRootItem().IsOk() ? GetChildrenCount(GetRootItem(), false) : 0;
    while (high - low > 1) {
        const std::size_t mid = low + (high - low) / 2;
        if (RowTop(TopLevelItem(mid)) <= y)
            low = mid;
        else
            high = mid;
    }
    return low;
}

void CXHtmlTree::PaintExposedRows()
{
    wxPaintDC dc(this);
    PrepareDC(dc);
    dc.SetFont(m_normalFont);
    dc.SetPen(m_dottedPen);
    const wxTreeItemId root = GetRootItem();
    const std::size_t count = root.IsOk() ? GetChildrenCount(root, false) : 0;
    if (count == 0)
        return;
    const wxRect box = GetUpdateRegion().GetBox();
    const int top = CalcUnscrolledPosition(box.GetTopLeft()).y;
    const int bottom = top + box.height;
    // Each top-level item on screen is painted with its shown children as the toolkit paints every level.
    for (std::size_t i = TopLevelIndexAt(top); i < count; ++i) {
        const wxTreeItemId item = TopLevelItem(i);
        int y = RowTop(item);
        if (y > bottom)
            break;
        PaintLevel(static_cast<wxGenericTreeItem*>(item.GetID()), dc, 1, y);
    }
    // The line at the root joins the middles of the first and the last top-level rows; only its part on screen is
    // drawn, started an even number of pixels below its top so that the dots stay where they are.
    if (HasFlag(wxTR_NO_LINES) || !HasFlag(wxTR_LINES_AT_ROOT))
        return;
    const wxTreeItemId firstItem = TopLevelItem(0);
    const wxTreeItemId lastItem = TopLevelItem(count - 1);
    const int lineTop = RowTop(firstItem) + (GetLineHeight(static_cast<wxGenericTreeItem*>(firstItem.GetID())) >> 1);
    const int lineEnd = RowTop(lastItem) + (GetLineHeight(static_cast<wxGenericTreeItem*>(lastItem.GetID())) >> 1);
    int from = lineTop;
    if (top - 2 > from)
        from += (top - 2 - from) & ~1;
    const int to = std::min(lineEnd, bottom + 2);
    if (from < to) {
        dc.SetPen(m_dottedPen);
        dc.DrawLine(3, from, 3, to);
    }
}

void CXHtmlTree::PaintItemTexts(wxDC& dc)
{
    const wxTreeItemId root = GetRootItem();
    if (!root.IsOk())
        return;
    const wxSize client = GetClientSize();
    // The walk starts at the top-level item that holds the first row on screen.
    wxTreeItemId item = TopLevelItem(TopLevelIndexAt(CalcUnscrolledPosition(wxPoint(0, 0)).y));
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
