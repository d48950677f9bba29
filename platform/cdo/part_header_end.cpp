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
