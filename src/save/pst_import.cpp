/*
 * Imports one mailbox's mails into a folder of a PST store. Worker threads run `prepare` ahead of
 * time: each writes one mail to a temporary file, creates an item, imports the file into it and
 * prepares its commit. COrderedPrefetch bounds how far ahead they get, by item count and by mail
 * bytes. The calling thread takes the prepared mails back in mailbox order, then commits, logs and
 * counts each one. It also merges consecutive commits into CommittedRun ranges, so a later close
 * can say which mails a failed store lost. NotSavedLine formats the failure line for one mail or
 * for a range.
 */
#include "save/pst_import.h"

#include "jobs/run_state.h"
#include "jobs/job_messages.h"
#include "jobs/temp_mail_file.h"
#include "mailbox/mbox_file.h"
#include "os/file_system.h"
#include "os/text_convert.h"
#include "rdo/rdo_session.h"
#include "save/mail_file_writer.h"
#include "save/worker_mail_files.h"
#include "os/ordered_prefetch.h"
#include "os/item_disposer.h"
#include "save/save_texts.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace vt {
namespace {

/// One mail cut and imported ahead of its commit.
struct PreparedMail {
    rdo::MailItemObject item;
    // False with `reason` set when the temporary file or the import failed; only true items are
    // committed.
    bool ok = false;
    std::string reason;
};

}  // namespace

std::wstring NotSavedLine(const std::wstring& mailboxPath, std::int64_t first, std::int64_t last,
                          const std::string& reason)
{
    // A single mail, such as first = last = 5, uses the jobs' wording; a range gets one line, such
    // as "Mails 5 to 9 of …".
    if (first == last)
        return MailFailureLine(mailboxPath, static_cast<std::size_t>(first), FromUtf8(reason));
    return L"Mails " + std::to_wstring(first) + L" to " + std::to_wstring(last) + L" of " + mailboxPath +
           L" were not processed: " + FromUtf8(reason);
}

void ImportFolderToPst(const SaveJobContext& ctx, const MboxFileEntry& mailbox, rdo::RDOSession* session,
                       rdo::FolderObject target, const std::wstring& mailboxName, SaveTally& tally,
                       std::vector<CommittedRun>* committed)
{
    const CMboxFile* mbox = mailbox.pMboxFile.get();
    const std::int64_t count = MailCountOf(mbox);
    const std::wstring tempFolder = ctx.runState ? ctx.runState->GetTempWorkFolder() : SystemTempFolder();
    CProgressStepper progress(ctx, count);
    // An empty mailbox ends its progress at once and never touches the target folder.
    if (count == 0) {
        progress.Finish();
        return;
    }
    const std::wstring& mailboxPath = mailbox.strPath;
    rdo::ItemCollection items = target.GetItemCollection();
    // A store that already refuses writes fails all `count` mails in one line, before any mail is
    // prepared.
    if (!items.IsNull() && !target.GetStoreWritable()) {
        ctx.Log(NotSavedLine(mailboxPath, 1, count, ReasonOf(session, "the PST file takes no more mails")));
        tally.failed += count;
        progress.Finish();
        return;
    }
    if (items.IsNull()) {
        // The missing folder is logged and counted as failed only while the save runs; after Stop
        // its mails stay neither saved nor failed.
        if (ctx.IsRunning()) {
            ctx.Log(NotSavedLine(mailboxPath, 1, count, ReasonOf(session, "the folder of the PST file cannot be made")));
            tally.failed += count;
        }
        progress.Finish();
        return;
    }

    const MailSource source{mbox, mailbox.bIsImm == 1, mailbox.bHasAttachmentsFolder == 1};
    const unsigned threads = ctx.importThreads;
    // Each import thread rewrites one temporary mail file, in a sub-folder of its own.
    CWorkerMailFiles mailFiles(tempFolder, threads > 0);
    // Runs on the import workers when there are any. Each call uses the calling thread's own
    // scratch file, so workers never share a file. A write failure marked `notHeld` keeps its
    // reason as it stands; any other gets the temporary-file prefix.
    auto prepare = [&](std::size_t index) {
        PreparedMail p;
        CScratchFile& eml = mailFiles.ForThisThread();
        const MailFileResult written = WriteMailToFile(source, index, eml);
        if (!written.written) {
            p.reason = written.notHeld ? written.reason : "the temporary mail file: " + written.reason;
            return p;
        }
        p.item = items.CreateItem();
        // Either the import reads the file itself, or it is also passed the number of bytes
        // written.
        const bool readsFile = ImportReadsFile(written);
        p.ok = (readsFile ? p.item.ImportFromFile(eml.Path(), rdo::kImportRfc822)
                          : p.item.ImportFromFile(eml.Path(), rdo::kImportRfc822, written.bytes)) != 0;
        if (!p.ok)
            p.reason = ReasonOf(session, "the mail cannot be imported");
        p.item.SetAfterImportFlag1(true);
        p.item.SetAfterImportFlag2(true);
        // A file the import read stays open under the item until the item is stored; the next mail gets another.
        if (readsFile)
            DeleteTempMailFile(eml.HandOver());
        if (p.ok)
            p.item.PrepareCommit();
        return p;
    };
    // The byte size of mail `index`, from two neighbouring offsets: offsets 100 and 350 give 250.
    // It sets both the prefetch budget and the disposer's weight.
    auto weight = [&](std::size_t index) {
        return static_cast<std::size_t>(mbox->m_offsets[index + 1] - mbox->m_offsets[index]);
    };
    {
        CItemDisposer<PreparedMail> disposer(threads > 0);  // committed items are released beside the loop
        // At most 32 MiB of mail ahead: a prepared item holds its mail about three times over.
        COrderedPrefetch<PreparedMail> ahead(static_cast<std::size_t>(count), threads, 32 * threads + 32, 32u << 20,
                                             weight, prepare);
        PreparedMail p;
        // n counts from 1 for logs and runs; the prefetch hands mails back in the same order,
        // starting with index 0.
        for (std::int64_t n = 1; n <= count; ++n) {
            if (!ctx.IsRunning())
                break;  // Stop: the mails committed so far stay
            ctx.mailInHand = n;
            progress.At(n - 1);
            if (!ahead.Next(p))
                break;
            // Only a mail that was imported is committed; a failed commit turns it into a failure
            // with the store's reason.
            if (p.ok && !p.item.CommitItem()) {
                p.ok = false;
                p.reason = ReasonOf(session, "the mail cannot be stored in the PST file");
            }
            if (p.ok) {
                ++tally.saved;
                if (committed) {
                    // Consecutive commits of one mailbox extend the last run: commits of mails 1,
                    // 2 and 3, a failure at 4, then a commit at 5 give {1–3} and {5–5}.
                    if (!committed->empty() && committed->back().last + 1 == n &&
                        committed->back().mailboxPath == mailboxPath)
                        committed->back().last = n;
                    else
                        committed->push_back(CommittedRun{mailboxPath, n, n});
                }
                ctx.Log(kLogSaving + mailboxName + L"[" + std::to_wstring(n) + L"/" + std::to_wstring(count) + L"]");
            } else {
                ++tally.failed;
                ctx.Log(NotSavedLine(mailboxPath, n, n, p.reason));
                if (!target.GetStoreWritable()) {
                    // A full disk: every later commit would fail the same way, so the rest is not prepared.
                    if (n < count)
                        ctx.Log(NotSavedLine(mailboxPath, n + 1, count, "the PST file takes no more mails: " + p.reason));
                    // With count 10 and a failure at n = 4, the remaining 6 mails are counted as
                    // failed as well.
                    tally.failed += count - n;
                    break;
                }
            }
            // Every prepared mail, committed or not, goes to the disposer with its byte weight, so
            // the loop thread does not wait for its release.
            disposer.Release(p, weight(static_cast<std::size_t>(n - 1)));
        }
    }
    mailFiles.RemoveAll();  // the workers have ended with the prefetch
    // Reset so that an unexpected-end line written after this mailbox names no mail of it.
    ctx.mailInHand = 0;
    progress.Finish();
}

}  // namespace vt
