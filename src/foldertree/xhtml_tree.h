// The check-box folder tree: items with their own records, check propagation, check-box images, painting, clicks and tips.
// One class in five sections, each in its own source: xhtml_tree.cpp (creation, options), xhtml_tree_items.cpp,
// xhtml_tree_checks.cpp, xhtml_tree_paint.cpp, xhtml_tree_input.cpp (selection, expansion, mouse, keys) and
// xhtml_tree_tips.cpp; the notices are in tree_notice.h, the check-box pictures in check_box_images.h.
#pragma once

#include <wx/event.h>
#include <wx/imaglist.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "foldertree/tree_notice.h"
#include "os/message_target.h"

class wxDC;

namespace vt {

class CXHtmlTree;
class CRowToolTip;

// ---------------------------------------------------------------------------------------------------------------------
// Handles, flags and codes of the tree (the values the rest of the program and the messages carry).

namespace tree_detail {
inline wxTreeItemId SpecialItem(std::intptr_t value) { return wxTreeItemId(reinterpret_cast<void*>(value)); }
}  // namespace tree_detail

/// Parent handle meaning "top level" (an invalid wxTreeItemId means the same).
inline const wxTreeItemId kTviRoot = tree_detail::SpecialItem(-0x10000);
/// Insert-after handles: first or last child of the parent.
inline const wxTreeItemId kTviFirst = tree_detail::SpecialItem(-0x0FFFF);
inline const wxTreeItemId kTviLast = tree_detail::SpecialItem(-0x0FFFE);

/// Field mask of XHTMLTREEINSERT.
constexpr unsigned kTvifText = 0x0001;
constexpr unsigned kTvifImage = 0x0002;
constexpr unsigned kTvifParam = 0x0004;
constexpr unsigned kTvifState = 0x0008;
constexpr unsigned kTvifSelectedImage = 0x0020;

/// Item state bits (GetItemStateBits); the state-image index is kept under kTvisStateImageMask as index << 12.
constexpr unsigned kTvisSelected = 0x0002;
constexpr unsigned kTvisDropHilited = 0x0008;
constexpr unsigned kTvisExpanded = 0x0020;
constexpr unsigned kTvisStateImageMask = 0xF000;

/// Hit-test flags as the messages carry them (WM_FOLDER_SELECTED has kTvhtOnItemLabel).
constexpr unsigned kTvhtNowhere = 0x0001;
constexpr unsigned kTvhtOnItemIcon = 0x0002;
constexpr unsigned kTvhtOnItemLabel = 0x0004;
constexpr unsigned kTvhtOnItemIndent = 0x0008;
constexpr unsigned kTvhtOnItemButton = 0x0010;
constexpr unsigned kTvhtOnItemRight = 0x0020;
constexpr unsigned kTvhtOnItemStateIcon = 0x0040;
constexpr unsigned kTvhtAbove = 0x0100;
constexpr unsigned kTvhtBelow = 0x0200;
constexpr unsigned kTvhtToRight = 0x0400;
constexpr unsigned kTvhtToLeft = 0x0800;

/// Expansion codes of ExpandItem.
constexpr unsigned kTveCollapse = 0x0001;
constexpr unsigned kTveExpand = 0x0002;
constexpr unsigned kTveToggle = 0x0003;
constexpr unsigned kTveCollapseReset = 0x8000;

/// Image index that shows no picture (items inserted while ShowItemImages is 0 get it).
constexpr int kNoItemImage = 65534;

/// Control id of the folder tree in the "Folder List" pane.
constexpr int kFolderTreeId = 310;

/// The pane's window style: buttons, lines, lines at root, one hidden root holding the top-level items, single
/// selection. The tree's own tooltips and label editing stay off.
constexpr long kFolderTreeStyle = wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_SINGLE;

/// Converts wx hit-test flags (wxTREE_HITTEST_*) to the kTvht* flags.
unsigned ToTvhtFlags(int wxHitFlags);

/// The item handle as a message parameter (its GetID() pointer value), and back.
inline LPARAM ItemToLParam(const wxTreeItemId& item) { return reinterpret_cast<LPARAM>(item.GetID()); }
inline wxTreeItemId ItemFromLParam(LPARAM value) { return wxTreeItemId(reinterpret_cast<void*>(value)); }

// ---------------------------------------------------------------------------------------------------------------------
// Records and insertion.

/// The tree's own state of one item, kept apart from the item data.
struct XHTMLTREEDATA {
    virtual ~XHTMLTREEDATA() = default;
    int bChecked = 0;             ///< the item's check flag, 0 or 1
    int bExpanded = 0;            ///< 1 when last expanded through ExpandItem or a double click
    int nDescendants = 0;         ///< items below, all depths (counted while propagation is on)
    int nCheckedDescendants = 0;  ///< checked items below
    int nTextRight = 0;           ///< client x of the right end of the text as last drawn
};

/// What InsertItemWithData inserts; fields are used as `mask` says (kTvif*).
struct XHTMLTREEINSERT {
    wxTreeItemId hParent;                 ///< kTviRoot or invalid: top level
    wxTreeItemId hInsertAfter = kTviLast; ///< kTviFirst, kTviLast or a sibling
    unsigned mask = 0;
    std::wstring text;
    int iImage = 0;
    int iSelectedImage = 0;
    unsigned state = 0;      ///< with kTvifState: bits under stateMask (only the state-image bits are used)
    unsigned stateMask = 0;
    LPARAM lParam = 0;       ///< with kTvifParam: the item data
};

// ---------------------------------------------------------------------------------------------------------------------

/// The folder tree. Every public operation may be called from any thread unless it says "UI thread only": a call from
/// another thread is carried out on the UI thread (vt::CUiThread) while the caller waits for its result.
class CXHtmlTree : public wxTreeCtrl {
public:
    /// UI thread only. Constructs the object; Create makes the window.
    CXHtmlTree();
    /// UI thread only. Constructs and creates the window.
    CXHtmlTree(wxWindow* parent, wxWindowID id = kFolderTreeId, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize, long style = kFolderTreeStyle);
    ~CXHtmlTree() override;

    /// UI thread only. Creates the window; the tree's own tooltips, label editing and check boxes are never on.
    bool Create(wxWindow* parent, wxWindowID id = kFolderTreeId, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = kFolderTreeStyle,
                const wxValidator& validator = wxDefaultValidator, const wxString& name = wxTreeCtrlNameStr);

    // ---- Set-up and options --------------------------------------------------------------------------------------
    /// Removes every item, switches check boxes and row tips on or off, and turns propagation off.
    CXHtmlTree& InitCheckTree(int bCheckBoxes, int bToolTips);
    CXHtmlTree& EnableCheckPropagation(int bEnable);
    CXHtmlTree& ShowItemImages(int bShow);
    CXHtmlTree& SetReadOnlyTree(int bReadOnly);
    int GetCheckPropagation() const { return m_bCheckPropagation; }
    int GetCheckBoxes() const { return m_bCheckBoxes; }
    int GetToolTips() const { return m_bToolTips; }
    int GetShowItemImages() const { return m_bShowItemImages; }
    int GetReadOnlyTree() const { return m_bReadOnlyTree; }

    // ---- Items and records ---------------------------------------------------------------------------------------
    /// Inserts an item with text and images under `parent` after `insertAfter`; an invalid id on failure.
    wxTreeItemId InsertTreeItem(const std::wstring& text, int image, int selectedImage,
                                const wxTreeItemId& parent = kTviRoot, const wxTreeItemId& insertAfter = kTviLast);
    /// The insertion itself: record, unchecked box, counts of the ancestors.
    wxTreeItemId InsertItemWithData(const XHTMLTREEINSERT& insert);
    /// The item's record; null for an invalid item, an item without record and while lookups are suspended.
    /// The record belongs to the UI thread: read or change it there.
    XHTMLTREEDATA* GetItemRecord(const wxTreeItemId& item);
    /// Removes every item and record; 1.
    int RemoveAllItems();
    /// UI thread only. Removes every item and record as RemoveAllItems does, but in steps of a few dozen
    /// milliseconds that the event loop runs one after another, and then calls `done` (at once when the tree is
    /// small). The tree is frozen and finds no records meanwhile; RemoveAllItems ends the steps at once.
    void RemoveAllItemsInSteps(std::function<void()> done);
    /// The longest step of RemoveAllItemsInSteps, except for the last, which removes the top-level items.
    static constexpr int kRemovalSliceMs = 20;
    /// Deletes every record.
    void DeleteAllItemData();
    /// The item's text as stored; empty for an invalid item.
    std::wstring GetItemPlainText(const wxTreeItemId& item);
    /// The next item in pre-order; invalid after the last.
    wxTreeItemId GetNextTreeItem(const wxTreeItemId& item);
    /// Sends a notice (WM_XHTMLTREE_*) to the parent window and returns its result; 0 when there is no parent.
    LRESULT NotifyParent(wxEventType message, const wxTreeItemId& item, LPARAM lParam);

    /// The item data that the program keeps per item (the entry index); 0 when none was set.
    void SetItemDataValue(const wxTreeItemId& item, LPARAM value);
    LPARAM GetItemDataValue(const wxTreeItemId& item);
    /// The parent item; invalid for a top-level item (and for an invalid item).
    wxTreeItemId GetParentTreeItem(const wxTreeItemId& item);
    /// The first top-level item; invalid when the tree is empty.
    wxTreeItemId GetFirstRootItem();
    /// The number of items (the hidden root not counted).
    unsigned GetTreeItemCount();
    /// The selected item; invalid when none.
    wxTreeItemId GetSelectedTreeItem();
    /// The item's state bits: kTvisSelected, kTvisDropHilited, kTvisExpanded and the state image (index << 12).
    unsigned GetItemStateBits(const wxTreeItemId& item);
    /// The item's state-image index (0 to 15).
    int GetItemStateImage(const wxTreeItemId& item);
    /// The drop-highlighted item; invalid when none.
    wxTreeItemId GetDropHighlightItem();

    // ---- Check boxes ---------------------------------------------------------------------------------------------
    /// Sets the check and propagates it; notifies the parent (WM_XHTMLTREE_CHECKBOX_CLICKED).
    CXHtmlTree& SetItemChecked(const wxTreeItemId& item, int bChecked);
    /// 1 when the item counts as checked.
    int IsItemChecked(const wxTreeItemId& item);
    /// 1 unchecked, 2 checked, 3 mixed; 0 without record.
    int GetCheckImageIndex(const wxTreeItemId& item);
    /// Sets one item's flag, count and image (no ancestors, no notice).
    void ApplyItemCheck(const wxTreeItemId& item, int bChecked);
    /// ApplyItemCheck on the item and every item below it.
    void SetChildrenChecked(const wxTreeItemId& item, int bChecked);
    /// Adds delta to the ancestor's checked count; returns the delta for the next ancestor up.
    int AdjustCheckedCount(const wxTreeItemId& ancestor, int delta);
    /// Adds n to the item's descendant count (never below 0); the new count, 0 without record.
    int IncrementDescendantCount(const wxTreeItemId& item, int n);
    wxTreeItemId FirstCheckedItem();
    wxTreeItemId NextCheckedItem(const wxTreeItemId& item);
    int CountCheckedItems();

    // ---- Check-box images ----------------------------------------------------------------------------------------
    /// Builds the 17 check-box images and makes them the state image list; 1 on success.
    int CreateStateImages();
    /// Draws the 17 images of `size` x `size` pixels into `list` (themed when `window`'s renderer has a theme).
    static int CreateCheckBoxImages(wxWindow* window, wxImageList& list, int size, const wxColour& background);
    /// The state image list (UI thread only).
    wxImageList& GetStateImages() { return m_StateImages; }
    int GetCheckBoxSize() const { return m_nCheckBoxSize; }

    // ---- Painting ------------------------------------------------------------------------------------------------
    /// Loads the window, text and highlight colours from the system colours.
    void LoadSystemColors();
    /// UI thread only. Fills `rect` and draws the text; the right end of the text, 0 when nothing was drawn.
    int DrawItemText(wxDC& dc, const wxTreeItemId& item, const std::wstring& text, const wxColour& textColour,
                     const wxColour& textBackground, const wxColour& fill, const wxRect& rect);
    wxColour GetBackgroundColor() const { return m_crBackground; }
    wxColour GetTextColor() const { return m_crText; }
    wxColour GetHighlightColor() const { return m_crHighlight; }
    wxColour GetHighlightTextColor() const { return m_crHighlightText; }

    // ---- Selection and expansion ---------------------------------------------------------------------------------
    /// Selects the item after a selection notice to the parent; refuses an item without record.
    int SelectTreeItem(const wxTreeItemId& item);
    /// Keeps the expanded flag (notice on a change) and expands or collapses (kTve*).
    int ExpandItem(const wxTreeItemId& item, unsigned code);
    void ExpandBranch(const wxTreeItemId& item);
    void CollapseBranch(const wxTreeItemId& item);
    /// Collapses every top-level item, selects the first and scrolls fully left.
    void CollapseAllItems();
    /// Makes the item the visible selection the way a click does: selected, drop-highlighted, selected state.
    void SelectAsClicked(const wxTreeItemId& item);
    /// UI thread only. Holds the layout and painting of the items until the next layout is due: at idle time, but
    /// not sooner than kLayoutIntervalMs after the last one (a timer brings it then). Items inserted in a stream
    /// of batches are thus laid out a few times a second, not once per batch. Hit tests lay out at once.
    void DeferLayout();
    /// The least time between two deferred layouts.
    static constexpr int kLayoutIntervalMs = 200;

    // ---- Row tooltips --------------------------------------------------------------------------------------------
    /// UI thread only. Rebuilds the row tools (one per fully visible row).
    void SetupRowTooltips();
    /// The maximum width of a tip in pixels.
    int DefaultTipWidth();
    /// UI thread only. Whether the item at `clientPos` gets a tip, and its text.
    int GetItemTipText(const wxPoint& clientPos, std::wstring& text);
    /// UI thread only. Fills `text` (at most 78 characters) for the row tool `toolId`; 0 = not marked as handled.
    virtual int OnToolTipText(int toolId, const wxPoint& clientPos, std::wstring& text);
    /// The row tooltip control; null while tips are off.
    CRowToolTip* GetRowToolTip() { return m_pToolTip.get(); }

    // ---- Message targets -----------------------------------------------------------------------------------------
    /// Receives WM_FOLDER_SELECTED (wParam = kTvht flags of the click, lParam = ItemToLParam(item)).
    CMessageTarget* m_hFolderNotifyWnd = nullptr;
    /// The application's main window: receives WM_FOLDER_RCLICK (lParam 0 when no item was hit).
    CMessageTarget* m_hMainWnd = nullptr;

private:
    void Init();
    void BindHandlers();
    /// A removal in steps under way.
    struct Removal {
        std::function<void()> done;
        std::size_t next = 0;  // the next top-level item whose children go
        int oldSuspend = 0;    // m_bSuspendItemLookup before
    };
    void BeginRemoval(std::function<void()> done);
    void ContinueRemoval();
    void FinishRemoval();

    /// Lays the items out now when DeferLayout held it.
    void FlushLayout();
    void OnInternalIdle() override;

    wxTreeItemId RootParent(const wxTreeItemId& parent);
    bool HasChildren(const wxTreeItemId& item) const;
    void SetItemStateImage(const wxTreeItemId& item, int index);
    wxTreeItemId HitTestTvht(const wxPoint& pt, unsigned& flags);
    void MarkClicked(const wxTreeItemId& hit);

    // UI-thread bodies of the public operations.
    void DoInitCheckTree(int bCheckBoxes, int bToolTips);
    wxTreeItemId DoInsertItemWithData(const XHTMLTREEINSERT& insert);
    XHTMLTREEDATA* DoGetItemRecord(const wxTreeItemId& item);
    int DoRemoveAllItems();
    void DoDeleteAllItemData();
    wxTreeItemId DoGetNextTreeItem(const wxTreeItemId& item);
    LRESULT DoNotifyParent(wxEventType message, const wxTreeItemId& item, LPARAM lParam);
    void DoSetItemChecked(const wxTreeItemId& item, int bChecked);
    int DoIsItemChecked(const wxTreeItemId& item);
    int DoGetCheckImageIndex(const wxTreeItemId& item);
    void DoApplyItemCheck(const wxTreeItemId& item, int bChecked);
    void DoSetChildrenChecked(const wxTreeItemId& item, int bChecked);
    int DoAdjustCheckedCount(const wxTreeItemId& ancestor, int delta);
    int DoIncrementDescendantCount(const wxTreeItemId& item, int n);
    int DoSelectTreeItem(const wxTreeItemId& item);
    int DoExpandItem(const wxTreeItemId& item, unsigned code);
    void DoExpandBranch(const wxTreeItemId& item);
    void DoCollapseBranch(const wxTreeItemId& item);
    /// Without `collapseItems` only the selection and the scrolling are reset, and nothing is repainted (the
    /// items are about to go).
    void DoCollapseAllItems(bool collapseItems = true);

    // Event handlers (UI thread).
    void OnPaintEvent(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnSysColourChanged(wxSysColourChangedEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnLeftDClick(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeaveWindow(wxMouseEvent& event);
    void OnKeyDownEvent(wxKeyEvent& event);
    void OnCharEvent(wxKeyEvent& event);
    void OnSelChanging(wxTreeEvent& event);
    void OnSelChanged(wxTreeEvent& event);
    void OnStateImageClick(wxTreeEvent& event);
    void OnGetToolTip(wxTreeEvent& event);
    void OnBeginLabelEdit(wxTreeEvent& event);
    void OnBeginDrag(wxTreeEvent& event);
    void OnSizeEvent(wxSizeEvent& event);
    void OnWindowDestroy(wxWindowDestroyEvent& event);
    bool HandleKey(wxKeyEvent& event);
    void OnClick(const wxPoint& clientPos);
    void OnDblClk(const wxPoint& clientPos);
    void PaintItemTexts(wxDC& dc);
    /// Paints the toolkit's part of the rows in the update region (the layout must be current).
    void PaintExposedRows();
    /// The top-level item at `index` (invalid past the last), the top of an item's row in unscrolled client
    /// coordinates, and the index of the top-level item whose rows hold the unscrolled y (0 when none).
    wxTreeItemId TopLevelItem(std::size_t index) const;
    int RowTop(const wxTreeItemId& item) const;
    std::size_t TopLevelIndexAt(int y) const;
    void UpdateRowTip(const wxPoint& clientPos);

    std::unordered_map<void*, XHTMLTREEDATA> m_ItemRecords;  // held in place: one allocation per item
    int m_bReadOnlyTree = 0;
    int m_bCheckPropagation = 0;
    int m_bCheckBoxes = 0;
    int m_bToolTips = 0;
    int m_bShowItemImages = 1;
    int m_bSuspendItemLookup = 0;
    std::unique_ptr<Removal> m_removal;  // the removal in steps under way, if any
    int m_bRowToolsDirty = 1;
    wxTreeItemId m_hLastSelectedItem;
    int m_nCheckBoxSize = 16;
    int m_nRowTools = 0;
    wxImageList m_StateImages;
    std::unique_ptr<CRowToolTip> m_pToolTip;
    wxColour m_crBackground;
    wxColour m_crText;
    wxColour m_crHighlight;
    wxColour m_crHighlightText;

    wxTreeItemId m_hDropHighlight;   // the item the last click highlighted
    int m_nTipToolId = -1;            // row tool whose tip is shown
    bool m_bLayoutDeferred = false;   // frozen by DeferLayout until the next layout is due
    std::chrono::steady_clock::time_point m_lastLayout{};  // when FlushLayout last laid the items out
    wxTimer m_layoutTimer;            // brings a held layout when no idle time comes after it is due
};

}  // namespace vt
