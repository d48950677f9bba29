// The walk over the checked folders of the tree that every save engine runs.
#pragma once

#include "save/save_context.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vt {

/// One checked folder of the walk.
struct CheckedFolder {
    std::wstring mailboxPath;  ///< the text of the folder item's parent (the file item)
    std::wstring itemText;     ///< the folder item's own text (name and mail count)
    MboxFileEntry* entry = nullptr;  ///< the folder's mailbox; never null in the walk
};

/// Does nothing when the tree is empty; else logs "Saving process started." and calls `perFolder` for every
/// checked folder item in tree order, with its entry's path as the context's mailbox in hand. File items,
/// items without a valid entry index and entries without a reader are passed over. Ends before the next item
/// once the busy flag is clear. The save's worker thread.
void WalkCheckedFolders(const SaveJobContext& ctx, const std::function<void(const CheckedFolder&)>& perFolder);

/// The mails of every folder the walk would visit, stopped or not. The save's worker thread.
std::int64_t CountCheckedMails(const SaveJobContext& ctx);

}  // namespace vt
