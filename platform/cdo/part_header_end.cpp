#include "cdo/part_header_end.h"


#include <algorithm>

namespace vt {
namespace {

/// True for "name:" lines whose name is printable US-ASCII without blanks (blanks before the colon allowed).
bool IsFieldLine(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && line[i] > ' ' && line[i] < 0x7F && line[i] != ':')
        ++i;
    if (i == 0)
        return false;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    return i < line.size() && line[i] == ':';
}

bool IsEmptyLine(std::string_view line) { return line.empty() || line == "\n" || line == "\r\n"; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool HasMessageWord(std::string_view line)
{
    constexpr std::string_view kWord = "message";
    for (std::size_t i = 0; i + kWord.size() <= line.size(); ++i) {
        std::size_t k = 0;
        while (k < kWord.size() && (line[i + k] | 0x20) == kWord[k])
            ++k;
        if (k == kWord.size())
            return true;
    }
    return false;
}

/// True when no part header of `body` can lack its empty line, judged from the text alone: each line that
/// starts with "--" (every boundary line does) is followed by header fields and folded lines up to a line of
/// blanks, and none of those names anything "message" (a mail attached as a part brings a header of its own).
/// Saves the boundary bookkeeping for the mails that need no line put in, which are nearly all.
bool NoPartHeaderCanLackItsEnd(std::string_view body)
{
    std::size_t pos = body.starts_with("--") ? 0 : body.find("\n--");
    while (pos != std::string_view::npos) {
        pos = body.find('\n', pos + 1);  // past the "--" line
        while (pos != std::string_view::npos && ++pos < body.size()) {
            const std::size_t nl = body.find('\n', pos);
            const std::string_view line = body.substr(pos, nl == std::string_view::npos ? body.npos : nl - pos + 1);
            if (std::all_of(line.begin(), line.end(), IsBlank))
                break;  // the header's end
            if ((line.front() != ' ' && line.front() != '\t' && !IsFieldLine(line)) || HasMessageWord(line))
                return false;
            pos = nl;
        }
        if (pos == std::string_view::npos || pos >= body.size())
            break;
        pos = body.find("\n--", pos);
    }
    return true;
}

}  // namespace

std::string_view CPartHeaderEnds::Feed(std::string_view line)
{
    std::string_view before;
    if (m_counter.InPartHeader() && !IsEmptyLine(line) && line.front() != ' ' && line.front() != '\t'
        && !IsFieldLine(line)) {
        before = m_break;
        m_counter.Feed(before);   // ends the header as its empty line would
    }
    if (m_counter.Feed(line))
        m_break = line.ends_with("\r\n") ? std::string_view("\r\n") : std::string_view("\n");
    return before;
}

bool EndPartHeaders(std::string_view body, std::string_view contentType, std::string& fixed)
{
    if (NoPartHeaderCanLackItsEnd(body))
        return false;
    CPartHeaderEnds ends(contentType);
    if (!ends.HasBoundaries())
        return false;
    std::string out;
    std::size_t copied = 0;   // body bytes already in `out`
    bool changed = false;
    for (std::size_t pos = 0; pos < body.size();) {
        const std::size_t nl = body.find('\n', pos);
        const std::size_t next = nl == std::string_view::npos ? body.size() : nl + 1;
        const std::string_view before = ends.Feed(body.substr(pos, next - pos));
        if (!before.empty()) {
            if (!changed)
                out.reserve(body.size() + 64);
            out.append(body.substr(copied, pos - copied));
            out.append(before);
            copied = pos;
            changed = true;
        }
        pos = next;
    }
    if (!changed)
        return false;
    out.append(body.substr(copied));
    fixed = std::move(out);
    return true;
}

}  // namespace vt
