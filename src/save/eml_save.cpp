#include "save/eml_save.h"

#include "jobs/run_state.h"
#include "mailbox/mbox_file.h"
#include "os/file_system.h"
#include "os/text_convert.h"
#include "save/eml_save_writer.h"
#include "save/folder_walk.h"
#include "jobs/job_messages.h"
#include "jobs/mail_extract.h"
#include "jobs/mail_loop.h"
#include "save/pst_import.h"
#include "save/pst_save.h"
#include "save/save_texts.h"

namespace vt {
void SaveFolderAsEml(const SaveJobContext& ctx, const OutputFolder& folder, const std::wstring& mailboxPath,
                     SaveTally& tally)
{
    CMboxFile* mbox = ctx.currentMboxFile ? *ctx.currentMboxFile : nullptr;
    const std::int64_t count = MailCountOf(mbox);
    SaveTally here;
    if (!mbox) {
        // nothing to save
    } else if (!folder.made) {
        CProgressStepper progress(ctx, count);
        if (count > 0) {
            ctx.Log(NotSavedLine(mailboxPath, 1, count,
                                 "the output folder " + ToUtf8(folder.path) + " cannot be made: " + folder.reason));
            here.failed = count;
        }
        progress.Finish();
    } else {
        const MailboxInHand mailbox{mbox, ctx.currentIsImm && *ctx.currentIsImm == 1,
                                    ctx.currentHasAttachmentsFolder && *ctx.currentHasAttachmentsFolder == 1,
                                    mailboxPath};
        CEmlSaveWriter writer(*mbox);
        RunMailLoop(*mbox, ctx.target, [&](std::size_t index, std::size_t number) {
            const std::wstring target = NumberedMailPath(folder.path, number, L".eml");
            const MailWriteResult written =
                mailbox.bIsImm ? WriteMailAsEml(mailbox, index, target) : writer.Write(index, target);
            if (written.bWritten) {
                ++here.saved;
                ctx.Log(kLogSaving + target);
            } else {
                ++here.failed;
                ctx.Log(MailFailureLine(mailboxPath, number, written.strReason));
            }
        });
    }
    ctx.Log(WithNotSavedCount(kLogSavingCompletedAt + folder.path, here, L" - "));
    tally.saved += here.saved;
    tally.failed += here.failed;
}

void SaveFoldersAsEml(const SaveJobContext& ctx, const EmlSaveOptions& options, SaveTally& tally)
{
    COutputFolders outputs(options.destination, options.hierarchy);
    WalkCheckedFolders(ctx, [&](const CheckedFolder& folder) {
        ctx.Log(folder.mailboxPath + kLogFileSelectedForSaving);
        SaveFolderAsEml(ctx, outputs.Make(folder.mailboxPath), folder.mailboxPath, tally);
    });
}

SaveTally SaveEmlThreadProc(const SaveJobContext& ctx, const EmlSaveOptions& options)
{
    SaveTally tally;
    const std::int64_t checkedMails = CountCheckedMails(ctx);
    if (ctx.runState)
        ctx.runState->SetProcessRunning(1);
    ctx.ShowProgress(true);
    ctx.SetProgressPos(0);
    SaveFoldersAsEml(ctx, options, tally);
    CountStoppedMails(ctx, checkedMails, tally);
    ctx.ShowProgress(false);
    if (ctx.runState)
        ctx.runState->SetProcessRunning(0);
    ctx.ShowMessage(WithNotSavedCount(kMsgSavingCompleted, tally, L"\n"));
    return tally;
}

}  // namespace vt
