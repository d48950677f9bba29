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
std::optional<CheckedFolder> CheckedFolderAt(const SaveJobContext& ctx, CCheckedTreeSource::Item item)
{
    const auto parent = ctx.tree->GetParentItem(item);
    if (parent == 0)
        return std::nullopt;  // a file item: its folder item follows it
    const std::intptr_t index = ctx.tree->GetItemData(item);
    if (index <= 0 || !ctx.entries || static_cast<std::size_t>(index) > ctx.entries->size())
        return std::nullopt;
    MboxFileEntry& entry = (*ctx.entries)[static_cast<std::size_t>(index - 1)];
    if (!entry.pMboxFile)
        return std::nullopt;  // a mailbox that is no longer open has nothing to save
    return CheckedFolder{ctx.tree->GetItemText(parent), ctx.tree->GetItemText(item), &entry};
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
        const CheckedFolder& folder = *found;
        MboxFileEntry& entry = *folder.entry;
        if (ctx.currentMboxFile)
            *ctx.currentMboxFile = entry.pMboxFile.get();
        if (ctx.currentIsImm)
            *ctx.currentIsImm = entry.bIsImm;
        if (ctx.currentHasAttachmentsFolder)
            *ctx.currentHasAttachmentsFolder = entry.bHasAttachmentsFolder;
        if (ctx.runState)
            ctx.runState->m_strCurrentMboxPath = entry.strPath;
        perFolder(folder);
    }
}

}  // namespace vt
