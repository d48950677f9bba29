// The content-type repair of mbox mails, byte for byte.
#include "mailbox/content_type_fix.h"

#include <gtest/gtest.h>

#include <string>

namespace vt {
namespace {

// The exact line that replaces a repaired Content-Type line. Expected mails splice it between the
// bytes before the label and the CR that ended the old value.
const std::string kNew = "Content-Type: text/html; charset=\"ISO-8859-1\"";

struct FixCase {
    const char* name;
    std::string mail;
    std::string expected;  // empty: the mail comes back unchanged
};

// Runs both tests below over every FixCase instantiated further down.
class FixTable : public ::testing::TestWithParam<FixCase> {};

TEST_P(FixTable, RepairsExactly)
{
    const FixCase& c = GetParam();
    // An empty expected string means the mail must come back unchanged, so the mail itself becomes
    // the expectation.
    const std::string expected = c.expected.empty() ? c.mail : c.expected;
    EXPECT_EQ(FixContentType(c.mail), expected);
}

// Feeds the mail to CContentTypeScan in chunks of each listed size, so that labels, values and CR
// LF pairs fall across chunk edges. Finish must then report the same first and lineEnd as
// FindContentTypeRepair over the whole string.
TEST_P(FixTable, PiecesFindTheSamePlaceAsTheWholeMail)
{
    const FixCase& c = GetParam();
    const ContentTypeRepair whole = FindContentTypeRepair(c.mail);
    // With a piece of 1, every byte is its own chunk. The loop's last chunk may be shorter than
    // the piece, and an empty mail feeds nothing before Finish.
    for (std::size_t piece : {1u, 2u, 3u, 7u, 16u, 27u, 40u}) {
        CContentTypeScan scan;
        for (std::size_t at = 0; at < c.mail.size(); at += piece)
            scan.Feed(std::string_view(c.mail).substr(at, piece));
        const ContentTypeRepair pieces = scan.Finish();
        EXPECT_EQ(pieces.first, whole.first) << "pieces of " << piece;
        EXPECT_EQ(pieces.lineEnd, whole.lineEnd) << "pieces of " << piece;
    }
}

// An mbox separator line followed by a Subject line, so that most labels begin after a CR LF
// rather than at offset 0.
const std::string kHead = "From a@b Mon Jan  1 00:00:00 2024\r\nSubject: s\r\n";

// As the cases show, a mail is kept in several situations: a "Content-Type:" label (capital T) has
// a value starting with text/ after no blank or one space; the first label names a multipart or
// message type, in any case, even on its folded next line; or no CR follows the label. Otherwise
// the first label's line is replaced up to the next CR, and the folded lines after it are kept.
// "TextValueCutByTheEndDoesNotCount" shows that a later text/ label cut short by the end of the
// file does not keep the mail.
INSTANTIATE_TEST_SUITE_P(
    Cases, FixTable,
    ::testing::Values(
        FixCase{"TextPlainTopHeader", kHead + "Content-Type: text/plain; charset=us-ascii\r\n\r\nhello\r\n", ""},
        FixCase{"TextHtmlWithoutBlank", kHead + "Content-Type:text/html\r\n\r\n<p>x</p>\r\n", ""},
        FixCase{"TextPartInMultipart",
                kHead + "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                        "Content-Type: text/plain\r\n\r\nhi\r\n--b\r\nContent-Type: application/pdf\r\n\r\n%PDF\r\n--b--\r\n",
                ""},
        FixCase{"OctetStreamLineIsReplaced", kHead + "Content-Type: application/octet-stream\r\nX-Next: 1\r\n\r\nAAAA\r\n",
                kHead + kNew + "\r\nX-Next: 1\r\n\r\nAAAA\r\n"},
        FixCase{"SmallTIsNoLabel", kHead + "Content-type: application/pdf\r\n\r\nx\r\n", ""},
        FixCase{"TabBeforeTextHtmlDoesNotCount", kHead + "Content-Type:\ttext/html\r\n\r\nx\r\n",
                kHead + kNew + "\r\n\r\nx\r\n"},
        FixCase{"TwoBlanksDoNotCount", kHead + "Content-Type:  text/plain\r\n\r\nx\r\n", kHead + kNew + "\r\n\r\nx\r\n"},
        FixCase{"NoContentType", kHead + "\r\nplain RFC 822 text\r\n", ""},
        FixCase{"FoldedSinglePartKeepsItsContinuation",
                kHead + "Content-Type: application/octet-stream;\r\n\tname=\"a.bin\"\r\n\r\nAAAA\r\n",
                kHead + kNew + "\r\n\tname=\"a.bin\"\r\n\r\nAAAA\r\n"},
        // A container's parts are kept whatever they are: replacing its line would turn them into body text.
        FixCase{"FoldedMultipartWithoutTextParts",
                kHead + "Content-Type: multipart/alternative;\r\n\tboundary=\"xyz\"\r\n\r\n--xyz\r\n"
                        "Content-Type: image/png\r\n\r\niVBO\r\n--xyz--\r\n",
                ""},
        FixCase{"MultipartWhoseTextPartIsSpelledWithASmallT",
                kHead + "Content-Type: multipart/mixed; boundary=\"B1\"\r\n\r\n--B1\r\n"
                        "Content-type: text/plain; charset=utf-8\r\n\r\nhi\r\n--B1\r\n"
                        "Content-Type: application/pdf; name=\"invoice.pdf\"\r\n\r\n%PDF\r\n--B1--\r\n",
                ""},
        FixCase{"ForwardedMessage", kHead + "Content-Type: message/rfc822\r\n\r\nSubject: inner\r\n\r\nx\r\n", ""},
        FixCase{"DeliveryReportInAnyCase",
                kHead + "Content-Type: Multipart/Report; report-type=delivery-status; boundary=r\r\n\r\n--r\r\n"
                        "Content-Type: message/delivery-status\r\n\r\nStatus: 5.0.0\r\n--r--\r\n",
                ""},
        FixCase{"ContainerTypeOnTheFoldedLine",
                kHead + "Content-Type:\r\n multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                        "Content-Type: application/pdf\r\n\r\n%PDF\r\n--b--\r\n",
                ""},
        FixCase{"MultipartNamedOnlyInALaterLabel",
                kHead + "Content-Type: application/pdf\r\n\r\n\r\nContent-Type: multipart/mixed\r\n",
                kHead + kNew + "\r\n\r\n\r\nContent-Type: multipart/mixed\r\n"},
        FixCase{"NoCarriageReturnAfterTheLabel", kHead + "Content-Type: application/pdf", ""},
        FixCase{"BareLineFeedLineIsReplacedUpToTheNextCarriageReturn",
                kHead + "Content-Type: image/png\nX-A: 1\r\n\r\nx\r\n", kHead + kNew + "\r\n\r\nx\r\n"},
        FixCase{"LabelAtTheVeryStart", "\r\nContent-Type: image/gif\r\n\r\nGIF89a", "\r\n" + kNew + "\r\n\r\nGIF89a"},
        FixCase{"TextValueCutByTheEndDoesNotCount", kHead + "Content-Type: image/png\r\n\r\n\r\nContent-Type: text/htm",
                kHead + kNew + "\r\n\r\n\r\nContent-Type: text/htm"},
        FixCase{"LabelEndingAtTheLastByteIsNoLabel", "xxxxxxxx\r\nContent-Type:", ""},
        FixCase{"QuotedHeaderInBodyCounts", kHead + "Content-Type: image/png\r\n\r\n> \r\nContent-Type: text/plain\r\n", ""},
        FixCase{"FourteenBytes", "\r\nContent-Type", ""},
        FixCase{"Empty", "", ""},
        FixCase{"BinaryBytesAroundTheLine",
                std::string("\x00\xff", 2) + "\r\nContent-Type: x/y\r\n" + std::string(1, '\0'),
                std::string("\x00\xff", 2) + "\r\n" + kNew + "\r\n" + std::string(1, '\0')}),
    [](const auto& info) { return std::string(info.param.name); });

// Worked numbers: the old line is 38 bytes and the new one 45, so the mail grows by 45 − 38 = 7.
// The tail from "\r\nY: 2" onward comes back unchanged, which shows that the CR LF ending the old
// line is kept rather than replaced.
TEST(FixContentType, ReplacementGrowsTheMailByTheDifferenceOfTheLines)
{
    const std::string mail = "X: 1\r\nContent-Type: application/octet-stream\r\nY: 2\r\n\r\nbody";
    const std::string fixed = FixContentType(mail);
    // Pins both line lengths that the growth of 7 rests on.
    EXPECT_EQ(std::string_view("Content-Type: application/octet-stream").size(), 38u);
    EXPECT_EQ(kRepairedContentType.size(), 45u);
    EXPECT_EQ(fixed.size(), mail.size() + 7);
    EXPECT_EQ(fixed.substr(fixed.find("\r\nY: 2")), "\r\nY: 2\r\n\r\nbody");
}

}  // namespace
}  // namespace vt
