// The scanned mailboxes as the jobs see them: the frame's one model, and the mailbox of a folder item.
#pragma once

#include "jobs/job_ports.h"
#include "jobs/mail_extract.h"
#include "jobs/mbox_file_entry.h"

#include <cstddef>
#include <vector>

namespace vt {

/// The frame owns the one model; each job borrows it. The running job is the only one that changes it (the busy
/// flag and the job runner keep jobs apart); the UI thread changes it only while no job runs.
struct MailboxModel {
    std::vector<MboxFileEntry> entries;  ///< in the order chosen; item data n names element n - 1
    int fileCount = 0;                   ///< files put into the tree by the last scan

    /// The entry that item data `data` names; null when there is none.
    MboxFileEntry* EntryOf(LPARAM data)
    {
        if (data <= 0 || static_cast<std::size_t>(data) > entries.size())
            return nullptr;
        return &entries[static_cast<std::size_t>(data) - 1];
    }
    /// Closes every reader and empties the entries.
    void ReleaseAll()
    {
        for (auto& entry : entries)
            entry.pMboxFile.reset();  // closes its mailbox file
        entries.clear();
    }
};

/// `entry` as the extraction takes it.
inline MailboxInHand InHand(const MboxFileEntry& entry)
{
    return MailboxInHand{entry.pMboxFile.get(), entry.bIsImm == 1, entry.bHasAttachmentsFolder == 1, entry.strPath};
}

/// The entry of folder item `item`, as the listing and the preview find it: none for a file item (no parent) or
/// an item whose data names no entry. Any thread (the tree hands its calls over).
inline MboxFileEntry* FolderEntry(IFolderTreePort& tree, MailboxModel& model, IFolderTreePort::Item item)
{
    if (item == 0 || tree.GetParentItem(item) == 0)
        return nullptr;
    return model.EntryOf(tree.GetItemData(item));
}

}  // namespace vt
