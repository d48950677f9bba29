#include "foldertree/xhtml_tree.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include <algorithm>

#include "foldertree/row_tooltip.h"
#include "foldertree/ux_theme.h"
#include "os/ui_thread.h"
#include "os/user_messages.h"

namespace vt {

wxDEFINE_EVENT(WM_XHTMLTREE_CHECKBOX_CLICKED, CXHtmlTreeEvent);
wxDEFINE_EVENT(WM_XHTMLTREE_ITEM_EXPANDED, CXHtmlTreeEvent);
wxDEFINE_EVENT(WM_XHTMLTREE_DISPLAY_TOOLTIP, CXHtmlTreeEvent);
wxDEFINE_EVENT(WM_XHTMLTREE_INIT_TOOLTIP, CXHtmlTreeEvent);

namespace {

constexpr int kStateImageCount = 17;
constexpr int kHotOffset = 8;
constexpr int kFirstRowToolId = 10000;
constexpr size_t kMaxTipChars = 78;
constexpr int kMinTipWidth = 200;
constexpr int kTipRightMargin = 3;
constexpr unsigned kTipHitMask = kTvhtOnItemIcon | kTvhtOnItemLabel | kTvhtOnItemStateIcon;
constexpr unsigned kDblClkHitMask = kTvhtOnItemIcon | kTvhtOnItemLabel | kTvhtOnItemButton | kTvhtOnItemStateIcon;

/// The item data the program keeps per item (the tree never reads it).
class CItemValue : public wxTreeItemData {
public:
    explicit CItemValue(LPARAM value) : m_value(value) {}
    LPARAM m_value;
};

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

unsigned ToTvhtFlags(int wxHitFlags)
{
    struct Pair {
        int wx;
        unsigned tvht;
    };
    static const Pair kPairs[] = {
        {wxTREE_HITTEST_NOWHERE, kTvhtNowhere},         {wxTREE_HITTEST_ONITEMICON, kTvhtOnItemIcon},
        {wxTREE_HITTEST_ONITEMLABEL, kTvhtOnItemLabel}, {wxTREE_HITTEST_ONITEMINDENT, kTvhtOnItemIndent},
        {wxTREE_HITTEST_ONITEMBUTTON, kTvhtOnItemButton}, {wxTREE_HITTEST_ONITEMRIGHT, kTvhtOnItemRight},
        {wxTREE_HITTEST_ONITEMSTATEICON, kTvhtOnItemStateIcon}, {wxTREE_HITTEST_ABOVE, kTvhtAbove},
        {wxTREE_HITTEST_BELOW, kTvhtBelow},             {wxTREE_HITTEST_TORIGHT, kTvhtToRight},
        {wxTREE_HITTEST_TOLEFT, kTvhtToLeft},
    };
    unsigned result = 0;
    for (const auto& p : kPairs)
        if (wxHitFlags & p.wx)
            result |= p.tvht;
    return result;
}

const wchar_t* XHtmlTreeNoticeName(wxEventType type)
{
    if (type == WM_XHTMLTREE_CHECKBOX_CLICKED)
        return L"WM_XHTMLTREE_CHECKBOX_CLICKED";
    if (type == WM_XHTMLTREE_ITEM_EXPANDED)
        return L"WM_XHTMLTREE_ITEM_EXPANDED";
    if (type == WM_XHTMLTREE_DISPLAY_TOOLTIP)
        return L"WM_XHTMLTREE_DISPLAY_TOOLTIP";
    if (type == WM_XHTMLTREE_INIT_TOOLTIP)
        return L"WM_XHTMLTREE_INIT_TOOLTIP";
    return L"";
}

CXHtmlTreeEvent::CXHtmlTreeEvent(wxEventType type, CXHtmlTree* tree, int id, const wxTreeItemId& item, LPARAM value)
    : wxEvent(id, type), m_pTree(tree), m_hItem(item), m_nValue(value)
{
    SetEventObject(tree);
}

// ---------------------------------------------------------------------------------------------------------------------
// Creation

CXHtmlTree::CXHtmlTree()
{
    Init();
}

CXHtmlTree::CXHtmlTree(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
{
    Init();
    Create(parent, id, pos, size, style);
}

CXHtmlTree::~CXHtmlTree()
{
    // The items go while this is still a folder tree: their deletion notices reach this class's handlers.
    if (GetHandle() && GetRootItem().IsOk())
        DeleteAllItems();
    m_pToolTip.reset();
    if (m_StateImages.GetSize() != wxSize(0, 0))
        m_StateImages.RemoveAll();
}

void CXHtmlTree::Init()
{
    LoadSystemColors();
}

bool CXHtmlTree::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                        const wxValidator& validator, const wxString& name)
{
    // The top-level items hang under one hidden root; no label editing, one selected item.
    style |= wxTR_HIDE_ROOT | wxTR_SINGLE;
    style &= ~(wxTR_EDIT_LABELS | wxTR_MULTIPLE);
    if (!wxTreeCtrl::Create(parent, id, pos, size, style, validator, name))
        return false;
    AddRoot(wxString());
    LoadSystemColors();
    BindHandlers();
    if (m_bCheckBoxes)
        CreateStateImages();
    return true;
}

void CXHtmlTree::BindHandlers()
{
    Bind(wxEVT_PAINT, &CXHtmlTree::OnPaintEvent, this);
    Bind(wxEVT_ERASE_BACKGROUND, &CXHtmlTree::OnEraseBackground, this);
    Bind(wxEVT_SYS_COLOUR_CHANGED, &CXHtmlTree::OnSysColourChanged, this);
    Bind(wxEVT_LEFT_DOWN, &CXHtmlTree::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CXHtmlTree::OnLeftUp, this);
    Bind(wxEVT_RIGHT_DOWN, &CXHtmlTree::OnRightDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CXHtmlTree::OnLeftDClick, this);
    Bind(wxEVT_MOTION, &CXHtmlTree::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &CXHtmlTree::OnLeaveWindow, this);
    Bind(wxEVT_KEY_DOWN, &CXHtmlTree::OnKeyDownEvent, this);
    Bind(wxEVT_CHAR, &CXHtmlTree::OnCharEvent, this);
    Bind(wxEVT_TREE_SEL_CHANGING, &CXHtmlTree::OnSelChanging, this);
    Bind(wxEVT_TREE_SEL_CHANGED, &CXHtmlTree::OnSelChanged, this);
    Bind(wxEVT_TREE_STATE_IMAGE_CLICK, &CXHtmlTree::OnStateImageClick, this);
    Bind(wxEVT_TREE_ITEM_GETTOOLTIP, &CXHtmlTree::OnGetToolTip, this);
    Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, &CXHtmlTree::OnBeginLabelEdit, this);
    Bind(wxEVT_TREE_BEGIN_DRAG, &CXHtmlTree::OnBeginDrag, this);
    Bind(wxEVT_TREE_BEGIN_RDRAG, &CXHtmlTree::OnBeginDrag, this);
    Bind(wxEVT_TREE_DELETE_ITEM, [this](wxTreeEvent& event) {
        // A deleted item's handle may come back for a new item: forget what belonged to the old one.
        void* id = event.GetItem().GetID();
        m_ItemRecords.erase(id);
        if (m_hDropHighlight.GetID() == id)
            m_hDropHighlight = wxTreeItemId();
        if (m_hLastSelectedItem.GetID() == id)
            m_hLastSelectedItem = wxTreeItemId();
        event.Skip();
    });
    Bind(wxEVT_SIZE, &CXHtmlTree::OnSizeEvent, this);
    Bind(wxEVT_DESTROY, &CXHtmlTree::OnWindowDestroy, this);
}

// ---------------------------------------------------------------------------------------------------------------------
// Small helpers (UI thread)

wxTreeItemId CXHtmlTree::RootParent(const wxTreeItemId& parent)
{
    if (!parent.IsOk() || parent == kTviRoot)
        return GetRootItem();
    return parent;
}

bool CXHtmlTree::HasChildren(const wxTreeItemId& item) const
{
    return item.IsOk() && GetChildrenCount(item, false) > 0;
}

void CXHtmlTree::SetItemStateImage(const wxTreeItemId& item, int index)
{
    // Setting a state makes the toolkit measure the item again: skip it when nothing changes.
    if (item.IsOk() && GetItemState(item) != index)
        SetItemState(item, index);
}

void CXHtmlTree::FlushLayout()
{
    if (m_bLayoutDeferred) {
        m_bLayoutDeferred = false;
        Thaw();
    }
}

void CXHtmlTree::OnInternalIdle()
{
    FlushLayout();
    wxTreeCtrl::OnInternalIdle();
}

wxTreeItemId CXHtmlTree::HitTestTvht(const wxPoint& pt, unsigned& flags)
{
    FlushLayout();
    int wxFlags = 0;
    wxTreeItemId hit = HitTest(pt, wxFlags);
    flags = ToTvhtFlags(wxFlags);
    if (hit.IsOk() && hit == GetRootItem())
        hit = wxTreeItemId();
    return hit;
}

// ---------------------------------------------------------------------------------------------------------------------
// Options and set-up

CXHtmlTree& CXHtmlTree::InitCheckTree(int bCheckBoxes, int bToolTips)
{
    CUiThread::Call([&] { DoInitCheckTree(bCheckBoxes, bToolTips); });
    return *this;
}

void CXHtmlTree::DoInitCheckTree(int bCheckBoxes, int bToolTips)
{
    m_bSuspendItemLookup = 1;
    DoRemoveAllItems();
    m_pToolTip.reset();
    m_nRowTools = 0;
    m_nTipToolId = -1;
    SetStateImageList(nullptr);
    if (m_StateImages.GetSize() != wxSize(0, 0))
        m_StateImages.RemoveAll();
    m_bCheckBoxes = bCheckBoxes;
    m_bToolTips = bToolTips;
    m_bCheckPropagation = 0;
    m_nCheckBoxSize = 16;
    m_bRowToolsDirty = 1;
    LoadSystemColors();
    if (bToolTips)
        m_pToolTip = std::make_unique<CRowToolTip>(this);
    if (bCheckBoxes)
        CreateStateImages();
    m_bSuspendItemLookup = 0;
}

CXHtmlTree& CXHtmlTree::EnableCheckPropagation(int bEnable)
{
    CUiThread::Call([&] { m_bCheckPropagation = bEnable; });
    return *this;
}

CXHtmlTree& CXHtmlTree::ShowItemImages(int bShow)
{
    CUiThread::Call([&] { m_bShowItemImages = bShow; });
    return *this;
}

CXHtmlTree& CXHtmlTree::SetReadOnlyTree(int bReadOnly)
{
    CUiThread::Call([&] { m_bReadOnlyTree = bReadOnly; });
    return *this;
}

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
    auto record = std::make_unique<XHTMLTREEDATA>();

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
    SetItemStateImage(item, 1);
    if (insert.mask & kTvifParam)
        SetItemData(item, new CItemValue(insert.lParam));

    XHTMLTREEDATA* rec = record.get();
    m_ItemRecords[item.GetID()] = std::move(record);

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
    return it == m_ItemRecords.end() ? nullptr : it->second.get();
}

int CXHtmlTree::RemoveAllItems()
{
    return CUiThread::Call([&] { return DoRemoveAllItems(); });
}

int CXHtmlTree::DoRemoveAllItems()
{
    DoSelectTreeItem(wxTreeItemId());
    // The items go right after: their records and notices are collapsed, the view itself need not be.
    DoCollapseAllItems(false);
    const int oldSuspend = m_bSuspendItemLookup;
    m_bSuspendItemLookup = 1;
    if (GetRootItem().IsOk())
        DeleteChildren(GetRootItem());
    m_hDropHighlight = wxTreeItemId();
    m_nTipToolId = -1;
    if (m_pToolTip)
        m_pToolTip->Hide();
    DoDeleteAllItemData();
    m_bSuspendItemLookup = oldSuspend;
    return 1;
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

// ---------------------------------------------------------------------------------------------------------------------
// Check boxes

CXHtmlTree& CXHtmlTree::SetItemChecked(const wxTreeItemId& item, int bChecked)
{
    CUiThread::Call([&] { DoSetItemChecked(item, bChecked); });
    return *this;
}

void CXHtmlTree::DoSetItemChecked(const wxTreeItemId& item, int bChecked)
{
    XHTMLTREEDATA* rec = DoGetItemRecord(item);
    if (!rec || !m_bCheckBoxes)
        return;
    const int old = rec->bChecked;
    rec->bChecked = bChecked;
    SetItemStateImage(item, DoGetCheckImageIndex(item));
    if (m_bCheckPropagation && bChecked != old) {
        int delta = bChecked ? rec->nDescendants - rec->nCheckedDescendants + 1 : -(rec->nCheckedDescendants + 1);
        DoSetChildrenChecked(item, bChecked);
        for (wxTreeItemId a = GetItemParent(item); a.IsOk() && a != GetRootItem(); a = GetItemParent(a))
            delta = DoAdjustCheckedCount(a, delta);
    }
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
    rec->nCheckedDescendants = std::max(0, rec->nCheckedDescendants + delta);
    const int old = rec->bChecked;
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
    rec->nDescendants = std::max(0, rec->nDescendants + n);
    return rec->nDescendants;
}

wxTreeItemId CXHtmlTree::FirstCheckedItem()
{
    return CUiThread::Call([&] {
        if (!m_bCheckBoxes || !GetRootItem().IsOk())
            return wxTreeItemId();
        wxTreeItemIdValue cookie;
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
        const int ok = CreateCheckBoxImages(this, m_StateImages, m_nCheckBoxSize, m_crBackground);
        SetStateImageList(&m_StateImages);
        return ok;
    });
}

int CXHtmlTree::CreateCheckBoxImages(wxWindow* window, wxImageList& list, int size, const wxColour& background)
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

// ---------------------------------------------------------------------------------------------------------------------
// Selection and expansion

int CXHtmlTree::SelectTreeItem(const wxTreeItemId& item)
{
    return CUiThread::Call([&] { return DoSelectTreeItem(item); });
}

int CXHtmlTree::DoSelectTreeItem(const wxTreeItemId& item)
{
    wxTreeItemId selected = GetSelection();
    if (selected == GetRootItem())
        selected = wxTreeItemId();
    if (item.IsOk() && item == selected)
        return 1;
    if (DoGetItemRecord(item)) {
        // The selection notice goes first through the tree's own handler, then on to the parent.
        wxTreeEvent notice(wxEVT_TREE_SEL_CHANGED, this, item);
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
    case kTveCollapseReset: Collapse(item); return 1;
    case kTveExpand:
        // Laying out the whole tree after every expansion makes a long scan slow: the layout waits for idle time.
        if (!IsFrozen()) {
            Freeze();
            m_bLayoutDeferred = true;
        }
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
    DoCollapseBranchRecords(item, true);
}

void CXHtmlTree::DoCollapseBranchRecords(const wxTreeItemId& item, bool collapseView)
{
    if (!HasChildren(item))
        return;
    if (collapseView) {
        DoExpandItem(item, kTveCollapse);
    } else if (XHTMLTREEDATA* rec = DoGetItemRecord(item); rec && rec->bExpanded) {
        rec->bExpanded = 0;
        DoNotifyParent(WM_XHTMLTREE_ITEM_EXPANDED, item, 0);
    }
    wxTreeItemIdValue cookie;
    wxTreeItemId first = GetFirstChild(item, cookie);
    if (HasChildren(first)) {
        wxTreeItemIdValue c;
        for (wxTreeItemId child = GetFirstChild(item, c); child.IsOk(); child = GetNextChild(item, c))
            DoCollapseBranchRecords(child, collapseView);
    }
}

void CXHtmlTree::CollapseAllItems()
{
    CUiThread::Call([&] { DoCollapseAllItems(); });
}

void CXHtmlTree::DoCollapseAllItems(bool collapseView)
{
    const wxTreeItemId root = GetRootItem();
    if (!root.IsOk() || !HasChildren(root))
        return;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = GetFirstChild(root, cookie); item.IsOk(); item = GetNextChild(root, cookie))
        DoCollapseBranchRecords(item, collapseView);
    wxTreeItemIdValue c;
    DoSelectTreeItem(GetFirstChild(root, c));
    Scroll(0, -1);
    Refresh();
    Update();
}

void CXHtmlTree::SelectAsClicked(const wxTreeItemId& item)
{
    CUiThread::Call([&] { MarkClicked(item); });
}

void CXHtmlTree::MarkClicked(const wxTreeItemId& hit)
{
    FlushLayout();
    DoSelectTreeItem(hit);
    if (m_hDropHighlight != hit) {
        const wxTreeItemId old = m_hDropHighlight;
        m_hDropHighlight = hit;
        for (const wxTreeItemId& it : {old, hit}) {
            wxRect row;
            if (it.IsOk() && GetBoundingRect(it, row, false))
                RefreshRect(row);
        }
    }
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
    if (selected.IsOk() && selected != GetRootItem() && IsSelected(selected))
        SelectItem(selected, false);

    // The tree's own handling of the button: focus, the expand button, and the click report.
    SetFocus();
    if (hit.IsOk() && (flags & kTvhtOnItemButton))
        Toggle(hit);
    OnClick(pt);

    MarkClicked(hit);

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
    if (IsSelected(first))
        SelectItem(first, false);
    unsigned flags = 0;
    const wxTreeItemId hit = HitTestTvht(event.GetPosition(), flags);
    SetFocus();
    MarkClicked(hit);
    SendMessageTo(m_hMainWnd, WM_FOLDER_RCLICK, flags, ItemToLParam(hit));
}

void CXHtmlTree::OnLeftDClick(wxMouseEvent& event)
{
    const wxPoint pt = event.GetPosition();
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
    if (rec && (flags & kTvhtOnItemStateIcon) && !m_bReadOnlyTree) {
        DoSetItemChecked(hit, rec->bChecked ? 0 : 1);
        DoSelectTreeItem(hit);
        SetItemStateImage(hit, DoGetCheckImageIndex(hit) + kHotOffset);
    }
}

void CXHtmlTree::OnDblClk(const wxPoint& clientPos)
{
    unsigned flags = 0;
    const wxTreeItemId hit = HitTestTvht(clientPos, flags);
    XHTMLTREEDATA* rec = DoGetItemRecord(hit);
    if (hit.IsOk() && (flags & kDblClkHitMask) && rec && HasChildren(hit)) {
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
    m_bRowToolsDirty = 1;
}

void CXHtmlTree::OnWindowDestroy(wxWindowDestroyEvent& event)
{
    if (event.GetEventObject() == this)
        DoDeleteAllItemData();
    event.Skip();
}

// ---------------------------------------------------------------------------------------------------------------------
// Keyboard

void CXHtmlTree::OnCharEvent(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_SPACE && m_bCheckBoxes && !m_bReadOnlyTree) {
        wxTreeItemId selected = GetSelection();
        if (XHTMLTREEDATA* rec = DoGetItemRecord(selected); rec && selected != GetRootItem())
            DoSetItemChecked(selected, rec->bChecked ? 0 : 1);
        return;  // consumed, also without a selection
    }
    event.Skip();
}

void CXHtmlTree::OnKeyDownEvent(wxKeyEvent& event)
{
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
        for (;;) {
            wxTreeItemId next;
            if (key == WXK_DOWN) {
                if (HasChildren(item) && IsExpanded(item)) {
                    wxTreeItemIdValue c;
                    next = GetFirstChild(item, c);
                }
                for (wxTreeItemId cur = item; !next.IsOk() && cur.IsOk() && cur != root; cur = GetItemParent(cur))
                    next = GetNextSibling(cur);
            } else {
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
        DoExpandBranch(selected);
        EnsureVisible(selected);
        Scroll(0, -1);
        return true;
    case WXK_NUMPAD_ADD:
    case WXK_ADD:
        if (!selected.IsOk())
            return false;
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

// ---------------------------------------------------------------------------------------------------------------------
// Row tips

int CXHtmlTree::DefaultTipWidth()
{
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
    if (rec->nTextRight <= GetClientSize().x - kTipRightMargin)
        return 0;  // the text is fully visible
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
    const int tool = m_pToolTip->ToolAt(clientPos);
    if (tool < 0) {
        m_nTipToolId = -1;
        m_pToolTip->Hide();
        return;
    }
    m_nTipToolId = tool;
    std::wstring text;
    OnToolTipText(tool, clientPos, text);
    m_pToolTip->Show(text);
}

}  // namespace vt
