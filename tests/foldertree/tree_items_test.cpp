// Items, records, the pre-order walk, options and notices of the folder tree.
#include "tree_fixture.h"

#include <wx/panel.h>

#include "foldertree/tree_images.h"

namespace vt::test {
namespace {

using ItemsTest = TreeTest;

TEST_F(ItemsTest, FolderItemBecomesFirstChildAndWalkIsPreOrder)
{
    auto [f1, d1] = AddFile(L"/m/a.mbox", L"a.mbox (2)");
    auto [f2, none] = AddFile(L"/m/b.mbox", L"");  // the mailbox did not open: no folder item
    auto [f3, d3] = AddFile(L"/m/c.mbox", L"c.mbox (0)");
    // A second child inserted first goes before the folder item.
    wxTreeItemId first = m_tree->InsertTreeItem(L"first", 0, 0, f3, kTviFirst);
    wxTreeItemIdValue cookie;
    EXPECT_EQ(m_tree->GetFirstChild(f1, cookie), d1);
    EXPECT_EQ(m_tree->GetFirstChild(f3, cookie), first);

    const std::vector<wxTreeItemId> expected = {f1, d1, f2, f3, first, d3};
    std::vector<wxTreeItemId> walked;
    for (wxTreeItemId it = m_tree->GetFirstRootItem(); it.IsOk(); it = m_tree->GetNextTreeItem(it))
        walked.push_back(it);
    EXPECT_EQ(walked, expected);
    EXPECT_FALSE(m_tree->GetNextTreeItem(d3).IsOk());
    EXPECT_FALSE(m_tree->GetNextTreeItem(wxTreeItemId()).IsOk());
    EXPECT_EQ(m_tree->GetTreeItemCount(), 6u);
}

TEST_F(ItemsTest, TextsParentsAndItemData)
{
    auto [file, folder] = AddFile(L"/home/u/Inbox.mbox", L"Inbox.mbox (3)");
    m_tree->SetItemDataValue(file, 7);
    m_tree->SetItemDataValue(folder, 7);
    EXPECT_EQ(m_tree->GetItemPlainText(file), L"/home/u/Inbox.mbox");
    EXPECT_EQ(m_tree->GetItemPlainText(folder), L"Inbox.mbox (3)");
    EXPECT_EQ(m_tree->GetItemPlainText(wxTreeItemId()), L"");
    EXPECT_EQ(m_tree->GetItemDataValue(folder), 7);
    EXPECT_EQ(m_tree->GetParentTreeItem(folder), file);
    EXPECT_FALSE(m_tree->GetParentTreeItem(file).IsOk());
    // Insertion with item data and an explicit sibling position.
    XHTMLTREEINSERT insert;
    insert.hParent = kTviRoot;
    insert.hInsertAfter = file;
    insert.mask = kTvifText | kTvifParam;
    insert.text = L"second";
    insert.lParam = 9;
    wxTreeItemId second = m_tree->InsertItemWithData(insert);
    ASSERT_TRUE(second.IsOk());
    EXPECT_EQ(m_tree->GetNextSibling(file), second);
    EXPECT_EQ(m_tree->GetItemDataValue(second), 9);
    EXPECT_EQ(m_tree->GetItemStateImage(second), 1);  // unchecked box
    // An insert-after handle that is no child of the parent is refused.
    insert.hParent = file;
    insert.hInsertAfter = second;
    EXPECT_FALSE(m_tree->InsertItemWithData(insert).IsOk());
}

TEST_F(ItemsTest, RemoveAllItemsDropsItemsAndRecords)
{
    EXPECT_EQ(m_tree->RemoveAllItems(), 1);  // empty tree
    auto [file, folder] = AddFile(L"/m/a.mbox", L"a.mbox (1)");
    ASSERT_NE(m_tree->GetItemRecord(folder), nullptr);
    EXPECT_EQ(m_tree->RemoveAllItems(), 1);
    EXPECT_EQ(m_tree->GetTreeItemCount(), 0u);
    EXPECT_EQ(m_tree->GetItemRecord(file), nullptr);
    EXPECT_EQ(m_tree->GetItemRecord(folder), nullptr);
    EXPECT_EQ(m_tree->CountCheckedItems(), 0);
    EXPECT_FALSE(m_tree->GetFirstRootItem().IsOk());
    // The tree works as before afterwards.
    auto again = AddFile(L"/m/b.mbox", L"b.mbox (1)");
    EXPECT_EQ(m_tree->CountCheckedItems(), 2);
    EXPECT_NE(m_tree->GetItemRecord(again.second), nullptr);
}

TEST_F(ItemsTest, InitCheckTreeClearsPropagationAndItems)
{
    AddFile(L"/m/a.mbox", L"a.mbox (1)");
    ASSERT_EQ(m_tree->GetCheckPropagation(), 1);
    m_tree->InitCheckTree(1, 0);
    EXPECT_EQ(m_tree->GetCheckPropagation(), 0);
    EXPECT_EQ(m_tree->GetToolTips(), 0);
    EXPECT_EQ(m_tree->GetRowToolTip(), nullptr);
    EXPECT_EQ(m_tree->GetTreeItemCount(), 0u);
    EXPECT_EQ(m_tree->GetStateImages().GetImageCount(), 17);
}

TEST_F(ItemsTest, ItemImagesFollowTheShowOption)
{
    auto [file, folder] = AddFile(L"/m/a.mbox", L"a.mbox (1)");
    EXPECT_EQ(m_tree->GetItemImage(file), kTreeImageFile);
    EXPECT_EQ(m_tree->GetItemImage(folder), kTreeImageFolder);
    m_tree->ShowItemImages(0);
    wxTreeItemId plain = m_tree->InsertTreeItem(L"plain", 1, 1);
    // Items inserted now carry the "no picture" index (the toolkit's -1) in both image fields.
    EXPECT_EQ(m_tree->GetItemImage(plain, wxTreeItemIcon_Normal), -1);
    EXPECT_EQ(m_tree->GetItemImage(plain, wxTreeItemIcon_Selected), -1);
    EXPECT_EQ(m_tree->GetItemImage(file), kTreeImageFile);
}

TEST_F(ItemsTest, NotifyParentReturnsTheParentsReplyAndNothingWithoutParent)
{
    auto [file, folder] = AddFile(L"/m/a.mbox", L"a.mbox (1)");
    m_tipReply = 5;
    EXPECT_EQ(m_tree->NotifyParent(WM_XHTMLTREE_DISPLAY_TOOLTIP, folder, 0), 5);
    m_tipReply = 0;
    EXPECT_EQ(m_tree->NotifyParent(WM_XHTMLTREE_CHECKBOX_CLICKED, folder, 1), 0);
    auto clicked = NoticesOf(WM_XHTMLTREE_CHECKBOX_CLICKED);
    ASSERT_FALSE(clicked.empty());
    EXPECT_EQ(clicked.back().item, folder);
    EXPECT_STREQ(XHtmlTreeNoticeName(WM_XHTMLTREE_INIT_TOOLTIP), L"WM_XHTMLTREE_INIT_TOOLTIP");

    // A parent that is going away gets nothing.
    m_frame->Destroy();
    const size_t before = m_notices.size();
    EXPECT_EQ(m_tree->NotifyParent(WM_XHTMLTREE_CHECKBOX_CLICKED, folder, 1), 0);
    EXPECT_EQ(m_notices.size(), before);
    Pump();
    m_frame = new wxFrame(nullptr, wxID_ANY, "again");  // for TearDown
}

}  // namespace
}  // namespace vt::test
