#include "cdo/part_header_end.h"

#include "cdo/header_block.h"
#include "cdo/part_line_limit.h"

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

bool IsEmptyLine(std::string_view line) { return line == "\n" || line == "\r\n" || line.empty(); }

}  // namespace

bool EndPartHeaders(std::string_view body, std::string_view contentType, std::string& fixed)
{
    CBoundaryLineCounter counter(contentType);
    if (!counter.HasBoundaries())
        return false;
    std::string out;
    std::size_t copied = 0;   // body bytes already in `out`
    bool changed = false;
    std::string_view previousBreak = "\n";
    std::size_t pos = 0;
    while (pos < body.size()) {
        const std::size_t nl = body.find('\n', pos);
        const std::size_t next = nl == std::string_view::npos ? body.size() : nl + 1;
        const std::string_view line = body.substr(pos, next - pos);
        if (counter.InPartHeader() && !IsEmptyLine(line) && line.front() != ' ' && line.front() != '\t'
            && !IsFieldLine(line)) {
            if (!changed)
                out.reserve(body.size() + 64);
            out.append(body.substr(copied, pos - copied));
            out.append(previousBreak);
            copied = pos;
            changed = true;
            counter.Feed(previousBreak);   // ends the header as its empty line would
        }
        counter.Feed(line);
        previousBreak = line.ends_with("\r\n") ? std::string_view("\r\n") : std::string_view("\n");
        pos = next;
    }
    if (!changed)
        return false;
    out.append(body.substr(copied));
    fixed = std::move(out);
    return true;
}

bool EndPartHeadersOfMail(std::string_view mail, std::string& fixed)
{
    CHeaderBlock header;
    if (!header.Parse(mail))
        return false;
    const std::string* contentType = header.Find("Content-Type");
    const std::size_t bodyOffset = std::min(header.BodyOffset(), mail.size());
    std::string body;
    if (!contentType || !EndPartHeaders(mail.substr(bodyOffset), *contentType, body))
        return false;
    fixed.assign(mail.substr(0, bodyOffset));
    fixed.append(body);
    return true;
}

}  // namespace vt
