#include "save/mail_file_writer.h"

#include "jobs/mail_cutter.h"
#include "jobs/repaired_mail_copy.h"
#include "mailbox/content_type_fix.h"
#include "mailbox/imm_rebuild.h"
#include "mailbox/mbox_file.h"
#include "mailbox/raw_scanners.h"
#include "os/binary_file.h"
#include "os/file_system.h"
#include "os/scratch_file.h"
#include "os/text_convert.h"
#include "rdo/mail_import.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace vt {
namespace {

std::string ErrnoText(int err, const char* fallback)
{
    return err ? std::string(std::strerror(err)) : std::string(fallback);
}

/// A mail file of its own at a path: created, written and closed.
class CPathTarget {
public:
    explicit CPathTarget(const std::wstring& path) : m_path(path) {}
    const std::wstring& Path() const { return m_path; }
    bool Begin() { return m_file.CreateWrite(m_path); }
    bool Append(const void* data, std::size_t size) { return m_file.Write(data, size); }
    bool End() { return true; }
    bool Close() { return m_file.Close(); }
    void Remove()
    {
        m_file.Close();
        DeleteFileAt(m_path);
    }

private:
    const std::wstring& m_path;
    CBinaryFile m_file;
};

/// Starts the mail file's contents; false with the reason in `result` when it cannot be created.
template <class Target>
bool BeginTarget(Target& file, MailFileResult& result)
{
    errno = 0;
    if (file.Begin())
        return true;
    result.reason = "the file cannot be created: " + ErrnoText(errno, "unknown error");
    return false;
}

/// Removes the partly written file; the reason, from errno, goes to `result`.
template <class Target>
MailFileResult& FailWrite(Target& file, MailFileResult& result, const char* fallback)
{
    const int err = errno;
    file.Remove();
    result.reason = "the file cannot be written: " + ErrnoText(err, fallback);
    return result;
}

/// Copies the mail into `file` in pieces: through FixContentType when `repair`; with `rebuild`, an ".imm" mail
/// whose markers (collected on the way) name attachment files is rebuilt with them afterwards.
template <class Target>
MailFileResult WritePiecewise(const CMboxFile& mbox, std::size_t index, bool repair, bool rebuild, Target& file)
{
    MailFileResult result;
    if (!BeginTarget(file, result))
        return result;
    std::wstring reason;
    CImmMarkerScanner markers;
    errno = 0;
    const MailCopy copy = CopyMailRepaired(mbox, index, repair, [&](const char* data, std::size_t size) {
        if (rebuild)
            markers.Feed(data, size);
        return file.Append(data, size);
    }, reason);
    if (copy == MailCopy::NotHeld) {
        file.Remove();
        result.notHeld = true;
        result.reason = ToUtf8(reason);
        return result;
    }
    if (copy != MailCopy::Copied)
        return FailWrite(file, result, "short write");
    errno = 0;
    if (!file.End())
        return FailWrite(file, result, "short write");
    errno = 0;
    if (!file.Close())
        return FailWrite(file, result, "error on closing");
    std::vector<std::wstring> entries;
    if (rebuild && markers.Finish(entries))
        RebuildImmMail(file.Path(), entries, mbox.m_attachmentsFolder);  // a failed rebuild leaves the mail as copied
    result.written = true;
    return result;
}

/// Writes the mail into `file`; `keepOpen`: a mail written from memory as it is may leave the file open.
template <class Target>
MailFileResult WriteMail(const MailSource& source, std::size_t index, Target& file, bool keepOpen)
{
    MailFileResult result;
    const CMboxFile* mbox = source.mbox;
    std::string cut;
    std::wstring reason;
    const bool rebuilds = source.isImm && source.hasAttachmentsFolder;
    // A big mail goes to its file in pieces (an ".imm" mail then rebuilt from the file). The mail is never longer
    // than its range in the index, so a shorter range needs no look at the mailbox to tell.
    if (mbox && index + 1 < mbox->m_offsets.size() &&
        mbox->m_offsets[index + 1] - mbox->m_offsets[index] >= kPiecewiseMailSize) {
        const CMailCut probe(*mbox, index);
        if (probe.IsHeld() && probe.Length() >= kPiecewiseMailSize)
            return WritePiecewise(*mbox, index, !source.isImm, rebuilds, file);
    }
    if (!mbox || !CutMailBytes(*mbox, index, cut, reason)) {
        result.reason = mbox ? ToUtf8(reason) : "the mailbox index has no such mail";
        result.notHeld = true;
        return result;
    }
    if (!BeginTarget(file, result))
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
    if (!file.Append(bytes, size) || !file.End())
        return FailWrite(file, result, "short write");
    std::vector<std::wstring> entries;
    const bool rebuilt =
        rebuilds && ScanImmAttachmentMarkers(reinterpret_cast<const std::uint8_t*>(bytes), size, entries);
    errno = 0;
    if ((rebuilt || !keepOpen) && !file.Close())
        return FailWrite(file, result, "error on closing");
    if (rebuilt)
        RebuildImmMail(file.Path(), entries, mbox->m_attachmentsFolder);  // a failed rebuild leaves the mail as cut
    result.written = true;
    if (!rebuilt) {
        result.holdsBytes = true;
        result.bytes = source.isImm ? std::move(cut) : std::move(repaired);
    }
    return result;
}

}  // namespace

MailFileResult WriteMailToFile(const MailSource& source, std::size_t index, const std::wstring& target)
{
    CPathTarget file(target);
    return WriteMail(source, index, file, false);
}

MailFileResult WriteMailToFile(const MailSource& source, std::size_t index, CScratchFile& target)
{
    MailFileResult result = WriteMail(source, index, target, true);
    // The import reads a big mail by its path: its file is closed, as a file of its own would be.
    errno = 0;
    if (result.written && ImportReadsFile(result) && !target.Close()) {
        result = MailFileResult();
        FailWrite(target, result, "error on closing");
    }
    return result;
}

bool ImportReadsFile(const MailFileResult& written)
{
    return !written.holdsBytes || written.bytes.size() > rdo::kMailParsedInMemoryBytes;
}

}  // namespace vt
