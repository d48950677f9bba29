#include "jobs/mail_extract.h"

#include "jobs/job_texts.h"
#include "jobs/mail_cutter.h"
#include "mailbox/content_type_fix.h"
#include "mailbox/mbox_file.h"
#include "os/export_file.h"
#include "os/text_convert.h"

#include <string>

namespace vt {

namespace {

MailWriteResult NotWritten(std::wstring reason)
{
    return MailWriteResult{false, std::move(reason)};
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

MailWriteResult WriteMailPieces(const std::wstring& targetPath,
                                const std::function<MailCopy(const MailPieceSink& sink, std::wstring& reason)>& copy)
{
    ExportFile target;
    std::string error;
    if (!target.Open(targetPath, ExportFile::Mode::Replace, error))
        return NotWritten(L"the file " + targetPath + L" cannot be created: " + FromUtf8(target.SystemReason()));
    std::wstring reason;
    const MailCopy copied = copy([&](const char* data, std::size_t size) { return target.Write(data, size); }, reason);
    if (copied == MailCopy::NotHeld)
        return NotWritten(std::move(reason));
    if (copied == MailCopy::SinkFailed || !target.Commit(error))
        return NotWritten(L"the file " + targetPath + L" cannot be written: " +
                          FromUtf8(target.WriteError().empty() ? target.SystemReason() : target.WriteError()));
    return MailWriteResult{true, {}};
}

MailWriteResult WriteMailAsEml(const MailboxInHand& mailbox, std::size_t index, const std::wstring& targetPath,
                               ImmMarkers markers)
{
    std::string bytes;
    std::wstring reason;
    CMboxFile* reader = mailbox.pMboxFile;
    if (reader && mailbox.bIsImm && markers == ImmMarkers::Rebuild && !mailbox.bHasAttachmentsFolder) {
        // Written as it stands: copied piece by piece, without holding the whole mail.
        return WriteMailPieces(targetPath, [&](const MailPieceSink& sink, std::wstring& why) {
            return CopyMail(*reader, index, sink, why);
        });
    }
    if (!CutMail(mailbox, index, bytes, reason))
        return NotWritten(std::move(reason));
    // Written under a hidden name, rebuilt there when it is an ".imm" mail with attachment files, and put in
    // place whole: a run that is killed leaves no part of a mail under its number.
    ExportFile target;
    std::string error;
    if (!target.Open(targetPath, ExportFile::Mode::Replace, error))
        return NotWritten(L"the file " + targetPath + L" cannot be created: " + FromUtf8(target.SystemReason()));
    if (!mailbox.bIsImm)
        bytes = FixContentType(bytes);
    target.Write(bytes);
    if (!target.Finish(error))
        return NotWritten(L"the file " + targetPath + L" cannot be written: " + FromUtf8(target.SystemReason()));

    if (mailbox.bIsImm) {
        if (markers == ImmMarkers::CollectOnly) {
            reader->CollectImmAttachments(bytes.data(), bytes.size());
        } else if (mailbox.bHasAttachmentsFolder) {
            if (reader->CollectImmAttachments(bytes.data(), bytes.size()) == 1)
                reader->RebuildEmlWithAttachments(target.HiddenPath());
            reader->m_attachmentEntries.clear();
        }
    }
    if (!target.Commit(error))
        return NotWritten(L"the file " + targetPath + L" cannot be put in place: " + FromUtf8(target.SystemReason()));
    return MailWriteResult{true, {}};
}

}  // namespace vt
