// Calls from a worker thread are carried out on the UI thread while the worker waits.
#include "tree_fixture.h"

#include <wx/app.h>

#include <atomic>
#include <thread>

#include "foldertree/tree_images.h"

namespace vt::test {
namespace {

using ThreadTest = TreeTest;

TEST_F(ThreadTest, WorkerInsertsChecksAndWalksWhileUiThreadRuns)
{
    constexpr int kFiles = 40;
    std::atomic<bool> done{false};
    int counted = -1;
    std::vector<wxTreeItemId> walked;
    std::vector<std::wstring> texts;
    // The worker calls the tree directly: for each n it adds a file item at the end of the root
    // and a folder item as that file's first child.
    std::thread worker([&] {
        for (int n = 1; n <= kFiles; ++n) {
            const std::wstring path = L"/m/box" + std::to_wstring(n) + L".mbox";
            wxTreeItemId file = m_tree->InsertTreeItem(path, kTreeImageFile, kTreeImageFile, kTviRoot, kTviLast);
            m_tree->SetItemDataValue(file, n);
            m_tree->SetItemChecked(file, 1);
            wxTreeItemId folder =
                m_tree->InsertTreeItem(L"box" + std::to_wstring(n), kTreeImageFolder, kTreeImageFolder, file, kTviFirst);
            m_tree->SetItemDataValue(folder, n);
            // Odd n gives a checked folder and even n an unchecked one. The counts below show that
            // the even files end up unchecked as well.
            m_tree->SetItemChecked(folder, n % 2);  // every second folder unchecked
            m_tree->ExpandItem(file, kTveExpand);
        }
        counted = m_tree->CountCheckedItems();
        // Checked items are visited in pre-order. Only folder items have a parent, so texts gets
        // one file path per odd n, from box1 to box39.
        for (wxTreeItemId it = m_tree->FirstCheckedItem(); it.IsOk(); it = m_tree->NextCheckedItem(it)) {
            walked.push_back(it);
            if (m_tree->GetParentTreeItem(it).IsOk())
                texts.push_back(m_tree->GetItemPlainText(m_tree->GetParentTreeItem(it)));
        }
        done = true;
    });
    // The main thread keeps pumping events instead of blocking in join, so the calls the worker
    // hands to the UI thread are carried out.
    while (!done) {
        Pump(1);
        wxMilliSleep(1);
    }
    worker.join();
    EXPECT_EQ(counted, kFiles);  // the odd files: file item and folder item each
    EXPECT_EQ(walked.size(), static_cast<size_t>(kFiles));
    ASSERT_EQ(texts.size(), static_cast<size_t>(kFiles / 2));
    EXPECT_EQ(texts.front(), L"/m/box1.mbox");
    EXPECT_EQ(texts.back(), L"/m/box39.mbox");
    EXPECT_EQ(m_tree->GetTreeItemCount(), 2u * kFiles);
    // The last checked item is the folder item of box39, so it carries data value 39.
    EXPECT_EQ(m_tree->GetItemDataValue(walked.back()), 39);
}

}  // namespace
}  // namespace vt::test
