#include "web/preview_excerpt.h"

#include <algorithm>
#include <cctype>

namespace vt {
namespace {

bool IsUtf8Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

/// The length of a UTF-8 sequence that `lead` begins; 1 for any byte that begins none.
std::size_t Utf8SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC2)
        return 2;
    return 1;
}

/// How many of the first `count` bytes of `bytes` to keep so that no UTF-8 sequence is cut in two.
std::size_t WholeUtf8Prefix(std::string_view bytes, std::size_t count)
{
    if (count == 0 || count >= bytes.size() || !IsUtf8Continuation(static_cast<unsigned char>(bytes[count])))
        return count;
    std::size_t lead = count;
    while (lead > 0 && count - lead < 3 && IsUtf8Continuation(static_cast<unsigned char>(bytes[lead - 1])))
        --lead;
    if (lead == 0)
        return count;
    --lead;
    return Utf8SequenceLength(static_cast<unsigned char>(bytes[lead])) > count - lead ? lead : count;
}

std::string Lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

/// The value of the first field `name` (lower case, with its colon) of a header block in lower case, up to its
/// line's end; npos-free: empty when there is none.
std::string_view FieldValue(std::string_view header, std::string_view name)
{
    for (std::size_t at = 0; at < header.size();) {
        const std::size_t end = std::min(header.find('\n', at), header.size());
        const std::string_view line = header.substr(at, end - at);
        if (line.starts_with(name)) {
            std::string_view value = line.substr(name.size());
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            return value;
        }
        at = end + 1;
    }
    return {};
}

}  // namespace

void CPreviewExcerpt::Feed(std::string_view piece)
{
    while (!piece.empty()) {
        const std::size_t lineFeed = piece.find('\n');
        AddToLine(piece.substr(0, std::min(lineFeed, piece.size())));
        if (lineFeed == std::string_view::npos)
            return;
        EndLine();
        piece.remove_prefix(lineFeed + 1);
    }
}

std::string CPreviewExcerpt::Take()
{
    if (!m_lineHead.empty()) {
        const std::string head = std::move(m_lineHead);
        m_lineHead.clear();
        m_headDecided = true;
        KeepLineBytes(head);
    }
    std::string out = std::move(m_out);
    m_out.clear();
    return out;
}

void CPreviewExcerpt::AddToLine(std::string_view bytes)
{
    if (bytes.empty())
        return;
    m_lineSeen += bytes.size();
    m_lineEndsInCr = bytes.back() == '\r';
    if (m_zone == Zone::Content && !m_headDecided) {
        // A line that begins with "--" may be a boundary: it is kept whatever the part's bound says.
        const std::size_t take = std::min<std::size_t>(2 - m_lineHead.size(), bytes.size());
        m_lineHead.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (m_lineHead.size() < 2)
            return;
        m_headDecided = true;
        m_boundaryLine = m_lineHead == "--";
        const std::string head = std::move(m_lineHead);
        m_lineHead.clear();
        KeepLineBytes(head);
    }
    KeepLineBytes(bytes);
}

std::size_t CPreviewExcerpt::Room() const
{
    const auto left = [](std::size_t bound, std::size_t used) { return used < bound ? bound - used : 0; };
    if (m_lineCut)
        return 0;
    if (m_zone == Zone::MailHeader)
        return std::min(left(kExcerptHeaderLine, m_lineKept), left(kExcerptMailHeader, m_zoneKept));
    const std::size_t total = left(kExcerptTotal, m_bodyKept);
    if (m_zone == Zone::PartHeader)
        return std::min({left(kExcerptHeaderLine, m_lineKept), left(kExcerptPartHeader, m_zoneKept), total});
    if (m_boundaryLine)
        return std::min(left(kExcerptBoundaryLine, m_lineKept), total);
    return std::min(left(m_partIsText ? kExcerptTextPart : kExcerptOtherPart, m_zoneKept), total);
}

void CPreviewExcerpt::KeepLineBytes(std::string_view bytes)
{
    if (bytes.empty())
        return;
    const std::size_t room = Room();
    if (bytes.size() <= room) {
        m_out.append(bytes);
        Kept(bytes.size());
        return;
    }
    const std::size_t keep = WholeUtf8Prefix(bytes, room);
    m_out.append(bytes.substr(0, keep));
    Kept(keep);
    LeftOut();
}

void CPreviewExcerpt::Kept(std::size_t count)
{
    m_lineKept += count;
    if (!m_boundaryLine)
        m_zoneKept += count;
    if (m_zone != Zone::MailHeader)
        m_bodyKept += count;
}

void CPreviewExcerpt::LeftOut()
{
    m_cut = true;
    m_lineCut = true;
    if (m_zone == Zone::Content && !m_boundaryLine) {
        m_textCut = m_textCut || m_partIsText;
        m_zoneKept = kExcerptTotal + kExcerptOtherPart;  // nothing more of this part's content
    }
}

void CPreviewExcerpt::EndLine()
{
    if (!m_lineHead.empty()) {
        // A content line of one byte.
        const std::string head = std::move(m_lineHead);
        m_lineHead.clear();
        m_headDecided = true;
        KeepLineBytes(head);
    }
    const bool empty = m_lineSeen == 0 || (m_lineSeen == 1 && m_lineEndsInCr);
    // The line feed of a line that kept something, and the empty line that ends a header block, always stay; a
    // line left out whole goes with its line feed.
    const bool headerEnd = empty && m_zone != Zone::Content;
    const bool bodyFull = m_zone != Zone::MailHeader && m_bodyKept >= kExcerptTotal;
    if (!bodyFull && (m_lineKept > 0 || headerEnd || (empty && Room() > 0))) {
        m_out.push_back('\n');
        if (m_zone != Zone::MailHeader)
            ++m_bodyKept;
        if (!m_boundaryLine)
            ++m_zoneKept;
    } else {
        LeftOut();
    }
    if (headerEnd) {
        StartContent();
    } else if (m_zone == Zone::Content && m_boundaryLine) {
        m_zone = Zone::PartHeader;
        m_zoneKept = 0;
        m_headerAt = m_out.size();
    }
    m_headDecided = false;
    m_boundaryLine = false;
    m_lineSeen = 0;
    m_lineKept = 0;
    m_lineEndsInCr = false;
    m_lineCut = false;
}

void CPreviewExcerpt::StartContent()
{
    const std::string header = Lowered(std::string_view(m_out).substr(std::min(m_headerAt, m_out.size())));
    const std::string_view type = FieldValue(header, "content-type:");
    const bool text = type.empty() || type.starts_with("text/");
    m_partIsText = text && FieldValue(header, "content-disposition:").find("attachment") == std::string_view::npos;
    m_zone = Zone::Content;
    m_zoneKept = 0;
}

}  // namespace vt
