// Row tips: one tool per visible row, and the text of an item that its row cuts off.
#include "foldertree/xhtml_tree.h"

#include "foldertree/row_tooltip.h"
#include "os/ui_thread.h"

namespace vt {

namespace {

// Row tools take consecutive ids from here; SetupRowTooltips deletes ids kFirstRowToolId to
// kFirstRowToolId + m_nRowTools - 1 before adding new ones.
constexpr int kFirstRowToolId = 10000;
constexpr size_t kMaxTipChars = 78;
constexpr int kMinTipWidth = 200;
constexpr int kTipRightMargin = 3;
// A tip is offered only when the point lies on an item's icon, label or state icon, not on its
// indent or button.
constexpr unsigned kTipHitMask = kTvhtOnItemIcon | kTvhtOnItemLabel | kTvhtOnItemStateIcon;

}  // namespace

// ---------------------------------------------------------------------------------------------------------------------
// Row tips

int CXHtmlTree::DefaultTipWidth()
{
    // Three quarters of the tree's width when that is at least 200, else half the parent's width:
    // a tree 240 wide gives 180, so a parent 600 wide gives 300.
    return CUiThread::Call([&] {
        wxWindow* parent = GetParent();
        if (!parent || parent->IsBeingDeleted())
            return kMinTipWidth;
        const int a = GetSize().x * 3 / 4;
        const int b = parent->GetSize().x / 2;
        return a >= kMinTipWidth ? a : b;
    });
}

void CXHtmlTree::SetupRowTooltips()
{
    if (!m_pToolTip || !m_pToolTip->IsWindow())
        return;
    // The layout is brought up to date first, so the bounding rectangles read below match what is
    // on screen.
    FlushLayout();
    m_pToolTip->SetMaxTipWidth(DefaultTipWidth());
    for (int j = 0; j < m_nRowTools; ++j)
        m_pToolTip->DelTool(kFirstRowToolId + j);
    m_nRowTools = 0;
    const wxTreeItemId first = GetFirstVisibleItem();
    wxRect row;
    int h = 0;
    if (first.IsOk() && first != GetRootItem() && GetBoundingRect(first, row, false))
        h = row.height;
    else if (first.IsOk()) {
        // The first visible row may be the hidden root's first child.
        wxTreeItemIdValue c;
        wxTreeItemId child = GetFirstChild(GetRootItem(), c);
        if (child.IsOk() && GetBoundingRect(child, row, false))
            h = row.height;
    }
    const wxSize client = GetClientSize();
    // One tool per whole row: a client 400 high with rows of 18 gets 22 tools, and the partial row
    // at the bottom gets none; each tool is one pixel shorter than its row.
    const int n = h > 0 ? client.y / h : 0;
    for (int j = 0; j < n; ++j)
        m_pToolTip->AddTool(kFirstRowToolId + j, wxRect(0, j * h, client.x, h - 1));
    m_nRowTools = n;
    DoNotifyParent(WM_XHTMLTREE_INIT_TOOLTIP, wxTreeItemId(), reinterpret_cast<LPARAM>(m_pToolTip.get()));
}

int CXHtmlTree::GetItemTipText(const wxPoint& clientPos, std::wstring& text)
{
    text.clear();
    unsigned flags = 0;
    const wxTreeItemId hit = HitTestTvht(clientPos, flags);
    XHTMLTREEDATA* rec = DoGetItemRecord(hit);
    if (!hit.IsOk() || !(flags & kTipHitMask) || !rec)
        return 0;
    // nTextRight is the right edge DrawItemText recorded at the last paint, so a text ending at or
    // left of the client width minus 3 needs no tip.
    if (rec->nTextRight <= GetClientSize().x - kTipRightMargin)
        return 0;  // the text is fully visible
    // A nonzero answer from the parent means it handles this tip itself.
    if (m_pToolTip &&
        DoNotifyParent(WM_XHTMLTREE_DISPLAY_TOOLTIP, hit, reinterpret_cast<LPARAM>(m_pToolTip.get())) != 0)
        return 0;
    text = GetItemText(hit).ToStdWstring();
    if (m_pToolTip && m_pToolTip->IsWindow())
        m_pToolTip->SetMaxTipWidth(DefaultTipWidth());
    return 1;
}

int CXHtmlTree::OnToolTipText(int toolId, const wxPoint& clientPos, std::wstring& text)
{
    text.clear();
    if (toolId == 0)
        return 1;
    std::wstring full;
    if (GetItemTipText(clientPos, full))
        text = full.substr(0, kMaxTipChars);
    return 0;
}

void CXHtmlTree::UpdateRowTip(const wxPoint& clientPos)
{
    if (!m_pToolTip || !m_pToolTip->IsWindow())
        return;
    // A point outside every row tool hides the tip and forgets the current tool.
    const int tool = m_pToolTip->ToolAt(clientPos);
    if (tool < 0) {
        m_nTipToolId = -1;
        m_pToolTip->Hide();
        return;
    }
    m_nTipToolId = tool;
    std::wstring text;
    // When the item's text fits, the text stays empty and an empty tip is shown.
    OnToolTipText(tool, clientPos, text);
    m_pToolTip->Show(text);
}

}  // namespace vt
