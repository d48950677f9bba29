// UTF-8 and UTF-16 conversions of the mail importer: mail bytes into item text, item text into key bytes.
#pragma once

#include <string>
#include <string_view>

namespace vt::rdo {

/// Any thread. Decodes UTF-8 into UTF-16 (`out` is replaced). Strict: returns false at the first invalid
/// sequence (then `out` is unusable); lenient: every byte of an invalid sequence becomes U+FFFD. Overlong
/// forms, surrogates and code points above U+10FFFF are invalid.
bool DecodeUtf8(std::string_view s, std::u16string& out, bool strict);

/// Any thread. True when `s` is valid UTF-8 by the rules of DecodeUtf8.
bool IsValidUtf8(std::string_view s);

/// Any thread. True when every byte of `s` is below 0x80.
bool IsAscii(std::string_view s);

/// Any thread. Appends UTF-16 text as UTF-8; an unpaired surrogate becomes U+FFFD.
void AppendUtf16AsUtf8(std::u16string_view s, std::string& out);

}  // namespace vt::rdo
