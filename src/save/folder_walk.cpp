#include "save/folder_walk.h"

#include "app/run_state.h"
#include "save/save_texts.h"

namespace vt {

void WalkCheckedFolders(const SaveJobContext& ctx, const std::function<void(const CheckedFolder&)>& perFolder)
{
    if (!ctx.tree || ctx.tree->GetCount() == 0)
        return;
    ctx.Log(kLogSavingStarted);
    for (auto item = ctx.tree->FirstCheckedItem(); item != 0; item = ctx.tree->NextCheckedItem(item)) {
        if (!ctx.IsRunning())
            break;
        const auto parent = ctx.tree->GetParentItem(item);
        if (parent == 0)
            continue;  // a file item: its folder item follows it
        const std::intptr_t index = ctx.tree->GetItemData(item);
        if (index <= 0 || !ctx.entries || static_cast<std::size_t>(index) > ctx.entries->size())
            continue;
        MboxFileEntry& entry = (*ctx.entries)[static_cast<std::size_t>(index - 1)];
        if (!entry.pMboxFile)
            continue;  // a mailbox that is no longer open has nothing to save
        CheckedFolder folder{ctx.tree->GetItemText(parent), ctx.tree->GetItemText(item), &entry};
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
