// Text made safe to stand in an HTML page, as element content or as a quoted attribute value.
#pragma once

#include <string>
#include <string_view>

namespace vt {

/// Any thread. UTF-8 `text` with &, <, >, " and ' as character references; NUL characters are dropped (a NUL
/// is a parse error in HTML and cuts the page short in some readers). Other bytes stay as they are.
std::string EscapeHtml(std::string_view text);

}  // namespace vt
