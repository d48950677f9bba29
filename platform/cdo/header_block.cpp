/*
 * Splits the top-level header of a raw mail into named fields with raw values and finds where the
 * body starts; lookups by name ignore ASCII case and return the first match. Parse must run before
 * Find, Fields or BodyOffset give anything.
 */
#include "cdo/header_block.h"

namespace vt {

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

namespace {
bool IsFieldNameChar(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    // Printable ASCII other than ":", so a space ends the name: "X Y: z" is no field.
    return u > 32 && u < 127 && c != ':';
}
}  // namespace

bool CHeaderBlock::Parse(std::string_view mail)
{
    m_fields.clear();
    std::size_t pos = 0;
    if (mail.starts_with("From ")) {
        std::size_t lineFeed = mail.find('\n');
        pos = lineFeed == std::string_view::npos ? mail.size() : lineFeed + 1;
    }
    // Stays the full length when no blank line or non-field line ends the header.
    m_bodyOffset = mail.size();
    while (pos < mail.size()) {
        std::size_t lineFeed = mail.find('\n', pos);
        std::size_t next = lineFeed == std::string_view::npos ? mail.size() : lineFeed + 1;
        std::string_view line = mail.substr(pos, (lineFeed == std::string_view::npos ? mail.size() : lineFeed) - pos);
        // Lines may end in LF or CRLF.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty()) {
            m_bodyOffset = next;
            break;
        }
        // A continuation is appended after a CRLF: "Subject: a" then " b" gives the value " a\r\n
        // b". A blank-led first line is no continuation and fails the field test below.
        if ((line[0] == ' ' || line[0] == '\t') && !m_fields.empty()) {
            std::string& value = m_fields.back().value;
            value += "\r\n";
            value += line;
            pos = next;
            continue;
        }
        std::size_t nameEnd = 0;
        while (nameEnd < line.size() && IsFieldNameChar(line[nameEnd]))
            ++nameEnd;
        std::size_t colon = nameEnd;
        while (colon < line.size() && (line[colon] == ' ' || line[colon] == '\t'))
            ++colon;   // "Subject :" is read as a field too
        // A non-field first line means no mail; a later one is not skipped, as a blank line is,
        // but begins the body.
        if (nameEnd == 0 || colon >= line.size() || line[colon] != ':') {
            if (m_fields.empty())
                return false;
            m_bodyOffset = pos;   // a line that is no field: the body starts here
            break;
        }
        // The value keeps everything after the colon, its leading blank included.
        m_fields.push_back({std::string(line.substr(0, nameEnd)), std::string(line.substr(colon + 1))});
        pos = next;
    }
    return !m_fields.empty();
}

const std::string* CHeaderBlock::Find(std::string_view name) const
{
    for (const Field& field : m_fields)
        if (EqualsNoCase(field.name, name))
            return &field.value;
    return nullptr;
}

}  // namespace vt
