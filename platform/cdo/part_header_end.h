// Part headers that run into their content without the empty line between them: the line is put back, so that
// the content stays the part's instead of being read as broken header fields.
#pragma once

#include "cdo/part_line_limit.h"

#include <string>
#include <string_view>

namespace vt {

/// Finds, line by line, where a part header of a mail's multiparts (or the header of a mail attached as a part)
/// meets a line that is neither a header field ("name:" with a name of printable characters), a folded
/// continuation nor empty: the header ends there, as if its empty line stood before that line.
/// Any thread; one body at a time.
class CPartHeaderEnds {
public:
    /// `contentType`: the value of the mail's top-level Content-Type field (empty when it has none).
    explicit CPartHeaderEnds(std::string_view contentType) : m_counter(contentType) {}
    /// False when the body is no multipart (nothing it is fed needs a line).
    bool HasBoundaries() const { return m_counter.HasBoundaries(); }
    /// Takes the next line of the body (with its line break; of a very long line its start is enough) and
    /// returns what goes in before it: the empty line (CR LF or LF, as the part's boundary line ends), or
    /// nothing.
    std::string_view Feed(std::string_view line);

private:
    CBoundaryLineCounter m_counter;
    std::string_view m_break = "\n";
};

/// Any thread. `body`: the text after a mail's top-level header block, whose Content-Type value is
/// `contentType`. True when some part header lacks its empty line: `fixed` receives the body with each missing
/// empty line put in (see CPartHeaderEnds). False, and `fixed` untouched, when none is missing.
bool EndPartHeaders(std::string_view body, std::string_view contentType, std::string& fixed);

}  // namespace vt
