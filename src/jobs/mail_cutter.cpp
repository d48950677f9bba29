#include "jobs/mail_cutter.h"

#include "jobs/job_texts.h"
#include "mailbox/mbox_file.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>

namespace vt {

CMailCut::CMailCut(const CMboxFile& mailbox, std::size_t index) : m_mailbox(mailbox), m_index(index)
{
    const auto& offsets = mailbox.m_offsets;
    if (!mailbox.IsOpen()) {
        // A scanned mailbox that cannot be opened again went or changed since the scan.
        Fail(mailbox.IsClosedUntilUsed() ? kReasonMailboxChanged : kReasonMailboxNotOpen);
        return;
    }
    if (offsets.size() < 2 || index >= offsets.size() - 1) {
        Fail(kReasonNoSuchMail);
        return;
    }
    const std::uint64_t start = offsets[index];
    const std::uint64_t end = offsets[index + 1];
    if (end < start) {
        Fail(kReasonOffsetsOutOfOrder);
        return;
    }
    // The length of a mail is a 32-bit count: a larger one is refused rather than cut short.
    if (end - start > std::numeric_limits<std::uint32_t>::max()) {
        Fail(kReasonMailTooLarge);
        return;
    }
    if (!BoundsHold()) {
        // Asked only now: the checks of an mbox file's boundaries need not know its length.
        Fail(end > mailbox.GetLength() ? kReasonMailboxShorter : kReasonMailboxChanged);
        return;
    }
    // A mail begins at the line break before its first line: LF drops one byte, CR drops two.
    unsigned char first = 0;
    if (end > start && mailbox.ReadAt(start, &first, 1) != 1) {
        Fail(kReasonMailboxShorter);
        return;
    }
    const std::uint64_t drop = std::min<std::uint64_t>(first == 0x0A ? 1 : first == 0x0D ? 2 : 0, end - start);
    m_start = start + drop;
    m_length = end - start - drop;
    // The next mail begins at the line feed of a CR LF line break: its carriage return, the mail's last byte, is
    // that break's too, and stays out of this mail as the line feed stays out of the next.
    if (index + 2 < offsets.size() && m_length > 0) {
        unsigned char lineBreak[2] = {};
        // One byte only: the file now ends with this mail (cut short after it), which is then cut as before.
        const auto read = mailbox.ReadAt(end - 1, lineBreak, 2);
        if (read == 0) {
            Fail(kReasonMailboxShorter);
            return;
        }
        if (lineBreak[0] == 0x0D && (read == 1 || lineBreak[1] == 0x0A))
            --m_length;
    }
    m_held = true;
}

bool CMailCut::Fail(const wchar_t* reason)
{
    m_held = false;
    m_reason = reason;
    return false;
}

bool CMailCut::BoundsHold() const
{
    const auto& offsets = m_mailbox.m_offsets;
    const std::uint64_t start = offsets[m_index];
    const std::uint64_t end = offsets[m_index + 1];
    // An index out of order right after this mail (a damaged snapshot) names no next start to check its end
    // against: the mail after it is refused as out of order, and this one is cut as the index says.
    const bool nextInOrder = m_index + 2 >= offsets.size() || offsets[m_index + 2] >= end;
    return m_mailbox.HoldsBoundaryAt(start, m_index > 0 ? offsets[m_index - 1] : 0) &&
           (!nextInOrder || m_mailbox.HoldsBoundaryAt(end, start));
}

bool CMailCut::Read(std::uint64_t offset, void* buffer, std::size_t size)
{
    if (!m_held)
        return false;
    if (offset > m_length || size > m_length - offset)
        return Fail(kReasonNoSuchMail);
    auto* out = static_cast<char*>(buffer);
    for (std::size_t done = 0; done < size;) {
        const std::size_t want = std::min(size - done, kMailCutPiece);
        if (m_mailbox.ReadAt(m_start + offset + done, out + done, want) != want)
            return Fail(kReasonMailboxShorter);
        done += want;
    }
    return true;
}

bool CMailCut::Confirm()
{
    if (!m_held)
        return false;
    return BoundsHold() || Fail(kReasonMailboxChanged);
}

std::wstring NoMemoryForMail(std::uint64_t length)
{
    return L"no memory for a mail of " + std::to_wstring(length) + L" bytes";
}

bool CutMailBytes(const CMboxFile& mailbox, std::size_t index, std::string& bytes, std::wstring& reason)
{
    bytes.clear();
    CMailCut cut(mailbox, index);
    if (!cut.IsHeld()) {
        reason = cut.Reason();
        return false;
    }
    try {
        bytes.resize(static_cast<std::size_t>(cut.Length()));
    } catch (const std::bad_alloc&) {
        reason = NoMemoryForMail(cut.Length());
        return false;
    }
    if (!cut.Read(0, bytes.data(), bytes.size()) || !cut.Confirm()) {
        bytes = std::string();
        reason = cut.Reason();
        return false;
    }
    return true;
}

MailCopy CopyMail(const CMboxFile& mailbox, std::size_t index, const MailPieceSink& sink, std::wstring& reason)
{
    CMailCut cut(mailbox, index);
    if (!cut.IsHeld()) {
        reason = cut.Reason();
        return MailCopy::NotHeld;
    }
    const std::size_t pieceSize = static_cast<std::size_t>(std::min<std::uint64_t>(cut.Length(), kMailCutPiece));
    std::unique_ptr<char[]> piece(new (std::nothrow) char[std::max<std::size_t>(pieceSize, 1)]);
    if (!piece) {
        reason = NoMemoryForMail(cut.Length());
        return MailCopy::NotHeld;
    }
    for (std::uint64_t at = 0; at < cut.Length();) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(cut.Length() - at, pieceSize));
        if (!cut.Read(at, piece.get(), want)) {
            reason = cut.Reason();
            return MailCopy::NotHeld;
        }
        if (!sink(piece.get(), want))
            return MailCopy::SinkFailed;
        at += want;
    }
    if (!cut.Confirm()) {
        reason = cut.Reason();
        return MailCopy::NotHeld;
    }
    return MailCopy::Copied;
}

}  // namespace vt
