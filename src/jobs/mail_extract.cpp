#include "jobs/mail_extract.h"

#include "mailbox/content_type_fix.h"
#include "mailbox/mbox_file.h"
#include "os/binary_file.h"
#include "os/file_system.h"

#include <algorithm>
#include <limits>
#include <new>
#include <string>

namespace vt {

namespace {

MailWriteResult NotWritten(std::wstring reason)
{
    return MailWriteResult{false, std::move(reason)};
}

/// Closes and removes a target that could not be filled; returns the reason for the caller.
MailWriteResult Abandon(CBinaryFile& target, const std::wstring& path, std::wstring reason)
{
    target.Close();
    DeleteFileAt(path);
    return NotWritten(std::move(reason));
}

}  // namespace

bool CutMail(const MailboxInHand& mailbox, std::size_t index, std::string& bytes, std::wstring& reason)
{
    CMboxFile* reader = mailbox.pMboxFile;
    bytes.clear();
    if (!reader || !reader->IsOpen()) {
        reason = L"the mailbox file is not open";
        return false;
    }
    if (index >= MailCount(*reader)) {
        reason = L"the mailbox has no such mail";
        return false;
    }
    std::uint64_t start = reader->m_offsets[index];
    const std::uint64_t end = reader->m_offsets[index + 1];
    // The index may come from an older scan or a snapshot: the mail must lie inside the file as it is now.
    if (end < start) {
        reason = L"the mailbox's index does not fit the file (offsets out of order)";
        return false;
    }
    if (end > reader->GetLength()) {
        reason = L"the mailbox file is shorter than its index says (changed since it was scanned)";
        return false;
    }
    std::uint64_t length = end - start;
    if (length > std::numeric_limits<std::uint32_t>::max()) {
        reason = L"the mail is 4 GiB or larger";
        return false;
    }
    // A mail begins at the line break before its first line: LF drops one byte, CR drops two.
    unsigned char first = 0;
    if (length > 0 && reader->ReadAt(start, &first, 1) != 1) {
        reason = L"the mailbox file cannot be read";
        return false;
    }
    const std::uint64_t drop = std::min<std::uint64_t>(first == 0x0A ? 1 : first == 0x0D ? 2 : 0, length);
    start += drop;
    length -= drop;
    try {
        bytes.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        reason = L"no memory for a mail of " + std::to_wstring(length) + L" bytes";
        return false;
    }
    if (length > 0 && reader->ReadAt(start, bytes.data(), bytes.size()) != bytes.size()) {
        bytes.clear();
        reason = L"the mailbox file ends inside the mail (changed since it was scanned)";
        return false;
    }
    return true;
}

MailWriteResult WriteMailAsEml(const MailboxInHand& mailbox, std::size_t index, const std::wstring& targetPath,
                               ImmMarkers markers)
{
    std::string bytes;
    std::wstring reason;
    if (!CutMail(mailbox, index, bytes, reason))
        return NotWritten(std::move(reason));
    CBinaryFile target;
    if (!target.CreateWrite(targetPath))
        return NotWritten(L"the file " + targetPath + L" cannot be created");
    if (!mailbox.bIsImm)
        bytes = FixContentType(bytes);
    if (!target.Write(bytes.data(), bytes.size()))
        return Abandon(target, targetPath, L"the file " + targetPath + L" cannot be written");
    target.Close();

    CMboxFile* reader = mailbox.pMboxFile;
    if (mailbox.bIsImm) {
        if (markers == ImmMarkers::CollectOnly) {
            reader->CollectImmAttachments(bytes.data(), bytes.size());
        } else if (mailbox.bHasAttachmentsFolder) {
            if (reader->CollectImmAttachments(bytes.data(), bytes.size()) == 1)
                reader->RebuildEmlWithAttachments(targetPath);
            reader->m_attachmentEntries.clear();
        }
    }
    return MailWriteResult{true, {}};
}

}  // namespace vt
