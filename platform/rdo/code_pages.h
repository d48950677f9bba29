// Windows code page numbers of MIME charset names, as mail items record them for their bodies.
#pragma once

#include <cstdint>
#include <string_view>

namespace vt::rdo {

constexpr std::int32_t kCodePageUtf8 = 65001;
/// ISO-8859-1: every byte is the character of its value.
constexpr std::int32_t kCodePageLatin1 = 28591;

/// Any thread. The code page of a MIME charset name (case and "x-" aliases as mail software writes them); 0 when
/// unknown.
std::int32_t CodePageOfCharset(std::string_view charset);

}  // namespace vt::rdo
