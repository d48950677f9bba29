// Part headers that run into their content without the empty line between them: the line is put back, so that
// the content stays the part's instead of being read as broken header fields.
#pragma once

#include <string>
#include <string_view>

namespace vt {

/// Any thread. `body`: the text after a mail's top-level header block, whose Content-Type value is
/// `contentType`. When the header of some part of its multiparts (or of a mail attached as a part) meets a line
/// that is neither a header field ("name:" with a name of printable characters), a folded continuation nor
/// empty, that header ends there: `fixed` receives the body with an empty line (CR LF or LF, as the line before
/// it ends) put in before that line, and the result is true. False, and `fixed` untouched, when every part header
/// ends with its empty line (or the body is no multipart).
bool EndPartHeaders(std::string_view body, std::string_view contentType, std::string& fixed);

/// Any thread. The same for a whole mail (its top-level header block as CHeaderBlock reads it, then its body):
/// true with the mended mail in `fixed`, else false and `fixed` untouched.
bool EndPartHeadersOfMail(std::string_view mail, std::string& fixed);

}  // namespace vt
