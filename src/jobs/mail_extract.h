// Cutting one mail out of its mailbox file into a stand-alone mail file (".eml", or ".mht" for the preview).
#pragma once

#include "jobs/mail_cutter.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vt {

class CMboxFile;

/// The mailbox a job works on: its reader (owned by its entry) and its ".imm" flags.
struct MailboxInHand {
    CMboxFile* pMboxFile = nullptr;
    bool bIsImm = false;
    bool bHasAttachmentsFolder = false;
    std::wstring strPath;  ///< the mailbox file's path, for log lines
};

/// What becomes of an ".imm" mail's attachment markers.
enum class ImmMarkers {
    Rebuild,      ///< the save engines: a mail that names attachment files is rebuilt with them (needs the folder)
    CollectOnly,  ///< the preview: the markers stay in the reader's m_attachmentEntries; nothing is rebuilt
};

/// The outcome of writing one mail. When `bWritten` is false the target does not exist (or was removed), and
/// `strReason` says why, for the log line the caller writes (mailbox, mail number and reason).
struct MailWriteResult {
    bool bWritten = false;
    std::wstring strReason;
};

/// Reads mail `index` of `mailbox` into `bytes` without its leading line break (LF: one byte; CR: two bytes,
/// whatever the second); nothing repaired. False with `reason` set when the mailbox no longer holds the mail
/// where its index says (CMailCut) or cannot be read. Any thread: reads at the mail's offsets without moving
/// the reader's position and changes nothing in the reader, so several threads may cut mails of one reader at once.
bool CutMail(const MailboxInHand& mailbox, std::size_t index, std::string& bytes, std::wstring& reason);

/// Writes a mail to `targetPath` piece by piece, under a hidden name, and puts it in place once whole: `copy`
/// hands the mail's pieces to the sink it is given (CopyMail, or a copy that repairs them) and says how it ended,
/// with the reason of a mail the mailbox no longer holds. Nothing stays under the target's name on failure.
/// Any thread.
MailWriteResult WriteMailPieces(const std::wstring& targetPath,
                                const std::function<MailCopy(const MailPieceSink& sink, std::wstring& reason)>& copy);

/// Writes mail `index` (0-based) of `mailbox` to `targetPath` (created, or truncated): the mail's bytes without
/// the line break it begins with (LF: one byte; CR: two bytes, whatever the second), repaired by FixContentType
/// for an mbox mail, and for an ".imm" mail its markers handled as `markers` says. Reads only where the mail
/// lies: an ".imm" mail is copied in pieces (its markers collected on the way, and a rebuild reads the written
/// file and streams the attachment files), an mbox mail held in one buffer of its size.
/// A mail the mailbox no longer holds where its index says (CMailCut) is not written: no file, and the reason
/// is returned; so are a target that cannot be created and a failing read or write (the partial target is
/// removed). The calling job's thread; for ".imm" mails fills the reader's m_attachmentEntries (emptied again
/// after a rebuild).
MailWriteResult WriteMailAsEml(const MailboxInHand& mailbox, std::size_t index, const std::wstring& targetPath,
                               ImmMarkers markers = ImmMarkers::Rebuild);

}  // namespace vt
