#include "save/item_export_save.h"

#include "jobs/run_state.h"
#include "jobs/job_messages.h"
#include "jobs/mail_loop.h"
#include "jobs/temp_mail_file.h"
#include "mailbox/mbox_file.h"
#include "os/export_file.h"
#include "os/item_disposer.h"
#include "os/busy_flag.h"
#include "os/escaped_error.h"
#include "os/file_system.h"
#include "os/free_memory.h"
#include "os/ordered_prefetch.h"
#include "os/serial_queue.h"
#include "os/text_convert.h"
#include "rdo/rdo_session.h"
#include "rdo/safe_file_name.h"
#include "save/folder_walk.h"
#include "save/mail_file_writer.h"
#include "save/worker_mail_files.h"
#include "save/output_folders.h"
#include "save/pst_import.h"
#include "save/pst_save.h"
#include "save/save_texts.h"

#include <filesystem>
#include <optional>
#include <unordered_map>
#include <utility>

namespace vt {
namespace {

/// The names this save has given in one attachment folder: per attachment name the number to try next, so that
/// the k-th attachment of a name used by many mails is written at once instead of after k names found taken.
using AttachmentNameHints = std::unordered_map<std::wstring, unsigned>;

/// Writes every attachment of `item` into the mailbox's attachment folder, made on the first one; a name taken
/// gets the first free number (" (2)" before the extension). Returns how many could not be written, and in
/// `reason` why the last of them could not.
int WriteAttachments(const rdo::MailItemObject& item, const std::wstring& attachmentFolder, AttachmentNameHints& hints,
                     const rdo::RDOSession* session, std::string& reason)
{
    const rdo::AttachmentCollection atts = item.GetAttachmentCollection();
    const int count = atts.GetEntryCount();
    if (count <= 0)
        return 0;
    CreateFolderTree(attachmentFolder);
    const std::wstring folder = WithTrailingSeparator(attachmentFolder);
    int lost = 0;
    for (int j = 1; j <= count; ++j) {
        const rdo::AttachmentObject att = atts.GetEntry(j);
        const std::wstring name = att.GetAttachmentFileName();
        if (name.empty()) {
            ++lost;
            reason = "an attachment has no name";
            continue;
        }
        unsigned& next = hints[name];
        std::wstring path;
        std::error_code ec;
        do
            path = folder + (next == 0 ? name : rdo::NumberedName(name, next + 1));
        while (std::filesystem::exists(std::filesystem::symlink_status(ToFsPath(path), ec)) && ++next < 100000);
        ++next;
        // Should the name be taken meanwhile, the attachment still takes the next free one.
        if (!att.WriteToFile(path)) {
            ++lost;
            reason = ReasonOf(session, "the file cannot be written");
        }
    }
    return lost;
}

std::wstring StagingPath(const SaveJobContext& ctx)
{
    return (ctx.runState ? ctx.runState->GetTempWorkFolder() : SystemTempFolder()) + kStagingStoreName;
}

/// Closes the session's stores, deletes the staging file and opens it anew. The Inbox's items, null when the
/// store cannot be made.
rdo::ItemCollection OpenFreshStagingStore(rdo::RDOSession* session, const std::wstring& path)
{
    if (!session)
        return {};
    if (session->GetIsSessionOpen() == 1)
        session->CloseSession();
    std::error_code ec;
    std::filesystem::remove(ToFsPath(path), ec);
    session->OpenPstFile(path);
    return session->StandardFolder(rdo::kFolderInbox).GetItemCollection();
}

/// A mail at least this big is given back to the system once it is saved.
constexpr std::size_t kLargeMail = 4u << 20;

/// A mail under this size is exported into memory on a worker and written into the output folder by the saving
/// thread alone: threads that create files in one folder at once spend more time waiting on each other in the
/// system than writing. A bigger mail is written by its worker, under its name ahead.
constexpr std::size_t kExportInMemoryBelow = 1u << 20;

/// One mail imported and exported ahead of the loop. Its temporary mail file and an export not yet put in
/// place are deleted with it, so that mails prepared ahead of a Stop leave nothing behind.
struct PreparedExport {
    std::size_t number = 0;  ///< the mail's number in its mailbox, from 1
    rdo::MailItemObject item;
    CWorkerMailFiles::CLease mailFile;  ///< the temporary mail file, while it is its worker's
    std::wstring eml;       ///< the temporary mail file once handed over to the mail (the import reads it)
    std::wstring exported;  ///< the export under its name ahead; empty once in place
    std::string bytes;      ///< the export in memory, when it has no name ahead
    std::string reason;     ///< why the mail is not saved; empty when it can be

    PreparedExport() = default;
    PreparedExport(PreparedExport&& other) noexcept { *this = std::move(other); }
    PreparedExport& operator=(PreparedExport&& other) noexcept
    {
        if (this != &other) {
            Clear();
            number = other.number;
            item = std::move(other.item);
            mailFile = std::move(other.mailFile);
            eml = std::exchange(other.eml, std::wstring());
            exported = std::exchange(other.exported, std::wstring());
            bytes = std::exchange(other.bytes, std::string());
            reason = std::exchange(other.reason, std::string());
        }
        return *this;
    }
    ~PreparedExport() { Clear(); }

    /// Releases the item and deletes the files; may throw (no memory for a path, say), unlike dropping it.
    void Release()
    {
        item = rdo::MailItemObject();
        bytes = std::string();
        mailFile.GiveBack();
        if (!eml.empty())
            DeleteTempMailFile(std::exchange(eml, std::wstring()));
        if (!exported.empty()) {
            std::error_code ec;
            std::filesystem::remove(ToFsPath(std::exchange(exported, std::wstring())), ec);
        }
    }

private:
    /// Dropped where nothing can be reported (a destructor, a move): what cannot be released stays, and the
    /// temporary work folder is emptied before the next job anyway.
    void Clear() noexcept
    {
        try {
            Release();
        } catch (...) {
        }
    }
};

}  // namespace

int ExportFormatOf(const std::wstring& extension)
{
    if (extension == L".rtf")
        return rdo::kExportRtf;
    if (extension == L".html")
        return rdo::kExportHtml;
    if (extension == L".msg")
        return rdo::kExportMsg;
    return 0;
}

void SaveFolderAsFiles(const SaveJobContext& ctx, const MboxFileEntry& mailbox, const OutputFolder& folder,
                       const std::wstring& mailboxPath, const ItemExportOptions& options, rdo::RDOSession* session,
                       SaveTally& tally)
{
    const std::wstring& extension = options.extension;
    const std::wstring staging = StagingPath(ctx);
    CMboxFile* mbox = mailbox.pMboxFile.get();
    const std::int64_t count = MailCountOf(mbox);
    const int format = ExportFormatOf(extension);
    SaveTally here;
    rdo::ItemCollection items;
    std::string failure;
    if (session)
        items = session->StandardFolder(rdo::kFolderInbox).GetItemCollection();
    if (!folder.made)
        failure = "the output folder " + ToUtf8(folder.path) + " cannot be made: " + folder.reason;
    else if (items.IsNull())
        failure = ReasonOf(session, "the staging store cannot be opened");
    else if (format == 0)
        failure = "no export format for " + ToUtf8(extension);
    CProgressStepper progress(ctx, count);
    if (!mbox) {
        // nothing to save
    } else if (!failure.empty()) {
        if (count > 0) {
            ctx.Log(NotSavedLine(mailboxPath, 1, count, failure));
            here.failed = count;
            tally.failed += count;
        }
    } else {
        const std::wstring tempFolder = ctx.runState ? ctx.runState->GetTempWorkFolder() : SystemTempFolder();
        const bool withAttachments = format == rdo::kExportRtf || format == rdo::kExportHtml;
        const std::wstring attachmentFolder = folder.path + FileNameOf(mailboxPath) + L"_Attachment";
        RemoveKilledSaveLeftovers(attachmentFolder);  // an earlier save's, in the mirrored folder
        AttachmentNameHints attachmentNames;
        const MailSource source{mbox, mailbox.bIsImm == 1, mailbox.bHasAttachmentsFolder == 1};
        const unsigned threads = ctx.importThreads;
        auto weight = [&](std::size_t index) {
            return static_cast<std::size_t>(mbox->m_offsets[index + 1] - mbox->m_offsets[index]);
        };
        CWorkerMailFiles mailFiles(tempFolder, threads > 0);  // each worker's temporary mail files
        // Run on the workers: the temporary file n.eml (a file of the worker's, written over), its import into
        // the staging store's Inbox, the layout for the store and the export: in memory, or for a big mail in the
        // output folder under a name of its own until the mail is stored.
        auto prepare = [&](std::size_t index) {
            PreparedExport p;
            const std::size_t n = index + 1;
            p.number = n;
            p.mailFile = mailFiles.LeaseForThisThread(n);
            const MailFileResult written = WriteMailToFile(source, index, p.mailFile.File());
            if (!written.written) {
                p.reason = written.notHeld ? written.reason : "the temporary mail file: " + written.reason;
                return p;
            }
            // A file the import reads stays the mail's until its item is released, and is deleted then.
            const bool readsFile = ImportReadsFile(written);
            const std::wstring emlPath = p.mailFile.File().Path();
            if (readsFile)
                p.eml = p.mailFile.HandOver();
            p.item = items.CreateItem();
            if (items.IsNull()) {
                p.reason = ReasonOf(session, "the staging store cannot be opened");
            } else if (!(readsFile ? p.item.ImportFromFile(emlPath, rdo::kImportRfc822)
                                   : p.item.ImportFromFile(emlPath, rdo::kImportRfc822, written.bytes))) {
                p.reason = ReasonOf(session, "the mail cannot be imported");
            } else {
                p.item.SetAfterImportFlag1(true);
                p.item.SetAfterImportFlag2(true);
                p.item.PrepareCommit();
                // By the mail file's size: a rebuilt ".imm" mail holds its attachment files, which its bytes in
                // the mailbox do not show.
                std::error_code sizeError;
                const std::uintmax_t mailSize =
                    written.holdsBytes ? written.bytes.size() : std::filesystem::file_size(ToFsPath(p.eml), sizeError);
                const bool inMemory = !sizeError && mailSize < kExportInMemoryBelow;
                // Under a hidden name until the mail is stored: one that a later save of this folder removes
                // should this run be killed meanwhile.
                const std::wstring ahead = ExportFile::HiddenNameBeside(NumberedMailPath(folder.path, n, extension));
                if (!(inMemory ? p.item.ExportToBytes(p.bytes, format) : p.item.ExportToFile(ahead, format)))
                    p.reason = ReasonOf(session, "the mail cannot be exported") + ": " +
                               ToUtf8(NumberedMailPath(folder.path, n, extension));
                else if (!inMemory)
                    p.exported = ahead;
            }
            return p;
        };
        // The tail of every mail runs beside the loop: the finisher writes the export into the output folder and
        // logs it, the disposer deletes the temporary mail file and releases the item. Both keep the mails'
        // order; with no workers everything runs in the loop itself.
        struct StoredMail {
            PreparedExport p;
            std::size_t number = 0;
            std::string reason;  ///< why the mail is not saved; empty when it is stored
        };
        CItemDisposer<PreparedExport> disposer(
            threads > 0, [](PreparedExport& p) { p.Release(); },
            [&](const PreparedExport& p, const std::string& reason) {
                // The mail was counted by the finisher already: this only says what is left behind.
                ctx.Log(L"Mail " + std::to_wstring(p.number) + L" of " + mailboxPath +
                        L": its temporary files cannot be released: " + FromUtf8(reason));
            });
        // The queue's room alone bounds what waits (no sizes).
        auto dispose = [&](PreparedExport&& p) { disposer.Release(p, 0); };
        // Writes the mail into the output folder and logs it; counts it once it is logged.
        auto finishMail = [&](StoredMail& m) {
            if (ProcessBusyFlag().Get() == 0)
                return;  // stopped: a mail not yet in the output folder is not saved
            const std::wstring target = NumberedMailPath(folder.path, m.number, extension);
            PreparedExport& p = m.p;
            std::string reason = m.reason;
            if (reason.empty() && p.exported.empty()) {
                std::string error;
                if (!ExportFile::WriteWhole(target, p.bytes, error))
                    reason = "the mail cannot be exported: " + ToUtf8(target) + ": " + error;
            } else if (reason.empty()) {
                std::error_code ec;
                std::filesystem::rename(ToFsPath(p.exported), ToFsPath(target), ec);
                if (ec)
                    reason = "the mail cannot be exported: " + ToUtf8(target) + ": " + ec.message();
                else
                    p.exported.clear();
            }
            std::string attachmentReason;
            int lost = 0;
            if (reason.empty() && withAttachments)
                lost = WriteAttachments(p.item, attachmentFolder, attachmentNames, session, attachmentReason);
            if (reason.empty() && lost == 0) {
                ctx.Log(kLogSaving + target);
                ++here.saved;
                ++tally.saved;  // counted at once: an error that ends the folder keeps the count
                return;
            }
            if (reason.empty()) {
                // The export stays, but the mail is not saved whole (a full disk, say): it is counted as not saved.
                ctx.Log(MailFailureLine(mailboxPath, m.number,
                                        std::to_wstring(lost) + (lost == 1 ? L" attachment" : L" attachments") +
                                            L" could not be written to " + attachmentFolder + L": " +
                                            FromUtf8(attachmentReason) + L"; " + target + L" is kept without " +
                                            (lost == 1 ? L"it" : L"them")));
            } else {
                ctx.Log(MailFailureLine(mailboxPath, m.number, FromUtf8(reason)));
            }
            ++here.failed;
            ++tally.failed;
        };
        // An unexpected error (no memory, a file system error) costs the mail in hand, not the save: it is
        // logged and counted as not saved, and the next mail follows.
        auto finish = [&](StoredMail& m) {
            try {
                finishMail(m);
            } catch (...) {
                ++here.failed;
                ++tally.failed;
                ctx.Log(MailFailureLine(mailboxPath, m.number,
                                        L"an unexpected error: " + FromUtf8(CurrentErrorReason())));
            }
            dispose(std::move(m.p));  // the temporary mail file stays until the lines about its mail are written
        };
        std::optional<CSerialQueue<StoredMail>> finisher;
        if (threads > 0)
            finisher.emplace(16, 1, finish);
        // What escaped a queue's own catch (a log line that could not be written, say) ends the save as an error
        // in the loop itself would.
        auto drain = [&] {
            if (finisher)
                finisher->Drain();
            disposer.Drain();
            for (std::exception_ptr failed : {finisher ? finisher->TakeFailure() : nullptr, disposer.TakeFailure()})
                if (failed)
                    std::rethrow_exception(failed);
        };
        std::size_t next = 0;  // the next mail's index
        bool stopped = false;
        while (!stopped && next < static_cast<std::size_t>(count)) {
            // The mails the staging store takes before it is made afresh: up to the limit, at least one.
            std::size_t end = next;
            std::uintmax_t bytes = 0;
            do
                bytes += weight(end++);
            while (end < static_cast<std::size_t>(count) && bytes <= options.stagingLimit);
            const std::size_t first = next;
            {
                // At most 32 MiB of mail ahead: a prepared item holds its mail about three times over.
                COrderedPrefetch<PreparedExport> ahead(
                    end - first, threads, 32 * threads + 32, 32u << 20, [&](std::size_t i) { return weight(first + i); },
                    [&](std::size_t i) { return prepare(first + i); });
                StoredMail m;
                for (; next < end; ++next) {
                    if (ProcessBusyFlag().Get() == 0) {
                        stopped = true;  // the mails saved so far stay; those prepared ahead are dropped
                        break;
                    }
                    progress.At(static_cast<std::int64_t>(next));
                    ctx.mailInHand = static_cast<std::int64_t>(next + 1);
                    if (!ahead.Next(m.p))
                        break;
                    m.number = next + 1;
                    m.reason = m.p.reason;
                    if (m.reason.empty() && !m.p.item.CommitItem())
                        m.reason = ReasonOf(session, "the mail cannot be stored in the staging store");
                    // Deleted at once rather than moved to Deleted Items: a move would write the mail a second time.
                    // The item keeps what it holds for the export and its attachments.
                    m.p.item.DiscardItem(rdo::kDiscardHard);
                    session->StandardFolder(rdo::kFolderDeletedItems).PurgeFolder(true);
                    if (finisher)
                        finisher->Push(std::exchange(m, StoredMail()));
                    else
                        finish(m);
                    if (weight(next) >= kLargeMail) {
                        drain();
                        ReleaseFreeMemory();  // or every worker's heap would keep the size of the largest mail it had
                    }
                }
            }
            drain();  // every temporary mail file of these mails is deleted, and their items released
            mailFiles.RemoveAll();
            // The store file does not give back the space of deleted mails.
            if (!stopped && next < static_cast<std::size_t>(count)) {
                items = OpenFreshStagingStore(session, staging);
                if (items.IsNull())
                    ctx.Log(L"The staging store " + staging + L" cannot be made again: " +
                            FromUtf8(ReasonOf(session, "the file cannot be written")));
            }
        }
    }
    progress.Finish();
    ctx.Log(WithNotSavedCount(kLogSavingCompletedAt + folder.path, here, L" - "));
}

void SaveFoldersAsFiles(const SaveJobContext& ctx, const ItemExportOptions& options, rdo::RDOSession* session,
                        SaveTally& tally)
{
    COutputFolders outputs(options.destination, options.hierarchy);
    const std::wstring staging = StagingPath(ctx);
    if (session) {
        // The staging store is deleted after use: it never has to reach the disk.
        pst::StoreLimits limits = session->GetStoreLimits();
        limits.scratch = true;
        session->SetStoreLimits(limits);
    }
    WalkCheckedFolders(ctx, [&](const CheckedFolder& folder) {
        ctx.Log(folder.mailboxPath + kLogFileSelectedForSaving);
        const OutputFolder output = outputs.Make(folder.mailboxPath);
        OpenFreshStagingStore(session, staging);
        SaveFolderAsFiles(ctx, *folder.entry, output, folder.mailboxPath, options, session, tally);
    });
}

}  // namespace vt
