// Imports every mail of one mailbox into one folder of an open PST store.
#pragma once

#include "save/save_context.h"

#include "rdo/rdo_folder.h"

#include <string>
#include <vector>

namespace vt {

namespace rdo {
class RDOSession;
}

/// Mails `first` to `last` (from 1) of the mailbox at `mailboxPath`, committed into a store one after the other.
struct CommittedRun {
    std::wstring mailboxPath;
    std::int64_t first = 0;
    std::int64_t last = 0;
};

/// Every mail of `mailbox` goes through a temporary ".eml" file in the
/// temporary work folder into a new item of `target`, committed in mailbox order; the temporary file is
/// deleted (up to four attempts, 100 ms apart). Cutting and importing run ahead on `ctx.importThreads` workers;
/// the commits and log lines stay on the calling thread. Each committed mail logs "Saving: " + `mailboxName` +
/// "[n/count]"; a mail that cannot be cut, imported or committed logs the mailbox's path, its number and the
/// reason instead, and counts in `tally.failed`. A null `target` saves nothing and logs that
/// once for the folder. A store that fails a write (a full disk) takes nothing more: the mail in hand is
/// logged with the reason, the rest of the folder in one line, and all of them count as not saved; a store
/// that had failed before the call saves none of the folder. Stop (the busy flag) ends the loop before the
/// next commit; the progress bar ends at the count. `session` (may be null) gives the store layer's reasons.
/// Each committed mail is also added to `committed` (when given), in commit order. The save's worker thread.
void ImportFolderToPst(const SaveJobContext& ctx, const MboxFileEntry& mailbox, rdo::RDOSession* session,
                       rdo::FolderObject target, const std::wstring& mailboxName, SaveTally& tally,
                       std::vector<CommittedRun>* committed = nullptr);

/// The log line of mails `first` to `last` (from 1) of the mailbox at `mailboxPath` that were not saved, and
/// why (one mail: the jobs' MailFailureLine).
std::wstring NotSavedLine(const std::wstring& mailboxPath, std::int64_t first, std::int64_t last,
                          const std::string& reason);

}  // namespace vt
