#include "save/eml_save.h"

#include "app/run_state.h"
#include "mailbox/mbox_file.h"
#include "os/file_system.h"
#include "os/text_convert.h"
#include "save/folder_walk.h"
#include "save/mail_file_writer.h"
#include "save/pst_import.h"
#include "save/pst_save.h"
#include "save/save_texts.h"

namespace vt {
namespace {

std::wstring FileNameOf(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(kPathSeparator);
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

void SaveFolderAsEml(const SaveJobContext& ctx, const OutputFolder& folder, const std::wstring& mailboxName,
                     SaveTally& tally)
{
    const CMboxFile* mbox = ctx.currentMboxFile ? *ctx.currentMboxFile : nullptr;
    const std::int64_t count = MailCountOf(mbox);
    CProgressStepper progress(ctx, count);
    SaveTally here;
    if (!folder.made) {
        if (count > 0) {
            ctx.Log(NotSavedLine(mailboxName, 1, count,
                                 "the output folder " + ToUtf8(folder.path) + " cannot be made: " + folder.reason));
            here.failed = count;
        }
    } else {
        const MailSource source{mbox, ctx.currentIsImm && *ctx.currentIsImm == 1,
                                ctx.currentHasAttachmentsFolder && *ctx.currentHasAttachmentsFolder == 1};
        for (std::int64_t i = 0; i < count; ++i) {
            if (!ctx.IsRunning())
                break;
            progress.At(i);
            const std::wstring target = folder.path + std::to_wstring(i + 1) + L".eml";
            const MailWriteResult written = WriteMailToFile(source, static_cast<std::size_t>(i), target);
            if (written.written) {
                ++here.saved;
                ctx.Log(kLogSaving + target);
            } else {
                ++here.failed;
                ctx.Log(NotSavedLine(mailboxName, i + 1, i + 1, written.reason));
            }
        }
    }
    ctx.Log(WithNotSavedCount(kLogSavingCompletedAt + folder.path, here, L" - "));
    progress.Finish();
    tally.saved += here.saved;
    tally.failed += here.failed;
}

void SaveFoldersAsEml(const SaveJobContext& ctx, const EmlSaveOptions& options, SaveTally& tally)
{
    COutputFolders outputs(options.destination, options.hierarchy);
    WalkCheckedFolders(ctx, [&](const CheckedFolder& folder) {
        ctx.Log(folder.mailboxPath + kLogFileSelectedForSaving);
        SaveFolderAsEml(ctx, outputs.Make(folder.mailboxPath), FileNameOf(folder.mailboxPath), tally);
    });
}

SaveTally SaveEmlThreadProc(const SaveJobContext& ctx, const EmlSaveOptions& options)
{
    SaveTally tally;
    if (ctx.runState)
        ctx.runState->SetProcessRunning(1);
    if (ctx.showProgress)
        ctx.showProgress(true);
    ctx.SetProgressPos(0);
    SaveFoldersAsEml(ctx, options, tally);
    if (ctx.showProgress)
        ctx.showProgress(false);
    if (ctx.runState)
        ctx.runState->SetProcessRunning(0);
    if (ctx.showMessage)
        ctx.showMessage(WithNotSavedCount(kMsgSavingCompleted, tally, L"\n"));
    return tally;
}

}  // namespace vt
