/*
 * Maps a Windows code page number to an iconv charset name and converts bytes in that code page to
 * UTF-8 with GLib's g_convert. UTF-8 and US-ASCII instead go through the project's own UTF-8
 * conversion, and an unknown code page or a failed conversion falls back to reading the bytes as
 * Latin-1.
 */
#include "msg/code_page_text.h"

#include "os/text_convert.h"

#include <glib.h>

namespace vt::msg {

std::string CharsetOfCodePage(std::int32_t cp)
{
    // Code page 0 is treated as UTF-8 as well.
    if (cp == 65001 || cp == 0)
        return "UTF-8";
    if (cp >= 1250 && cp <= 1258)
        return "WINDOWS-" + std::to_string(cp);
    // Example: 28592 gives "ISO-8859-2".
    if (cp >= 28591 && cp <= 28606)
        return "ISO-8859-" + std::to_string(cp - 28590);
    switch (cp) {
    case 20127: return "US-ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 932: return "SHIFT_JIS";
    case 936: return "GBK";
    case 949: return "CP949";
    case 950: return "BIG5";
    case 874: return "CP874";
    case 437: return "CP437";
    case 850: return "CP850";
    case 866: return "CP866";
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 50220: case 50221: case 50222: return "ISO-2022-JP";
    case 50225: return "ISO-2022-KR";
    case 51932: return "EUC-JP";
    case 51936: return "GB2312";
    case 51949: return "EUC-KR";
    case 54936: return "GB18030";
    case 65000: return "UTF-7";
    default: return {};
    }
}

std::string TextFromCodePage(std::string_view bytes, std::int32_t codePage)
{
    const std::string charset = CharsetOfCodePage(codePage);
    if (charset == "UTF-8" || charset == "US-ASCII")
        return ToUtf8(FromUtf8(bytes));
    if (!charset.empty() && !bytes.empty()) {
        gsize written = 0;
        GError* err = nullptr;
        // With no bytes_read argument, g_convert fails on input that ends in the middle of a
        // character, so the whole text takes the Latin-1 path.
        gchar* out = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", charset.c_str(), nullptr,
                               &written, &err);
        if (out) {
            // Built from `written` rather than from the terminating NUL, so any NULs inside the
            // text are kept.
            std::string text(out, written);
            g_free(out);
            return text;
        }
        if (err)
            g_error_free(err);
    }
    return ToUtf8(FromLatin1(bytes));
}

}  // namespace vt::msg
