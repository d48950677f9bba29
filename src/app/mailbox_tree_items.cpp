/*
 * Puts the two folder-tree items of one mailbox file in through the tree port: a top-level file
 * item and a folder item below it, each carrying the file's index and checked.
 */
#include "app/mailbox_tree_items.h"

#include "jobs/scan_job.h"

namespace vt {

IFolderTreePort::Item InsertMailboxFileItem(IFolderTreePort& tree, const std::wstring& path, int image,
                                            LPARAM fileIndex)
{
    const IFolderTreePort::Item item = tree.InsertItem(path, image, 0);
    // A zero item means the insert failed; the later calls are then skipped and zero is returned
    // to the caller.
    if (item != 0) {
        tree.SetItemData(item, fileIndex);
        tree.SetItemChecked(item, true);
    }
    return item;
}

IFolderTreePort::Item InsertMailboxFolderItem(IFolderTreePort& tree, IFolderTreePort::Item fileItem,
                                              const std::wstring& path, std::size_t mailCount, LPARAM fileIndex)
{
    const IFolderTreePort::Item item = tree.InsertItem(FolderItemText(path, mailCount), 0, fileItem);
    if (item != 0) {
        tree.SetItemData(item, fileIndex);
        tree.SetItemChecked(item, true);
        tree.ExpandItem(fileItem);
    }
    return item;
}

}  // namespace vt
