/*
 * Converts text between wide strings, UTF-8, UTF-16, Latin-1 and filesystem paths. Wide text holds
 * UTF-16 units where wchar_t has 2 bytes and whole code points otherwise, which AppendWide and
 * ToUtf16 handle. Input that is not valid becomes U+FFFD instead of causing a failure, except in
 * strict DecodeUtf8 and in IsValidUtf8, which report it. Byte-level UTF-8 reading goes through
 * AsciiPrefix, which skips ASCII eight bytes at a time, and DecodeSequence, which checks one
 * multi-byte sequence; DecodeUtf8, IsValidUtf8 and Utf8WithLatin1Fallback share both, while
 * FromUtf8 has a loop of its own.
 */
#include "text_convert.h"

#include <cstdint>
#include <cstring>
#include <cwctype>

namespace vt {
namespace {

// Callers pass code points no higher than 0x10FFFF. For example, U+00E9 becomes 0xC0|3 = 0xC3
// followed by 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendWide(std::wstring& out, char32_t c)
{
    // With 2-byte wchar_t, a code point above the basic plane is split into a surrogate pair; with
    // 4-byte wchar_t it is stored as one unit.
    if constexpr (sizeof(wchar_t) == 2) {
        if (c >= 0x10000) {
            const Utf16Units units = EncodeUtf16(c);
            out += static_cast<wchar_t>(units.unit[0]);
            out += static_cast<wchar_t>(units.unit[1]);
            return;
        }
    }
    out += static_cast<wchar_t>(c);
}

// Walks wide text as code points; unpaired surrogates become U+FFFD.
template <class Fn>
void ForEachCodePoint(std::wstring_view text, Fn fn)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = static_cast<char32_t>(text[i]);
        // A high surrogate at the end of the text, or one followed by anything but a low
        // surrogate, falls through and is replaced.
        if (IsHighSurrogate(c) && i + 1 < text.size()) {
            char32_t low = static_cast<char32_t>(text[i + 1]);
            if (IsLowSurrogate(low)) {
                fn(CombineSurrogates(c, low));
                ++i;
                continue;
            }
        }
        // A value above 0x10FFFF can only occur where wchar_t has 4 bytes.
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            c = 0xFFFD;
        fn(c);
    }
}


// Has the top bit of each of eight bytes set, so a word ANDed with it is non-zero exactly when one
// of its bytes is 0x80 or more.
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

/// The length of the ASCII run at the start of [p, end).
std::size_t AsciiPrefix(const unsigned char* p, const unsigned char* end)
{
    const unsigned char* q = p;
    while (end - q >= 8) {
        std::uint64_t word;
        // memcpy reads the eight bytes whatever the pointer's alignment.
        std::memcpy(&word, q, 8);
        if (word & kHighBits)
            break;
        q += 8;
    }
    // Finishes the run byte by byte: after a word with a high byte, and for a tail shorter than
    // eight bytes.
    while (q < end && *q < 0x80)
        ++q;
    return static_cast<std::size_t>(q - p);
}

/// The code point of the multi-byte sequence at p (lead byte `c` >= 0x80) and its length; 0 when invalid.
int DecodeSequence(const unsigned char* p, const unsigned char* end, std::uint32_t& cp)
{
    // Continuation bytes 0x80 to 0xBF and bytes 0xF8 and above match no lead pattern and give 0.
    const unsigned char c = *p;
    int len = 0;
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input is invalid.
    if (end - p < len)
        return 0;
    for (int k = 1; k < len; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0 with length 2), encoded surrogates and values
    // above 0x10FFFF.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

}  // namespace

std::string ToUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    ForEachCodePoint(text, [&](char32_t c) { AppendUtf8(out, c); });
    return out;
}

std::wstring FromUtf8(std::string_view bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned char b = p[i];
        if (b < 0x80) {
            out += static_cast<wchar_t>(b);
            ++i;
            continue;
        }
        int len = 0;
        char32_t c = 0, min = 0;
        if ((b & 0xE0) == 0xC0) { len = 2; c = b & 0x1F; min = 0x80; }
        else if ((b & 0xF0) == 0xE0) { len = 3; c = b & 0x0F; min = 0x800; }
        else if ((b & 0xF8) == 0xF0) { len = 4; c = b & 0x07; min = 0x10000; }
        // An invalid lead byte leaves len at 0, which makes ok false.
        bool ok = len > 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (p[i + k] & 0x3F);
        }
        if (ok && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
            ok = false;
        if (!ok) {
            // Only one byte is consumed, so the following bytes are tried again as leads; for
            // example, E2 82 at the end of the input gives two U+FFFD.
            out += static_cast<wchar_t>(0xFFFD);
            ++i;
            continue;
        }
        AppendWide(out, c);
        i += len;
    }
    return out;
}

std::wstring FromLatin1(std::string_view bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes)
        out += static_cast<wchar_t>(b);
    return out;
}

std::string ToLatin1(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text)
        out += static_cast<char32_t>(c) <= 0xFF ? static_cast<char>(c) : '?';
    return out;
}

std::u16string ToUtf16(std::wstring_view text)
{
    if constexpr (sizeof(wchar_t) == 2)
        return std::u16string(text.begin(), text.end());
    std::u16string out;
    out.reserve(text.size());
    ForEachCodePoint(text, [&](char32_t c) {
        const Utf16Units units = EncodeUtf16(c);
        out.append(units.unit, static_cast<std::size_t>(units.count));
    });
    return out;
}

std::wstring FromUtf16(std::u16string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Pairs surrogates the way ForEachCodePoint does, and replaces an unpaired one with
        // U+FFFD.
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            c = CombineSurrogates(c, text[i + 1]);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendWide(out, c);
    }
    return out;
}

std::filesystem::path ToFsPath(std::wstring_view path)
{
#ifdef _WIN32
    return std::filesystem::path(std::wstring(path));
#else
    // On non-Windows systems, paths are built from UTF-8 bytes.
    return std::filesystem::path(ToUtf8(path));
#endif
}

std::wstring FromFsPath(const std::filesystem::path& path)
{
#ifdef _WIN32
    return path.wstring();
#else
    // A native name whose bytes are not valid UTF-8 comes back with U+FFFD in their place.
    return FromUtf8(path.native());
#endif
}

bool DecodeUtf8(std::string_view s, std::u16string& out, bool strict)
{
    // At most one UTF-16 unit per byte: write into the full size, then cut to what was written.
    out.resize(s.size());
    char16_t* o = out.data();
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        const std::size_t run = AsciiPrefix(p, end);
        for (std::size_t k = 0; k < run; ++k)
            o[k] = p[k];
        o += run;
        p += run;
        if (p == end)
            break;
        std::uint32_t cp = 0;
        const int len = DecodeSequence(p, end, cp);
        if (len == 0) {
            // Strict mode stops at the first invalid sequence, leaving out partly written.
            if (strict)
                return false;
            *o++ = 0xFFFD;
            ++p;
            continue;
        }
        // A 4-byte UTF-8 sequence gives two UTF-16 units, so the output never outruns the input
        // bytes.
        const Utf16Units units = EncodeUtf16(cp);
        for (int k = 0; k < units.count; ++k)
            *o++ = units.unit[k];
        p += len;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return true;
}

bool IsValidUtf8(std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        p += AsciiPrefix(p, end);
        if (p == end)
            break;
        std::uint32_t cp = 0;
        const int len = DecodeSequence(p, end, cp);
        if (len == 0)
            return false;
        p += len;
    }
    return true;
}

std::string Utf8WithLatin1Fallback(std::string bytes)
{
    // Valid input is returned as it stands.
    if (IsValidUtf8(bytes))
        return bytes;
    std::string out;
    // The extra eighth leaves room for stray bytes, each of which grows to two.
    out.reserve(bytes.size() + bytes.size() / 8);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const std::size_t ascii = AsciiPrefix(p, end);
        out.append(reinterpret_cast<const char*>(p), ascii);
        p += ascii;
        if (p == end)
            break;
        std::uint32_t cp = 0;
        const int len = DecodeSequence(p, end, cp);
        if (len > 0) {
            out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(len));
            p += len;
        } else {
            // A stray byte is read as Latin-1 and re-encoded; for example, 0xE9 becomes C3 A9.
            // Valid sequences around it are kept unchanged.
            out += static_cast<char>(0xC0 | (*p >> 6));
            out += static_cast<char>(0x80 | (*p & 0x3F));
            ++p;
        }
    }
    return out;
}

std::wstring TrimWhiteSpace(const std::wstring& text)
{
    const auto first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos)
        return {};
    const auto last = text.find_last_not_of(L" \t\r\n");
    // For example, "  ab \n" gives first 2 and last 3, so the result is substr(2, 2) = "ab".
    return text.substr(first, last - first + 1);
}

std::string TrimWhiteSpace(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return std::string(s);
}

std::string LowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::u16string Utf8ToUtf16(std::string_view bytes)
{
    std::u16string out;
    // The non-strict decode always succeeds, replacing bad sequences with U+FFFD.
    DecodeUtf8(bytes, out, false);
    return out;
}

std::u16string Utf8OrLatin1ToUtf16(std::string_view s, bool* wasUtf8)
{
    std::u16string out;
    // One invalid sequence makes the whole text Latin-1, valid parts included; for example, C3 A9
    // FF becomes the three units 0xC3, 0xA9, 0xFF.
    const bool utf8 = DecodeUtf8(s, out, true);
    if (wasUtf8)
        *wasUtf8 = utf8;
    if (utf8)
        return out;
    out.resize(s.size());
    for (std::size_t i = 0; i < s.size(); ++i)
        out[i] = static_cast<unsigned char>(s[i]);
    return out;
}

bool IsAscii(std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    return AsciiPrefix(p, p + s.size()) == s.size();
}

void AppendUtf16AsUtf8(std::u16string_view s, std::string& out)
{
    out.reserve(out.size() + s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::uint32_t c = s[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // An unpaired surrogate becomes U+FFFD, written as EF BF BD.
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (IsHighSurrogate(c) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
                c = CombineSurrogates(c, s[i + 1]);
                ++i;
            } else {
                c = 0xFFFD;
            }
        }
        if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        }
        // All multi-byte branches share this last continuation byte; for example, U+20AC gives E2,
        // 82, AC.
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b)
{
    // Texts of different lengths never match. Units are compared after towlower in the current C
    // locale.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
            return false;
    return true;
}

}  // namespace vt
