#include "rdo/gmime_helpers.h"

#include "cdo/gobject_ptr.h"
#include "os/text_convert.h"
#include "rdo/mail_import.h"
#include "rdo/mime_content.h"

namespace vt::rdo {
namespace {

/// How many bytes at the end of `s` start a UTF-8 sequence that the next piece completes (0 to 3).
std::size_t IncompleteUtf8Tail(std::string_view s)
{
    for (std::size_t back = 1; back <= 3 && back <= s.size(); ++back) {
        const auto c = static_cast<unsigned char>(s[s.size() - back]);
        if ((c & 0xC0) == 0x80)
            continue;  // a continuation byte: look further back
        const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return need > back ? back : 0;
    }
    return 0;
}

}  // namespace

std::u16string CStrToU16(const char* s)
{
    return s ? Utf8ToUtf16(s) : std::u16string();
}

std::optional<std::int64_t> FileTimeOf(GDateTime* dt)
{
    if (!dt)
        return std::nullopt;
    const std::int64_t unixSeconds = g_date_time_to_unix(dt);
    return FileTimeFromUnix(unixSeconds) + static_cast<std::int64_t>(g_date_time_get_microsecond(dt)) * 10;
}

std::string HeaderValue(GMimeObject* obj, const char* name)
{
    const char* v = g_mime_object_get_header(obj, name);
    return v ? TrimWhiteSpace(v) : std::string();
}

bool DecodeUnconvertedText(const char* charset, GMimePart* part, std::u16string& out)
{
    const bool utf8 = g_ascii_strcasecmp(charset, "utf-8") == 0;
    const bool latin1 = !utf8 && g_ascii_strcasecmp(charset, "iso-8859-1") == 0;
    if (!utf8 && !latin1 && g_ascii_strcasecmp(charset, "us-ascii") != 0)
        return false;
    // The content comes in pieces (a large part is read from the file), each decoded straight into the text.
    out.clear();
    out.reserve(DecodedSizeBound(part));
    std::string carry;  // the start of a UTF-8 sequence that the next piece completes
    std::u16string decoded;
    bool ok = true;
    ReadPartContent(part, [&](std::string_view piece) {
        if (piece.find('\0') != std::string_view::npos) {
            ok = false;
            return false;
        }
        if (latin1) {
            // Every byte is the code point of its character.
            const std::size_t at = out.size();
            out.resize(at + piece.size());
            for (std::size_t i = 0; i < piece.size(); ++i)
                out[at + i] = static_cast<unsigned char>(piece[i]);
            return true;
        }
        std::string joined;
        if (!carry.empty()) {
            joined = carry;
            joined.append(piece);
            piece = joined;
        }
        const std::size_t keep = IncompleteUtf8Tail(piece);
        const std::string_view whole = piece.substr(0, piece.size() - keep);
        if ((!utf8 && !IsAscii(whole)) || !DecodeUtf8(whole, decoded, true)) {
            ok = false;
            return false;
        }
        out += decoded;
        carry.assign(piece.substr(piece.size() - keep));
        return true;
    });
    return ok && carry.empty();
}

std::string SerializeObject(GMimeObject* obj)
{
    CGObjectPtr<GMimeStream> mem(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(obj, nullptr, mem.Get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.Get()));
    return bytes ? std::string(reinterpret_cast<const char*>(bytes->data), bytes->len) : std::string();
}

std::string MimeTypeOf(GMimeObject* obj)
{
    GMimeContentType* ct = g_mime_object_get_content_type(obj);
    if (!ct)
        return "application/octet-stream";
    CGText mime(g_mime_content_type_get_mime_type(ct));
    return mime ? LowerAscii(mime.Get()) : std::string("application/octet-stream");
}

GMimeMessage* ParseMessage(GMimeStream* stream)
{
    CGObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream));
    g_mime_parser_set_format(parser.Get(), GMIME_FORMAT_MESSAGE);
    g_mime_parser_set_persist_stream(parser.Get(), TRUE);
    return g_mime_parser_construct_message(parser.Get(), nullptr);
}

}  // namespace vt::rdo
