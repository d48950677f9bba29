// Check boxes: propagation between items and their descendants and ancestors, and the walk over checked items.
#include "tree_fixture.h"

namespace vt::test {
namespace {

using CheckTest = TreeTest;

// In these tests image 1 goes with an unchecked item, 2 with a checked one and 3 with a partly
// checked one; all four fields at -1 mark an item without a record.
struct RecordState {
    int bChecked, nDescendants, nCheckedDescendants, image;
};

// An invalid id, such as D before it is inserted, has no record and yields {-1, -1, -1, -1}.
RecordState StateOf(CXHtmlTree& tree, const wxTreeItemId& item)
{
    XHTMLTREEDATA* rec = tree.GetItemRecord(item);
    if (!rec)
        return {-1, -1, -1, -1};
    return {rec->bChecked, rec->nDescendants, rec->nCheckedDescendants, tree.GetItemStateImage(item)};
}

// Compares field by field so a failure names the field and carries the step label.
void ExpectState(CXHtmlTree& tree, const wxTreeItemId& item, RecordState want, const char* step)
{
    RecordState got = StateOf(tree, item);
    EXPECT_EQ(got.bChecked, want.bChecked) << step;
    EXPECT_EQ(got.nDescendants, want.nDescendants) << step;
    EXPECT_EQ(got.nCheckedDescendants, want.nCheckedDescendants) << step;
    EXPECT_EQ(got.image, want.image) << step;
}

// The two-level tree of one mailbox file, step by step: F the file item, D its folder item.
TEST_F(CheckTest, WorkedExampleOfOneFile)
{
    // Both ids start invalid; D stays invalid until the third step, which is why D is only checked
    // once it exists.
    wxTreeItemId F, D;
    struct Step {
        const char* name;
        std::function<void()> action;
        RecordState f;
        RecordState d;  // bChecked and image are what matter for D (it has nothing below)
    };
    // Trace: a fresh F is {0,0,0,1}; checking it changes only the flag and image; inserting an
    // unchecked D under the checked F unchecks F and gives it 1 descendant with 0 checked;
    // checking D counts it and checks F again; checking or unchecking F carries down to D.
    const Step steps[] = {
        {"insert F", [&] { F = m_tree->InsertTreeItem(L"/m/a.mbox", 1, 1); }, {0, 0, 0, 1}, {-1, -1, -1, -1}},
        {"check F", [&] { m_tree->SetItemChecked(F, 1); }, {1, 0, 0, 2}, {-1, -1, -1, -1}},
        {"insert D under F", [&] { D = m_tree->InsertTreeItem(L"a.mbox (4)", 0, 0, F, kTviFirst); },
         {0, 1, 0, 1}, {0, 0, 0, 1}},
        {"check D", [&] { m_tree->SetItemChecked(D, 1); }, {1, 1, 1, 2}, {1, 0, 0, 2}},
        {"uncheck D", [&] { m_tree->SetItemChecked(D, 0); }, {0, 1, 0, 1}, {0, 0, 0, 1}},
        {"check F", [&] { m_tree->SetItemChecked(F, 1); }, {1, 1, 1, 2}, {1, 0, 0, 2}},
        {"uncheck F", [&] { m_tree->SetItemChecked(F, 0); }, {0, 1, 0, 1}, {0, 0, 0, 1}},
    };
    // After each action F and the existing D are compared, and IsItemChecked must agree with F's
    // record flag.
    for (const Step& step : steps) {
        step.action();
        ExpectState(*m_tree, F, step.f, step.name);
        if (D.IsOk())
            ExpectState(*m_tree, D, step.d, step.name);
        EXPECT_EQ(m_tree->IsItemChecked(F), step.f.bChecked) << step.name;
    }
}

// AddFile checks both items of each file, so the walk starts with all four checked.
TEST_F(CheckTest, TwoFileWalks)
{
    auto [f1, d1] = AddFile(L"/m/one.mbox", L"one.mbox (1)");
    auto [f2, d2] = AddFile(L"/m/two.mbox", L"two.mbox (2)");
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::vector<wxTreeItemId> walk;
    };
    // The cases run in order and build on each other: unchecking d1 also unchecks f1, its only
    // child being unchecked; unchecking f2 carries down to d2; checking f1 again carries down to
    // d1. The walk lists parents before their children.
    const Case cases[] = {
        {"all checked", [] {}, {f1, d1, f2, d2}},
        {"D1 unchecked", [&] { m_tree->SetItemChecked(d1, 0); }, {f2, d2}},
        {"nothing checked", [&] { m_tree->SetItemChecked(f2, 0); }, {}},
        {"F1 checked again", [&] { m_tree->SetItemChecked(f1, 1); }, {f1, d1}},
    };
    for (const Case& c : cases) {
        c.setup();
        std::vector<wxTreeItemId> walked;
        for (wxTreeItemId it = m_tree->FirstCheckedItem(); it.IsOk(); it = m_tree->NextCheckedItem(it))
            walked.push_back(it);
        EXPECT_EQ(walked, c.walk) << c.name;
        // The count must equal the length of the walk.
        EXPECT_EQ(m_tree->CountCheckedItems(), static_cast<int>(c.walk.size())) << c.name;
    }
}

TEST_F(CheckTest, FileItemWithoutFolderKeepsItsOwnCheck)
{
    // With empty folder text no child is inserted, `none` stays invalid and the file keeps the
    // check AddFile gave it.
    auto [file, none] = AddFile(L"/m/broken.mbox", L"");
    EXPECT_EQ(m_tree->GetItemStateImage(file), 2);
    EXPECT_EQ(m_tree->IsItemChecked(file), 1);
    EXPECT_EQ(m_tree->FirstCheckedItem(), file);
    EXPECT_EQ(m_tree->CountCheckedItems(), 1);
}

TEST_F(CheckTest, SameValueSetsImageAgainAndNotifiesWithoutPropagating)
{
    auto [file, folder] = AddFile(L"/m/a.mbox", L"a.mbox (1)");
    m_notices.clear();
    // The folder is already checked, so the file's counts stay {1,1,1,2}, yet exactly one click
    // notice for the folder with value 1 is sent.
    m_tree->SetItemChecked(folder, 1);
    ExpectState(*m_tree, file, {1, 1, 1, 2}, "same value");
    auto clicked = NoticesOf(WM_XHTMLTREE_CHECKBOX_CLICKED);
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0].item, folder);
    EXPECT_EQ(clicked[0].value, 1);
}

TEST_F(CheckTest, CheckingFileItemChecksItsUncheckedFolder)
{
    auto [file, folder] = AddFile(L"/m/a.mbox", L"a.mbox (1)");
    m_tree->SetItemChecked(folder, 0);
    m_tree->SetItemChecked(file, 1);
    EXPECT_EQ(m_tree->IsItemChecked(folder), 1);
    EXPECT_EQ(m_tree->GetItemStateImage(file), 2);
    m_tree->SetItemChecked(file, 0);
    EXPECT_EQ(m_tree->IsItemChecked(folder), 0);
    EXPECT_EQ(m_tree->IsItemChecked(file), 0);
}

// A deeper tree than the program builds: G > P > {C1, C2}.
TEST_F(CheckTest, DeeperTreeCountsAndMixedLook)
{
    // nDescendants counts every level below: G has P, C1 and C2, so 3.
    wxTreeItemId g = m_tree->InsertTreeItem(L"G", 0, 0);
    wxTreeItemId p = m_tree->InsertTreeItem(L"P", 0, 0, g);
    wxTreeItemId c1 = m_tree->InsertTreeItem(L"C1", 0, 0, p);
    wxTreeItemId c2 = m_tree->InsertTreeItem(L"C2", 0, 0, p);
    ExpectState(*m_tree, g, {0, 3, 0, 1}, "built");
    // P has 1 of its 2 checked and G 1 of its 3, so both take image 3 while staying unchecked.
    m_tree->SetItemChecked(c1, 1);
    ExpectState(*m_tree, p, {0, 2, 1, 3}, "one child checked");
    ExpectState(*m_tree, g, {0, 3, 1, 3}, "one child checked");
    // The last unchecked child gets checked: the parent becomes checked, the grandparent gains 2.
    m_tree->SetItemChecked(c2, 1);
    ExpectState(*m_tree, p, {1, 2, 2, 2}, "both children checked");
    // G now counts C1, C2 and P, 3 of 3, so it is checked as well.
    ExpectState(*m_tree, g, {1, 3, 3, 2}, "both children checked");
    // An unchecked item under the fully checked parent: the parent shows mixed, the grandparent loses 1.
    wxTreeItemId c3 = m_tree->InsertTreeItem(L"C3", 0, 0, p);
    ExpectState(*m_tree, p, {0, 3, 2, 3}, "unchecked child added");
    ExpectState(*m_tree, g, {0, 4, 2, 3}, "unchecked child added");
    EXPECT_EQ(m_tree->IsItemChecked(p), 0);
    EXPECT_EQ(m_tree->IsItemChecked(c3), 0);
    // Only C1 and C2 are counted; P and G are unchecked since not all below them are checked.
    EXPECT_EQ(m_tree->CountCheckedItems(), 2);
}

TEST_F(CheckTest, WithoutPropagationEveryItemKeepsItsOwnFlag)
{
    // With propagation off nothing is counted below F (nDescendants stays 0) and checking F leaves
    // D unchecked.
    m_tree->EnableCheckPropagation(0);
    wxTreeItemId f = m_tree->InsertTreeItem(L"F", 1, 1);
    wxTreeItemId d = m_tree->InsertTreeItem(L"D", 0, 0, f);
    m_tree->SetItemChecked(f, 1);
    EXPECT_EQ(m_tree->IsItemChecked(f), 1);
    EXPECT_EQ(m_tree->IsItemChecked(d), 0);
    EXPECT_EQ(m_tree->GetItemStateImage(f), 2);
    EXPECT_EQ(m_tree->GetItemStateImage(d), 1);
    EXPECT_EQ(m_tree->GetItemRecord(f)->nDescendants, 0);
    EXPECT_EQ(m_tree->CountCheckedItems(), 1);
}

TEST_F(CheckTest, NoRecordOrNoCheckBoxesDoesNothing)
{
    // A default wxTreeItemId is invalid; every call must do nothing: AdjustCheckedCount hands back
    // its 3 unchanged and IncrementDescendantCount returns 0.
    const wxTreeItemId none;
    m_tree->SetItemChecked(none, 1);
    EXPECT_EQ(m_tree->IsItemChecked(none), 0);
    EXPECT_EQ(m_tree->GetCheckImageIndex(none), 0);
    EXPECT_EQ(m_tree->AdjustCheckedCount(none, 3), 3);
    EXPECT_EQ(m_tree->IncrementDescendantCount(none, 1), 0);
    EXPECT_EQ(m_tree->CountCheckedItems(), 0);
    EXPECT_FALSE(m_tree->FirstCheckedItem().IsOk());
    EXPECT_TRUE(NoticesOf(WM_XHTMLTREE_CHECKBOX_CLICKED).empty());

    auto [file, folder] = AddFile(L"/m/a.mbox", L"a.mbox (1)");
    // The counts never go below 0.
    EXPECT_EQ(m_tree->IncrementDescendantCount(folder, -5), 0);
    // Turning check boxes off makes SetItemChecked a no-op without a notice, and the count is 0
    // even though AddFile had checked two items; the notices are cleared first so those of AddFile
    // do not count.
    m_tree->InitCheckTree(0, 0);
    wxTreeItemId item = m_tree->InsertTreeItem(L"x", 0, 0);
    m_notices.clear();
    m_tree->SetItemChecked(item, 1);
    EXPECT_EQ(m_tree->IsItemChecked(item), 0);
    EXPECT_EQ(m_tree->CountCheckedItems(), 0);
    EXPECT_FALSE(m_tree->FirstCheckedItem().IsOk());
    EXPECT_TRUE(NoticesOf(WM_XHTMLTREE_CHECKBOX_CLICKED).empty());
}

}  // namespace
}  // namespace vt::test
