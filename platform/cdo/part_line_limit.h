// The bound on how many parts of a mail the MIME reader looks at: counted in the boundary lines of the mail's own
// multiparts, so that ordinary text lines that begin with "--" never cut a body.
#pragma once

#include <cstddef>
#include <string_view>

namespace vt {

/// Any thread. Where `body` (the text after the top-level header block, whose Content-Type value is
/// `contentType`) is cut so that at most `maxLines` boundary lines of its multiparts are read: the start of the
/// first boundary line past the bound, else body.size(). The boundaries are those of the top-level multipart and
/// of every multipart found in the header of a part (or of an attached mail) below it; a body that is no
/// multipart is never cut.
std::size_t CutAfterBoundaryLines(std::string_view body, std::string_view contentType, std::size_t maxLines);

}  // namespace vt
