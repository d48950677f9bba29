// Conversion of text bytes in a named charset to wide text.
#pragma once

#include <string>
#include <string_view>

namespace vt {

/// Converts `bytes` in `charset` (any name iconv knows, case-insensitive) to wide text. Bytes that are invalid in
/// the charset become U+FFFD, nothing is dropped. An empty or unknown charset reads the bytes as UTF-8 when they
/// are valid UTF-8, else one character per byte (ISO-8859-1). Any thread.
std::wstring CharsetToWide(std::string_view bytes, std::string_view charset);

}  // namespace vt
