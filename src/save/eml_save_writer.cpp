#include "save/eml_save_writer.h"

#include "jobs/mail_cutter.h"
#include "jobs/repaired_mail_copy.h"
#include "mailbox/content_type_fix.h"
#include "mailbox/mbox_file.h"
#include "os/export_file.h"
#include "os/text_convert.h"

#include <algorithm>
#include <new>

namespace vt {
namespace {

/// A buffer this big or bigger is given back after its mail, so that one large mail does not stay in memory.
constexpr std::size_t kKeptBuffer = 8u << 20;

MailWriteResult NotWritten(std::wstring reason)
{
    return MailWriteResult{false, std::move(reason)};
}

}  // namespace

CEmlSaveWriter::CEmlSaveWriter(CMboxFile& mailbox) : m_mailbox(mailbox) {}

CEmlSaveWriter::~CEmlSaveWriter() = default;

MailWriteResult CEmlSaveWriter::Write(std::size_t index, const std::wstring& targetPath)
{
    CMailCut cut(m_mailbox, index);
    if (!cut.IsHeld())
        return NotWritten(cut.Reason());

    if (cut.Length() >= kPiecewiseMailSize)
        return WritePiecewise(index, targetPath);

    // The mail in one read into the kept buffer, checked again once it is read.
    const std::size_t size = static_cast<std::size_t>(cut.Length());
    if (size > m_capacity) {
        m_buffer.reset();
        m_capacity = 0;
        const std::size_t want = std::max<std::size_t>(size, 64u << 10);
        m_buffer.reset(new (std::nothrow) char[want]);
        if (!m_buffer)
            return NotWritten(NoMemoryForMail(size));
        m_capacity = want;
    }
    if (!cut.Read(0, m_buffer.get(), size) || !cut.Confirm())
        return NotWritten(cut.Reason());
    const std::string_view mail(m_buffer.get(), size);

    // Written under a hidden name and put in place whole: a run that is killed leaves no part of a mail under
    // its number.
    ExportFile target;
    std::string error;
    if (!target.Open(targetPath, ExportFile::Mode::Replace, error))
        return NotWritten(L"the file " + targetPath + L" cannot be created: " + FromUtf8(target.SystemReason()));
    const ContentTypeRepair repair = FindContentTypeRepair(mail);
    if (repair.first == std::string_view::npos) {
        target.Write(mail);
    } else {
        target.Write(mail.data(), repair.first);
        target.Write(kRepairedContentType.data(), kRepairedContentType.size());
        target.Write(mail.data() + repair.lineEnd, mail.size() - repair.lineEnd);
    }
    if (!target.Commit(error))
        return NotWritten(L"the file " + targetPath + L" cannot be written: " + FromUtf8(target.SystemReason()));
    if (m_capacity >= kKeptBuffer) {
        m_buffer.reset();
        m_capacity = 0;
    }
    return MailWriteResult{true, {}};
}

MailWriteResult CEmlSaveWriter::WritePiecewise(std::size_t index, const std::wstring& targetPath)
{
    return WriteMailPieces(targetPath, [&](const MailPieceSink& sink, std::wstring& reason) {
        return CopyMailRepaired(m_mailbox, index, true, sink, reason);
    });
}

}  // namespace vt
