// Text in a Windows code page (as mail items record their HTML body) turned into UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vt::msg {

/// Any thread. `bytes` in code page `codePage` as UTF-8. Nothing is dropped: what does not convert is read as
/// Latin-1, and invalid UTF-8 becomes U+FFFD.
std::string TextFromCodePage(std::string_view bytes, std::int32_t codePage);

/// Any thread. The iconv name of a code page ("UTF-8", "WINDOWS-1252", "ISO-8859-2", ...); empty when unknown.
std::string CharsetOfCodePage(std::int32_t codePage);

}  // namespace vt::msg
