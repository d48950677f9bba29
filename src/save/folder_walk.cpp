#include "save/folder_walk.h"

#include "jobs/run_state.h"
#include "jobs/mail_extract.h"
#include "mailbox/mbox_file.h"
#include "save/save_texts.h"

#include <optional>

namespace vt {

namespace {

/// The checked folder of tree item `item`; none for a file item, an item without a valid entry index, and an
/// entry without a reader.
std::optional<CheckedFolder> CheckedFolderAt(const SaveJobContext& ctx, IFolderTreePort::Item item)
{
    // A file item has no entry here: its folder item follows it.
    MboxFileEntry* entry = ctx.model ? FolderEntry(*ctx.tree, *ctx.model, item) : nullptr;
    if (!entry || !entry->pMboxFile)
        return std::nullopt;  // a mailbox that is no longer open has nothing to save
    return CheckedFolder{ctx.tree->GetItemText(ctx.tree->GetParentItem(item)), ctx.tree->GetItemText(item), entry};
}

}  // namespace

std::int64_t CountCheckedMails(const SaveJobContext& ctx)
{
    std::int64_t mails = 0;
    if (!ctx.tree || ctx.tree->GetCount() == 0)
        return 0;
    for (auto item = ctx.tree->FirstCheckedItem(); item != 0; item = ctx.tree->NextCheckedItem(item)) {
        if (const auto folder = CheckedFolderAt(ctx, item))
            mails += static_cast<std::int64_t>(MailCount(*folder->entry->pMboxFile));
    }
    return mails;
}

void WalkCheckedFolders(const SaveJobContext& ctx, const std::function<void(const CheckedFolder&)>& perFolder)
{
    if (!ctx.tree || ctx.tree->GetCount() == 0)
        return;
    ctx.Log(kLogSavingStarted);
    for (auto item = ctx.tree->FirstCheckedItem(); item != 0; item = ctx.tree->NextCheckedItem(item)) {
        if (!ctx.IsRunning())
            break;
        const auto found = CheckedFolderAt(ctx, item);
        if (!found)
            continue;
        ctx.mailboxInHand = found->entry->strPath;
        found->entry->pMboxFile->OpenForUse();  // the scan closed it until used
        perFolder(*found);
    }
}

}  // namespace vt
