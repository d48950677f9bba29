// The frame's model of the scanned mailboxes as the jobs change it: the entries and the mailbox in hand.
#pragma once

#include "jobs/mail_extract.h"
#include "jobs/mbox_file_entry.h"

#include <string>
#include <vector>

namespace vt {

/// References to the frame's members; the frame builds one for each job. The running job is the only one that
/// changes them (the busy flag and the job runner keep jobs apart).
struct MailboxModelRef {
    std::vector<MboxFileEntry>& entries;  ///< in the order chosen; item data n names element n - 1
    int& fileCount;                       ///< files put into the tree by the last scan
    CMboxFile*& currentReader;            ///< the reader in hand (owned by its entry)
    unsigned char& currentIsImm;
    unsigned char& currentHasAttachmentsFolder;
    std::wstring& currentMboxPath;        ///< the application's current mailbox path

    /// The mailbox in hand, for the extraction.
    MailboxInHand InHand() const
    {
        return MailboxInHand{currentReader, currentIsImm == 1, currentHasAttachmentsFolder == 1, currentMboxPath};
    }
    /// Makes `entry` the mailbox in hand, opening its file again when the scan closed it until used.
    void TakeInHand(const MboxFileEntry& entry) const
    {
        currentReader = entry.pMboxFile.get();
        if (currentReader)
            currentReader->OpenForUse();
        currentMboxPath = entry.strPath;
        currentIsImm = entry.bIsImm;
        currentHasAttachmentsFolder = entry.bHasAttachmentsFolder;
    }
    /// Closes every reader and empties the entries.
    void ReleaseAll()
    {
        for (auto& entry : entries) {
            currentReader = entry.pMboxFile.get();
            entry.pMboxFile.reset();
            currentReader = nullptr;
        }
        entries.clear();
    }
};

}  // namespace vt
