// Cutting one mail out of its mailbox by the offset index, with the check that the mailbox still holds it there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vt {

class CMboxFile;

/// The most bytes one read of a cut takes from the mailbox (and the most a copy holds at a time).
inline constexpr std::size_t kMailCutPiece = 1u << 20;

/// One mail of a mailbox as its index names it: mail `index` (from 0) spans m_offsets[index] up to
/// m_offsets[index + 1], and its bytes are that range without the line break it begins with (a line feed: one
/// byte; a carriage return: two, whatever the second is). A mail is held when it is below 4 GiB, lies inside
/// the file, and the file still has its boundaries where the index put them (CMboxFile::HoldsBoundaryAt: the
/// mail starts there and what follows its end is the next mail's start or the end of the file); otherwise
/// Reason() gives the end of the log line that names it. The bounds are checked when the cut is made and
/// again by Confirm once the bytes are read, so a mailbox rewritten meanwhile gives no mail rather than a mix.
/// Any thread: reads at the mail's offsets without moving the reader's position and changes nothing in it,
/// so several threads may cut mails of one reader at once.
class CMailCut {
public:
    CMailCut(const CMboxFile& mailbox, std::size_t index);

    bool IsHeld() const { return m_held; }
    const std::wstring& Reason() const { return m_reason; }
    /// The mail's bytes (without the leading line break).
    std::uint64_t Length() const { return m_length; }
    /// Reads `size` bytes of the mail from `offset` on (0: its first byte), in reads of at most kMailCutPiece.
    /// False, and the mail no longer held, when the file ends first.
    bool Read(std::uint64_t offset, void* buffer, std::size_t size);
    /// Checks the mail's bounds again once its bytes are taken. False, and the mail no longer held, when the
    /// mailbox changed.
    bool Confirm();

private:
    bool Fail(const wchar_t* reason);
    bool BoundsHold() const;

    const CMboxFile& m_mailbox;
    std::size_t m_index;
    std::uint64_t m_start = 0;   ///< the first byte after the leading line break
    std::uint64_t m_length = 0;
    bool m_held = false;
    std::wstring m_reason;
};

/// The reason given for a mail of `length` bytes for which no memory can be had.
std::wstring NoMemoryForMail(std::uint64_t length);

/// Cuts mail `index` of `mailbox` into `bytes` (checked, read, confirmed). False with `reason` when the mail is
/// not held or there is no memory for it; `bytes` is then empty. Any thread.
bool CutMailBytes(const CMboxFile& mailbox, std::size_t index, std::string& bytes, std::wstring& reason);

/// Takes the bytes of a mail piece by piece, in order; false ends the copy.
using MailPieceSink = std::function<bool(const char* data, std::size_t size)>;

/// How a copy ended.
enum class MailCopy {
    Copied,      ///< the sink took the whole mail, and the mailbox still held it afterwards
    NotHeld,     ///< the mailbox does not hold the mail (`reason` set); what the sink took is not the mail
    SinkFailed,  ///< the sink refused a piece
};

/// Copies mail `index` of `mailbox` into `sink` in pieces of at most kMailCutPiece bytes, then confirms it. Any
/// thread.
MailCopy CopyMail(const CMboxFile& mailbox, std::size_t index, const MailPieceSink& sink, std::wstring& reason);

}  // namespace vt
