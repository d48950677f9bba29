/*
 * Streams one mail into a sink in pieces and can swap one header line for the repaired text: a
 * first pass only scans for the line's byte range, and a second pass copies the bytes around it.
 */
#include "jobs/repaired_mail_copy.h"

#include "mailbox/content_type_fix.h"

#include <algorithm>
#include <string_view>

namespace vt {

MailCopy CopyMailRepaired(const CMboxFile& mailbox, std::size_t index, bool repair, const MailPieceSink& sink,
                          std::wstring& reason)
{
    ContentTypeRepair place;
    if (repair) {
        CContentTypeScan scan;
        const MailCopy found = CopyMail(mailbox, index, [&](const char* data, std::size_t size) {
            scan.Feed(std::string_view(data, size));
            return true;
        }, reason);
        // A failed first pass returns its result before anything reaches the sink.
        if (found != MailCopy::Copied)
            return found;
        place = scan.Finish();
    }
    if (place.first == std::string_view::npos)
        return CopyMail(mailbox, index, sink, reason);

    // The bytes before the repaired line, the new line, then the bytes from the old line's end on.
    const std::uint64_t first = place.first;
    const std::uint64_t lineEnd = place.lineEnd;
    std::uint64_t at = 0;
    return CopyMail(mailbox, index, [&](const char* data, std::size_t size) {
        // at is the mail offset where this piece starts; e.g. first 15, lineEnd 22, 10-byte
        // pieces: piece 10..20 sends bytes 10..14 then the new line, piece 20..30 sends bytes
        // 22..29.
        const std::uint64_t start = at;
        const std::uint64_t end = at + size;
        at = end;
        if (start < first && !sink(data, static_cast<std::size_t>(std::min(end, first) - start)))
            return false;
        // start <= first also catches a line starting exactly at the piece's first byte, so the
        // new text goes out once.
        if (start <= first && first < end && !sink(kRepairedContentType.data(), kRepairedContentType.size()))
            return false;
        if (end > lineEnd) {
            const std::uint64_t from = std::max(start, lineEnd);
            return sink(data + (from - start), static_cast<std::size_t>(end - from));
        }
        return true;
    }, reason);
}

}  // namespace vt
