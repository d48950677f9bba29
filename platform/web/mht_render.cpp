#include "web/mht_render.h"

#include "cdo/gmime_library.h"
#include "cdo/gobject_ptr.h"
#include "cdo/mime_body_classifier.h"
#include "cdo/part_header_end.h"
#include "os/binary_file.h"
#include "os/html_escape.h"
#include "os/text_convert.h"

#include <gmime/gmime.h>

#include <cctype>
#include <map>
#include <memory>
#include <vector>

namespace vt {
namespace {

// The decoded bytes of a leaf part (transfer encoding undone, charset untouched).
std::string DecodedContent(GMimePart* part)
{
    GMimeDataWrapper* content = g_mime_part_get_content(part);  // transfer none
    if (!content)
        return {};
    CGObjectPtr<GMimeStream> memory(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, memory.Get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory.Get()));
    return bytes ? std::string(reinterpret_cast<const char*>(bytes->data), bytes->len) : std::string();
}

std::string Base64(std::string_view bytes)
{
    CGText encoded(g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
    return encoded ? std::string(encoded.Get()) : std::string();
}

struct MailParts {
    std::string html;      // UTF-8
    std::string text;      // UTF-8
    bool haveHtml = false;
    bool haveText = false;
    std::map<std::string, std::string> inlineParts;  // content id or location -> data: URL
};

std::string TextOf(GMimePart* part)
{
    if (GMIME_IS_TEXT_PART(part)) {
        CGText text(g_mime_text_part_get_text(GMIME_TEXT_PART(part)));
        if (text)
            return Utf8WithLatin1Fallback(text.Get());
    }
    return Utf8WithLatin1Fallback(DecodedContent(part));
}

/// The bodies from the shared classification; every other part that a page can refer to (by content id or
/// location) becomes a data: URL. Attached mails are not shown inline.
void CollectParts(GMimeObject* root, MailParts& parts)
{
    ClassifyMimeParts(root, [&](GMimeObject* object, MimePartRole role) {
        if (role == MimePartRole::kHtmlBody) {
            parts.html = TextOf(GMIME_PART(object));
            parts.haveHtml = true;
            return;
        }
        if (role == MimePartRole::kTextBody) {
            parts.text = TextOf(GMIME_PART(object));
            parts.haveText = true;
            return;
        }
        if (role != MimePartRole::kInlineResource && role != MimePartRole::kAttachment)
            return;
        GMimePart* part = GMIME_PART(object);
        const char* contentId = g_mime_object_get_content_id(object);
        const char* location = g_mime_part_get_content_location(part);
        if (!contentId && !location)
            return;
        GMimeContentType* type = g_mime_object_get_content_type(object);
        CGText mimeType(type ? g_mime_content_type_get_mime_type(type) : nullptr);
        std::string url = "data:";
        url += mimeType ? mimeType.Get() : "application/octet-stream";
        url += ";base64,";
        url += Base64(DecodedContent(part));
        if (contentId)
            parts.inlineParts.emplace(std::string("cid:") + contentId, url);
        if (location)
            parts.inlineParts.emplace(location, url);
    });
}

bool IsUrlEnd(char c)
{
    return c == '"' || c == '\'' || c == ')' || c == '>' || c == '<' || std::isspace(static_cast<unsigned char>(c));
}

// Replaces every "cid:..." reference (and every content location) by its part's data: URL.
std::string ResolveInlineParts(const std::string& html, const std::map<std::string, std::string>& inlineParts)
{
    if (inlineParts.empty())
        return html;
    std::string out;
    out.reserve(html.size());
    size_t i = 0;
    while (i < html.size()) {
        bool replaced = false;
        if ((html[i] == 'c' || html[i] == 'C') && html.compare(i, 4, "cid:") == 0) {
            size_t end = i + 4;
            while (end < html.size() && !IsUrlEnd(html[end]))
                ++end;
            auto it = inlineParts.find(html.substr(i, end - i));
            if (it != inlineParts.end()) {
                out += it->second;
                i = end;
                replaced = true;
            }
        } else if (i > 0 && (html[i - 1] == '"' || html[i - 1] == '\'')) {
            size_t end = i;
            while (end < html.size() && !IsUrlEnd(html[end]))
                ++end;
            auto it = inlineParts.find(html.substr(i, end - i));
            if (end > i && it != inlineParts.end()) {
                out += it->second;
                i = end;
                replaced = true;
            }
        }
        if (!replaced)
            out += html[i++];
    }
    return out;
}

std::string HeadElements()
{
    std::string head = "<meta charset=\"utf-8\">";
    head += "<meta http-equiv=\"Content-Security-Policy\" content=\"";
    head += kPreviewContentPolicy;
    head += "\">";
    return head;
}

// Puts our head elements first in the document, before anything of the mail's own.
std::string WithPolicy(const std::string& html)
{
    std::string lower(html.size(), '\0');
    for (size_t i = 0; i < html.size(); ++i)
        lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(html[i])));
    size_t head = lower.find("<head");
    if (head != std::string::npos && head + 5 < lower.size() && (lower[head + 5] == '>' || std::isspace(static_cast<unsigned char>(lower[head + 5])))) {
        const size_t close = lower.find('>', head);
        if (close != std::string::npos)
            return html.substr(0, close + 1) + HeadElements() + html.substr(close + 1);
    }
    return "<!DOCTYPE html><html><head>" + HeadElements() + "</head><body>" + html + "</body></html>";
}

std::string TextPage(std::string_view text)
{
    return "<!DOCTYPE html><html><head>" + HeadElements() +
           "<style>body{margin:8px;font:13px sans-serif}pre{white-space:pre-wrap;word-wrap:break-word;"
           "font:13px monospace}</style></head><body><pre>" +
           EscapeHtml(text) + "</pre></body></html>";
}

}  // namespace

std::string RenderMailAsHtml(std::string_view rawMail)
{
    EnsureGMimeInitialised();
    std::string ended;   // the mail with every part header ended by its empty line, when one lacked it
    if (EndPartHeadersOfMail(rawMail, ended))
        rawMail = ended;
    CGObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(rawMail.data(), rawMail.size()));
    CGObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.Get()));
    CGObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.Get(), nullptr));
    if (!message)
        return TextPage(Utf8WithLatin1Fallback(std::string(rawMail)));
    MailParts parts;
    CollectParts(g_mime_message_get_mime_part(message.Get()), parts);
    if (parts.haveHtml)
        return WithPolicy(ResolveInlineParts(parts.html, parts.inlineParts));
    if (parts.haveText)
        return TextPage(parts.text);
    return TextPage("");
}

int RenderMhtFile(const std::wstring& path, std::string& html)
{
    CBinaryFile file;
    if (!file.OpenRead(path))
        return 0;
    std::string raw(static_cast<size_t>(file.GetLength()), '\0');
    size_t got = 0;
    while (got < raw.size()) {
        const size_t n = file.ReadAt(got, raw.data() + got, raw.size() - got);
        if (n == 0)
            break;
        got += n;
    }
    raw.resize(got);
    html = RenderMailAsHtml(raw);
    return 1;
}

}  // namespace vt
