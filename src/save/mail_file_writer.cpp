#include "save/mail_file_writer.h"

#include "mailbox/content_type_fix.h"
#include "mailbox/imm_rebuild.h"
#include "mailbox/mbox_file.h"
#include "mailbox/raw_scanners.h"
#include "os/binary_file.h"
#include "os/file_system.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace vt {
namespace {

std::string ErrnoText(int err, const char* fallback)
{
    return err ? std::string(std::strerror(err)) : std::string(fallback);
}

}  // namespace

MailFileResult WriteMailToFile(const MailSource& source, std::size_t index, const std::wstring& target)
{
    MailFileResult result;
    const CMboxFile* mbox = source.mbox;
    if (!mbox || index + 1 >= mbox->m_offsets.size()) {
        result.reason = "the mailbox index has no such mail";
        return result;
    }
    std::uint64_t start = mbox->m_offsets[index];
    const std::uint64_t end = mbox->m_offsets[index + 1];
    if (end < start) {
        result.reason = "the mailbox index is damaged";
        return result;
    }

    CBinaryFile file;
    errno = 0;
    if (!file.CreateWrite(target)) {
        result.reason = "the file cannot be created: " + ErrnoText(errno, "unknown error");
        return result;
    }

    // The line break that ends the previous mail is not part of this one.
    std::uint64_t length = end - start;
    unsigned char first = 0;
    if (length > 0)
        mbox->ReadAt(start, &first, 1);
    const std::uint64_t drop = first == '\n' ? 1 : first == '\r' ? 2 : 0;
    const std::uint64_t skipped = std::min(drop, length);
    start += skipped;
    length -= skipped;

    std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<std::size_t>(length) + 1]);
    if (!buffer) {
        file.Close();
        DeleteFileAt(target);
        result.reason = "the mail does not fit in memory";
        return result;
    }
    const std::size_t got = length ? mbox->ReadAt(start, buffer.get(), static_cast<std::size_t>(length)) : 0;
    if (got != length) {
        file.Close();
        DeleteFileAt(target);
        result.reason = "the mailbox file no longer holds the mail (it changed after it was indexed)";
        return result;
    }

    std::string repaired;
    const char* bytes = buffer.get();
    std::size_t size = static_cast<std::size_t>(length);
    if (!source.isImm) {
        repaired = FixContentType(std::string_view(bytes, size));
        bytes = repaired.data();
        size = repaired.size();
        buffer.reset();
    }
    errno = 0;
    if (size > 0 && !file.Write(bytes, size)) {
        const int err = errno;
        file.Close();
        DeleteFileAt(target);
        result.reason = "the file cannot be written: " + ErrnoText(err, "short write");
        return result;
    }
    errno = 0;
    if (!file.Close()) {
        const int err = errno;
        DeleteFileAt(target);
        result.reason = "the file cannot be written: " + ErrnoText(err, "error on closing");
        return result;
    }

    if (source.isImm && source.hasAttachmentsFolder) {
        std::vector<std::wstring> entries;
        if (ScanImmAttachmentMarkers(reinterpret_cast<const std::uint8_t*>(bytes), size, entries))
            RebuildImmMail(target, entries, mbox->m_attachmentsFolder);  // a failed rebuild leaves the mail as cut
    }
    result.written = true;
    return result;
}

}  // namespace vt
