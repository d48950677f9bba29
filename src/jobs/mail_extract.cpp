#include "jobs/mail_extract.h"

#include "jobs/job_texts.h"
#include "jobs/mail_cutter.h"
#include "mailbox/content_type_fix.h"
#include "mailbox/mbox_file.h"
#include "mailbox/raw_scanners.h"
#include "os/export_file.h"
#include "os/text_convert.h"

#include <string>

namespace vt {

namespace {

MailWriteResult NotWritten(std::wstring reason)
{
    return MailWriteResult{false, std::move(reason)};
}

std::wstring CannotCreate(const std::wstring& targetPath, const ExportFile& target)
{
    return L"the file " + targetPath + L" cannot be created: " + FromUtf8(target.SystemReason());
}

std::wstring CannotWrite(const std::wstring& targetPath, const ExportFile& target)
{
    return L"the file " + targetPath + L" cannot be written: " +
           FromUtf8(target.WriteError().empty() ? target.SystemReason() : target.WriteError());
}

/// An ".imm" mail, copied piece by piece under a hidden name while its markers are collected, so that it is never
/// held whole: with `rebuild`, a mail that names attachment files is rebuilt there with them when `withFolder`
/// (the reader's entries emptied again), and the markers are not looked at without the folder; otherwise the
/// markers stay in the reader's m_attachmentEntries. Put in place once whole.
MailWriteResult WriteImmMail(CMboxFile& reader, std::size_t index, const std::wstring& targetPath, bool rebuild,
                             bool withFolder)
{
    ExportFile target;
    std::string error;
    if (!target.Open(targetPath, ExportFile::Mode::Replace, error))
        return NotWritten(CannotCreate(targetPath, target));
    const bool scan = !rebuild || withFolder;
    CImmMarkerScanner markers;
    std::wstring reason;
    const MailCopy copied = CopyMail(
        reader, index,
        [&](const char* data, std::size_t size) {
            if (scan)
                markers.Feed(data, size);
            return target.Write(data, size);
        },
        reason);
    if (copied == MailCopy::NotHeld)
        return NotWritten(std::move(reason));
    if (copied == MailCopy::SinkFailed || !target.Finish(error))
        return NotWritten(CannotWrite(targetPath, target));
    if (scan) {
        const bool named = markers.Finish(reader.m_attachmentEntries);
        if (rebuild) {
            if (named)
                reader.RebuildEmlWithAttachments(target.HiddenPath());
            reader.m_attachmentEntries.clear();
        }
    }
    if (!target.Commit(error))
        return NotWritten(L"the file " + targetPath + L" cannot be put in place: " + FromUtf8(target.SystemReason()));
    return MailWriteResult{true, {}};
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
        return NotWritten(CannotCreate(targetPath, target));
    std::wstring reason;
    const MailCopy copied = copy([&](const char* data, std::size_t size) { return target.Write(data, size); }, reason);
    if (copied == MailCopy::NotHeld)
        return NotWritten(std::move(reason));
    if (copied == MailCopy::SinkFailed || !target.Commit(error))
        return NotWritten(CannotWrite(targetPath, target));
    return MailWriteResult{true, {}};
}

MailWriteResult WriteMailAsEml(const MailboxInHand& mailbox, std::size_t index, const std::wstring& targetPath,
                               ImmMarkers markers)
{
    CMboxFile* reader = mailbox.pMboxFile;
    if (reader && mailbox.bIsImm)
        return WriteImmMail(*reader, index, targetPath, markers == ImmMarkers::Rebuild, mailbox.bHasAttachmentsFolder);
    std::string bytes;
    std::wstring reason;
    if (!CutMail(mailbox, index, bytes, reason))
        return NotWritten(std::move(reason));
    // Written under a hidden name and put in place whole: a run that is killed leaves no part of a mail under
    // its number.
    ExportFile target;
    std::string error;
    if (!target.Open(targetPath, ExportFile::Mode::Replace, error))
        return NotWritten(CannotCreate(targetPath, target));
    target.Write(FixContentType(bytes));
    if (!target.Finish(error))
        return NotWritten(L"the file " + targetPath + L" cannot be written: " + FromUtf8(target.SystemReason()));
    if (!target.Commit(error))
        return NotWritten(L"the file " + targetPath + L" cannot be put in place: " + FromUtf8(target.SystemReason()));
    return MailWriteResult{true, {}};
}

}  // namespace vt
