// Cuts one mail from its mailbox (CMailCut) into a stand-alone RFC 822 file on any of several threads at once
// (the PST import's workers); the jobs' WriteMailAsEml does the same on the one thread that owns the reader.
#pragma once

#include <cstdint>
#include <string>

namespace vt {

class CMboxFile;
class CScratchFile;

/// The mailbox a mail is cut from and how its mails are written.
struct MailSource {
    const CMboxFile* mbox = nullptr;
    bool isImm = false;                 ///< ".imm": no content-type repair
    bool hasAttachmentsFolder = false;  ///< ".imm" with its "Attachments" folder: mails naming files are rebuilt
};

/// Whether the file was written, and else why not (for the log).
struct MailFileResult {
    bool written = false;
    bool notHeld = false;  ///< the mailbox does not hold the mail as its index says; `reason` is the log's text
    std::string reason;
    /// The file's bytes, when they were written from memory as they are (not in pieces, not rebuilt), so that
    /// whoever reads the file next can take them instead.
    bool holdsBytes = false;
    std::string bytes;
};

/// Writes mail `index` (from 0) of `source` to `target` (created, or truncated when it exists): without the
/// line break its range starts with (LF: one byte, CR: two), an mbox mail through FixContentType, an ".imm"
/// mail that names attachment files rebuilt as a multipart mail. A mailbox that no longer holds the mail where
/// its index says (no file is made), or a file that cannot be created or fully written, gives `written` false
/// with the reason; a partly written file is removed. Any thread: reads the mailbox without moving its position and keeps no state.
MailFileResult WriteMailToFile(const MailSource& source, std::size_t index, const std::wstring& target);

/// The same into a worker's reusable file, written over from its start. A mail written from memory as it is
/// (`holdsBytes`) leaves the file open for the next mail; any other (written in pieces, rebuilt) is closed, for
/// whoever reads it by its path. A file that cannot be fully written is removed. The thread that owns `target`.
MailFileResult WriteMailToFile(const MailSource& source, std::size_t index, CScratchFile& target);

/// Whether the import of a mail written as `written` says reads its file by its path (and may keep reading it
/// until the mail is stored), rather than taking the bytes held in `written`. Any thread.
bool ImportReadsFile(const MailFileResult& written);

}  // namespace vt
