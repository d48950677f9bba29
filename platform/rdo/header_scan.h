// Scanning of a mail's header block in its raw text: where the block ends, a leading mbox "From " line, the
// value of one field. No state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vt::rdo {

/// Where the header block of a mail ends. `end` is the offset just past its blank line; or, when a line that is
/// neither a header field nor its continuation comes first (after at least one field), the start of that line,
/// which is where the body starts (`blankLine` false). npos when neither is found.
struct HeaderEnd {
    std::size_t end = std::string_view::npos;
    bool blankLine = true;
};

/// Any thread. True when `line` (up to its line feed) can be a header field's first line: a name of printable
/// characters but the colon, then a colon.
bool IsFieldLine(std::string_view line);

/// Any thread. Where the header block of `s` ends. The search starts at `from` (a line feed found before it has
/// been looked at already; 0 looks from the start).
HeaderEnd FindHeaderEnd(std::string_view s, std::size_t from = 0);

/// Any thread. Length of a leading mbox separator line ("From ..." up to and including its line feed), or 0.
std::size_t MboxFromLineLength(std::string_view s);

/// Any thread. The unfolded value of the first field named `name` (any case) in a header block; empty when
/// there is none.
std::string FieldValue(std::string_view block, std::string_view name);

/// Any thread. The header block as GMime gets it: ended by a blank line even where the mail has none.
std::string WithBlankLine(std::string_view headerBlock, const HeaderEnd& end);

}  // namespace vt::rdo
