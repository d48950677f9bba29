#include "save/mail_file_writer.h"

#include "jobs/mail_cutter.h"
#include "mailbox/content_type_fix.h"
#include "mailbox/imm_rebuild.h"
#include "mailbox/mbox_file.h"
#include "mailbox/raw_scanners.h"
#include "os/binary_file.h"
#include "os/file_system.h"
#include "os/text_convert.h"

#include <cerrno>
#include <cstring>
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
    std::string cut;
    std::wstring reason;
    if (!mbox || !CutMailBytes(*mbox, index, cut, reason)) {
        result.reason = mbox ? ToUtf8(reason) : "the mailbox index has no such mail";
        result.notHeld = true;
        return result;
    }

    CBinaryFile file;
    errno = 0;
    if (!file.CreateWrite(target)) {
        result.reason = "the file cannot be created: " + ErrnoText(errno, "unknown error");
        return result;
    }

    std::string repaired;
    const char* bytes = cut.data();
    std::size_t size = cut.size();
    if (!source.isImm) {
        repaired = FixContentType(std::string_view(bytes, size));
        bytes = repaired.data();
        size = repaired.size();
        cut = std::string();
    }
    errno = 0;
    if (size > 0 && !file.Write(bytes, size)) {
        const int err = errno;
        file.Close();
        DeleteFileAt(target);
        result.reason = "the file cannot be written: " + ErrnoText(err, "short write");
        return result;
    }
    file.Close();

    if (source.isImm && source.hasAttachmentsFolder) {
        std::vector<std::wstring> entries;
        if (ScanImmAttachmentMarkers(reinterpret_cast<const std::uint8_t*>(bytes), size, entries))
            RebuildImmMail(target, entries, mbox->m_attachmentsFolder);  // a failed rebuild leaves the mail as cut
    }
    result.written = true;
    return result;
}

}  // namespace vt
