/*
 * Counts the boundary lines of a mail body line by line, learning the boundaries of nested
 * multiparts from the part headers, and uses that count to find where to cut a body after a given
 * number of boundary lines. CBoundaryLineCounter starts from the boundary of the top-level
 * Content-Type. After each opening boundary line it reads the part header, gathering the
 * Content-Type value with its folded lines and adding any boundary it names when the header's
 * empty line arrives. A message/rfc822 part keeps it in header mode for the attached mail's own
 * header. CutAfterBoundaryLines first counts the lines that start with "--" and skips the parsing
 * when there are few enough.
 */
#include "cdo/part_line_limit.h"

#include "cdo/gmime_library.h"
#include "cdo/gobject_ptr.h"
#include "cdo/header_block.h"

#include <gmime/gmime.h>

namespace vt {
namespace {

/// What a Content-Type value says for the count: a multipart's boundary, or that an attached mail follows.
struct TypeInfo {
    std::string boundary;
    bool attachedMail = false;
};

// An empty or unparsable value, and a multipart without a boundary parameter, give an empty
// boundary.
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
    // Strips trailing blanks and the line break, so that "--b \r\n" compares as "--b".
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return line;
}

}  // namespace

CBoundaryLineCounter::CBoundaryLineCounter(std::string_view contentType)
{
    EnsureGMimeInitialised();  // the content types are read by GMime
    if (TypeInfo top = ReadType(std::string(contentType)); !top.boundary.empty())
        m_boundaries.insert(std::move(top.boundary));
}

bool CBoundaryLineCounter::Feed(std::string_view rawLine)
{
    // Without a top-level boundary nothing is counted, and no line is ever a boundary line.
    if (m_boundaries.empty())
        return false;
    const std::string_view line = WithoutTrailingBlanks(rawLine);
    if (m_inHeader) {
        if (line.empty()) {
            TypeInfo info = ReadType(m_type);
            m_type.clear();
            m_inContentType = false;
            if (!info.boundary.empty())
                m_boundaries.insert(std::move(info.boundary));
            // The header ends at its empty line; for an attached mail, header mode continues into
            // that mail's own header.
            m_inHeader = info.attachedMail;   // the attached mail's own header follows
        } else if (line.front() == ' ' || line.front() == '\t') {
            // Folded lines are appended only while the current field is Content-Type, and the
            // gathered value is capped at about 4096 characters.
            if (m_inContentType && m_type.size() < 4096)
                m_type.append(line);
        } else {
            // The name is matched ignoring case and must be followed by some value; any other
            // field name ends the gathering of Content-Type.
            m_inContentType = line.size() > 13 && EqualsNoCase(line.substr(0, 13), "Content-Type:");
            if (m_inContentType)
                m_type.assign(line.substr(13, 4096));
        }
        return false;
    }
    if (!line.starts_with("--"))
        return false;
    const std::string_view candidate = line.substr(2);
    bool closing = false;
    // "--b" with b known opens a part; "--b--" closes one and starts no part header.
    if (!m_boundaries.contains(std::string(candidate))) {
        if (!candidate.ends_with("--") || !m_boundaries.contains(std::string(candidate.substr(0, candidate.size() - 2))))
            return false;
        closing = true;
    }
    // Both opening and closing lines are counted.
    ++m_count;
    m_inHeader = !closing;
    return true;
}

std::size_t CutAfterBoundaryLines(std::string_view body, std::string_view contentType, std::size_t maxLines)
{
    // Every boundary line starts with "--": a body with no more such lines than the bound is read whole.
    std::size_t dashLines = body.starts_with("--") ? 1 : 0;
    // The scan stops as soon as the count passes maxLines; the exact total beyond that is not
    // needed.
    for (std::size_t at = body.find("\n--"); at != std::string_view::npos && dashLines <= maxLines;
         at = body.find("\n--", at + 1))
        ++dashLines;
    if (dashLines <= maxLines)
        return body.size();
    CBoundaryLineCounter counter(contentType);
    if (!counter.HasBoundaries())
        return body.size();
    std::size_t pos = 0;
    while (pos < body.size()) {
        const std::size_t nl = body.find('\n', pos);
        const std::size_t next = nl == std::string_view::npos ? body.size() : nl + 1;
        if (counter.Feed(body.substr(pos, next - pos)) && counter.Count() > maxLines) {
            // The line break before a boundary line belongs to the boundary, not to the part it ends.
            if (pos >= 2 && body.substr(pos - 2, 2) == "\r\n")
                return pos - 2;
            // The returned offset excludes the break before the boundary line: for "x\r\n--b" it
            // is the offset of the "\r".
            return pos > 0 && body[pos - 1] == '\n' ? pos - 1 : pos;
        }
        pos = next;
    }
    // Reached when fewer than maxLines + 1 lines are counted boundaries: the body is kept whole.
    return body.size();
}

}  // namespace vt
