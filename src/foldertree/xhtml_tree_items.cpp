// The tree's items: insertion with a record per item, removal, texts, item data, the pre-order walk and notices.
#include "foldertree/xhtml_tree.h"

#include <wx/app.h>

#include "foldertree/row_tooltip.h"
#include "os/ui_thread.h"

#include <chrono>

namespace vt {

namespace {

/// The item data the program keeps per item (the tree never reads it).
class CItemValue : public wxTreeItemData {
public:
    explicit CItemValue(LPARAM value) : m_value(value) {}
    LPARAM m_value;
};

/// Takes the item deletion notices of the tree it is pushed on, before anything else sees them.
class CSwallowDeleteNotices : public wxEvtHandler {
public:
    bool ProcessEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_TREE_DELETE_ITEM)
            return true;
        return wxEvtHandler::ProcessEvent(event);
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------------
// Items and records

wxTreeItemId CXHtmlTree::InsertTreeItem(const std::wstring& text, int image, int selectedImage,
                                        const wxTreeItemId& parent, const wxTreeItemId& insertAfter)
{
    XHTMLTREEINSERT insert;
    insert.hParent = parent;
    insert.hInsertAfter = insertAfter;
    insert.mask = kTvifText | kTvifImage | kTvifSelectedImage;
    insert.text = text;
    insert.iImage = image;
    insert.iSelectedImage = selectedImage;
    return InsertItemWithData(insert);
}

wxTreeItemId CXHtmlTree::InsertItemWithData(const XHTMLTREEINSERT& insert)
{
    return CUiThread::Call([&] { return DoInsertItemWithData(insert); });
}

wxTreeItemId CXHtmlTree::DoInsertItemWithData(const XHTMLTREEINSERT& insert)
{
    if (!GetRootItem().IsOk())
        return wxTreeItemId();

    int image = (insert.mask & kTvifImage) ? insert.iImage : 0;
    int selectedImage = (insert.mask & kTvifSelectedImage) ? insert.iSelectedImage : 0;
    if (!m_bShowItemImages)
        image = selectedImage = kNoItemImage;
    // The toolkit's "no picture" index is -1.
    if (image == kNoItemImage)
        image = -1;
    if (selectedImage == kNoItemImage)
        selectedImage = -1;
    const wxString text = (insert.mask & kTvifText) ? wxString(insert.text) : wxString();

    const wxTreeItemId parent = RootParent(insert.hParent);
    wxTreeItemId item;
    if (insert.hInsertAfter == kTviFirst) {
        item = PrependItem(parent, text, image, selectedImage);
    } else if (insert.hInsertAfter == kTviLast || !insert.hInsertAfter.IsOk()) {
        item = AppendItem(parent, text, image, selectedImage);
    } else {
        // The insert-after handle must be a child of the parent; anything else is refused.
        if (GetItemParent(insert.hInsertAfter) != parent)
            return wxTreeItemId();
        item = InsertItem(parent, insert.hInsertAfter, text, image, selectedImage);
    }
    if (!item.IsOk())
        return wxTreeItemId();
    // The box starts unchecked unless the caller gave the state image it will have (every state change makes the
    // toolkit measure the item again).
    int stateImage = 1;
    if ((insert.mask & kTvifState) && (insert.stateMask & kTvisStateImageMask))
        stateImage = static_cast<int>((insert.state & kTvisStateImageMask) >> 12);
    SetItemStateImage(item, stateImage);
    if (insert.mask & kTvifParam)
        SetItemData(item, new CItemValue(insert.lParam));

    // A fresh record, also where the handle was an earlier item's.
    XHTMLTREEDATA* rec = &m_ItemRecords.insert_or_assign(item.GetID(), XHTMLTREEDATA()).first->second;

    if (m_bCheckPropagation) {
        int delta = rec->bChecked;
        for (wxTreeItemId a = GetItemParent(item); a.IsOk() && a != GetRootItem(); a = GetItemParent(a)) {
            DoIncrementDescendantCount(a, 1);
            delta = DoAdjustCheckedCount(a, delta);
        }
    }
    return item;
}

XHTMLTREEDATA* CXHtmlTree::GetItemRecord(const wxTreeItemId& item)
{
    return CUiThread::Call([&] { return DoGetItemRecord(item); });
}

XHTMLTREEDATA* CXHtmlTree::DoGetItemRecord(const wxTreeItemId& item)
{
    if (!item.IsOk() || m_bSuspendItemLookup)
        return nullptr;
    auto it = m_ItemRecords.find(item.GetID());
    return it == m_ItemRecords.end() ? nullptr : &it->second;
}

int CXHtmlTree::RemoveAllItems()
{
    return CUiThread::Call([&] { return DoRemoveAllItems(); });
}

int CXHtmlTree::DoRemoveAllItems()
{
    if (m_removal)
        FinishRemoval();  // one in steps is under way: it ends now
    BeginRemoval(nullptr);
    FinishRemoval();
    return 1;
}

void CXHtmlTree::RemoveAllItemsInSteps(std::function<void()> done)
{
    if (m_removal)
        FinishRemoval();
    BeginRemoval(std::move(done));
    ContinueRemoval();
}

void CXHtmlTree::BeginRemoval(std::function<void()> done)
{
    // Nothing is laid out or painted until the items are gone: a tree of many thousand items would be painted
    // once more on its way out.
    FlushLayout();
    Freeze();
    DoSelectTreeItem(wxTreeItemId());
    // The items and their records go right after: they are not collapsed one by one first, which would send a
    // notice per expanded item (tens of thousands after a large scan) to a parent that takes none of them.
    DoCollapseAllItems(false);
    m_removal = std::make_unique<Removal>();
    m_removal->done = std::move(done);
    m_removal->oldSuspend = m_bSuspendItemLookup;
    m_bSuspendItemLookup = 1;
    // Nothing may point at an item once the steps have begun: a click meanwhile finds none.
    m_hLastSelectedItem = wxTreeItemId();
    m_hDropHighlight = wxTreeItemId();
    m_nTipToolId = -1;
    if (m_pToolTip)
        m_pToolTip->Hide();
}

namespace {

/// Deletes items with the toolkit's deletion notices ending at once. The toolkit sends a notice for every deleted
/// item; on their usual way each of tens of thousands would go through the event filters, the tree's handlers,
/// every window above it and the application, none of which has any use for them (the records go all at once).
template <class F>
void WithoutDeleteNotices(wxWindow& tree, F&& deleteItems)
{
    CSwallowDeleteNotices swallow;
    tree.PushEventHandler(&swallow);
    deleteItems();
    tree.PopEventHandler();
}

}  // namespace

void CXHtmlTree::ContinueRemoval()
{
    if (!m_removal)
        return;
    // The children of the top-level items go a slice of time at a time; the top-level items themselves can only
    // go all together (one at a time the toolkit looks each up among all its siblings).
    const wxTreeItemId root = GetRootItem();
    const std::size_t count = root.IsOk() ? GetChildrenCount(root, false) : 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRemovalSliceMs);
    WithoutDeleteNotices(*this, [&] {
        while (m_removal->next < count && std::chrono::steady_clock::now() < until)
            DeleteChildren(TopLevelItem(m_removal->next++));
    });
    if (m_removal->next < count)
        CallAfter(&CXHtmlTree::ContinueRemoval);
    else
        FinishRemoval();
}

void CXHtmlTree::FinishRemoval()
{
    std::unique_ptr<Removal> removal = std::move(m_removal);
    if (!removal)
        return;
    if (GetRootItem().IsOk())
        WithoutDeleteNotices(*this, [&] { DeleteChildren(GetRootItem()); });
    DoDeleteAllItemData();
    m_bSuspendItemLookup = removal->oldSuspend;
    Thaw();
    if (removal->done)
        removal->done();
}

void CXHtmlTree::DeleteAllItemData()
{
    CUiThread::Call([&] { DoDeleteAllItemData(); });
}

void CXHtmlTree::DoDeleteAllItemData()
{
    const int oldSuspend = m_bSuspendItemLookup;
    m_bSuspendItemLookup = 1;
    m_ItemRecords.clear();
    m_bSuspendItemLookup = oldSuspend;
}

std::wstring CXHtmlTree::GetItemPlainText(const wxTreeItemId& item)
{
    return CUiThread::Call([&] {
        if (!item.IsOk() || item == GetRootItem())
            return std::wstring();
        return GetItemText(item).ToStdWstring();
    });
}

wxTreeItemId CXHtmlTree::GetNextTreeItem(const wxTreeItemId& item)
{
    return CUiThread::Call([&] { return DoGetNextTreeItem(item); });
}

wxTreeItemId CXHtmlTree::DoGetNextTreeItem(const wxTreeItemId& item)
{
    if (!item.IsOk())
        return wxTreeItemId();
    wxTreeItemIdValue cookie;
    wxTreeItemId child = GetFirstChild(item, cookie);
    if (child.IsOk())
        return child;
    const wxTreeItemId root = GetRootItem();
    for (wxTreeItemId cur = item; cur.IsOk() && cur != root; cur = GetItemParent(cur)) {
        wxTreeItemId next = GetNextSibling(cur);
        if (next.IsOk())
            return next;
    }
    return wxTreeItemId();
}

LRESULT CXHtmlTree::NotifyParent(wxEventType message, const wxTreeItemId& item, LPARAM lParam)
{
    return CUiThread::Call([&] { return DoNotifyParent(message, item, lParam); });
}

LRESULT CXHtmlTree::DoNotifyParent(wxEventType message, const wxTreeItemId& item, LPARAM lParam)
{
    wxWindow* target = GetParent();
    if (!target || target->IsBeingDeleted() || IsBeingDeleted() ||
        (wxTheApp && wxTheApp->IsScheduledForDestruction(target)))
        return 0;
    CXHtmlTreeEvent event(message, this, GetId(), item, lParam);
    target->GetEventHandler()->SafelyProcessEvent(event);
    return event.GetResult();
}

void CXHtmlTree::SetItemDataValue(const wxTreeItemId& item, LPARAM value)
{
    CUiThread::Call([&] {
        if (item.IsOk() && item != GetRootItem())
            SetItemData(item, new CItemValue(value));
    });
}

LPARAM CXHtmlTree::GetItemDataValue(const wxTreeItemId& item)
{
    return CUiThread::Call([&]() -> LPARAM {
        if (!item.IsOk())
            return 0;
        auto* value = dynamic_cast<CItemValue*>(GetItemData(item));
        return value ? value->m_value : 0;
    });
}

wxTreeItemId CXHtmlTree::GetParentTreeItem(const wxTreeItemId& item)
{
    return CUiThread::Call([&] {
        if (!item.IsOk())
            return wxTreeItemId();
        wxTreeItemId parent = GetItemParent(item);
        return parent == GetRootItem() ? wxTreeItemId() : parent;
    });
}

wxTreeItemId CXHtmlTree::GetFirstRootItem()
{
    return CUiThread::Call([&] {
        if (!GetRootItem().IsOk())
            return wxTreeItemId();
        wxTreeItemIdValue cookie;
        return GetFirstChild(GetRootItem(), cookie);
    });
}

unsigned CXHtmlTree::GetTreeItemCount()
{
    return CUiThread::Call([&]() -> unsigned {
        return GetRootItem().IsOk() ? static_cast<unsigned>(GetChildrenCount(GetRootItem(), true)) : 0;
    });
}

wxTreeItemId CXHtmlTree::GetSelectedTreeItem()
{
    return CUiThread::Call([&] {
        wxTreeItemId sel = GetSelection();
        return sel == GetRootItem() ? wxTreeItemId() : sel;
    });
}

unsigned CXHtmlTree::GetItemStateBits(const wxTreeItemId& item)
{
    return CUiThread::Call([&]() -> unsigned {
        if (!item.IsOk() || item == GetRootItem())
            return 0;
        unsigned bits = 0;
        if (IsSelected(item))
            bits |= kTvisSelected;
        if (item == m_hDropHighlight)
            bits |= kTvisDropHilited;
        if (HasChildren(item) && IsExpanded(item))
            bits |= kTvisExpanded;
        const int state = GetItemState(item);
        if (state > 0)
            bits |= (static_cast<unsigned>(state) << 12) & kTvisStateImageMask;
        return bits;
    });
}

int CXHtmlTree::GetItemStateImage(const wxTreeItemId& item)
{
    return static_cast<int>((GetItemStateBits(item) & kTvisStateImageMask) >> 12);
}

wxTreeItemId CXHtmlTree::GetDropHighlightItem()
{
    return CUiThread::Call([&] { return m_hDropHighlight; });
}

}  // namespace vt
