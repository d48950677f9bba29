/*
 * Scans a mail's raw header text without parsing it: whether a line can open a field, where the
 * header block ends, the length of a leading mbox line, and the unfolded value of one field.
 * FindHeaderEnd uses IsFieldLine to tell field lines from body text. WithBlankLine pads a block
 * that FindHeaderEnd ended without a blank line. The functions keep no state.
 */
#include "rdo/header_scan.h"

#include "os/text_convert.h"

namespace vt::rdo {

bool IsFieldLine(std::string_view line)
{
    const std::size_t colon = line.find(':');
    // A colon at offset 0 leaves an empty name, so the line is no field.
    if (colon == std::string_view::npos || colon == 0)
        return false;
    // Only bytes 33 to 126 may form the name, so a space before the colon, as in "Subject : x",
    // rejects the line.
    for (char c : line.substr(0, colon))
        if (static_cast<unsigned char>(c) < 33 || static_cast<unsigned char>(c) > 126)
            return false;
    return true;
}

HeaderEnd FindHeaderEnd(std::string_view s, std::size_t from)
{
    // A text that opens with a blank line has an empty header block; this is checked only when
    // searching from the start.
    if (from == 0) {
        if (s.starts_with("\n"))
            return {1, true};
        if (s.starts_with("\r\n"))
            return {2, true};
    }
    // Text that does not open with a field is no header block; only a blank line can end it.
    const bool fields = IsFieldLine(s.substr(0, s.find('\n')));
    // Each line feed is looked at once; `from` skips those already checked by an earlier call on a
    // shorter prefix.
    for (std::size_t i = from; (i = s.find('\n', i)) != std::string_view::npos; ++i) {
        // A line feed followed by another, or by CRLF, is the blank line, and the end lies just
        // past it; e.g. "A: 1\n\nbody" gives {6, true}.
        if (i + 1 < s.size() && s[i + 1] == '\n')
            return {i + 2, true};
        if (i + 2 < s.size() && s[i + 1] == '\r' && s[i + 2] == '\n')
            return {i + 3, true};
        // Text without fields ends only at a blank line, and a line feed at the very end leaves
        // the next line unknown.
        if (!fields || i + 1 >= s.size())
            break;
        const char next = s[i + 1];
        if (next == ' ' || next == '\t')
            continue;
        const std::size_t lineEnd = s.find('\n', i + 1);
        if (lineEnd == std::string_view::npos)
            break;  // the line may not be whole yet
        // After a field, a line that is neither folded nor a field starts the body, so the block
        // ends just before it.
        if (!IsFieldLine(s.substr(i + 1, lineEnd - i - 1)))
            return {i + 1, false};
    }
    return {};
}

std::size_t MboxFromLineLength(std::string_view s)
{
    if (!s.starts_with("From "))
        return 0;
    // With no line feed, the whole text counts as the separator line.
    const std::size_t nl = s.find('\n');
    return nl == std::string_view::npos ? s.size() : nl + 1;
}

std::string FieldValue(std::string_view block, std::string_view name)
{
    std::size_t pos = 0;
    while (pos < block.size()) {
        std::size_t nl = block.find('\n', pos);
        if (nl == std::string_view::npos)
            nl = block.size();
        const std::string_view line = block.substr(pos, nl - pos);
        pos = nl + 1;
        // A line matches only when the colon comes right after the name, so "Subject :" or a
        // longer name that starts with `name` is passed over.
        if (line.size() <= name.size() || line[name.size()] != ':' || LowerAscii(std::string(line.substr(0, name.size()))) != LowerAscii(std::string(name)))
            continue;
        std::string value(line.substr(name.size() + 1));
        // Continuation lines.
        while (pos < block.size() && (block[pos] == ' ' || block[pos] == '\t')) {
            nl = block.find('\n', pos);
            if (nl == std::string_view::npos)
                nl = block.size();
            value += block.substr(pos, nl - pos);
            pos = nl + 1;
        }
        return TrimWhiteSpace(value);
    }
    return {};
}

std::string WithBlankLine(std::string_view headerBlock, const HeaderEnd& end)
{
    std::string block(headerBlock);
    // The added line break follows the block's style: CRLF when the block ends in one, otherwise
    // LF.
    if (!end.blankLine)
        block += headerBlock.ends_with("\r\n") ? "\r\n" : "\n";
    return block;
}

}  // namespace vt::rdo
