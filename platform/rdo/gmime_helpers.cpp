/*
 * Thin helpers over GMime and GLib that turn C strings and dates into the import's types, read
 * headers and content types, serialize MIME objects to bytes and parse a message from a stream.
 */
#include "rdo/gmime_helpers.h"

#include "cdo/gobject_ptr.h"
#include "cdo/mail_date.h"
#include "os/text_convert.h"
#include "rdo/mail_import.h"

namespace vt::rdo {
std::u16string CStrToU16(const char* s)
{
    return s ? Utf8ToUtf16(s) : std::u16string();
}

std::optional<std::int64_t> FileTimeOf(GDateTime* dt)
{
    if (!dt)
        return std::nullopt;
    const std::int64_t unixSeconds = g_date_time_to_unix(dt);
    // Sub-second parts are added as microseconds times ten, so 250000 µs adds 2500000 units of 100
    // ns.
    return FileTimeFromUnix(unixSeconds) + static_cast<std::int64_t>(g_date_time_get_microsecond(dt)) * 10;
}

std::optional<std::int64_t> FileTimeOfDateText(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    // ParseMailDate is tried first, with GMime's own date parser as the fallback; a null result
    // from that parser gives no time.
    if (const std::optional<std::int64_t> unixSeconds = ParseMailDate(text))
        return FileTimeFromUnix(*unixSeconds);
    CGDateTime dt(g_mime_utils_header_decode_date(text.c_str()));
    return FileTimeOf(dt.Get());
}

std::string HeaderValue(GMimeObject* obj, const char* name)
{
    const char* v = g_mime_object_get_header(obj, name);
    // A missing header and a blank one both give an empty string.
    return v ? TrimWhiteSpace(v) : std::string();
}

std::string SerializeObject(GMimeObject* obj)
{
    CGObjectPtr<GMimeStream> mem(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(obj, nullptr, mem.Get());
    // The byte array belongs to the stream, so it is copied into the string before `mem` releases
    // the stream.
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
    // With a persisted stream, parsed parts read their content from `stream`, so the stream must
    // outlive the message. The result is null when no message parses.
    g_mime_parser_set_persist_stream(parser.Get(), TRUE);
    return g_mime_parser_construct_message(parser.Get(), nullptr);
}

}  // namespace vt::rdo
