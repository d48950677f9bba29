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

/// Many files as the scan puts them in: a file item with its folder item, checked, the file item expanded; the
/// tree held from layout and painting meanwhile, as in the scan's hand-overs.
std::vector<wxTreeItemId> AddManyFiles(CXHtmlTree& tree, int count)
{
    std::vector<wxTreeItemId> files;
    tree.Freeze();
    for (int i = 0; i < count; ++i) {
        const wxTreeItemId file = tree.InsertTreeItem(L"/m/box" + std::to_wstring(i) + L".mbox", 1, 1);
        tree.SetItemChecked(file, 1);
        tree.SetItemChecked(tree.InsertTreeItem(L"box (2)", 0, 0, file, kTviFirst), 1);
        tree.ExpandItem(file, kTveExpand);
        files.push_back(file);
    }
    tree.Thaw();
    return files;
}

TEST_F(ItemsTest, RemovalInStepsEmptiesTheTreeBeforeItCallsBack)
{
    struct Case {
        int files;
        bool endedBySyncRemoval;  // RemoveAllItems is called right after the steps began
    };
    for (const Case c : {Case{0, false}, Case{2, false}, Case{20000, false}, Case{20000, true}}) {
        const std::vector<wxTreeItemId> files = AddManyFiles(*m_tree, c.files);
        m_notices.clear();
        int called = 0;
        unsigned countWhenCalled = 1;
        m_tree->RemoveAllItemsInSteps([&] {
            ++called;
            countWhenCalled = m_tree->GetTreeItemCount();
        });
        // Until the last step the records are out of reach, and the rest of the window goes on meanwhile.
        if (called == 0 && !files.empty()) {
            EXPECT_EQ(m_tree->GetItemRecord(files.back()), nullptr) << c.files;
        }
        if (c.endedBySyncRemoval) {
            EXPECT_EQ(m_tree->RemoveAllItems(), 1);
        }
        for (int round = 0; round < 200 && called == 0; ++round)
            Pump(1);
        EXPECT_EQ(called, 1) << c.files;
        EXPECT_EQ(countWhenCalled, 0u) << c.files;
        EXPECT_EQ(m_tree->GetTreeItemCount(), 0u);
        if (!files.empty()) {
            EXPECT_EQ(m_tree->GetItemRecord(files.front()), nullptr) << c.files;
        }
        // No notice per item on its way out.
        EXPECT_TRUE(NoticesOf(WM_XHTMLTREE_ITEM_EXPANDED).empty()) << c.files;
        Pump();
        EXPECT_EQ(called, 1) << c.files;
        // The tree works as before afterwards.
        auto again = AddFile(L"/m/b.mbox", L"b.mbox (1)");
        EXPECT_EQ(m_tree->CountCheckedItems(), 2);
        EXPECT_NE(m_tree->GetItemRecord(again.second), nullptr);
        m_tree->RemoveAllItems();
    }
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
