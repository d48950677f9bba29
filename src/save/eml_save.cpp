/*
 * Runs the EML save. SaveEmlThreadProc counts the checked mails, sets the busy flag and shows
 * progress, then runs SaveFoldersAsEml under RunSaveEngine. SaveFoldersAsEml walks the checked
 * folders and hands each one, with its output folder, to SaveFolderAsEml, which writes every mail
 * as a numbered file. Each mail updates both the folder's own tally and the job's tally.
 * ctx.mailInHand follows the mail being written.
 */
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
void SaveFolderAsEml(const SaveJobContext& ctx, const MboxFileEntry& entry, const OutputFolder& folder,
                     const std::wstring& mailboxPath, SaveTally& tally)
{
    CMboxFile* mbox = entry.pMboxFile.get();
    const std::int64_t count = MailCountOf(mbox);
    SaveTally here;
    // A folder whose output folder could not be made still steps the progress bar and counts all
    // its mails as failed. For example, 40 mails give one log line covering mails 1 to 40, and
    // failed rises by 40.
    if (!mbox) {
        // nothing to save
    } else if (!folder.made) {
        CProgressStepper progress(ctx, count);
        if (count > 0) {
            ctx.Log(NotSavedLine(mailboxPath, 1, count,
                                 "the output folder " + ToUtf8(folder.path) + " cannot be made: " + folder.reason));
            here.failed = count;
            tally.failed += count;
        }
        progress.Finish();
    } else {
        const MailboxInHand mailbox{mbox, entry.bIsImm == 1, entry.bHasAttachmentsFolder == 1, mailboxPath};
        CEmlSaveWriter writer(*mbox);
        RunMailLoop(*mbox, ctx.frame, [&](std::size_t index, std::size_t number) {
            ctx.mailInHand = static_cast<std::int64_t>(number);
            const std::wstring target = NumberedMailPath(folder.path, number, L".eml");
            // ".imm" mailboxes go through WriteMailAsEml, and the others through the writer, which
            // keeps its read buffer from mail to mail.
            const MailWriteResult written =
                mailbox.bIsImm ? WriteMailAsEml(mailbox, index, target) : writer.Write(index, target);
            if (written.bWritten) {
                ++here.saved;
                ++tally.saved;  // counted at once: an error that ends the folder keeps the count
                ctx.Log(kLogSaving + target);
            } else {
                ++here.failed;
                ++tally.failed;
                ctx.Log(MailFailureLine(mailboxPath, number, written.strReason));
            }
            ctx.mailInHand = static_cast<std::int64_t>(number) + 1;  // until the next step: the next mail
        });
        // Reset to 0 once the folder's loop has ended.
        ctx.mailInHand = 0;
    }
    // Logged for every folder, including one without a reader or without an output folder, with
    // that folder's own not-saved count.
    ctx.Log(WithNotSavedCount(kLogSavingCompletedAt + folder.path, here, L" - "));
}

void SaveFoldersAsEml(const SaveJobContext& ctx, const EmlSaveOptions& options, SaveTally& tally)
{
    COutputFolders outputs(options.destination, options.hierarchy);
    WalkCheckedFolders(ctx, [&](const CheckedFolder& folder) {
        ctx.Log(folder.mailboxPath + kLogFileSelectedForSaving);
        SaveFolderAsEml(ctx, *folder.entry, outputs.Make(folder.mailboxPath), folder.mailboxPath, tally);
    });
}

SaveTally SaveEmlThreadProc(const SaveJobContext& ctx, const EmlSaveOptions& options)
{
    SaveTally tally;
    // Counted before the run starts: the total feeds the engine and, afterwards, CountStoppedMails
    // together with the tally.
    const std::int64_t checkedMails = CountCheckedMails(ctx);
    if (ctx.runState)
        ctx.runState->SetProcessRunning(1);
    ctx.ShowProgress(true);
    ctx.SetProgressPos(0);
    // Nothing stays open between mails: the file in hand is removed as it is dropped.
    RunSaveEngine(ctx, checkedMails, tally, [&] { SaveFoldersAsEml(ctx, options, tally); }, {});
    CountStoppedMails(ctx, checkedMails, tally);
    ctx.ShowProgress(false);
    if (ctx.runState)
        ctx.runState->SetProcessRunning(0);
    ctx.ShowMessage(WithNotSavedCount(kMsgSavingCompleted, tally, L"\n"));
    return tally;
}

}  // namespace vt
