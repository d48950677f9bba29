// Conversions between the program's wide strings and byte encodings.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vt {

/// The UTF-16 units of one code point: one unit below U+10000, else a surrogate pair.
struct Utf16Units {
    char16_t unit[2];
    int count;
};

/// Any thread. The UTF-16 units of code point `c` (at most U+10FFFF); below U+10000 the one unit is `c` itself.
constexpr Utf16Units EncodeUtf16(char32_t c)
{
    if (c < 0x10000)
        return {{static_cast<char16_t>(c), 0}, 1};
    c -= 0x10000;
    return {{static_cast<char16_t>(0xD800 + (c >> 10)), static_cast<char16_t>(0xDC00 + (c & 0x3FF))}, 2};
}

/// Any thread. Whether a UTF-16 unit is the first (high) or the second (low) half of a surrogate pair.
constexpr bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

/// Any thread. The code point of a surrogate pair (`high` and `low` as IsHighSurrogate and IsLowSurrogate say).
constexpr char32_t CombineSurrogates(char32_t high, char32_t low)
{
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

/// Any thread. Appends one UTF-16 unit as two bytes, the low byte first.
inline void AppendUtf16LeUnit(std::string& out, char16_t unit)
{
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
}

/// Any thread. The UTF-16 unit stored little-endian at `bytes[at]` and `bytes[at + 1]`.
constexpr char16_t Utf16LeUnitAt(std::string_view bytes, std::size_t at)
{
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                 (static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8));
}

/// Whether two wide texts are equal when each character is lower-cased (the C library's rule). Any thread.
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);

/// Wide text to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::wstring_view text);
/// UTF-8 to wide text; every invalid byte becomes U+FFFD, nothing is dropped.
std::wstring FromUtf8(std::string_view bytes);
/// Every byte becomes the character of the same value (the ANSI widening of the program).
std::wstring FromLatin1(std::string_view bytes);
/// Every character up to U+00FF becomes its byte; others become '?'.
std::string ToLatin1(std::wstring_view text);
/// UTF-8 to UTF-16 (`out` is replaced). Strict: returns false at the first invalid sequence (then `out` is
/// unusable); lenient: every byte of an invalid sequence becomes U+FFFD. Overlong forms, surrogates and code
/// points above U+10FFFF are invalid. Any thread.
bool DecodeUtf8(std::string_view bytes, std::u16string& out, bool strict);
/// UTF-8 to UTF-16, leniently as DecodeUtf8 (every byte of an invalid sequence becomes U+FFFD). Any thread.
std::u16string Utf8ToUtf16(std::string_view bytes);
/// Bytes of unknown encoding as UTF-16 text: decoded as UTF-8 when they are valid UTF-8, otherwise every byte
/// as its own character, so that nothing is dropped. `wasUtf8`, when given, says which it was. Any thread.
std::u16string Utf8OrLatin1ToUtf16(std::string_view bytes, bool* wasUtf8 = nullptr);
/// True when `bytes` are valid UTF-8 by the rules of DecodeUtf8 (a zero byte is valid). Any thread.
bool IsValidUtf8(std::string_view bytes);
/// `bytes` as valid UTF-8: valid sequences stay, and every byte outside one is taken as the Latin-1 character
/// of that value (text in a charset that was named wrongly or not at all). Any thread.
std::string Utf8WithLatin1Fallback(std::string bytes);
/// `text` without the spaces, tabs and line breaks at its two ends. Any thread.
std::wstring TrimWhiteSpace(const std::wstring& text);
std::string TrimWhiteSpace(std::string_view text);
/// `text` with the ASCII letters A to Z lower-cased; every other byte stays. Any thread.
std::string LowerAscii(std::string_view text);
/// True when every byte of `bytes` is below 0x80. Any thread.
bool IsAscii(std::string_view bytes);
/// Appends UTF-16 text as UTF-8; an unpaired surrogate becomes U+FFFD. Any thread.
void AppendUtf16AsUtf8(std::u16string_view text, std::string& out);
/// Wide text to UTF-16 code units, and back.
std::u16string ToUtf16(std::wstring_view text);
std::wstring FromUtf16(std::u16string_view text);

/// A program path (wide string) as a file-system path, and back.
std::filesystem::path ToFsPath(std::wstring_view path);
std::wstring FromFsPath(const std::filesystem::path& path);

/// The platform's path separator ('\\' on Windows, '/' elsewhere).
constexpr wchar_t kPathSeparator =
#ifdef _WIN32
    L'\\';
#else
    L'/';
#endif

}  // namespace vt
