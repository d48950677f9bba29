#include "jobs/listing_job.h"

#include "jobs/job_messages.h"
#include "jobs/job_texts.h"
#include "jobs/temp_mail_file.h"
#include "mailbox/mbox_file.h"
#include "os/binary_file.h"
#include "os/busy_flag.h"
#include "os/file_system.h"

#include <algorithm>
#include <limits>

namespace vt {

namespace {

using Clock = std::chrono::steady_clock;

std::int32_t ProgressValue(std::size_t value)
{
    return static_cast<std::int32_t>(std::min<std::size_t>(value, std::numeric_limits<std::int32_t>::max()));
}

std::wstring RunningCaption(const std::wstring& name, int rows, std::size_t count)
{
    return name + L" [" + std::to_wstring(rows) + L" / " + std::to_wstring(count) + L"]";
}

/// Reads the row of mail `index`: the cut bytes in a temporary file, parsed, the file deleted. False (and
/// `reason` set when it is worth a log line) when the mail gets no row.
bool ReadRow(ListingJobSite& site, const MailboxInHand& mailbox, std::size_t index, MailRow& row,
             std::wstring& reason)
{
    CMboxFile& reader = *mailbox.pMboxFile;
    std::string bytes;
    if (!CutMail(mailbox, index, bytes, reason))
        return false;
    const std::wstring path = MakeTempFileName(site.tempWorkFolder, L".eml");
    if (path.empty())
        return false;
    {
        CBinaryFile file;
        if (!file.CreateWrite(path))
            return false;
        if (!file.Write(bytes.data(), bytes.size())) {
            file.Close();
            DeleteTempMailFile(path);
            reason = L"the temporary file " + path + L" cannot be written";
            return false;
        }
    }
    if (mailbox.bIsImm)
        reader.CollectImmAttachments(bytes.data(), bytes.size());
    row.info = ReadMailHeader(path, mailbox.bIsImm, &reader);
    if (mailbox.bIsImm) {
        if (row.info.strFrom.empty())
            row.info.strFrom = CMboxFile::GetRawFrom(bytes.data(), bytes.size());
        if (row.info.strSubject.empty())
            row.info.strSubject = CMboxFile::GetRawSubject(bytes.data(), bytes.size());
        if (row.info.strTo.empty())
            row.info.strTo = CMboxFile::GetRawTo(bytes.data(), bytes.size());
        reader.m_attachmentEntries.clear();
    }
    row.mailIndex = static_cast<LPARAM>(index);
    DeleteTempMailFile(path);
    return true;
}

int EndWithoutListing()
{
    ProcessBusyFlag().Set(0);
    return 0;
}

}  // namespace

int RunListingJob(ListingJobSite& site, IFolderTreePort::Item item)
{
    const IFolderTreePort::Item parent = site.tree->GetParentItem(item);
    if (parent == 0)
        return EndWithoutListing();
    const LPARAM index = site.tree->GetItemData(item);
    if (index <= 0 || static_cast<std::size_t>(index) > site.model.entries.size())
        return EndWithoutListing();
    site.model.TakeInHand(site.model.entries[static_cast<std::size_t>(index) - 1]);
    const MailboxInHand mailbox = site.model.InHand();
    if (!mailbox.pMboxFile)
        return EndWithoutListing();

    const std::wstring name = GetFileNameFromPath(site.tree->GetItemText(parent));
    SendCaptionText(site.frame, name);
    SendLogLine(site.frame, kLogPleaseWaitBefore + name + kLogPleaseWaitAfter);
    SendLogLine(site.frame, kLogDisplayingMails);
    SendShowProgress(site.frame, true);
    const std::size_t count = MailCount(*mailbox.pMboxFile);
    SendProgressRange(site.frame, 0, ProgressValue(count));

    // Rows go to the grid in batches, and the caption and the progress bar follow each batch: every hand-over
    // waits for the UI thread, which may be busy painting, so the listing hands over a few dozen times a second
    // instead of once (or three times) per mail.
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
    for (std::size_t i = 0; i < count; ++i) {
        if (ProcessBusyFlag().Get() == 0)
            break;
        visited = i + 1;
        MailRow row;
        std::wstring reason;
        if (ReadRow(site, mailbox, i, row, reason))
            batch.push_back(std::move(row));
        else if (!reason.empty())
            SendLogLine(site.frame, MailFailureLine(mailbox.strPath, i + 1, reason));
        if (Clock::now() - lastFlush >= site.batchInterval)
            flush(visited);
    }
    if (!batch.empty())
        flush(visited);

    const int rows = site.grid->GetRowCount();
    if (rows > 0) {
        SendLogLine(site.frame, kLogClickForPreview);
        SendCaptionText(site.frame, name + L" [" + std::to_wstring(rows) + L"]");
    }
    site.grid->Invalidate();
    if (rows > 0) {
        PreviewJobSite preview{site.frame, site.grid, site.viewer, site.model, site.tempWorkFolder};
        ShowMailPreview(preview, 0);
    }
    SendProgressPos(site.frame, ProgressValue(count));
    SendShowProgress(site.frame, false);
    ProcessBusyFlag().Set(0);
    return 1;
}

}  // namespace vt
