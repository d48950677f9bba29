/*
 * Turns a mail into one UTF-8 HTML page, either as a string or written into an ExportFile.
 * EmitHtmlDocument writes the head, with the content policy placed before any mail text, then the
 * header table, then the body. An HTML body goes through ScrubHtml with a resolver that turns cid:
 * and location references into data: URLs of the mail's inline pictures. A text body is escaped,
 * and one that is read in pieces is passed on piece by piece through a sink. BuildHtmlDocument's
 * sink gathers the pieces into a string, while WriteHtmlDocument's sink writes them to the file.
 */
#include "msg/html_document.h"

#include "os/export_file.h"
#include "msg/html_scrub.h"
#include "os/html_escape.h"

#include <glib.h>

#include <cctype>
#include <functional>

namespace vt::msg {
namespace {

void HeaderRow(std::string& out, const char* label, const std::string& value)
{
    out += "<tr><th style=\"text-align:left;vertical-align:top;padding-right:1em\">";
    out += label;
    out += ":</th><td>";
    out += EscapeHtml(value);
    out += "</td></tr>\n";
}

// The media type has quotes, angle brackets, blanks, ';' and ',' replaced by '_' so it cannot end
// the attribute or the URL's type part. For example, "image/png; name=x" becomes
// "image/png__name=x". A failed encoding leaves the payload empty.
std::string DataUrl(const InlinePicture& p)
{
    std::string mime = p.mimeType.empty() ? std::string("application/octet-stream") : p.mimeType;
    for (char& c : mime)
        if (c == '"' || c == '<' || c == '>' || c == ' ' || c == ';' || c == ',')
            c = '_';
    gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(p.bytes->data()), p.bytes->size());
    std::string url = "data:" + mime + ";base64," + (b64 ? b64 : "");
    g_free(b64);
    return url;
}

/// "%3C" and the like in a content id as written in a URL.
std::string UnescapeUrl(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A '%' only counts when two hex digits follow it, so "a%40b" gives "a@b", while a
        // trailing "%4" is kept as written.
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

/// Builds the page in `out`; a text body read in pieces goes to `sink` instead, escaped piece by piece, after
/// what `out` held before it (`out` then holds the rest of the page). False when the body cannot be read or the
/// sink stopped.
bool EmitHtmlDocument(const MailDocument& mail, std::string& out, const std::function<bool(std::string_view)>& sink)
{
    if (mail.bodyUnreadable)
        return false;
    out += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"";
    out += kExportContentPolicy;
    out += "\">\n<title>";
    out += EscapeHtml(mail.subject);
    out += "</title>\n</head>\n<body>\n<table class=\"mail-header\" style=\"font-family:sans-serif;font-size:10pt\">\n";
    HeaderRow(out, "From", mail.from);
    HeaderRow(out, "Sent", mail.sent);
    HeaderRow(out, "To", mail.to);
    if (!mail.cc.empty())
        HeaderRow(out, "Cc", mail.cc);
    HeaderRow(out, "Subject", mail.subject);
    if (!mail.attachments.empty())
        HeaderRow(out, "Attachments", mail.attachments);
    out += "</table>\n<hr>\n";
    if (mail.hasHtml) {
        // Pictures without bytes are skipped. A cid reference is compared only in its decoded
        // form, and a location reference in both its raw and decoded forms. An empty id or
        // location never matches.
        const CidResolver resolve = [&](std::string_view ref, bool isCid) -> std::string {
            const std::string id = UnescapeUrl(ref);
            for (const InlinePicture& p : mail.pictures) {
                if (!p.bytes)
                    continue;
                if (isCid ? (!p.contentId.empty() && p.contentId == id)
                          : (!p.contentLocation.empty() && (p.contentLocation == ref || p.contentLocation == id)))
                    return DataUrl(p);
            }
            return {};
        };
        // The first picture that matches wins; with no match the reference is dropped.
        out += "<div class=\"mail-body\">\n";
        out += ScrubHtml(mail.htmlBody, resolve);
        out += "\n</div>\n";
    } else {
        out += "<pre class=\"mail-body\" style=\"white-space:pre-wrap;font-family:monospace\">";
        if (mail.readTextBody) {
            // Escaping goes byte by byte: a piece may end anywhere.
            if (!sink(out))
                return false;
            out.clear();
            // A false result from the sink stops the reading.
            if (!mail.readTextBody([&](std::string_view piece) { return sink(EscapeHtml(piece)); }))
                return false;
        } else {
            out += EscapeHtml(mail.textBody);
        }
        out += "</pre>\n";
    }
    out += "</body>\n</html>\n";
    return true;
}

}  // namespace

std::string BuildHtmlDocument(const MailDocument& mail)
{
    std::string out;
    out.reserve(mail.htmlBody.size() + mail.textBody.size() + 4096);
    std::string page;   // what went before the rest in `out`
    // On an unreadable body nothing is appended, so the result is empty.
    EmitHtmlDocument(mail, out, [&](std::string_view piece) {
        page.append(piece);
        return true;
    });
    // `page` is empty unless the body was read in pieces; in that case `out` holds only the
    // closing part.
    return page.empty() ? out : page + out;
}

bool WriteHtmlDocument(const MailDocument& mail, ExportFile& file)
{
    std::string out;
    // The remaining part of the page is written only after the body was emitted completely.
    return EmitHtmlDocument(mail, out, [&](std::string_view piece) { return file.Write(piece); }) && file.Write(out);
}

bool WriteHtmlFile(const MailDocument& mail, const std::wstring& path, std::string& error)
{
    ExportFile out;
    if (!out.Open(path, ExportFile::Mode::Replace, error))
        return false;
    // A failed write is still reported, because Commit sees the failure that ExportFile recorded.
    WriteHtmlDocument(mail, out);
    return out.Commit(error);
}

}  // namespace vt::msg
