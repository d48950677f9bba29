// A mail as an HTML document: its header block (From, Sent, To, Cc, Subject, Attachments), then its HTML body
// made safe, or its text body escaped; UTF-8 with the charset declared.
#pragma once

#include "msg/mail_document.h"

#include <string>

namespace vt {
class ExportFile;
}

namespace vt::msg {

/// The policy every exported page carries before anything of the mail: nothing of the page runs as script,
/// embeds objects or frames, or loads anything but the pictures and fonts it carries as data: URLs.
inline constexpr const char* kExportContentPolicy =
    "default-src 'none'; script-src 'none'; object-src 'none'; frame-src 'none'; child-src 'none'; "
    "img-src data:; style-src 'unsafe-inline'; font-src data:; base-uri 'none'; form-action 'none'";

/// Any thread. The whole page. Inline pictures of the HTML body become data: URLs, so the page shows them
/// without the attachment files.
std::string BuildHtmlDocument(const MailDocument& mail);

/// Any thread. Writes the page (BuildHtmlDocument's bytes) into `out`; a text body read in pieces is escaped and
/// written piece by piece, so that it is never held whole. False when a write fails.
bool WriteHtmlDocument(const MailDocument& mail, ExportFile& out);

/// Any thread. Writes the page to `path`, replacing what is there; false with `error` set on failure.
bool WriteHtmlFile(const MailDocument& mail, const std::wstring& path, std::string& error);

}  // namespace vt::msg
