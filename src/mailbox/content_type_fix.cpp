// FixContentType: one pass over the raw mail for "\r\nContent-Type:" labels.
#include "mailbox/content_type_fix.h"

#include "cdo/header_block.h"

#include <algorithm>
#include <array>
#include <functional>

namespace vt {
namespace {

constexpr std::string_view kLabel = "\r\nContent-Type:";
constexpr std::array<std::string_view, 4> kTextTypes = {"text/html", "text/plain", " text/html", " text/plain"};

bool NamesTextType(std::string_view mail, std::size_t valueStart)
{
    const std::string_view rest = mail.substr(valueStart);
    for (std::string_view type : kTextTypes)
        if (rest.starts_with(type))  // a value cut off by the end of the mail does not match
            return true;
    return false;
}

/// True when the value after a label (blanks, tabs and folded line breaks skipped) names a container type,
/// "multipart/..." or "message/..." in any case: replacing it would lose every part of the mail.
bool NamesContainerType(std::string_view mail, std::size_t valueStart)
{
    const auto blankAt = [&](std::size_t at) { return at < mail.size() && (mail[at] == ' ' || mail[at] == '\t'); };
    std::size_t at = valueStart;
    for (;;) {
        if (blankAt(at))
            at += 1;
        else if (mail.compare(at, 2, "\r\n") == 0 && blankAt(at + 2))
            at += 3;
        else if (at < mail.size() && mail[at] == '\n' && blankAt(at + 1))
            at += 2;
        else
            break;
    }
    const std::string_view value = mail.substr(at);
    for (std::string_view type : {std::string_view("multipart/"), std::string_view("message/")})
        if (value.size() >= type.size() && EqualsNoCase(value.substr(0, type.size()), type))
            return true;
    return false;
}

}  // namespace

ContentTypeRepair FindContentTypeRepair(std::string_view mail)
{
    CContentTypeScan scan;
    scan.Feed(mail);
    return scan.Finish();
}

void CContentTypeScan::Feed(std::string_view piece)
{
    if (m_textType || piece.empty())
        return;
    // A label is looked at once the longest value it may name follows it; the bytes before that stay.
    constexpr std::size_t kKeep = kLabel.size() + 11;  // " text/plain"
    std::string joined;
    std::string_view window = piece;
    if (!m_carry.empty()) {
        joined.reserve(m_carry.size() + piece.size());
        joined.append(m_carry).append(piece);
        window = joined;
    }
    const std::size_t limit = window.size() > kKeep ? window.size() - kKeep : 0;
    Search(window, limit);
    m_carryAt += limit;
    m_carry.assign(window.substr(limit));
}

ContentTypeRepair CContentTypeScan::Finish()
{
    ContentTypeRepair repair;
    if (!m_textType)
        Search(m_carry, m_carry.size() > kLabel.size() ? m_carry.size() - kLabel.size() : 0);
    m_carry.clear();
    if (m_textType || m_first == UINT64_MAX || m_lineEnd == UINT64_MAX || NamesContainerType(m_value, 0))
        return repair;
    repair.first = static_cast<std::size_t>(m_first + 2);
    repair.lineEnd = static_cast<std::size_t>(m_lineEnd);
    return repair;
}

void CContentTypeScan::CollectValue(std::string_view window, std::uint64_t base)
{
    // Enough of the value to name its type: its leading blanks and line breaks, then the longest type tested.
    constexpr std::size_t kTypeBytes = 10;  // "multipart/"
    std::size_t at = static_cast<std::size_t>(std::max(m_valueNext, base) - base);
    for (; !m_valueDone && at < window.size(); ++at) {
        const char c = window[at];
        if (m_valueTypeAt == std::string::npos && c != ' ' && c != '\t' && c != '\r' && c != '\n')
            m_valueTypeAt = m_value.size();
        m_value.push_back(c);
        m_valueDone = m_valueTypeAt != std::string::npos && m_value.size() >= m_valueTypeAt + kTypeBytes;
    }
    m_valueNext = base + at;
}

void CContentTypeScan::Search(std::string_view window, std::size_t limit)
{
    const std::uint64_t base = m_carryAt;
    auto findLineEnd = [&](std::size_t from) {
        if (m_lineEnd != UINT64_MAX || from >= window.size())
            return;
        const std::size_t at = window.find('\r', from);
        if (at != std::string_view::npos)
            m_lineEnd = base + at;
    };
    // The first label's line and value may go on in a later piece than the label.
    if (m_first != UINT64_MAX) {
        findLineEnd(static_cast<std::size_t>(std::max<std::uint64_t>(m_first + kLabel.size(), base) - base));
        CollectValue(window, base);
    }
    if (limit == 0)
        return;
    // Labels start at offsets 0 .. limit - 1; at the end of the mail a label that ends exactly at its last byte
    // is not one. The searcher skips ahead by the label's length where a plain find stops at every line's CR.
    static const std::boyer_moore_horspool_searcher searcher(kLabel.begin(), kLabel.end());
    const char* const begin = window.data();
    const char* const end = begin + limit - 1 + kLabel.size();
    for (const char* at = std::search(begin, end, searcher); at != end; at = std::search(at + 1, end, searcher)) {
        const std::size_t offset = static_cast<std::size_t>(at - begin);
        if (m_first == UINT64_MAX) {
            m_first = base + offset;
            m_valueNext = m_first + kLabel.size();
            findLineEnd(offset + kLabel.size());
            CollectValue(window, base);
        }
        if (NamesTextType(window, offset + kLabel.size())) {
            m_textType = true;
            return;
        }
    }
}

std::string FixContentType(std::string_view mail)
{
    const ContentTypeRepair repair = FindContentTypeRepair(mail);
    if (repair.first == std::string_view::npos)
        return std::string(mail);
    std::string repaired;
    repaired.reserve(repair.first + kRepairedContentType.size() + (mail.size() - repair.lineEnd));
    repaired.append(mail.substr(0, repair.first));
    repaired.append(kRepairedContentType);
    repaired.append(mail.substr(repair.lineEnd));
    return repaired;
}

}  // namespace vt
