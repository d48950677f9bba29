// Input: selection and expansion, the mouse buttons and the keys the tree answers.
#include "foldertree/xhtml_tree.h"

#include "foldertree/row_tooltip.h"
#include "os/ui_thread.h"
#include "os/user_messages.h"

namespace vt {

namespace {

// Added to the check image index right after a click on the box, which moves the item to another
// image in the state list.
constexpr int kHotOffset = 8;
// The parts of a row on which a double click opens or closes an item.
constexpr unsigned kDblClkHitMask = kTvhtOnItemIcon | kTvhtOnItemLabel | kTvhtOnItemButton | kTvhtOnItemStateIcon;

}  // namespace

// ---------------------------------------------------------------------------------------------------------------------
// Selection and expansion

int CXHtmlTree::SelectTreeItem(const wxTreeItemId& item)
{
    return CUiThread::Call([&] { return DoSelectTreeItem(item); });
}

int CXHtmlTree::DoSelectTreeItem(const wxTreeItemId& item)
{
    wxTreeItemId selected = GetSelection();
    // The hidden root counts as no selection.
    if (selected == GetRootItem())
        selected = wxTreeItemId();
    // Selecting the item that is already selected does nothing. Every path here returns 1.
    if (item.IsOk() && item == selected)
        return 1;
    // Only items that have a record are selected. For any other item, including an invalid id, the
    // current selection is set again instead.
    if (DoGetItemRecord(item)) {
        // The selection notice goes first through the tree's own handler, then on to the parent.
        wxTreeEvent notice(wxEVT_TREE_SEL_CHANGED, this, item);
        // The notice carries no old item.
        notice.SetOldItem(wxTreeItemId());
        ProcessWindowEvent(notice);
        SelectItem(item);
        return 1;
    }
    if (selected.IsOk())
        SelectItem(selected);
    return 1;
}

int CXHtmlTree::ExpandItem(const wxTreeItemId& item, unsigned code)
{
    return CUiThread::Call([&] { return DoExpandItem(item, code); });
}

int CXHtmlTree::DoExpandItem(const wxTreeItemId& item, unsigned code)
{
    if (!item.IsOk() || item == GetRootItem())
        return 0;
    XHTMLTREEDATA* rec = DoGetItemRecord(item);
    // The record's expanded flag is kept only for items with children, and the parent is notified
    // only when that flag changes. The toolkit call below runs either way.
    if (rec && HasChildren(item)) {
        const int old = rec->bExpanded;
        switch (code) {
        case kTveCollapse:
        case kTveCollapseReset: rec->bExpanded = 0; break;
        case kTveExpand: rec->bExpanded = 1; break;
        case kTveToggle: rec->bExpanded = old ? 0 : 1; break;
        default: break;
        }
        if (rec->bExpanded != old)
            DoNotifyParent(WM_XHTMLTREE_ITEM_EXPANDED, item, rec->bExpanded);
    }
    switch (code) {
    case kTveCollapse:
    // kTveCollapseReset is handled like a plain collapse. Any other unknown code returns 0.
    case kTveCollapseReset: Collapse(item); return 1;
    case kTveExpand:
        // Laying out the whole tree after every expansion makes a long scan slow: the layout waits.
        DeferLayout();
        Expand(item);
        return 1;
    case kTveToggle: Toggle(item); return 1;
    default: return 0;
    }
}

void CXHtmlTree::ExpandBranch(const wxTreeItemId& item)
{
    CUiThread::Call([&] { DoExpandBranch(item); });
}

void CXHtmlTree::DoExpandBranch(const wxTreeItemId& item)
{
    if (!HasChildren(item))
        return;
    // The item is expanded before the recursion into its children. A leaf stops at the HasChildren
    // test.
    DoExpandItem(item, kTveExpand);
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk(); child = GetNextChild(item, cookie))
        DoExpandBranch(child);
}

void CXHtmlTree::CollapseBranch(const wxTreeItemId& item)
{
    CUiThread::Call([&] { DoCollapseBranch(item); });
}

void CXHtmlTree::DoCollapseBranch(const wxTreeItemId& item)
{
    if (!HasChildren(item))
        return;
    DoExpandItem(item, kTveCollapse);
    wxTreeItemIdValue cookie;
    wxTreeItemId first = GetFirstChild(item, cookie);
    if (HasChildren(first)) {
        wxTreeItemIdValue c;
        for (wxTreeItemId child = GetFirstChild(item, c); child.IsOk(); child = GetNextChild(item, c))
            DoCollapseBranch(child);
    }
}

void CXHtmlTree::CollapseAllItems()
{
    CUiThread::Call([&] { DoCollapseAllItems(); });
}

void CXHtmlTree::DoCollapseAllItems(bool collapseItems)
{
    const wxTreeItemId root = GetRootItem();
    if (!root.IsOk() || !HasChildren(root))
        return;
    wxTreeItemIdValue cookie;
    // BeginRemoval passes false, which skips the per-item collapse and the repaint and keeps only
    // the reset of selection and scrolling.
    if (collapseItems)
        for (wxTreeItemId item = GetFirstChild(root, cookie); item.IsOk(); item = GetNextChild(root, cookie))
            DoCollapseBranch(item);
    wxTreeItemIdValue c;
    // The first top-level item becomes the selection.
    DoSelectTreeItem(GetFirstChild(root, c));
    Scroll(0, -1);
    if (collapseItems) {
        Refresh();
        Update();
    }
}

void CXHtmlTree::SelectAsClicked(const wxTreeItemId& item)
{
    CUiThread::Call([&] { MarkClicked(item); });
}

void CXHtmlTree::MarkClicked(const wxTreeItemId& hit)
{
    // Any deferred layout is done first, so the row rectangles read below are current.
    FlushLayout();
    DoSelectTreeItem(hit);
    if (m_hDropHighlight != hit) {
        const wxTreeItemId old = m_hDropHighlight;
        m_hDropHighlight = hit;
        // Both the row losing the drop highlight and the row gaining it are repainted.
        for (const wxTreeItemId& it : {old, hit}) {
            wxRect row;
            if (it.IsOk() && GetBoundingRect(it, row, false))
                RefreshRect(row);
        }
    }
    // An item without a record, which DoSelectTreeItem leaves unselected, still ends up selected
    // here.
    if (hit.IsOk() && !IsSelected(hit))
        SelectItem(hit);
}

// ---------------------------------------------------------------------------------------------------------------------
// Mouse

void CXHtmlTree::OnLeftDown(wxMouseEvent& event)
{
    const wxPoint pt = event.GetPosition();
    unsigned flags = 0;
    const wxTreeItemId hit = HitTestTvht(pt, flags);

    // The previous selection loses its selected look; the click decides what is selected next.
    wxTreeItemId selected = GetSelection();
    // The old selection is cleared before the click, because MarkClicked selects anew.
    if (selected.IsOk() && selected != GetRootItem() && IsSelected(selected))
        SelectItem(selected, false);

    // The tree's own handling of the button: focus, the expand button, and the click report.
    SetFocus();
    if (hit.IsOk() && (flags & kTvhtOnItemButton))
        Toggle(hit);
    // A click on the state icon toggles the check box there.
    OnClick(pt);

    MarkClicked(hit);

    // The folder notice goes out only when the hit flags are exactly the label flag, not when the
    // label flag is combined with others.
    if (hit.IsOk() && flags == kTvhtOnItemLabel)
        SendMessageTo(m_hFolderNotifyWnd, WM_FOLDER_SELECTED, flags, ItemToLParam(hit));
}

void CXHtmlTree::OnLeftUp(wxMouseEvent&)
{
    // The whole click is handled when the button goes down.
}

void CXHtmlTree::OnRightDown(wxMouseEvent& event)
{
    const wxTreeItemId root = GetRootItem();
    if (!root.IsOk() || !HasChildren(root))
        return;
    wxTreeItemIdValue cookie;
    const wxTreeItemId first = GetFirstChild(root, cookie);
    // The first top-level item loses its selection before the right click picks an item.
    if (IsSelected(first))
        SelectItem(first, false);
    unsigned flags = 0;
    const wxTreeItemId hit = HitTestTvht(event.GetPosition(), flags);
    SetFocus();
    MarkClicked(hit);
    // The main window gets the right click even when no item was hit, with the hit flags and the
    // item as they are.
    SendMessageTo(m_hMainWnd, WM_FOLDER_RCLICK, flags, ItemToLParam(hit));
}

void CXHtmlTree::OnLeftDClick(wxMouseEvent& event)
{
    const wxPoint pt = event.GetPosition();
    // The record's expanded flag is updated and the parent notified before Toggle opens or closes
    // the row itself.
    OnDblClk(pt);
    // The tree's own double click: open or close an item with children.
    unsigned flags = 0;
    const wxTreeItemId hit = HitTestTvht(pt, flags);
    if (hit.IsOk() && (flags & kDblClkHitMask) && HasChildren(hit))
        Toggle(hit);
}

void CXHtmlTree::OnClick(const wxPoint& clientPos)
{
    unsigned flags = 0;
    const wxTreeItemId hit = HitTestTvht(clientPos, flags);
    XHTMLTREEDATA* rec = DoGetItemRecord(hit);
    // The box toggles by the item's own flag, not by its derived state, and only while the tree is
    // not read-only.
    if (rec && (flags & kTvhtOnItemStateIcon) && !m_bReadOnlyTree) {
        DoSetItemChecked(hit, rec->bChecked ? 0 : 1);
        DoSelectTreeItem(hit);
        // Set after DoSetItemChecked, so the offset image replaces the one that call chose.
        SetItemStateImage(hit, DoGetCheckImageIndex(hit) + kHotOffset);
    }
}

void CXHtmlTree::OnDblClk(const wxPoint& clientPos)
{
    unsigned flags = 0;
    const wxTreeItemId hit = HitTestTvht(clientPos, flags);
    XHTMLTREEDATA* rec = DoGetItemRecord(hit);
    if (hit.IsOk() && (flags & kDblClkHitMask) && rec && HasChildren(hit)) {
        // The record is flipped here because the Toggle in OnLeftDClick does not go through
        // DoExpandItem.
        rec->bExpanded = rec->bExpanded ? 0 : 1;
        DoNotifyParent(WM_XHTMLTREE_ITEM_EXPANDED, hit, rec->bExpanded);
    }
}

void CXHtmlTree::OnMotion(wxMouseEvent& event)
{
    // No hover tracking and no dragging: only the row tips follow the cursor.
    UpdateRowTip(event.GetPosition());
}

void CXHtmlTree::OnLeaveWindow(wxMouseEvent& event)
{
    // With -1, the next motion over any row counts as a new tip.
    m_nTipToolId = -1;
    if (m_pToolTip)
        m_pToolTip->Hide();
    event.Skip();
}

void CXHtmlTree::OnSelChanging(wxTreeEvent& event)
{
    // The hidden root holding the top-level items is never selected.
    if (event.GetItem() == GetRootItem()) {
        event.Veto();
        return;
    }
    event.Skip();
}

void CXHtmlTree::OnSelChanged(wxTreeEvent& event)
{
    // A second change notice for the same item stops here without being skipped on, so the parent
    // gets one per item.
    if (event.GetItem() == m_hLastSelectedItem)
        return;  // already passed on for this item
    m_hLastSelectedItem = event.GetItem();
    event.Skip();
}

void CXHtmlTree::OnStateImageClick(wxTreeEvent&)
{
    // Check boxes are toggled by the button-down handling.
}

void CXHtmlTree::OnGetToolTip(wxTreeEvent& event)
{
    // The tree's own item tips stay off; the row tips take their place.
    event.Veto();
}

void CXHtmlTree::OnBeginLabelEdit(wxTreeEvent& event)
{
    event.Veto();
}

void CXHtmlTree::OnBeginDrag(wxTreeEvent& event)
{
    event.Veto();
}

void CXHtmlTree::OnSizeEvent(wxSizeEvent& event)
{
    event.Skip();
    // The row tools are marked for a rebuild after the size event has passed on.
    m_bRowToolsDirty = 1;
}

void CXHtmlTree::OnWindowDestroy(wxWindowDestroyEvent& event)
{
    // Destroy events from child windows also arrive here, so the records are cleared only when the
    // tree itself goes.
    if (event.GetEventObject() == this)
        DoDeleteAllItemData();
    event.Skip();
}

// ---------------------------------------------------------------------------------------------------------------------
// Keyboard

void CXHtmlTree::OnCharEvent(wxKeyEvent& event)
{
    // Space toggles the selected item's box, using the item's own flag, and is never passed on
    // while boxes are shown and the tree is not read-only.
    if (event.GetKeyCode() == WXK_SPACE && m_bCheckBoxes && !m_bReadOnlyTree) {
        wxTreeItemId selected = GetSelection();
        if (XHTMLTREEDATA* rec = DoGetItemRecord(selected); rec && selected != GetRootItem())
            DoSetItemChecked(selected, rec->bChecked ? 0 : 1);
        return;  // consumed, also without a selection
    }
    // The tree has no text search: a typed character does not move the selection to an item that starts with it.
    const int modifiers = event.GetModifiers() & ~wxMOD_SHIFT;
    if (modifiers == wxMOD_NONE && event.GetUnicodeKey() != WXK_NONE && event.GetUnicodeKey() >= WXK_SPACE &&
        event.GetUnicodeKey() != WXK_DELETE)
        return;
    event.Skip();
}

void CXHtmlTree::OnKeyDownEvent(wxKeyEvent& event)
{
    // Keys HandleKey does not take go on to the default handling.
    if (!HandleKey(event))
        event.Skip();
}

bool CXHtmlTree::HandleKey(wxKeyEvent& event)
{
    wxTreeItemId selected = GetSelection();
    if (selected == GetRootItem())
        selected = wxTreeItemId();
    const int key = event.GetKeyCode();
    switch (key) {
    case WXK_RIGHT:
    case WXK_LEFT: {
        XHTMLTREEDATA* rec = DoGetItemRecord(selected);
        const bool right = key == WXK_RIGHT;
        // Right only expands a collapsed item with descendants, and Left only collapses an
        // expanded one. Otherwise false lets the default handling move the selection.
        if (rec && rec->nDescendants > 0 && rec->bExpanded == (right ? 0 : 1)) {
            DoExpandItem(selected, right ? kTveExpand : kTveCollapse);
            return true;
        }
        return false;
    }
    case WXK_DOWN:
    case WXK_UP: {
        if (!selected.IsOk())
            return false;
        const wxTreeItemId root = GetRootItem();
        wxTreeItemId item = selected;
        // Items without a record are stepped over, so the loop goes on until it reaches one that
        // has a record or runs out of items.
        for (;;) {
            wxTreeItemId next;
            if (key == WXK_DOWN) {
                // Going down, the next item is the first child of an expanded item. Failing that,
                // it is the next sibling of the item or of its nearest ancestor that has one.
                if (HasChildren(item) && IsExpanded(item)) {
                    wxTreeItemIdValue c;
                    next = GetFirstChild(item, c);
                }
                for (wxTreeItemId cur = item; !next.IsOk() && cur.IsOk() && cur != root; cur = GetItemParent(cur))
                    next = GetNextSibling(cur);
            } else {
                // Going up, the next item is the deepest last descendant of the previous sibling
                // through expanded items, or else the parent. The hidden root means there is
                // nothing above.
                next = GetPrevSibling(item);
                if (next.IsOk()) {
                    while (HasChildren(next) && IsExpanded(next))
                        next = GetLastChild(next);
                } else {
                    next = GetItemParent(item);
                    if (next == root)
                        next = wxTreeItemId();
                }
            }
            if (!next.IsOk())
                return false;
            if (DoGetItemRecord(next)) {
                DoSelectTreeItem(next);
                return true;
            }
            item = next;
        }
    }
    case WXK_NUMPAD_MULTIPLY:
    case WXK_MULTIPLY:
        if (!selected.IsOk())
            return false;
        // The whole branch under the selection is expanded, and the selection is kept in view.
        DoExpandBranch(selected);
        EnsureVisible(selected);
        Scroll(0, -1);
        return true;
    case WXK_NUMPAD_ADD:
    case WXK_ADD:
        if (!selected.IsOk())
            return false;
        // Plus and minus expand or collapse only the selected item, through DoExpandItem so the
        // record and the parent notice stay in step.
        DoExpandItem(selected, kTveExpand);
        return true;
    case WXK_NUMPAD_SUBTRACT:
    case WXK_SUBTRACT:
        if (!selected.IsOk())
            return false;
        DoExpandItem(selected, kTveCollapse);
        return true;
    default: return false;
    }
}

}  // namespace vt
