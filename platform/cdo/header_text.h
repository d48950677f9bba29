// Decoding of raw header values: unfolding and RFC 2047 encoded words.
#pragma once

#include <string>
#include <string_view>

namespace vt {

/// The text of a raw (possibly folded) header value: line breaks removed, outer blanks trimmed, encoded words
/// ("=?charset?B?...?=" and "?Q?") decoded in any charset iconv knows; white space between two encoded words is
/// dropped. Raw 8-bit text reads as UTF-8 when valid, else one character per byte. Invalid bytes become U+FFFD
/// (never dropped). Any thread.
std::wstring DecodeHeaderText(std::string_view raw);

/// A raw header value unfolded: its line breaks removed, the blanks after them kept. Any thread.
std::string UnfoldHeaderValue(std::string_view raw);

}  // namespace vt
