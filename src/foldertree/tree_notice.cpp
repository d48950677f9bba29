/*
 * Defines the four notice types the folder tree sends its parent window and builds the event that
 * carries them. XHtmlTreeNoticeName maps each type back to its name, and the constructor records
 * the tree as the event's source.
 */
#include "foldertree/tree_notice.h"

#include "foldertree/xhtml_tree.h"

namespace vt {

wxDEFINE_EVENT(WM_XHTMLTREE_CHECKBOX_CLICKED, CXHtmlTreeEvent);
wxDEFINE_EVENT(WM_XHTMLTREE_ITEM_EXPANDED, CXHtmlTreeEvent);
wxDEFINE_EVENT(WM_XHTMLTREE_DISPLAY_TOOLTIP, CXHtmlTreeEvent);
wxDEFINE_EVENT(WM_XHTMLTREE_INIT_TOOLTIP, CXHtmlTreeEvent);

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
    // The tree becomes the event object, so handlers can reach it through GetEventObject as well
    // as through GetTree.
    SetEventObject(tree);
}

}  // namespace vt
