// The folder tree's creation, its event bindings, small helpers and its options.
#include "foldertree/xhtml_tree.h"

#include <wx/app.h>

#include "foldertree/row_tooltip.h"
#include "os/ui_thread.h"

namespace vt {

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
    m_layoutTimer.Stop();
    if (m_removal) {
        m_removal->done = nullptr;  // nobody waits for the end of a removal in steps any more
        FinishRemoval();
    }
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
    m_layoutTimer.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { FlushLayout(); }, m_layoutTimer.GetId());
}

bool CXHtmlTree::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                        const wxValidator& validator, const wxString& name)
{
    // The top-level items hang under one hidden root; no label editing, one selected item. The tree paints the
    // selection over the item's text itself: the toolkit's full-row highlight would leave the rest of the row in the
    // highlight colour.
    style |= wxTR_HIDE_ROOT | wxTR_SINGLE;
    style &= ~(wxTR_EDIT_LABELS | wxTR_MULTIPLE | wxTR_FULL_ROW_HIGHLIGHT);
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

void CXHtmlTree::DeferLayout()
{
    if (!m_bLayoutDeferred && !IsFrozen()) {
        Freeze();
        m_bLayoutDeferred = true;
    }
}

void CXHtmlTree::FlushLayout()
{
    if (m_bLayoutDeferred) {
        m_bLayoutDeferred = false;
        m_layoutTimer.Stop();
        Thaw();
        m_lastLayout = std::chrono::steady_clock::now();
    }
}

void CXHtmlTree::OnInternalIdle()
{
    // Laying out and painting a tree of many thousand items takes a while: while batches keep coming, a few
    // layouts a second show them.
    if (m_bLayoutDeferred) {
        const auto due = m_lastLayout + std::chrono::milliseconds(kLayoutIntervalMs);
        const auto now = std::chrono::steady_clock::now();
        if (now >= due)
            FlushLayout();
        else if (!m_layoutTimer.IsRunning())
            m_layoutTimer.StartOnce(
                static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count()) + 1);
    }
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

}  // namespace vt
