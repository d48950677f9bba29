// The reader of one mailbox file (mbox or ".imm"): its mail-offset index, raw header values and attachment markers.
#pragma once

#include "os/binary_file.h"
#include "os/message_target.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vt {

/// The rule that found a reader's offsets: a scan of an mbox or an ".imm" file (or the snapshot of one), or
/// none (offsets given any other way, which no cut can check against the file).
enum class MailboxFormat { Unknown, Mbox, Imm };

/// One open mailbox file. The file part (the base class) is opened read-only with sharing; callers cut mail n
/// by reading from m_offsets[n-1] up to m_offsets[n] through it (every cut seeks first).
/// Used by one job at a time (the busy flag keeps jobs apart); no member is thread-safe.
class CMboxFile : public CBinaryFile {
public:
    CMboxFile() = default;
    ~CMboxFile();
    CMboxFile(const CMboxFile&) = delete;
    CMboxFile& operator=(const CMboxFile&) = delete;

    /// Opens the mailbox for binary reading (others may read and write it). 1 when open, else 0. Shows nothing.
    int OpenMailbox(std::wstring path);

    /// Closes an open mailbox until it is used again; its path, index and attachment fields stay. A scan of many
    /// thousand mailboxes keeps none of them open: the system limits the files one process may hold open.
    void CloseUntilUsed();
    /// Opens the mailbox again when CloseUntilUsed closed it. True when it is open now (also when it never closed).
    /// Of the mailboxes opened again this way at most kMaxReopened stay open: using one more closes the one used
    /// longest ago until it is used again. A file that went meanwhile stays closed until used (and a file that
    /// changed is found out by the boundary checks of the cuts). Any thread, one job at a time.
    bool OpenForUse();
    /// True while the mailbox waits closed for its next use (CloseUntilUsed, or OpenForUse could not open it).
    bool IsClosedUntilUsed() const { return m_bClosedUntilUsed; }
    /// The most mailboxes OpenForUse keeps open at once.
    static constexpr std::size_t kMaxReopened = 16;

    /// Builds m_offsets of an mbox file: 0, the offset of every line feed followed by "From ", the length.
    /// Sends the progress messages to m_hNotifyWnd and stops when the busy flag is cleared. 1, or 0 when not open.
    /// Any thread (the scan worker); the progress messages wait for the UI thread.
    int BuildMboxIndex();
    /// Builds m_offsets of an ".imm" file (`path` is the mailbox file's own path): 0, then per "MIME-Version: 1.0"
    /// line after the first the start of its header block, then the length. The two header searches below run
    /// on the bytes this reader walks (the same file), not on a reopened copy. 1, or 0 when not open.
    /// Any thread (the scan worker); the progress messages wait for the UI thread.
    int BuildImmIndex(const std::wstring& path);

    /// 1 when one of the eight lines after the "MIME-Version: 1.0" line that follows the line feed at `offset`
    /// begins with "Subject:", "To:" or "From:"; reads `path` with a file object of its own; 0 when it cannot.
    int IsHeaderStartAt(std::uint64_t offset, const std::wstring& path);
    /// Walks back from the line feed at `offset` over at most ten line ends (CR LF pairs or bare line feeds) to
    /// the start of the header block; reads `path` with a file object of its own; `offset` itself when it cannot.
    std::uint64_t FindHeaderStartBefore(std::uint64_t offset, const std::wstring& path);

    /// True when the file as it is now still has a mail boundary at `offset`, where the rule that found the
    /// offsets (m_indexFormat) put one: offset 0, the end of the file, or the start of a mail as an index built
    /// now would find it (mbox: a line feed followed by "From "; ".imm": the start of the header block of a
    /// later "MIME-Version: 1.0" line, `previous` being the start of the mail before, since the index keeps its
    /// starts increasing). At the index's last offset an mbox file may also have grown by mails added at its
    /// end: the next one's "From " may follow the last mail's final line feed. Always true for offsets of no
    /// known rule. Reads through the file part without moving its position; any thread.
    bool HoldsBoundaryAt(std::uint64_t offset, std::uint64_t previous) const;

    /// Raw value of the first "From:" / "To:" / "Subject:" line with a non-empty value (every byte widened to one
    /// character, CR kept, nothing decoded); empty when there is none. Any thread; reads only the buffer.
    static std::wstring GetRawFrom(const void* data, std::uint64_t length);
    static std::wstring GetRawTo(const void* data, std::uint64_t length);
    static std::wstring GetRawSubject(const void* data, std::uint64_t length);

    /// Appends the rest of the line after every "[%ImFilePath%]" marker to m_attachmentEntries (never empties
    /// it). 1 when a marker was found, else 0.
    int CollectImmAttachments(const void* data, std::uint64_t length);

    /// Rebuilds the ".eml" file at `emlPath` (an ".imm" mail) in place as a multipart mail with the files of
    /// m_attachmentsFolder that m_attachmentEntries names. Always 1. (Implemented in imm_rebuild.cpp.)
    int RebuildEmlWithAttachments(const std::wstring& emlPath);

    /// The mail-offset index: 0, the start of every further mail, the file length. Mail n spans [n-1, n).
    std::vector<std::uint64_t> m_offsets;
    /// The rule that found m_offsets: set by the index builders, and by whoever fills m_offsets from a record of
    /// such an index (the snapshot load).
    MailboxFormat m_indexFormat = MailboxFormat::Unknown;
    /// Attachment entries of the ".imm" mail last passed to CollectImmAttachments; the caller empties it.
    std::vector<std::wstring> m_attachmentEntries;
    /// ".imm" files only: the mailbox file's folder followed by "Attachments" and a separator; set by the creator.
    std::wstring m_attachmentsFolder;
    /// Receives WM_SET_PROGRESS_RANGE and WM_SET_PROGRESS_POS while an index is built; set by the creator.
    CMessageTarget* m_hNotifyWnd = nullptr;
    /// When true the index builders walk a read-only mapping of the file; when false (the default) they read
    /// it in 64 KiB blocks. Both record the same offsets; reading is the faster walk on Linux's page cache
    /// (a mapping pays a page fault per few pages) and cannot fault when another program cuts the file.
    /// A file cut shorter while it is walked ends the index where its bytes end, on either walk.
    bool m_bAllowMapping = false;

private:
    bool m_bClosedUntilUsed = false;
    std::wstring m_closedPath;  ///< the path to open again
};

/// Mails of a mailbox: the index's offsets minus one, 0 for an empty index. Any thread.
inline std::size_t MailCount(const CMboxFile& mailbox)
{
    return mailbox.m_offsets.empty() ? 0 : mailbox.m_offsets.size() - 1;
}

/// The same count, signed as the save engines' progress counts are, and 0 when there is no mailbox. Any thread.
inline std::int64_t MailCountOf(const CMboxFile* mailbox)
{
    return mailbox ? static_cast<std::int64_t>(MailCount(*mailbox)) : 0;
}

}  // namespace vt
