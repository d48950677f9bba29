// Mouse, keyboard, selection and expansion of the folder tree, with events sent to the control.
#include "tree_fixture.h"

#include "os/user_messages.h"

namespace vt::test {
namespace {

using InputTest = TwoFileTreeTest;

TEST_F(InputTest, LeftClicks)
{
    struct Case {
        const char* name;
        std::function<wxPoint()> where;
        wxTreeItemId selected;      // expected selection afterwards (invalid: unchanged)
        bool highlighted;           // drop-highlight on the selected item
        bool folderMessage;
    };
    const Case cases[] = {
        {"folder label", [&] { return PointOn(m_d1, wxTREE_HITTEST_ONITEMLABEL); }, m_d1, true, true},
        {"file label", [&] { return PointOn(m_f2, wxTREE_HITTEST_ONITEMLABEL); }, m_f2, true, true},
        {"item picture", [&] { return PointOn(m_d2, wxTREE_HITTEST_ONITEMICON); }, m_d2, true, false},
        {"expand button", [&] { return PointOn(m_f1, wxTREE_HITTEST_ONITEMBUTTON); }, m_f1, true, false},
    };
    for (const Case& c : cases) {
        m_frameTarget.messages.clear();
        Mouse(wxEVT_LEFT_DOWN, c.where());
        Mouse(wxEVT_LEFT_UP, c.where());
        EXPECT_EQ(m_tree->GetSelectedTreeItem(), c.selected) << c.name;
        EXPECT_EQ(m_tree->GetDropHighlightItem(), c.highlighted ? c.selected : wxTreeItemId()) << c.name;
        EXPECT_TRUE(m_tree->GetItemStateBits(c.selected) & kTvisSelected) << c.name;
        if (c.folderMessage) {
            ASSERT_EQ(m_frameTarget.messages.size(), 1u) << c.name;
            EXPECT_EQ(m_frameTarget.messages[0].msg, WM_FOLDER_SELECTED);
            EXPECT_EQ(m_frameTarget.messages[0].wParam, kTvhtOnItemLabel);
            EXPECT_EQ(ItemFromLParam(m_frameTarget.messages[0].lParam), c.selected);
        } else {
            EXPECT_TRUE(m_frameTarget.messages.empty()) << c.name;
        }
        // Only check-box clicks change checks.
        EXPECT_EQ(m_tree->CountCheckedItems(), 4) << c.name;
        // The tree expanded the scanned file items; the button click closed the first one.
    }
    EXPECT_FALSE(m_tree->IsExpanded(m_f1));
}

TEST_F(InputTest, CheckBoxClickTogglesWithPropagationAndHotLook)
{
    Mouse(wxEVT_LEFT_DOWN, PointOn(m_f1, wxTREE_HITTEST_ONITEMSTATEICON));
    EXPECT_EQ(m_tree->IsItemChecked(m_f1), 0);
    EXPECT_EQ(m_tree->IsItemChecked(m_d1), 0);
    EXPECT_EQ(m_tree->GetItemStateImage(m_f1), 1 + 8);  // hot unchecked
    EXPECT_EQ(m_tree->GetItemStateImage(m_d1), 1);
    EXPECT_EQ(m_tree->GetSelectedTreeItem(), m_f1);
    EXPECT_TRUE(m_frameTarget.messages.empty());
    auto clicked = NoticesOf(WM_XHTMLTREE_CHECKBOX_CLICKED);
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0].value, 0);
    // Clicking the folder's box checks both again; the hot look stays until the check changes.
    Mouse(wxEVT_LEFT_DOWN, PointOn(m_d1, wxTREE_HITTEST_ONITEMSTATEICON));
    EXPECT_EQ(m_tree->IsItemChecked(m_f1), 1);
    EXPECT_EQ(m_tree->GetItemStateImage(m_d1), 2 + 8);
    EXPECT_EQ(m_tree->GetItemStateImage(m_f1), 2);
    // A read-only tree ignores box clicks.
    m_tree->SetReadOnlyTree(1);
    Mouse(wxEVT_LEFT_DOWN, PointOn(m_d1, wxTREE_HITTEST_ONITEMSTATEICON));
    EXPECT_EQ(m_tree->IsItemChecked(m_d1), 1);
}

TEST_F(InputTest, ClickBelowLastItemRemovesDropHighlight)
{
    Mouse(wxEVT_LEFT_DOWN, PointOn(m_d1, wxTREE_HITTEST_ONITEMLABEL));
    ASSERT_EQ(m_tree->GetDropHighlightItem(), m_d1);
    // The keyboard moves the selection, the highlight stays on the clicked item.
    Key(WXK_DOWN);
    EXPECT_EQ(m_tree->GetSelectedTreeItem(), m_f2);
    EXPECT_TRUE(m_tree->GetItemStateBits(m_d1) & kTvisDropHilited);
    EXPECT_TRUE(m_tree->GetItemStateBits(m_f2) & kTvisSelected);
    Key(WXK_UP);
    m_frameTarget.messages.clear();
    const wxPoint below(30, m_tree->GetClientSize().y - 5);
    int flags = 0;
    ASSERT_FALSE(m_tree->HitTest(below, flags).IsOk());
    Mouse(wxEVT_LEFT_DOWN, below);
    EXPECT_FALSE(m_tree->GetDropHighlightItem().IsOk());
    EXPECT_TRUE(m_frameTarget.messages.empty());
    EXPECT_EQ(m_tree->GetSelectedTreeItem(), m_d1);  // selected again
}

TEST_F(InputTest, RightClicks)
{
    Mouse(wxEVT_RIGHT_DOWN, PointOn(m_d2, wxTREE_HITTEST_ONITEMLABEL));
    ASSERT_EQ(m_mainTarget.messages.size(), 1u);
    EXPECT_EQ(m_mainTarget.messages[0].msg, WM_FOLDER_RCLICK);
    EXPECT_EQ(m_mainTarget.messages[0].wParam, kTvhtOnItemLabel);
    EXPECT_EQ(ItemFromLParam(m_mainTarget.messages[0].lParam), m_d2);
    EXPECT_EQ(m_tree->GetSelectedTreeItem(), m_d2);
    EXPECT_EQ(m_tree->GetDropHighlightItem(), m_d2);
    EXPECT_TRUE(m_frameTarget.messages.empty());

    Mouse(wxEVT_RIGHT_DOWN, wxPoint(30, m_tree->GetClientSize().y - 5));  // empty space
    ASSERT_EQ(m_mainTarget.messages.size(), 2u);
    EXPECT_EQ(m_mainTarget.messages[1].lParam, 0);

    m_tree->RemoveAllItems();
    m_mainTarget.messages.clear();
    Mouse(wxEVT_RIGHT_DOWN, wxPoint(30, 30));  // empty tree: nothing at all
    EXPECT_TRUE(m_mainTarget.messages.empty());
}

TEST_F(InputTest, DoubleClickKeepsExpandedFlagInStep)
{
    ASSERT_EQ(m_tree->GetItemRecord(m_f1)->bExpanded, 1);
    const wxPoint label = PointOn(m_f1, wxTREE_HITTEST_ONITEMLABEL);
    Mouse(wxEVT_LEFT_DOWN, label);
    Mouse(wxEVT_LEFT_UP, label);
    m_notices.clear();
    Mouse(wxEVT_LEFT_DCLICK, label);
    EXPECT_EQ(m_tree->GetItemRecord(m_f1)->bExpanded, 0);
    EXPECT_FALSE(m_tree->IsExpanded(m_f1));
    auto expanded = NoticesOf(WM_XHTMLTREE_ITEM_EXPANDED);
    ASSERT_EQ(expanded.size(), 1u);
    EXPECT_EQ(expanded[0].item, m_f1);
    EXPECT_EQ(expanded[0].value, 0);
    // A folder item has nothing to open: no notice.
    m_notices.clear();
    Mouse(wxEVT_LEFT_DCLICK, PointOn(m_d2, wxTREE_HITTEST_ONITEMLABEL));
    EXPECT_TRUE(NoticesOf(WM_XHTMLTREE_ITEM_EXPANDED).empty());
}

TEST_F(InputTest, SpaceKey)
{
    // No selection: consumed, nothing changes.
    m_tree->SelectTreeItem(wxTreeItemId());
    ASSERT_FALSE(m_tree->GetSelectedTreeItem().IsOk());
    Char(WXK_SPACE);
    EXPECT_EQ(m_tree->CountCheckedItems(), 4);
    EXPECT_TRUE(NoticesOf(WM_XHTMLTREE_CHECKBOX_CLICKED).empty());

    m_tree->SelectTreeItem(m_d2);
    Char(WXK_SPACE);
    EXPECT_EQ(m_tree->IsItemChecked(m_d2), 0);
    EXPECT_EQ(m_tree->IsItemChecked(m_f2), 0);
    Char(WXK_SPACE);
    EXPECT_EQ(m_tree->IsItemChecked(m_f2), 1);

    m_tree->SetReadOnlyTree(1);
    Char(WXK_SPACE);
    EXPECT_EQ(m_tree->IsItemChecked(m_d2), 1);
}

TEST_F(InputTest, ArrowAndExpansionKeys)
{
    // Right on a file item the scan expanded goes on to the tree: it moves to the folder item.
    m_tree->SelectTreeItem(m_f1);
    Key(WXK_RIGHT);
    EXPECT_EQ(m_tree->GetSelectedTreeItem(), m_d1);

    // Collapsed with its button, the flag still says expanded: Left collapses through ExpandItem and notifies.
    m_tree->Collapse(m_f2);
    m_tree->SelectTreeItem(m_f2);
    m_notices.clear();
    Key(WXK_LEFT);
    EXPECT_EQ(m_tree->GetItemRecord(m_f2)->bExpanded, 0);
    EXPECT_EQ(m_tree->GetSelectedTreeItem(), m_f2);
    EXPECT_EQ(NoticesOf(WM_XHTMLTREE_ITEM_EXPANDED).size(), 1u);
    Key(WXK_RIGHT);
    EXPECT_TRUE(m_tree->IsExpanded(m_f2));
    EXPECT_EQ(m_tree->GetItemRecord(m_f2)->bExpanded, 1);

    // Down and Up walk the visible items; Down on the last one goes on to the tree and changes nothing.
    m_tree->SelectTreeItem(m_d1);
    Key(WXK_DOWN);
    EXPECT_EQ(m_tree->GetSelectedTreeItem(), m_f2);
    Key(WXK_DOWN);
    EXPECT_EQ(m_tree->GetSelectedTreeItem(), m_d2);
    Key(WXK_DOWN);
    EXPECT_EQ(m_tree->GetSelectedTreeItem(), m_d2);
    Key(WXK_UP);
    EXPECT_EQ(m_tree->GetSelectedTreeItem(), m_f2);

    // Numeric-pad minus, plus and star.
    Key(WXK_NUMPAD_SUBTRACT);
    EXPECT_FALSE(m_tree->IsExpanded(m_f2));
    Key(WXK_NUMPAD_ADD);
    EXPECT_TRUE(m_tree->IsExpanded(m_f2));
    m_tree->CollapseAllItems();
    EXPECT_FALSE(m_tree->IsExpanded(m_f1));
    EXPECT_EQ(m_tree->GetSelectedTreeItem(), m_f1);
    Key(WXK_NUMPAD_MULTIPLY);
    EXPECT_TRUE(m_tree->IsExpanded(m_f1));
}

TEST_F(InputTest, SelectionNoticeReachesParentOncePerItem)
{
    m_tree->SelectTreeItem(m_d1);
    m_parentSelChanged = 0;
    m_tree->SelectTreeItem(m_d2);
    EXPECT_EQ(m_parentSelChanged, 1);
    EXPECT_EQ(m_tree->SelectTreeItem(m_d2), 1);  // already selected
    EXPECT_EQ(m_parentSelChanged, 1);
    // NULL keeps the selection and sends no notice.
    m_tree->SelectTreeItem(wxTreeItemId());
    EXPECT_EQ(m_tree->GetSelectedTreeItem(), m_d2);
    EXPECT_EQ(m_parentSelChanged, 1);
}

TEST_F(InputTest, ExpandItemCodes)
{
    struct Case {
        unsigned code;
        int flag;       // bExpanded afterwards
        bool notice;
    };
    const Case cases[] = {
        {kTveCollapse, 0, true}, {kTveCollapse, 0, false}, {kTveToggle, 1, true},
        {kTveToggle, 0, true},   {kTveExpand, 1, true},    {kTveCollapseReset, 0, true},
    };
    for (const Case& c : cases) {
        m_notices.clear();
        EXPECT_EQ(m_tree->ExpandItem(m_f1, c.code), 1);
        EXPECT_EQ(m_tree->GetItemRecord(m_f1)->bExpanded, c.flag) << c.code;
        EXPECT_EQ(m_tree->IsExpanded(m_f1), c.flag == 1) << c.code;
        EXPECT_EQ(NoticesOf(WM_XHTMLTREE_ITEM_EXPANDED).size(), c.notice ? 1u : 0u) << c.code;
    }
    // An item without children: no notice, the code still goes to the tree.
    m_notices.clear();
    m_tree->ExpandItem(m_d1, kTveExpand);
    EXPECT_TRUE(NoticesOf(WM_XHTMLTREE_ITEM_EXPANDED).empty());
    EXPECT_EQ(m_tree->GetTreeItemCount(), 4u);
}

}  // namespace
}  // namespace vt::test
