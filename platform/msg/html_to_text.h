// Plain text of an HTML body (for documents that show a mail's text when it has only an HTML body), and HTML
// character references.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vt::msg {

/// Any thread. The text a reader sees in `html` (UTF-8): tags dropped, script and style contents dropped, line
/// breaks for <br>, paragraphs, blocks, rows and list items, character references decoded, runs of blanks and
/// line breaks of the source folded.
std::string HtmlToPlainText(std::string_view html);

/// Any thread. `text` with its character references (&amp;, &#65;, &#x41;, and the common named ones) decoded
/// into UTF-8; unknown references stay as written.
std::string DecodeCharacterReferences(std::string_view text);

/// Any thread. Appends code point `cp` to `out` as UTF-8; 0, surrogates and values past U+10FFFF become U+FFFD,
/// as character references and style sheet escapes alike are read.
void AppendUtf8(std::string& out, std::uint32_t cp);

}  // namespace vt::msg
