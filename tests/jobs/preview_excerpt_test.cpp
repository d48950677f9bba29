// The preview's excerpt of a mail: the whole mail while it is small, and for a huge one every part with its
// header and boundaries but its content cut short, whatever the sizes of the pieces it comes in.
#include "web/preview_excerpt.h"

#include "cdo/ado_stream.h"
#include "cdo/cdo_message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace vt {
namespace {

// Feeds `mail` to `excerpt` in consecutive pieces of `pieceSize` bytes and then returns what Take
// yields. The last piece is shorter when the size does not divide evenly: a 10-byte mail in pieces
// of 4 goes in as 4, 4 and 2 bytes. pieceSize must be above zero, since `at` only advances by it.
std::string Excerpt(const std::string& mail, std::size_t pieceSize, CPreviewExcerpt& excerpt)
{
    for (std::size_t at = 0; at < mail.size(); at += pieceSize)
        excerpt.Feed(std::string_view(mail).substr(at, pieceSize));
    return excerpt.Take();
}

// The parts of a parsed mail that the checks compare: its text body, and its attachments' file
// names in the order the message lists them.
struct Parsed {
    std::wstring text;
    std::vector<std::wstring> names;
};

// Writes the raw bytes into an opened ADO stream and opens a CDO message over it, so an excerpt is
// judged by whether that parser still finds its text and every attachment.
Parsed Parse(const std::string& mail)
{
    CAdoStream stream;
    stream.Open();
    stream.Write(mail.data(), mail.size());
    CCdoMessage message;
    message.OpenObject(stream, L"_Stream");
    Parsed parsed{message.TextBody(), {}};
    CCdoBodyParts parts = message.Attachments();
    // The attachments collection counts from 1, so k runs from 1 to Count inclusive.
    for (int k = 1; k <= parts.Count(); ++k)
        parsed.names.push_back(parts.Item(k).FileName());
    return parsed;
}

// An mbox From line followed by the mail's headers. Every test mail starts with it, and the UTF-8
// case checks that an excerpt still begins with these exact bytes.
const std::string kHeader = "From a@x.example Tue Mar  5 08:07:03 2013\nFrom: a@x.example\nSubject: big\n"
                            "MIME-Version: 1.0\n";

// A three-part mail: text, a base64 attachment holding `attachmentContent`, then a small text
// attachment. Cutting the middle part must still leave the last part and the closing boundary
// readable.
std::string Multipart(const std::string& attachmentContent)
{
    return kHeader + "Content-Type: multipart/mixed; boundary=\"B\"\n\n"
           "--B\nContent-Type: text/plain; charset=utf-8\n\nThe attachment follows.\n"
           "--B\nContent-Type: application/octet-stream; name=\"big.bin\"\n"
           "Content-Disposition: attachment; filename=\"big.bin\"\nContent-Transfer-Encoding: base64\n\n" +
           attachmentContent +
           "--B\nContent-Type: text/plain; name=\"after.txt\"\nContent-Disposition: attachment; "
           "filename=\"after.txt\"\n\nlast\n--B--\n";
}

// Appends whole 77-byte lines (76 'Q' and a line feed) until at least `bytes` bytes are reached.
// For bytes = 100 that gives two lines, 154 bytes. Reserving one extra line covers that overshoot.
std::string Base64Lines(std::size_t bytes)
{
    std::string line(76, 'Q');
    line += '\n';
    std::string out;
    out.reserve(bytes + line.size());
    while (out.size() < bytes)
        out += line;
    return out;
}

std::string TextMail(const std::string& body)
{
    return kHeader + "Content-Type: text/plain; charset=utf-8\n\n" + body + "\n";
}

// True when `text` consists only of complete UTF-8 sequences. The lead byte sets the length: below
// 0x80 one byte, from 0xC2 two, from 0xE0 three, from 0xF0 four. Lead bytes 0x80 to 0xC1 fail, as
// does a sequence that runs past the end, which is how a cut inside a character shows.
bool IsWholeUtf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (n == 0 || i + n > text.size())
            return false;
        // Each byte after the lead must have the 10xxxxxx continuation form.
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

TEST(PreviewExcerpt, KeepsTheStructureAndCutsTheContentOfHugeParts)
{
    const std::string small = Multipart("AAAA\n");
    // The attachment runs 4 MiB past kExcerptOtherPart, so only that part is cut and the text
    // stays whole (textCut false).
    const std::string bigAttachment = Multipart(Base64Lines(kExcerptOtherPart + (4u << 20)));
    const std::string oneLine = TextMail(std::string(kExcerptTextPart + (2u << 20), 'x'));
    // A line of two-byte characters after one odd byte: the cut falls inside a character.
    std::string accents = "a";
    // The loop stops once the body is 1 MiB past kExcerptTextPart, so the cut must happen.
    while (accents.size() < kExcerptTextPart + (1u << 20))
        accents += "\xC3\xA9";
    const std::string utf8Line = TextMail(accents);

    struct Case {
        const char* name;
        // A reference to the mails above, which outlive `cases`.
        const std::string& mail;
        bool cut;
        bool textCut;
        std::size_t longest;  // the excerpt is at most this long
        std::function<void(const std::string& excerpt)> check;
    };
    const std::vector<Case> cases = {
        {"small mail", small, false, false, small.size(),
         [&](const std::string& excerpt) { EXPECT_EQ(excerpt, small); }},
        {"attachment past its bound", bigAttachment, true, false, kExcerptOtherPart + 4096,
         [](const std::string& excerpt) {
             const Parsed parsed = Parse(excerpt);
             EXPECT_EQ(parsed.text, L"The attachment follows.");
             EXPECT_EQ(parsed.names, (std::vector<std::wstring>{L"big.bin", L"after.txt"}));
         }},
        {"one huge text line", oneLine, true, true, kExcerptTextPart + 4096,
         [](const std::string& excerpt) {
             const Parsed parsed = Parse(excerpt);
             EXPECT_EQ(static_cast<std::size_t>(std::count(parsed.text.begin(), parsed.text.end(), L'x')),
                       kExcerptTextPart);
         }},
        {"UTF-8 line cut inside a character", utf8Line, true, true, kExcerptTextPart + 4096,
         [&](const std::string& excerpt) {
             ASSERT_EQ(excerpt.compare(0, kHeader.size(), kHeader), 0);
             EXPECT_TRUE(IsWholeUtf8(excerpt));
             EXPECT_GE(excerpt.size(), kExcerptTextPart);
         }},
    };
    for (const Case& c : cases) {
        std::string first;
        // Each case runs with one piece size below 4096 and one of 1 MiB. The excerpt from the
        // second run must equal the first, byte for byte.
        for (const std::size_t pieceSize : {std::size_t{4093}, std::size_t{1} << 20}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(pieceSize));
            CPreviewExcerpt excerpt;
            const std::string kept = Excerpt(c.mail, pieceSize, excerpt);
            EXPECT_EQ(excerpt.IsCut(), c.cut);
            EXPECT_EQ(excerpt.IsTextCut(), c.textCut);
            EXPECT_LE(kept.size(), c.longest);
            c.check(kept);
            // The first run stores its excerpt here and later runs compare against it. This relies
            // on every case giving a non-empty excerpt.
            if (first.empty())
                first = kept;
            else
                EXPECT_TRUE(kept == first) << "the pieces' sizes changed the excerpt";
        }
    }
}

TEST(PreviewExcerpt, SmallMailsComeThroughWholeInPiecesOfOneByte)
{
    // These cover CRLF line ends, a line that only looks like a boundary, no final line feed, a
    // single byte, and one byte after an empty line.
    const std::vector<std::string> mails = {
        Multipart("AAAA\n"),
        TextMail("one line"),
        "From: a\r\nSubject: crlf\r\n\r\n--not a boundary\r\nbody\r\n",
        "Subject: no line feed at the end",
        "-",
        "Subject: one byte after the header\n\n-",
    };
    for (const std::string& mail : mails) {
        SCOPED_TRACE(mail);
        CPreviewExcerpt excerpt;
        EXPECT_EQ(Excerpt(mail, 1, excerpt), mail);
        EXPECT_FALSE(excerpt.IsCut());
    }
}

TEST(PreviewExcerpt, AMailOfNothingButBoundaryLikeLinesStaysBounded)
{
    std::string mail = kHeader + "Content-Type: multipart/mixed; boundary=\"B\"\n\n";
    // Each line opens a part with an empty header and 1000 bytes of content, so no single part is
    // large and only the total bound can stop growth.
    const std::string line = "--B\n\n" + std::string(1000, 'z') + "\n";
    while (mail.size() < kExcerptTotal + (8u << 20))
        mail += line;
    CPreviewExcerpt excerpt;
    const std::string kept = Excerpt(mail, 1u << 20, excerpt);
    EXPECT_TRUE(excerpt.IsCut());
    // The excerpt stays within kExcerptTotal, plus the header and a small margin.
    EXPECT_LE(kept.size(), kExcerptTotal + kHeader.size() + 64);
}

}  // namespace
}  // namespace vt
