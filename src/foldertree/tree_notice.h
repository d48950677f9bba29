// The notices the folder tree sends to its parent window: the event class and its four types.
#pragma once

#include <wx/event.h>
#include <wx/treebase.h>

#include "os/message_target.h"

namespace vt {

class CXHtmlTree;

/// The notice the tree sends to its parent window (not propagated further up). It carries the tree, its id, the item
/// concerned (invalid where none) and the notice's value; the parent may answer with SetResult.
class CXHtmlTreeEvent : public wxEvent {
public:
    CXHtmlTreeEvent(wxEventType type = wxEVT_NULL, CXHtmlTree* tree = nullptr, int id = 0,
                    const wxTreeItemId& item = wxTreeItemId(), LPARAM value = 0);
    wxEvent* Clone() const override { return new CXHtmlTreeEvent(*this); }

    CXHtmlTree* GetTree() const { return m_pTree; }
    int GetControlId() const { return GetId(); }
    wxTreeItemId GetItem() const { return m_hItem; }
    /// The new check value, the new expanded flag, or the tooltip control's address.
    LPARAM GetValue() const { return m_nValue; }
    void SetResult(LRESULT result) { m_nResult = result; }
    LRESULT GetResult() const { return m_nResult; }

private:
    CXHtmlTree* m_pTree;
    wxTreeItemId m_hItem;
    LPARAM m_nValue;
    LRESULT m_nResult = 0;
};

/// SetItemChecked: value = the new check value.
wxDECLARE_EVENT(WM_XHTMLTREE_CHECKBOX_CLICKED, CXHtmlTreeEvent);
/// ExpandItem or a double click changed the expanded flag: value = the new flag.
wxDECLARE_EVENT(WM_XHTMLTREE_ITEM_EXPANDED, CXHtmlTreeEvent);
/// A row tip is about to be shown for the item: value = the tooltip control; a non-zero result vetoes the tip.
wxDECLARE_EVENT(WM_XHTMLTREE_DISPLAY_TOOLTIP, CXHtmlTreeEvent);
/// The row tools were set up: no item, value = the tooltip control.
wxDECLARE_EVENT(WM_XHTMLTREE_INIT_TOOLTIP, CXHtmlTreeEvent);

/// The name a notice type is known by ("WM_XHTMLTREE_CHECKBOX_CLICKED", ...); empty for other types.
const wchar_t* XHtmlTreeNoticeName(wxEventType type);

}  // namespace vt
