/*
 * Converts bytes in a named charset to wide text, choosing a path by the lowercased name: UTF-8,
 * ASCII and unknown names read the bytes as UTF-8 when valid, else as Latin-1; Latin-1 names map
 * each byte; any other name goes through iconv, and a name iconv rejects falls back to the same
 * UTF-8 or Latin-1 guess.
 */
#include "cdo/charset_text.h"

#include "os/text_convert.h"

#include <gmime/gmime.h>

#include <cerrno>

namespace vt {

namespace {

constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";

/// Converts through iconv; false when iconv does not know the charset.
bool IconvToUtf8(std::string_view bytes, const std::string& charset, std::string& out)
{
    iconv_t cd = g_mime_iconv_open("UTF-8", charset.c_str());
    // An unknown charset comes back as iconv's failure value, (iconv_t)-1.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    out.clear();
    out.reserve(bytes.size() + bytes.size() / 2 + 16);
    char buffer[4096];
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof(buffer);
        size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (rc != static_cast<size_t>(-1))
            continue;
        // E2BIG only means the buffer filled; its contents were appended above, so the loop goes
        // on with an empty buffer.
        if (errno == E2BIG)
            continue;
        // EILSEQ: an invalid sequence; EINVAL: an incomplete one at the end. One byte becomes U+FFFD.
        out += kReplacementUtf8;
        ++in;
        --inLeft;
        // After the bad byte is skipped, the reset keeps a stateful charset from reading the rest
        // in a stale shift state.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state.
    char* outPtr = buffer;
    size_t outLeft = sizeof(buffer);
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    g_mime_iconv_close(cd);
    return true;
}

}  // namespace

std::wstring CharsetToWide(std::string_view bytes, std::string_view charset)
{
    std::string name = LowerAscii(charset);
    if (name.empty() || name == "us-ascii" || name == "ascii" || name == "utf8" || name == "utf-8"
        || name == "x-unknown" || name == "unknown-8bit") {
        // Under "us-ascii" a lone byte 0xE9 is not valid UTF-8, so it becomes é through Latin-1;
        // names starting with "utf" are always read as UTF-8.
        if (name.starts_with("utf") || IsValidUtf8(bytes))
            return FromUtf8(bytes);
        return FromLatin1(bytes);
    }
    if (name == "iso-8859-1" || name == "latin1" || name == "iso8859-1" || name == "l1")
        return FromLatin1(bytes);
    std::string utf8;
    if (IconvToUtf8(bytes, name, utf8))
        return FromUtf8(utf8);
    return IsValidUtf8(bytes) ? FromUtf8(bytes) : FromLatin1(bytes);
}

}  // namespace vt
