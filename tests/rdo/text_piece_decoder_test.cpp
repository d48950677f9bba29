// Text bodies in any charset decoded in pieces: the pieces give the text GMime's whole conversion gives.
#include "rdo/mail_import.h"
#include "rdo/mapi_tags.h"
#include "rdo/unconverted_text.h"
#include "rdo/mime_content.h"

#include "os/binary_file.h"
#include "os/file_system.h"
#include "os/text_convert.h"

#include "cdo/gmime_library.h"
#include "cdo/gobject_ptr.h"

#include "rdo_test_support.h"

#include <gmime/gmime.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vt::rdo {
namespace {

/// A parsed one-part text mail with `charset` and the 8-bit `text` as its body.
CGObjectPtr<GMimeMessage> TextMail(const std::string& charset, const std::string& text)
{
    EnsureGMimeInitialised();
    const std::string mail = "From: a@b.c\nSubject: s\nMIME-Version: 1.0\nContent-Type: text/plain; charset=" +
                             charset + "\nContent-Transfer-Encoding: 8bit\n\n" + text;
    CGObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(mail.data(), mail.size()));
    CGObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.Get()));
    return CGObjectPtr<GMimeMessage>(g_mime_parser_construct_message(parser.Get(), nullptr));
}

/// The body the whole conversion gives: GMime's text of the part (UTF-8 up to its zero byte) as UTF-16.
std::u16string WholeConversion(GMimeMessage* message)
{
    CGText text(g_mime_text_part_get_text(GMIME_TEXT_PART(g_mime_message_get_mime_part(message))));
    return text ? Utf8ToUtf16(text.Get()) : std::u16string();
}

/// `text` fed to a decoder of `charset` in pieces of `piece` bytes, the first of `first` bytes.
std::optional<std::u16string> Pieced(const char* charset, std::string_view text, std::size_t piece, std::size_t first)
{
    CTextPieceDecoder decoder(CTextPieceDecoder::Kind::Charset, charset);
    std::u16string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = at == 0 ? first : piece;
        if (!decoder.Feed(text.substr(at, n), out))
            return std::nullopt;
        at += n;
    }
    return decoder.Finish(out) ? std::optional(out) : std::nullopt;
}

std::string EveryByteBut0()
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    return all;
}

struct CharsetCase {
    const char* name;
    const char* charset;
    std::string text;
};

class CharsetPieces : public ::testing::TestWithParam<CharsetCase> {};

// Every piece size from one to seven bytes, at every start, and big pieces over a long text: the sequences
// cut at a piece's end, the invalid and unmapped bytes and a zero byte come out as in the whole conversion.
TEST_P(CharsetPieces, GiveTheWholeConversion)
{
    const CharsetCase& c = GetParam();
    const CGObjectPtr<GMimeMessage> mail = TextMail(c.charset, c.text);
    ASSERT_TRUE(mail);
    const std::u16string whole = WholeConversion(mail.Get());
    GMimePart* part = GMIME_PART(g_mime_message_get_mime_part(mail.Get()));
    std::u16string inMemory;
    ASSERT_TRUE(DecodeTextBody(c.charset, part, inMemory));
    EXPECT_EQ(inMemory, whole);
    for (std::size_t piece = 1; piece <= 7; ++piece)
        for (std::size_t first = 1; first <= piece; ++first)
            EXPECT_EQ(Pieced(c.charset, c.text, piece, first), whole) << piece << "/" << first;

    // A text of many repeats, so that big pieces end at every kind of place.
    std::string longText;
    while (longText.size() < 200'000)
        longText += c.text + "\n" + c.text.substr(0, longText.size() % (c.text.size() + 1));
    const CGObjectPtr<GMimeMessage> longMail = TextMail(c.charset, longText);
    const std::u16string longWhole = WholeConversion(longMail.Get());
    for (const std::size_t piece : {std::size_t{4093}, std::size_t{65535}})
        for (const std::size_t first : {std::size_t{1}, std::size_t{2}, std::size_t{3}, piece})
            EXPECT_EQ(Pieced(c.charset, longText, piece, first), longWhole) << piece << "/" << first;
}

const CharsetCase kCharsetCases[] = {
    // Single-byte code pages over every byte: unmapped bytes (0x81 in windows-1252, 0x98 in windows-1251) drop.
    {"windows_1252", "windows-1252", EveryByteBut0()},
    {"windows_1251", "windows-1251", EveryByteBut0()},
    {"iso_8859_2", "iso-8859-2", EveryByteBut0()},
    {"iso_8859_15", "ISO-8859-15", EveryByteBut0()},
    {"koi8_r", "koi8-r", EveryByteBut0()},
    {"windows_874", "windows-874", EveryByteBut0()},
    {"cp1252_zero_byte_ends_the_text", "cp1252", std::string("caf\xE9\0cr\xE8me", 10)},
    // Multi-byte: a lead byte before an invalid trail, a lone lead byte at the end, half-width katakana.
    {"shift_jis", "shift_jis", "\x82\xA0\x82\xA2 \xB1\xB2 \x82\x20 \xFF \x81\x40 \x88\x9F \x82"},
    {"gb2312", "gb2312", "\xC4\xE3\xBA\xC3 \xA1\x20 \xFF\xFE ok \xB0\xA1\xC4"},
    {"gb18030_four_bytes", "gb18030", "\x81\x30\x81\x30 \x95\x32\x82\x36 \x84\x31\xA4\x39 \x81\x30 x"},
    {"big5", "big5", "\xA4\xA4\xA4\xE5 \xA4\x20 \xF9\xFE \xA4"},
    {"euc_kr", "euc-kr", "\xB0\xA1\xB3\xAA \xB0\x20 \xFF \xB0"},
    {"euc_jp_three_bytes", "euc-jp", "\xA4\xA2 \x8E\xB1 \x8F\xB0\xA1 \x8F\xB0 \xA4"},
    // Stateful: escapes that switch the character set, the last one left open.
    {"iso_2022_jp", "iso-2022-jp", "a\x1B$B$\"$$\x1B(Bb \x1B$B\x30\x21\x1B(B \x1B$B\x24"},
    // UTF-16 with and without a byte order mark: surrogate pairs, an unpaired surrogate, an odd last byte.
    {"utf_16_bom", "utf-16", std::string("\xFF\xFE" "A\0B\0\x3D\xD8\x00\xDE\x00\xD8" "C\0\xE9\0" "D", 17)},
    {"utf_16le", "utf-16le", std::string("A\0\x3D\xD8\x00\xDE\x00\xDC" "B\0\0\0C\0", 14)},
    {"utf_16be", "utf-16be", std::string("\0A\xD8\x3D\xDE\x00\xD8\x00\0B\0", 11)},
    // The charsets that need no table, with bytes that are not what they say: through the conversion too.
    {"utf8_invalid", "utf-8", "caf\xE9 \xC3\x28 \xED\xA0\x80 \xF5\x80\x80\x80 \xC0\xAF \xE2\x82\xAC \xE2\x82"},
    {"utf8_zero_byte", "UTF-8", std::string("before\xE2\x82\xAC\0after", 15)},
    {"ascii_8bit", "us-ascii", "caf\xE9 cr\xC3\xA8me"},
    {"latin1_alias", "latin1", EveryByteBut0()},
    {"utf8_alias", "utf8", "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80 \xC3"},
    // A charset iconv does not know: its bytes as they are, read as UTF-8.
    {"unknown_charset", "x-no-such-charset", std::string("caf\xC3\xA9 \xE9 \xE2\x82 ok\0after", 19)},
    {"utf7", "utf-7", "A+ImIDkQ. +AGEAYgBj- +2D3eAA- +ZeVnLIqe-x+"},
};

INSTANTIATE_TEST_SUITE_P(Charsets, CharsetPieces, ::testing::ValuesIn(kCharsetCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CharsetPieces, BigBodyInAnyCharsetStaysInTheFile)
{
    // Past the in-memory size, a body of any charset is read from the file in pieces whose ends fall inside
    // sequences; it gives the whole conversion's text, also for UTF-8 that is not valid.
    const struct {
        const char* charset;
        std::string line;
    } cases[] = {
        {"windows-1252", "caf\xE9 \x80 \x81 \x9F\xFF"},
        {"shift_jis", "\x82\xA0\x82\xA2\xB1 \x82\x20 x"},
        {"utf-8", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 \xC3\x28"},
    };
    for (const auto& c : cases) {
        std::string text;
        while (text.size() < (17u << 20))
            text += c.line + "\n";
        const std::wstring path = MakeTempFileName(SystemTempFolder(), L".eml");
        ASSERT_FALSE(path.empty());
        {
            CBinaryFile f;
            const std::string head =
                std::string("From: x@y.z\nSubject: big\nContent-Type: text/plain; charset=") + c.charset + "\n\n";
            ASSERT_TRUE(f.CreateWrite(path) && f.Write(head.data(), head.size()) && f.Write(text.data(), text.size()));
        }
        pst::MessageData msg;
        MailImportReport report;
        ASSERT_TRUE(ImportMailFile(path, msg, report));
        DeleteFileAt(path);
        const std::optional<std::u16string> left = test::TextLeftInFile(msg.props, tag::kBody);
        ASSERT_TRUE(left.has_value()) << "the big body is held: " << c.charset;
        const CGObjectPtr<GMimeMessage> whole = TextMail(c.charset, text);
        EXPECT_TRUE(*left == WholeConversion(whole.Get())) << c.charset;
    }
}

TEST(CharsetPieces, BigHtmlBodyStaysInTheFileWithItsBytes)
{
    // Past the in-memory size, an HTML body whose bytes are stored as they are is read from the file each time it
    // is written; with no charset named its code page says whether the bytes are UTF-8.
    const struct {
        const char* contentType;
        const char* encoding;
        std::string unit;
        std::int32_t codePage;
    } cases[] = {
        {"text/html; charset=windows-1252", "8bit", "<p>caf\xE9 \x81</p>\n", 1252},
        {"text/html", "8bit", "<p>caf\xC3\xA9 \xE2\x82\xAC</p>\n", 65001},
        {"text/html", "quoted-printable", "<p>caf=E9 =\n=C3=A9</p>\n", 28591},
    };
    for (const auto& c : cases) {
        std::string content;
        while (content.size() < (17u << 20))
            content += c.unit;
        const std::string mail = std::string("From: x@y.z\nSubject: big html\nMIME-Version: 1.0\nContent-Type: ") +
                                 c.contentType + "\nContent-Transfer-Encoding: " + c.encoding + "\n\n" + content;
        const std::wstring path = MakeTempFileName(SystemTempFolder(), L".eml");
        ASSERT_FALSE(path.empty());
        {
            CBinaryFile f;
            ASSERT_TRUE(f.CreateWrite(path) && f.Write(mail.data(), mail.size()));
        }
        pst::MessageData msg;
        MailImportReport report;
        ASSERT_TRUE(ImportMailFile(path, msg, report));
        DeleteFileAt(path);
        const pst::Property* html = msg.props.Find(tag::kHtml);
        ASSERT_TRUE(html) << c.contentType;
        const auto* left = std::get_if<pst::ValueContent>(&html->value);
        ASSERT_TRUE(left && *left) << "the big body is held: " << c.contentType << " " << c.encoding;
        std::string bytes;
        EXPECT_TRUE((*left)->Read([&](std::string_view piece) {
            bytes.append(piece);
            return true;
        }));
        EXPECT_EQ(bytes.size(), (*left)->Size());
        // The bytes the part decodes to, as the mail held in memory gives them.
        EnsureGMimeInitialised();
        CGObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(mail.data(), mail.size()));
        CGObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.Get()));
        CGObjectPtr<GMimeMessage> parsed(g_mime_parser_construct_message(parser.Get(), nullptr));
        EXPECT_TRUE(bytes == DecodePartContent(GMIME_PART(g_mime_message_get_mime_part(parsed.Get()))))
            << c.contentType << " " << c.encoding;
        EXPECT_EQ(test::Int(msg.props, tag::kInternetCodepage), c.codePage) << c.contentType << " " << c.encoding;
    }
}

}  // namespace
}  // namespace vt::rdo
