/*
 * Tests the conversions between wide strings, UTF-8, UTF-16, Latin-1 and filesystem paths. It
 * covers round trips, exact encodings, and what each conversion does with bytes that are not valid
 * UTF-8.
 */
#include "os/text_convert.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

TEST(TextConvert, Utf8RoundTrips)
{
    const std::wstring cases[] = {L"", L"plain", L"Grüße", L"日本語", L"emoji 😀 end", L"a\0b"};
    for (const auto& text : cases) {
        EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
        EXPECT_EQ(FromUtf16(ToUtf16(text)), text);
    }
    // Exact bytes pin the encodings: € is three UTF-8 bytes, and 😀, outside the basic plane, is a
    // surrogate pair in UTF-16.
    EXPECT_EQ(ToUtf8(L"€"), "\xE2\x82\xAC");
    EXPECT_EQ(ToUtf16(L"😀"), u"\xD83D\xDE00");
}

TEST(TextConvert, InvalidUtf8BytesBecomeReplacementCharactersNotGaps)
{
    struct Case {
        std::string bytes;
        std::wstring text;
    };
    // Each invalid byte becomes its own U+FFFD, so the overlong C0 AF gives two replacements and
    // the encoded surrogate gives three.
    const Case cases[] = {
        {"a\xFF" "b", L"a\uFFFDb"},
        {"\xC3", L"\uFFFD"},                    // cut sequence
        {"\xC0\xAF", L"\uFFFD\uFFFD"},          // overlong
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {"\xE2\x82" "x", L"\uFFFD\uFFFDx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FromUtf8(c.bytes), c.text) << c.bytes;
}

TEST(TextConvert, Latin1WidensEveryByte)
{
    std::string all;
    // All 256 byte values are used, so Latin-1 must map each byte to the code point of equal value
    // and back.
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::wstring wide = FromLatin1(all);
    ASSERT_EQ(wide.size(), 256u);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(static_cast<int>(wide[static_cast<std::size_t>(b)]), b);
    EXPECT_EQ(ToLatin1(wide), all);
    // A character above U+00FF becomes '?'.
    EXPECT_EQ(ToLatin1(L"a€b"), "a?b");
}

TEST(TextConvert, BytesOutsideUtf8SequencesAreReadAsLatin1)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},                  // valid UTF-8 stays as it is
        {"caf\xe9", "caf\xc3\xa9"},                        // a Latin-1 byte
        {"\xc3\xa9 and \xff", "\xc3\xa9 and \xc3\xbf"},     // both in one text
        {"\xe2\x82", "\xc3\xa2\xc2\x82"},                  // a sequence cut short
        {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},      // a surrogate is no valid sequence
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        // A byte that starts no valid sequence is taken as a Latin-1 character and re-encoded, so
        // E9 becomes C3 A9, and the result must be valid UTF-8.
        EXPECT_EQ(Utf8WithLatin1Fallback(c.in), c.out) << c.in;
        EXPECT_TRUE(IsValidUtf8(Utf8WithLatin1Fallback(c.in))) << c.in;
    }
}

TEST(TextConvert, PathsKeepNonAsciiNames)
{
    // The path mixes a space, a Latin letter and CJK characters.
    const std::wstring path = L"/tmp/Ordner ü/名前.mbox";
    EXPECT_EQ(FromFsPath(ToFsPath(path)), path);
}

}  // namespace
}  // namespace vt
