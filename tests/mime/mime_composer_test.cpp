// The composer's pieces: base64, quoted-printable, encoded words, the Date form and boundaries.
#include "mailbox/base64.h"
#include "mailbox/mime_composer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

namespace vt {
namespace {

TEST(MimeEncodeBase64, EncodesTheRfc4648Vectors)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="},
    };
    for (const auto& [in, expected] : cases) {
        // Seeding the output with "old" shows that EncodeBase64 replaces what the string held
        // instead of appending to it.
        std::string out = "old";
        int n = EncodeBase64(out, reinterpret_cast<const std::uint8_t*>(in.data()), static_cast<int>(in.size()));
        EXPECT_EQ(out, expected);
        // The return value is the number of characters written, which is the full length of the
        // expected text.
        EXPECT_EQ(n, static_cast<int>(expected.size()));
    }
    // A negative length gives 0 and still leaves the output empty, so no earlier content survives
    // a bad call.
    std::string out = "old";
    EXPECT_EQ(EncodeBase64(out, reinterpret_cast<const std::uint8_t*>("x"), -1), 0);
    EXPECT_TRUE(out.empty());
}

TEST(MimeBase64LineEncoder, WritesLinesOf76WithCrLfHoweverFed)
{
    std::string data;
    // Taking i*7 and truncating it to char spreads the input over many byte values, non-ASCII ones
    // among them.
    for (int i = 0; i < 1000; ++i)
        data.push_back(static_cast<char>(i * 7));
    // 57 input bytes make exactly one 76-character base64 line. So 56, 57, 58 and 114 fall just
    // below, at and past one and two full lines, and 0 checks empty input.
    for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{56}, std::size_t{57}, std::size_t{58},
                               std::size_t{114}, std::size_t{1000}}) {
        std::string whole;
        CBase64LineEncoder one;
        one.Feed(reinterpret_cast<const std::uint8_t*>(data.data()), length, whole);
        one.Finish(whole);
        std::string pieces;
        CBase64LineEncoder many;
        // Pieces of 5 bytes divide neither 3 nor 57, so both base64 groups and output lines are
        // split across Feed calls.
        for (std::size_t i = 0; i < length; i += 5)
            many.Feed(reinterpret_cast<const std::uint8_t*>(data.data()) + i, std::min<std::size_t>(5, length - i),
                      pieces);
        many.Finish(pieces);
        EXPECT_EQ(whole, pieces);
        std::string joined;
        std::istringstream lines(whole);
        std::string line;
        std::size_t count = 0;
        // getline splits at LF only, so each line it returns must still end with the CR that came
        // before the LF.
        while (std::getline(lines, line)) {
            ASSERT_FALSE(line.empty());
            ASSERT_EQ(line.back(), '\r');
            line.pop_back();
            EXPECT_LE(line.size(), 76u);
            // Every line but the last must be full. For length 58 the count is (58+56)/57 = 2, so
            // the first line holds 76 characters and the second 4.
            if (++count < (length + 56) / 57) {
                EXPECT_EQ(line.size(), 76u);
            }
            joined += line;
        }
        // This is the line count rounded up from length/57, so empty input writes no line at all.
        EXPECT_EQ(count, (length + 56) / 57);
        std::string expected;
        EncodeBase64(expected, reinterpret_cast<const std::uint8_t*>(data.data()), static_cast<int>(length));
        EXPECT_EQ(joined, expected);
        // The guard is needed because empty input gives empty output, with no CR LF to check.
        if (length > 0) {
            EXPECT_EQ(whole.substr(whole.size() - 2), "\r\n");
        }
    }
}

TEST(MimeQuotedPrintable, FollowsTheRules)
{
    const std::string a75(75, 'a');
    // The cases expect several rules. '=', control bytes and non-ASCII bytes become =XX, and a tab
    // inside a line stays as it is. A space or tab before a line end or at the end of the text is
    // escaped. A line holding only '.' is escaped only when it follows a line break. Soft breaks
    // (= CR LF) keep every line within 76 characters and never split an =XX.
    const std::pair<std::string, std::string> cases[] = {
        {"plain text", "plain text"},
        {"a=b", "a=3Db"},
        {"caf\xc3\xa9", "caf=C3=A9"},
        {"tab\there", "tab\there"},
        {"end ", "end=20"},
        {"end\t", "end=09"},
        {"line \r\nnext", "line=20\r\nnext"},
        {"line \nnext", "line=20\nnext"},
        {"a\r\n.\r\nb", "a\r\n=2E\r\nb"},
        {".\r\nfirst", ".\r\nfirst"},
        {"a\r\n.x\r\n", "a\r\n.x\r\n"},
        {"\x01\x7f~!", "=01=7F~!"},
        {a75 + "a", a75 + "a"},                                  // 76 characters before the end fit
        {a75 + "ab", a75 + "=\r\nab"},                           // a 77th does not
        {a75 + "a\r\nb", a75 + "a\r\nb"},
        {std::string(74, 'a') + "\xe9", std::string(74, 'a') + "=\r\n=E9"},   // =XX is never split
        {std::string(60, 'a') + " " + std::string(20, 'b'), std::string(60, 'a') + " =\r\n" + std::string(20, 'b')},
    };
    // Streaming the input prints the failing case beside the mismatch.
    for (const auto& [in, expected] : cases)
        EXPECT_EQ(EncodeQuotedPrintable(in), expected) << in;
}

TEST(MimeQuotedPrintable, KeepsEveryLineWithin76)
{
    std::string text;
    // Spaces, two-byte sequences, CR LF and many '=' characters are mixed in. Each '=' grows to
    // three characters, so escapes and soft breaks land at many line positions.
    for (int i = 0; i < 4000; ++i)
        text += (i % 13 == 0) ? " " : (i % 29 == 0 ? "\xc3\xa9" : (i % 97 == 0 ? "\r\n" : "x="));
    std::string encoded = EncodeQuotedPrintable(text);
    std::size_t start = 0;
    while (start < encoded.size()) {
        // The text is walked one line at a time at each CR LF. The 76 limit counts only the
        // characters before the CR LF.
        std::size_t end = encoded.find("\r\n", start);
        if (end == std::string::npos)
            end = encoded.size();
        EXPECT_LE(end - start, 76u);
        start = end + 2;
    }
}

TEST(MimeComposer, EncodedWordsAndParameters)
{
    EXPECT_EQ(MakeEncodedWord(L"Gr\u00fc\u00dfe"), "=?utf-8?B?R3LDvMOfZQ==?=");
    EXPECT_EQ(MakeEncodedWord(L""), "=?utf-8?B?" "?=");
    EXPECT_EQ(WithParameter("text/plain", "charset", "UTF-8"), "text/plain; charset=\"UTF-8\"");
}

TEST(MimeComposer, FormatsTheDateWithItsOffset)
{
    struct Case {
        CivilTime time;
        std::string expected;
    };
    // The initialisers give year, month, day, hour, minute, second, weekday with Sunday as 0, and
    // the offset in seconds. -(3*3600+30*60) shows minutes kept in "-0330". The day is not
    // zero-padded, while the time fields are.
    const Case cases[] = {
        {{2013, 3, 5, 9, 7, 3, 2, 3600}, "Tue, 5 Mar 2013 09:07:03 +0100"},
        {{2013, 3, 5, 9, 7, 3, 2, -5 * 3600}, "Tue, 5 Mar 2013 09:07:03 -0500"},
        {{2013, 3, 5, 9, 7, 3, 2, 0}, "Tue, 5 Mar 2013 09:07:03 +0000"},
        {{1999, 12, 31, 23, 59, 59, 5, -(3 * 3600 + 30 * 60)}, "Fri, 31 Dec 1999 23:59:59 -0330"},
        {{2020, 6, 14, 0, 0, 0, 0, 5 * 3600 + 45 * 60}, "Sun, 14 Jun 2020 00:00:00 +0545"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatMailDate(c.time), c.expected);
}

TEST(MimeComposer, BoundariesCountFromOneToNine)
{
    // Each '9' in the form marks a place that must hold a digit; every other character must match
    // exactly.
    const std::string form = "__=_Part_Boundary_999_999999.999999";   // 9: a digit
    int previous = 0;
    for (int i = 0; i < 20; ++i) {
        std::string boundary = MakeBoundary();
        ASSERT_EQ(boundary.size(), form.size());
        for (std::size_t k = 0; k < form.size(); ++k) {
            if (form[k] == '9')
                ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(boundary[k]))) << boundary;
            else
                ASSERT_EQ(boundary[k], form[k]) << boundary;
        }
        // The three-digit counter starts at offset 18, right after "__=_Part_Boundary_". Its first
        // two digits are always "00".
        EXPECT_EQ(boundary.substr(18, 2), "00");
        // The two six-digit fields at offsets 22 and 29 may not exceed 32767.
        EXPECT_LE(std::stoi(boundary.substr(22, 6)), 32767);
        EXPECT_LE(std::stoi(boundary.substr(29, 6)), 32767);
        int counter = std::stoi(boundary.substr(18, 3));
        // The counter is shared between calls, so only the first boundary of this test goes
        // unchecked. After that each value follows the one before, wrapping from 9 to 1: 9 % 9 + 1
        // = 1, 3 % 9 + 1 = 4.
        if (previous != 0) {
            EXPECT_EQ(counter, previous % 9 + 1);
        }
        previous = counter;
    }
}

TEST(MimeComposer, LaysOutHeaderPartsAndDelimiters)
{
    std::string out;
    // The composer writes through this sink, which reports success by returning true.
    CMimeComposer composer([&out](std::string_view bytes) {
        out.append(bytes);
        return true;
    });
    composer.AddHeaderField("Subject", "s");
    // EndHeader adds the multipart/mixed Content-Type with the given boundary and then the empty
    // line that ends the mail header.
    composer.EndHeader("B");
    // A part with no fields still gets its delimiter and an empty header line, which gives
    // "--B\r\n\r\n\r\n".
    composer.BeginPart({});
    composer.EndPart();
    composer.BeginPart({{"Content-Type", "text/plain"}});
    composer.WriteContent("x");
    composer.EndPart();
    // Finish writes the closing "--B--" delimiter and reports whether every write succeeded.
    EXPECT_TRUE(composer.Finish());
    EXPECT_EQ(out, "Subject: s\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\n\r\n\r\n"
                   "--B\r\nContent-Type: text/plain\r\n\r\nx\r\n--B--\r\n");

    // A sink that always fails makes Finish return false.
    CMimeComposer failing([](std::string_view) { return false; });
    failing.AddHeaderField("Subject", "s");
    EXPECT_FALSE(failing.Finish());
}

}  // namespace
}  // namespace vt
