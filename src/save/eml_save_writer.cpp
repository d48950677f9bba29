#include "save/eml_save_writer.h"

#include "mailbox/content_type_fix.h"
#include "mailbox/mbox_file.h"
#include "os/export_file.h"
#include "os/text_convert.h"

#include <algorithm>
#include <limits>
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

CEmlSaveWriter::CEmlSaveWriter(CMboxFile& mailbox) : m_mailbox(mailbox), m_length(mailbox.GetLength()) {}

CEmlSaveWriter::~CEmlSaveWriter() = default;

MailWriteResult CEmlSaveWriter::Write(std::size_t index, const std::wstring& targetPath)
{
    if (!m_mailbox.IsOpen())
        return NotWritten(L"the mailbox file is not open");
    if (index >= MailCount(m_mailbox))
        return NotWritten(L"the mailbox has no such mail");
    const std::uint64_t start = m_mailbox.m_offsets[index];
    const std::uint64_t end = m_mailbox.m_offsets[index + 1];
    if (end < start)
        return NotWritten(L"the mailbox's index does not fit the file (offsets out of order)");
    if (end > m_length)
        return NotWritten(L"the mailbox file is shorter than its index says (changed since it was scanned)");
    const std::uint64_t length = end - start;
    if (length > std::numeric_limits<std::uint32_t>::max())
        return NotWritten(L"the mail is 4 GiB or larger");

    // The mail with the line break it begins with, in one read; the break is dropped in memory.
    const std::size_t size = static_cast<std::size_t>(length);
    if (size > m_capacity) {
        m_buffer.reset();
        m_capacity = 0;
        const std::size_t want = std::max<std::size_t>(size, 64u << 10);
        m_buffer.reset(new (std::nothrow) char[want]);
        if (!m_buffer)
            return NotWritten(L"no memory for a mail of " + std::to_wstring(length) + L" bytes");
        m_capacity = want;
    }
    if (size > 0 && m_mailbox.ReadAt(start, m_buffer.get(), size) != size)
        return NotWritten(L"the mailbox file ends inside the mail (changed since it was scanned)");
    const char first = size > 0 ? m_buffer[0] : 0;
    const std::size_t drop = std::min<std::size_t>(first == '\n' ? 1 : first == '\r' ? 2 : 0, size);
    const std::string_view mail(m_buffer.get() + drop, size - drop);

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

}  // namespace vt
