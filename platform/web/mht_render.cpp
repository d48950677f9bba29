#include "web/mht_render.h"

#include "cdo/ado_stream.h"
#include "cdo/cdo_error.h"
#include "cdo/cdo_message.h"
#include "cdo/gobject_ptr.h"
#include "cdo/mime_body_classifier.h"
#include "os/binary_file.h"
#include "web/preview_excerpt.h"
#include "os/html_escape.h"
#include "os/text_convert.h"

#include <gmime/gmime.h>

#include <cctype>
#include <map>
#include <memory>
#include <vector>

namespace vt {
namespace {

/// The most a read of a ".mht" file takes at a time.
constexpr size_t kPreviewFilePiece = 1u << 20;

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
    std::map<std::string, GMimePart*> inlineParts;  // content id or location -> the part (borrowed)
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
        if (contentId)
            parts.inlineParts.emplace(std::string("cid:") + contentId, part);
        if (location)
            parts.inlineParts.emplace(location, part);
    });
}

/// The data: URL of a part, made when the page refers to it (an attachment that the page does not show is never
/// decoded).
std::string DataUrl(GMimePart* part)
{
    GMimeContentType* type = g_mime_object_get_content_type(GMIME_OBJECT(part));
    CGText mimeType(type ? g_mime_content_type_get_mime_type(type) : nullptr);
    std::string url = "data:";
    url += mimeType ? mimeType.Get() : "application/octet-stream";
    url += ";base64,";
    url += Base64(DecodedContent(part));
    return url;
}

bool IsUrlEnd(char c)
{
    return c == '"' || c == '\'' || c == ')' || c == '>' || c == '<' || std::isspace(static_cast<unsigned char>(c));
}

// Replaces every "cid:..." reference (and every content location) by its part's data: URL.
std::string ResolveInlineParts(const std::string& html, const std::map<std::string, GMimePart*>& inlineParts)
{
    if (inlineParts.empty())
        return html;
    std::map<GMimePart*, std::string> urls;  // each part decoded once however often the page names it
    const auto urlOf = [&urls](GMimePart* part) -> const std::string& {
        auto it = urls.find(part);
        if (it == urls.end())
            it = urls.emplace(part, DataUrl(part)).first;
        return it->second;
    };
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
                out += urlOf(it->second);
                i = end;
                replaced = true;
            }
        } else if (i > 0 && (html[i - 1] == '"' || html[i - 1] == '\'')) {
            size_t end = i;
            while (end < html.size() && !IsUrlEnd(html[end]))
                ++end;
            auto it = inlineParts.find(html.substr(i, end - i));
            if (end > i && it != inlineParts.end()) {
                out += urlOf(it->second);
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

bool EndsTagName(char c)
{
    return c == '>' || c == '/' || std::isspace(static_cast<unsigned char>(c));
}

/// Where the tag that opens at `lt` ends (after its '>'), reading quoted attribute values as the browser does;
/// the text's end when it has none.
size_t TagEnd(const std::string& html, size_t lt)
{
    size_t i = lt + 1;
    while (i < html.size()) {
        const char c = html[i];
        if (c == '>')
            return i + 1;
        ++i;
        if (c != '=')
            continue;
        while (i < html.size() && std::isspace(static_cast<unsigned char>(html[i])))
            ++i;
        if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
            const size_t close = html.find(html[i], i + 1);
            if (close == std::string::npos)
                return html.size();
            i = close + 1;
        }
    }
    return html.size();
}

/// The name of the element the preview leaves out whose tag opens at `lt`; empty for any other tag.
std::string_view LeftOutTag(const std::string& html, size_t lt)
{
    for (const std::string_view name : {"meta", "base", "link", "iframe", "frameset", "frame", "object", "embed", "applet"}) {
        const size_t n = name.size();
        if (lt + 1 + n > html.size() || (lt + 1 + n < html.size() && !EndsTagName(html[lt + 1 + n])))
            continue;
        size_t k = 0;
        while (k < n && std::tolower(static_cast<unsigned char>(html[lt + 1 + k])) == name[k])
            ++k;
        if (k == n)
            return name;
    }
    return {};
}

/// The mail's HTML without the elements of its own that would load or show another page or reach a server: <meta>
/// (a refresh, or a charset that contradicts ours), <base>, <link> (a preconnect goes out whatever the policy
/// says), frames (an inline frame with its text), objects and embeds. Removing
/// one can join the text around it into a new such tag, which is removed too.
std::string WithoutLoadingElements(std::string html)
{
    constexpr size_t kLongestName = 8;  // "frameset"
    size_t from = 0;
    while (true) {
        size_t at = std::string::npos;
        std::string_view name;
        for (size_t i = html.find('<', from); i != std::string::npos; i = html.find('<', i + 1)) {
            if (!(name = LeftOutTag(html, i)).empty()) {
                at = i;
                break;
            }
        }
        if (at == std::string::npos)
            return html;
        size_t end = TagEnd(html, at);
        if (name == "iframe") {
            // An inline frame's content is text that the browser never shows: it goes up to the end tag.
            std::string lower = html.substr(end);
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const size_t close = lower.find("</iframe");
            end = close == std::string::npos ? html.size() : TagEnd(html, end + close);
        }
        html.erase(at, end - at);
        from = at >= kLongestName ? at - kLongestName : 0;
    }
}

/// A band at the top of the page with `note`, or nothing when the note is empty.
std::string NoteBand(std::string_view note)
{
    if (note.empty())
        return {};
    return "<div style=\"margin:0 0 8px;padding:6px 10px;background:#fff4ce;border:1px solid #e0c060;"
           "font:13px sans-serif;color:#4a3b00\">" +
           EscapeHtml(note) + "</div>";
}

// Puts our head elements first in the document, before anything of the mail's own (only a leading doctype of
// the mail, which chooses how the page is laid out, stays in front): the browser adds the mail's head elements
// to our head and takes its body as it is. The note band opens the body.
std::string WithPolicy(const std::string& html, std::string_view note)
{
    std::string mail = WithoutLoadingElements(html);
    size_t start = 0;
    while (start < mail.size() && std::isspace(static_cast<unsigned char>(mail[start])))
        ++start;
    std::string doctype;
    if (mail.size() - start >= 9) {
        std::string word = mail.substr(start, 9);
        for (char& c : word)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const size_t close = mail.find('>', start);
        if (word == "<!doctype" && close != std::string::npos) {
            doctype = mail.substr(start, close + 1 - start);
            mail.erase(0, close + 1);
        }
    }
    return doctype + "<html><head>" + HeadElements() + "</head>" + NoteBand(note) + mail;
}

std::string TextPage(std::string_view text, std::string_view note)
{
    return "<!DOCTYPE html><html><head>" + HeadElements() +
           "<style>body{margin:8px;font:13px sans-serif}pre{white-space:pre-wrap;word-wrap:break-word;"
           "font:13px monospace}</style></head><body>" +
           NoteBand(note) + "<pre>" + EscapeHtml(text) + "</pre></body></html>";
}

}  // namespace

std::string RenderMessageAsHtml(const CCdoMessage& message, std::string_view note)
{
    MailParts parts;
    CollectParts(message.MimeRoot(), parts);
    if (parts.haveHtml)
        return WithPolicy(ResolveInlineParts(parts.html, parts.inlineParts), note);
    return TextPage(parts.haveText ? std::string_view(parts.text) : std::string_view(), note);
}

std::string RenderRawMailAsText(std::string_view rawMail, std::string_view note)
{
    return TextPage(Utf8WithLatin1Fallback(std::string(rawMail)), note);
}

std::string RenderMailAsHtml(std::string_view rawMail, std::string_view note)
{
    try {
        CAdoStream stream;
        CCdoMessage message;
        stream.Open();
        stream.Write(rawMail.data(), rawMail.size());
        message.OpenObject(stream, L"_Stream");
        stream.Close();
        return RenderMessageAsHtml(message, note);
    } catch (const CCdoError&) {
        return RenderRawMailAsText(rawMail, note);
    }
}

int RenderMhtFile(const std::wstring& path, std::string& html)
{
    CBinaryFile file;
    if (!file.OpenRead(path))
        return 0;
    CPreviewExcerpt excerpt;
    std::string piece(kPreviewFilePiece, '\0');
    for (std::uint64_t at = 0;;) {
        const size_t n = file.ReadAt(at, piece.data(), piece.size());
        if (n == 0)
            break;
        excerpt.Feed(std::string_view(piece.data(), n));
        at += n;
    }
    piece = std::string();
    const std::string raw = excerpt.Take();
    html = RenderMailAsHtml(raw, excerpt.IsTextCut() ? std::string_view(kPreviewCutNote) : std::string_view());
    return 1;
}

}  // namespace vt
