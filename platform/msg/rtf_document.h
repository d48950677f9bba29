// A mail as an RTF document: its header lines (From, Sent, To, Cc, Subject, Attachments), then its text.
#pragma once

#include "msg/mail_document.h"

#include <string>
#include <string_view>

namespace vt {
class ExportFile;
}

namespace vt::msg {

/// Any thread. The whole document. The body is the text body, else the text of the HTML body.
std::string BuildRtfDocument(const MailDocument& mail);

/// Any thread. Appends UTF-8 `text` as RTF text: \, { and } escaped, line breaks as \par, tabs as \tab, other
/// control characters dropped, everything beyond ASCII as \uN with \'3f ("?") for readers without Unicode.
void AppendRtfText(std::string& out, std::string_view text);

/// Any thread. Writes the document (BuildRtfDocument's bytes) into `out`, converting the body piece by piece so
/// that the document is never held whole; false when a write fails.
bool WriteRtfDocument(const MailDocument& mail, ExportFile& out);

/// Any thread. Writes the document to `path`, replacing what is there; false with `error` set on failure.
bool WriteRtfFile(const MailDocument& mail, const std::wstring& path, std::string& error);

}  // namespace vt::msg
