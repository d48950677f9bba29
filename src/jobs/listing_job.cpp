#include "jobs/listing_job.h"

#include "jobs/job_messages.h"
#include "jobs/job_texts.h"
#include "jobs/temp_mail_file.h"
#include "mailbox/mbox_file.h"
#include "mailbox/raw_scanners.h"
#include "os/binary_file.h"
#include "os/busy_flag.h"
#include "os/escaped_error.h"
#include "os/file_system.h"
#include "os/ordered_prefetch.h"
#include "os/system_error_text.h"
#include "os/thread_folders.h"
#include "os/thread_priority.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

namespace vt {

namespace {

using Clock = std::chrono::steady_clock;

/// How far the reader threads may run ahead of the rows taken: room for what they read while the loop waits a
/// long moment for the UI thread. A mail read ahead holds only its row.
constexpr std::size_t kMailsAhead = 4096;
/// Most rows in one hand-over to the grid.
constexpr std::size_t kMaxBatchRows = 2000;

std::int32_t ProgressValue(std::size_t value)
{
    return static_cast<std::int32_t>(std::min<std::size_t>(value, std::numeric_limits<std::int32_t>::max()));
}

std::wstring RunningCaption(const std::wstring& name, int rows, std::size_t count)
{
    return name + L" [" + std::to_wstring(rows) + L" / " + std::to_wstring(count) + L"]";
}

/// One mail read ahead of the loop: its row, or why it has none.
struct ListedMail {
    bool bListed = false;
    bool bSkipped = false;  ///< not read: the listing was stopped first
    bool bNoTempFile = false;  ///< no row: its temporary file could not be made (`reason` says why)
    MailRow row;
    std::wstring reason;    ///< set when the mail gets no row and that is worth a log line
};

/// The one line for the mails that got no row because their temporary file could not be made.
std::wstring NoTempFileLine(const std::wstring& mailboxPath, std::size_t mails, const std::wstring& folder,
                            const std::wstring& reason)
{
    const bool one = mails == 1;
    return std::to_wstring(mails) + (one ? kLogMailOf : kLogMailsOf) + mailboxPath +
           (one ? kLogOneNotListedNoTempFile : kLogNotListedNoTempFile) + folder + L": " + reason;
}

/// Reads the row of mail `index`: the cut bytes in a temporary file of `folder`, parsed, the file deleted.
/// Any thread: the mailbox is read at the mail's offsets, and an ".imm" mail's attachment markers are scanned
/// into a list of this call's own instead of the reader's.
ListedMail ReadRow(const std::wstring& folder, const MailboxInHand& mailbox, std::size_t index)
{
    ListedMail mail;
    std::string bytes;
    if (!CutMail(mailbox, index, bytes, mail.reason))
        return mail;
    ClearLastSystemError();
    const std::wstring path = MakeTempFileName(folder, L".eml");
    if (path.empty()) {
        mail.bNoTempFile = true;
        mail.reason = LastSystemErrorText();
        return mail;
    }
    {
        CBinaryFile file;
        ClearLastSystemError();
        if (!file.CreateWrite(path)) {
            mail.bNoTempFile = true;
            mail.reason = LastSystemErrorText();
            return mail;
        }
        if (!file.Write(bytes.data(), bytes.size()) || !file.Close()) {
            file.Close();
            DeleteTempMailFile(path);
            mail.reason = L"the temporary file " + path + L" cannot be written";
            return mail;
        }
    }
    bool markers = false;
    if (mailbox.bIsImm) {
        std::vector<std::wstring> entries;
        markers = ScanImmAttachmentMarkers(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                           entries);
    }
    MailHeaderInfo& info = mail.row.info;
    info = ReadMailHeader(path, mailbox.bIsImm, markers);
    if (mailbox.bIsImm) {
        if (info.strFrom.empty())
            info.strFrom = CMboxFile::GetRawFrom(bytes.data(), bytes.size());
        if (info.strSubject.empty())
            info.strSubject = CMboxFile::GetRawSubject(bytes.data(), bytes.size());
        if (info.strTo.empty())
            info.strTo = CMboxFile::GetRawTo(bytes.data(), bytes.size());
    }
    bytes = std::string();
    mail.row.mailIndex = static_cast<LPARAM>(index);
    DeleteTempMailFile(path);
    mail.bListed = true;
    return mail;
}

int EndWithoutListing()
{
    ProcessBusyFlag().Set(0);
    return 0;
}

/// RunListingJob without its last catch. `entry` becomes the folder's mailbox and `mailInHand` the number of the
/// mail being listed (0: none).
int ListFolder(ListingJobSite& site, IFolderTreePort::Item item, const MboxFileEntry*& entry, std::size_t& mailInHand)
{
    entry = FolderEntry(*site.tree, *site.model, item);
    if (!entry || !entry->pMboxFile)
        return EndWithoutListing();
    entry->pMboxFile->OpenForUse();  // the scan closed it until used
    const MailboxInHand mailbox = InHand(*entry);

    const std::wstring name = GetFileNameFromPath(site.tree->GetItemText(site.tree->GetParentItem(item)));
    SendCaptionText(site.frame, name);
    SendLogLine(site.frame, kLogPleaseWaitBefore + name + kLogPleaseWaitAfter);
    SendLogLine(site.frame, kLogDisplayingMails);
    SendShowProgress(site.frame, true);
    const std::size_t count = MailCount(*mailbox.pMboxFile);
    SendProgressRange(site.frame, 0, ProgressValue(count));

    // Rows go to the grid in batches, and the caption and the progress bar follow each batch: every hand-over
    // waits for the UI thread, which may be busy painting, so the listing hands over a few dozen times a second
    // instead of once (or three times) per mail. A batch is also capped in rows, so that the UI thread's share
    // of one hand-over stays short however many rows came in while it was busy.
    std::vector<MailRow> batch;
    auto lastFlush = Clock::now();
    auto flush = [&](std::size_t position) {
        SendProgressPos(site.frame, ProgressValue(position));
        lastFlush = Clock::now();
        if (batch.empty())
            return;
        const int rows = site.grid->AddRows(std::move(batch));
        batch.clear();
        SendCaptionText(site.frame, RunningCaption(name, rows, count));
    };
    SendProgressPos(site.frame, 0);
    std::size_t visited = 0;
    std::size_t noTempFile = 0;  // mails without a row for want of a temporary file: one line at the end
    std::wstring noTempFileReason;
    // The reader threads cut and parse the mails ahead of the loop below, which takes them strictly in mail
    // order; they keep going while this thread waits for the UI thread. Once the busy flag is clear they read
    // nothing more. After the loop they are told to stop and are waited for (each may still be on one mail)
    // only once the end steps that need no file are done, and before the preview empties the work folder.
    // They also run a little below normal priority: on a busy machine the UI thread and this one come first.
    const bool onReaderThreads = site.readerThreads > 0;
    std::optional<CThreadFolders> folders(std::in_place, site.tempWorkFolder, L"r", onReaderThreads);
    auto read = [&](std::size_t i) {
        if (onReaderThreads) {
            thread_local const bool lowered = (LowerThisThreadPriority(), true);
            (void)lowered;
        }
        if (ProcessBusyFlag().Get() == 0) {
            ListedMail skipped;
            skipped.bSkipped = true;
            return skipped;
        }
        return ReadRow(folders->ForThisThread(), mailbox, i);
    };
    std::optional<COrderedPrefetch<ListedMail>> ahead(std::in_place, count, site.readerThreads, kMailsAhead,
                                                      std::numeric_limits<std::size_t>::max(),
                                                      COrderedPrefetch<ListedMail>::Weight{}, read);
    {
        ListedMail mail;
        for (std::size_t i = 0; i < count; ++i) {
            mailInHand = i + 1;
            if (ProcessBusyFlag().Get() == 0 || !ahead->Next(mail) || mail.bSkipped)
                break;
            visited = i + 1;
            if (mail.bListed) {
                batch.push_back(std::move(mail.row));
            } else if (mail.bNoTempFile) {
                if (noTempFile++ == 0)
                    noTempFileReason = mail.reason;
            } else if (!mail.reason.empty())
                SendLogLine(site.frame, MailFailureLine(mailbox.strPath, i + 1, mail.reason));
            if (Clock::now() - lastFlush >= site.batchInterval || batch.size() >= kMaxBatchRows)
                flush(visited);
        }
    }
    mailInHand = 0;
    ahead->Cancel();
    if (!batch.empty())
        flush(visited);
    if (noTempFile > 0)
        SendLogLine(site.frame, NoTempFileLine(mailbox.strPath, noTempFile, site.tempWorkFolder, noTempFileReason));
    if (mailbox.bIsImm)
        mailbox.pMboxFile->m_attachmentEntries.clear();

    const int rows = site.grid->GetRowCount();
    if (rows > 0) {
        SendLogLine(site.frame, kLogClickForPreview);
        SendCaptionText(site.frame, name + L" [" + std::to_wstring(rows) + L"]");
    }
    site.grid->Invalidate();
    ahead.reset();    // the reader threads have ended
    folders.reset();  // and their folders are gone
    if (rows > 0) {
        PreviewJobSite preview{site, entry};  // the entry in hand: the worker asks the tree nothing
        ShowMailPreview(preview, 0);
    }
    SendProgressPos(site.frame, ProgressValue(count));
    SendShowProgress(site.frame, false);
    ProcessBusyFlag().Set(0);
    return 1;
}

}  // namespace

unsigned DefaultListingThreads()
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp(cores > 2 ? cores - 2 : 1u, 1u, 4u);
}

int RunListingJob(ListingJobSite& site, IFolderTreePort::Item item)
{
    const MboxFileEntry* entry = nullptr;
    std::size_t mailInHand = 0;
    try {
        return ListFolder(site, item, entry, mailInHand);
    } catch (...) {
        // An unexpected error ends the listing: the rows listed so far stay (their reader threads have ended),
        // nothing is previewed, and the log says which mail of which mailbox it met.
        SendLogLine(site.frame, UnexpectedEndLine(L"listing", entry ? entry->strPath : std::wstring(), mailInHand,
                                                  CurrentErrorReason()));
    }
    try {
        if (entry && entry->bIsImm == 1 && entry->pMboxFile)
            entry->pMboxFile->m_attachmentEntries.clear();
        site.grid->Invalidate();
    } catch (...) {  // the grid shows what it holds at its next repaint
    }
    SendShowProgress(site.frame, false);
    ProcessBusyFlag().Set(0);
    return 0;
}

}  // namespace vt
