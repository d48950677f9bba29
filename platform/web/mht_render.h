// Renders a mail saved as an RFC 822 ".mht" file into one self-contained HTML page for the preview browser.
#pragma once

#include <string>
#include <string_view>

namespace vt {

class CCdoMessage;

/// Any thread. The page of a mail parsed by the message object (see RenderMailAsHtml). `note`, when not empty, is
/// a plain text shown in a band at the top of the page (the preview says there that the mail is cut short).
std::string RenderMessageAsHtml(const CCdoMessage& message, std::string_view note = {});
/// Any thread. The page of a mail that cannot be parsed: its bytes as text, with `note` as above.
std::string RenderRawMailAsText(std::string_view rawMail, std::string_view note = {});

/// Any thread. The page of one raw mail, as UTF-8: the HTML body with its inline "cid:" parts as data: URLs,
/// else the plain text body escaped in a <pre> block. The page carries a policy that allows no scripts and no
/// loads except data: URLs, and a UTF-8 charset declaration, both before anything of the mail; the mail's own
/// <meta> elements (a refresh among them), <base>, <link>, frames, objects and embeds are left out. A part becomes a
/// data: URL only when the page refers to it. The mail is parsed once, by the message object. A message that
/// cannot be parsed shows as text.
std::string RenderMailAsHtml(std::string_view rawMail, std::string_view note = {});

/// Any thread. Reads the ".mht" file at `path` in pieces and renders its excerpt (CPreviewExcerpt), with
/// kPreviewCutNote when a text was cut short; 0 when the file cannot be read, else 1.
int RenderMhtFile(const std::wstring& path, std::string& html);

/// The note at the top of the page of a mail whose text is too long to preview whole.
inline constexpr const char* kPreviewCutNote =
    "This mail is too large to preview whole: only the first part of its text is shown here. "
    "Saving the mail keeps all of it.";

/// The content policy every rendered page carries in its head.
inline constexpr const char* kPreviewContentPolicy =
    "default-src 'none'; img-src data:; style-src 'unsafe-inline' data:; font-src data:; media-src data:";

}  // namespace vt
