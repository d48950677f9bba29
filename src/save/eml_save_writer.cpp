#include "save/eml_save_writer.h"

#include "jobs/mail_cutter.h"
#include "mailbox/content_type_fix.h"
#include "mailbox/mbox_file.h"
#include "os/binary_file.h"
#include "os/file_system.h"
#include "os/system_error_text.h"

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

    CBinaryFile target;
    ClearLastSystemError();
    if (!target.CreateWrite(targetPath))
        return NotWritten(L"the file " + targetPath + L" cannot be created: " + LastSystemErrorText());
    const ContentTypeRepair repair = FindContentTypeRepair(mail);
    bool ok = true;
    if (repair.first == std::string_view::npos) {
        ok = mail.empty() || target.Write(mail.data(), mail.size());
    } else {
        ok = target.Write(mail.data(), repair.first) &&
             target.Write(kRepairedContentType.data(), kRepairedContentType.size()) &&
             target.Write(mail.data() + repair.lineEnd, mail.size() - repair.lineEnd);
    }
    if (!ok) {
        const std::wstring reason = LastSystemErrorText();
        target.Close();
        DeleteFileAt(targetPath);
        return NotWritten(L"the file " + targetPath + L" cannot be written: " + reason);
    }
    target.Close();
    if (m_capacity >= kKeptBuffer) {
        m_buffer.reset();
        m_capacity = 0;
    }
    return MailWriteResult{true, {}};
}

}  // namespace vt
