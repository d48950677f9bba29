// Plain text of an HTML body (for documents that show a mail's text when it has only an HTML body), and HTML
// character references.
#pragma once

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

}  // namespace vt::msg
