#include "cdo/part_line_limit.h"

#include "cdo/gobject_ptr.h"
#include "cdo/header_block.h"

#include <gmime/gmime.h>

#include <string>
#include <unordered_set>

namespace vt {
namespace {

/// What a Content-Type value says for the scan: a multipart's boundary, or that an attached mail follows.
struct TypeInfo {
    std::string boundary;
    bool attachedMail = false;
};

TypeInfo ReadType(const std::string& value)
{
    TypeInfo info;
    if (value.empty())
        return info;
    CGObjectPtr<GMimeContentType> type(g_mime_content_type_parse(nullptr, value.c_str()));
    if (!type)
        return info;
    if (g_mime_content_type_is_type(type.Get(), "multipart", "*")) {
        if (const char* boundary = g_mime_content_type_get_parameter(type.Get(), "boundary"))
            info.boundary = boundary;
    } else {
        info.attachedMail = g_mime_content_type_is_type(type.Get(), "message", "rfc822");
    }
    return info;
}

std::string_view WithoutTrailingBlanks(std::string_view line)
{
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

}  // namespace

std::size_t CutAfterBoundaryLines(std::string_view body, std::string_view contentType, std::size_t maxLines)
{
    std::unordered_set<std::string> boundaries;
    if (TypeInfo top = ReadType(std::string(contentType)); !top.boundary.empty())
        boundaries.insert(std::move(top.boundary));
    if (boundaries.empty())
        return body.size();
    std::size_t lines = 0;
    bool inHeader = false;      // in the header of a part (or of the mail attached as one)
    bool inContentType = false; // the last field of that header was Content-Type
    std::string type;
    std::size_t pos = 0;
    while (pos < body.size()) {
        const std::size_t nl = body.find('\n', pos);
        const std::size_t next = nl == std::string_view::npos ? body.size() : nl + 1;
        const std::string_view line = WithoutTrailingBlanks(body.substr(pos, next - pos - (nl != std::string_view::npos)));
        const std::size_t start = pos;
        pos = next;
        if (inHeader) {
            if (line.empty()) {
                TypeInfo info = ReadType(type);
                type.clear();
                inContentType = false;
                if (!info.boundary.empty())
                    boundaries.insert(std::move(info.boundary));
                inHeader = info.attachedMail;   // the attached mail's own header follows
            } else if (line.front() == ' ' || line.front() == '\t') {
                if (inContentType)
                    type.append(line);
            } else {
                inContentType = line.size() > 13 && EqualsNoCase(line.substr(0, 13), "Content-Type:");
                if (inContentType)
                    type.assign(line.substr(13));
            }
            continue;
        }
        if (!line.starts_with("--"))
            continue;
        std::string_view candidate = line.substr(2);
        bool closing = false;
        if (!boundaries.contains(std::string(candidate))) {
            if (!candidate.ends_with("--") || !boundaries.contains(std::string(candidate.substr(0, candidate.size() - 2))))
                continue;
            closing = true;
        }
        if (++lines > maxLines)
            return start;
        inHeader = !closing;
    }
    return body.size();
}

}  // namespace vt
