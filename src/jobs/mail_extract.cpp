#include "jobs/mail_extract.h"

#include "jobs/job_texts.h"
#include "jobs/mail_cutter.h"
#include "mailbox/content_type_fix.h"
#include "mailbox/mbox_file.h"
#include "os/binary_file.h"
#include "os/file_system.h"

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
    bytes.clear();
    if (!mailbox.pMboxFile) {
        reason = kReasonMailboxNotOpen;
        return false;
    }
    return CutMailBytes(*mailbox.pMboxFile, index, bytes, reason);
}

MailWriteResult WriteMailAsEml(const MailboxInHand& mailbox, std::size_t index, const std::wstring& targetPath,
                               ImmMarkers markers)
{
    std::string bytes;
    std::wstring reason;
    CMboxFile* reader = mailbox.pMboxFile;
    if (reader && mailbox.bIsImm && markers == ImmMarkers::Rebuild && !mailbox.bHasAttachmentsFolder) {
        // Written as it stands: copied piece by piece, without holding the whole mail.
        CBinaryFile target;
        if (!target.CreateWrite(targetPath))
            return NotWritten(L"the file " + targetPath + L" cannot be created");
        const MailCopy copy = CopyMail(*reader, index, [&](const char* data, std::size_t size) {
            return target.Write(data, size);
        }, reason);
        if (copy == MailCopy::NotHeld)
            return Abandon(target, targetPath, std::move(reason));
        if (copy == MailCopy::SinkFailed)
            return Abandon(target, targetPath, L"the file " + targetPath + L" cannot be written");
        return MailWriteResult{true, {}};
    }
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
