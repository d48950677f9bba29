#include "save/mail_file_writer.h"

#include "jobs/mail_cutter.h"
#include "jobs/repaired_mail_copy.h"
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

/// Creates (or truncates) the mail file; false with the reason in `result` when it cannot be.
bool CreateTarget(CBinaryFile& file, const std::wstring& target, MailFileResult& result)
{
    errno = 0;
    if (file.CreateWrite(target))
        return true;
    result.reason = "the file cannot be created: " + ErrnoText(errno, "unknown error");
    return false;
}

/// Copies the mail to `target` in pieces: through FixContentType when `repair`; with `rebuild`, an ".imm" mail
/// whose markers (collected on the way) name attachment files is rebuilt with them afterwards.
MailFileResult WritePiecewise(const CMboxFile& mbox, std::size_t index, bool repair, bool rebuild,
                              const std::wstring& target)
{
    MailFileResult result;
    CBinaryFile file;
    if (!CreateTarget(file, target, result))
        return result;
    std::wstring reason;
    CImmMarkerScanner markers;
    errno = 0;
    const MailCopy copy = CopyMailRepaired(mbox, index, repair, [&](const char* data, std::size_t size) {
        if (rebuild)
            markers.Feed(data, size);
        return file.Write(data, size);
    }, reason);
    const int err = errno;
    file.Close();
    if (copy != MailCopy::Copied) {
        DeleteFileAt(target);
        result.notHeld = copy == MailCopy::NotHeld;
        result.reason = result.notHeld ? ToUtf8(reason) : "the file cannot be written: " + ErrnoText(err, "short write");
        return result;
    }
    std::vector<std::wstring> entries;
    if (rebuild && markers.Finish(entries))
        RebuildImmMail(target, entries, mbox.m_attachmentsFolder);  // a failed rebuild leaves the mail as copied
    result.written = true;
    return result;
}

}  // namespace

MailFileResult WriteMailToFile(const MailSource& source, std::size_t index, const std::wstring& target)
{
    MailFileResult result;
    const CMboxFile* mbox = source.mbox;
    std::string cut;
    std::wstring reason;
    // A big mail goes to its file in pieces (an ".imm" mail then rebuilt from the file).
    if (mbox) {
        const CMailCut probe(*mbox, index);
        if (probe.IsHeld() && probe.Length() >= kPiecewiseMailSize)
            return WritePiecewise(*mbox, index, !source.isImm, source.isImm && source.hasAttachmentsFolder, target);
    }
    if (!mbox || !CutMailBytes(*mbox, index, cut, reason)) {
        result.reason = mbox ? ToUtf8(reason) : "the mailbox index has no such mail";
        result.notHeld = true;
        return result;
    }

    CBinaryFile file;
    if (!CreateTarget(file, target, result))
        return result;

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
    errno = 0;
    if (!file.Close()) {
        const int err = errno;
        DeleteFileAt(target);
        result.reason = "the file cannot be written: " + ErrnoText(err, "error on closing");
        return result;
    }

    bool rebuilt = false;
    if (source.isImm && source.hasAttachmentsFolder) {
        std::vector<std::wstring> entries;
        if (ScanImmAttachmentMarkers(reinterpret_cast<const std::uint8_t*>(bytes), size, entries)) {
            RebuildImmMail(target, entries, mbox->m_attachmentsFolder);  // a failed rebuild leaves the mail as cut
            rebuilt = true;
        }
    }
    result.written = true;
    if (!rebuilt) {
        result.holdsBytes = true;
        result.bytes = source.isImm ? std::move(cut) : std::move(repaired);
    }
    return result;
}

}  // namespace vt
