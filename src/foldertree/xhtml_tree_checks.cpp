// Check boxes: the check flags, their propagation between an item and its relatives, the checked walk and the
// state images.
#include "foldertree/xhtml_tree.h"

#include <algorithm>

#include "foldertree/check_box_images.h"
#include "os/ui_thread.h"

namespace vt {

// ---------------------------------------------------------------------------------------------------------------------
// Check boxes

CXHtmlTree& CXHtmlTree::SetItemChecked(const wxTreeItemId& item, int bChecked)
{
    // The public form hands the work to CUiThread::Call so that DoSetItemChecked runs on the UI
    // thread, and it returns the tree so calls can be chained.
    CUiThread::Call([&] { DoSetItemChecked(item, bChecked); });
    return *this;
}

void CXHtmlTree::DoSetItemChecked(const wxTreeItemId& item, int bChecked)
{
    XHTMLTREEDATA* rec = DoGetItemRecord(item);
    if (!rec || !m_bCheckBoxes)
        return;
    // The old flag is kept so that children and ancestors are only touched when the value really
    // changes.
    const int old = rec->bChecked;
    rec->bChecked = bChecked;
    SetItemStateImage(item, DoGetCheckImageIndex(item));
    if (m_bCheckPropagation && bChecked != old) {
        // Checking adds the item's still-unchecked descendants plus the item itself. For example,
        // with 4 descendants of which 1 is checked, delta is 4 - 1 + 1 = 4. Unchecking removes the
        // checked descendants plus the item, so 1 checked descendant gives -(1 + 1) = -2.
        int delta = bChecked ? rec->nDescendants - rec->nCheckedDescendants + 1 : -(rec->nCheckedDescendants + 1);
        DoSetChildrenChecked(item, bChecked);
        // The walk stops below the hidden root. Each ancestor may return a delta one larger or
        // smaller when its own flag flips, and that larger or smaller delta is passed on to the
        // next ancestor.
        for (wxTreeItemId a = GetItemParent(item); a.IsOk() && a != GetRootItem(); a = GetItemParent(a))
            delta = DoAdjustCheckedCount(a, delta);
    }
    // The parent is told about the item whether or not the flag changed.
    DoNotifyParent(WM_XHTMLTREE_CHECKBOX_CLICKED, item, bChecked);
}

int CXHtmlTree::IsItemChecked(const wxTreeItemId& item)
{
    return CUiThread::Call([&] { return DoIsItemChecked(item); });
}

int CXHtmlTree::DoIsItemChecked(const wxTreeItemId& item)
{
    if (!m_bCheckBoxes)
        return 0;
    XHTMLTREEDATA* rec = DoGetItemRecord(item);
    if (!rec)
        return 0;
    // With propagation, an item that has descendants is checked only when every descendant is
    // checked. An item with 0 checked descendants reads as unchecked, whatever its own flag says.
    if (m_bCheckPropagation && rec->nDescendants > 0)
        return rec->nCheckedDescendants != 0 && rec->nCheckedDescendants == rec->nDescendants ? 1 : 0;
    return rec->bChecked ? 1 : 0;
}

int CXHtmlTree::GetCheckImageIndex(const wxTreeItemId& item)
{
    return CUiThread::Call([&] { return DoGetCheckImageIndex(item); });
}

int CXHtmlTree::DoGetCheckImageIndex(const wxTreeItemId& item)
{
    XHTMLTREEDATA* rec = DoGetItemRecord(item);
    if (!rec)
        return 0;
    // With descendants, the image follows the counts: 1 when none are checked, 2 when all are, and
    // 3 when only some are. For example, 2 of 5 checked gives 3. Leaves use 2 or 1 from their own
    // flag.
    if (m_bCheckPropagation && rec->nDescendants > 0) {
        if (rec->nCheckedDescendants == 0)
            return 1;
        return rec->nCheckedDescendants == rec->nDescendants ? 2 : 3;
    }
    return rec->bChecked ? 2 : 1;
}

void CXHtmlTree::ApplyItemCheck(const wxTreeItemId& item, int bChecked)
{
    CUiThread::Call([&] { DoApplyItemCheck(item, bChecked); });
}

void CXHtmlTree::DoApplyItemCheck(const wxTreeItemId& item, int bChecked)
{
    XHTMLTREEDATA* rec = DoGetItemRecord(item);
    if (!rec)
        return;
    rec->bChecked = bChecked;
    // Only this record's count is set here. Fixing the ancestors' counts is left to the caller, as
    // DoSetItemChecked does with its delta.
    rec->nCheckedDescendants = bChecked ? rec->nDescendants : 0;
    SetItemStateImage(item, bChecked ? 2 : 1);
}

void CXHtmlTree::SetChildrenChecked(const wxTreeItemId& item, int bChecked)
{
    CUiThread::Call([&] { DoSetChildrenChecked(item, bChecked); });
}

void CXHtmlTree::DoSetChildrenChecked(const wxTreeItemId& item, int bChecked)
{
    if (!item.IsOk())
        return;
    // The item itself is set first. Each child with children of its own is handled by the
    // recursive call before the child's own record is applied again.
    DoApplyItemCheck(item, bChecked);
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk(); child = GetNextChild(item, cookie)) {
        if (HasChildren(child))
            DoSetChildrenChecked(child, bChecked);
        DoApplyItemCheck(child, bChecked);
    }
}

int CXHtmlTree::AdjustCheckedCount(const wxTreeItemId& ancestor, int delta)
{
    return CUiThread::Call([&] { return DoAdjustCheckedCount(ancestor, delta); });
}

int CXHtmlTree::DoAdjustCheckedCount(const wxTreeItemId& ancestor, int delta)
{
    XHTMLTREEDATA* rec = DoGetItemRecord(ancestor);
    if (!rec)
        return delta;
    // The count is clamped at 0, so an oversized negative delta cannot drive it below zero.
    rec->nCheckedDescendants = std::max(0, rec->nCheckedDescendants + delta);
    const int old = rec->bChecked;
    // The ancestor's own flag is recomputed from its counts. When it flips, the ancestor counts as
    // a checked descendant for the levels above. For example, with 3 descendants, 2 checked and
    // delta +1, the count becomes 3, the flag turns on, and 2 is returned upward.
    rec->bChecked = rec->nCheckedDescendants == rec->nDescendants ? 1 : 0;
    if (rec->bChecked != old)
        delta += rec->bChecked ? 1 : -1;
    SetItemStateImage(ancestor, DoGetCheckImageIndex(ancestor));
    return delta;
}

int CXHtmlTree::IncrementDescendantCount(const wxTreeItemId& item, int n)
{
    return CUiThread::Call([&] { return DoIncrementDescendantCount(item, n); });
}

int CXHtmlTree::DoIncrementDescendantCount(const wxTreeItemId& item, int n)
{
    XHTMLTREEDATA* rec = DoGetItemRecord(item);
    if (!rec)
        return 0;
    // Counts are clamped at 0 when items are taken away.
    rec->nDescendants = std::max(0, rec->nDescendants + n);
    return rec->nDescendants;
}

wxTreeItemId CXHtmlTree::FirstCheckedItem()
{
    return CUiThread::Call([&] {
        if (!m_bCheckBoxes || !GetRootItem().IsOk())
            return wxTreeItemId();
        wxTreeItemIdValue cookie;
        // A pre-order walk that starts at the first top-level item and returns the first item that
        // reads as checked under the propagation rule.
        for (wxTreeItemId item = GetFirstChild(GetRootItem(), cookie); item.IsOk(); item = DoGetNextTreeItem(item))
            if (DoIsItemChecked(item))
                return item;
        return wxTreeItemId();
    });
}

wxTreeItemId CXHtmlTree::NextCheckedItem(const wxTreeItemId& from)
{
    return CUiThread::Call([&] {
        if (!m_bCheckBoxes)
            return wxTreeItemId();
        // The walk begins after from, so from itself is never returned.
        for (wxTreeItemId item = DoGetNextTreeItem(from); item.IsOk(); item = DoGetNextTreeItem(item))
            if (DoIsItemChecked(item))
                return item;
        return wxTreeItemId();
    });
}

int CXHtmlTree::CountCheckedItems()
{
    return CUiThread::Call([&] {
        int count = 0;
        if (!m_bCheckBoxes || !GetRootItem().IsOk())
            return 0;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId item = GetFirstChild(GetRootItem(), cookie); item.IsOk(); item = DoGetNextTreeItem(item))
            count += DoIsItemChecked(item);
        return count;
    });
}

// ---------------------------------------------------------------------------------------------------------------------
// Check-box images

int CXHtmlTree::CreateStateImages()
{
    return CUiThread::Call([&] {
        // The images are drawn into m_StateImages and the list is installed whatever the drawing
        // returned. That result is what the caller gets.
        const int ok = CreateCheckBoxImages(this, m_StateImages, m_nCheckBoxSize, m_crBackground);
        SetStateImageList(&m_StateImages);
        return ok;
    });
}

int CXHtmlTree::CreateCheckBoxImages(wxWindow* window, wxImageList& list, int size, const wxColour& background)
{
    return DrawCheckBoxImages(window, list, size, background);
}

}  // namespace vt
