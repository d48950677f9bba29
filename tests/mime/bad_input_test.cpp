// Hostile mails: deep nesting, huge header lines, very many parts. Each must finish quickly without a crash;
// the sizes here are the smallest that show the limits (the full sizes run in mime-bench stress).
#include "cdo/cdo_error.h"
#include "mailbox/mail_header.h"
#include "mime_test_util.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

// Builds levels multiparts nested in a chain with no closing boundaries, one octet-stream leaf at
// the bottom. For levels = 3, the part under b0 opens boundary b1, the part under b1 opens b2, and
// the leaf sits under --b2.
std::string NestedMultiparts(int levels)
{
    std::string mail = "Subject: deep\r\nContent-Type: multipart/mixed; boundary=\"b0\"\r\n\r\n";
    for (int i = 1; i < levels; ++i)
        mail += "--b" + std::to_string(i - 1) + "\r\nContent-Type: multipart/mixed; boundary=\"b" + std::to_string(i)
                + "\"\r\n\r\n";
    mail += "--b" + std::to_string(levels - 1) + "\r\nContent-Type: application/octet-stream; name=leaf\r\n\r\nleaf\r\n";
    return mail;
}

std::string ManyParts(int parts)
{
    // One multipart holding parts identical octet-stream parts all named a, closed by --b-- after
    // the last.
    std::string mail = "Subject: many\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
    for (int i = 0; i < parts; ++i)
        mail += "--b\r\nContent-Type: application/octet-stream; name=a\r\n\r\nx\r\n";
    return mail + "--b--\r\n";
}

// Calls every accessor and each attachment's FileName, discarding the results, so a case fails
// here only by a throw, a crash or a hang. Items are indexed from 1 through Count().
void ReadEverything(const CCdoMessage& message)
{
    message.Subject();
    message.To();
    message.From();
    message.CC();
    message.BCC();
    message.TextBody();
    message.HTMLBody();
    message.ReceivedTime();
    message.SentOn();
    CCdoBodyParts parts = message.Attachments();
    for (int i = 1; i <= parts.Count(); ++i)
        parts.Item(i).FileName();
}

TEST(MimeBadInput, TenThousandNestedMultiparts)
{
    auto message = test::OpenMail(NestedMultiparts(10000));
    // The top-level subject is still read despite the nesting below it.
    EXPECT_EQ(message->Subject(), L"deep");
    ReadEverything(*message);
}

TEST(MimeBadInput, HugeHeaderLineIsReadUpToItsLimit)
{
    // 6 << 20 is 6 MiB of x, half again above the 4 << 20 limit checked below.
    std::string subject(6 << 20, 'x');
    auto message = test::OpenMail("Subject: " + subject + "\r\nTo: t@x\r\n\r\nbody\r\n");
    EXPECT_GE(message->Subject().size(), static_cast<size_t>(4 << 20) - 1);   // the limit counts the blank
    EXPECT_LE(message->Subject().size(), static_cast<size_t>(4 << 20));
    // The field after the oversized line is still found, so the cut does not lose the rest of the
    // header.
    EXPECT_EQ(message->To(), L"t@x");
    std::string words;
    for (int i = 0; i < 200000; ++i)
        words += "=?x?q?a ";   // encoded words that never close: decoding stays linear
    // Each unclosed word is 8 bytes, 1.6 million in all, and the decoded subject must come back
    // one character shorter than words.
    EXPECT_EQ(test::OpenMail("Subject: " + words + "\r\n\r\n")->Subject().size(), words.size() - 1);
}

TEST(MimeBadInput, PartsBeyondTheLimitAreNotParsed)
{
    auto message = test::OpenMail(ManyParts(20000));
    int count = message->Attachments().Count();
    // From 20000 parts, between 9000 and 10000 are listed, so parts past the cap are dropped
    // rather than read.
    EXPECT_GE(count, 9000);
    EXPECT_LE(count, 10000);
    test::TempDir dir("vt-mime");
    // The same mail written to a file and read by ReadMailHeader still gives its subject and
    // reports attachments.
    MailHeaderInfo info = ReadMailHeader(test::Wide(dir.Write("many.eml", ManyParts(20000))), false, nullptr);
    EXPECT_EQ(info.strSubject, L"many");
    EXPECT_TRUE(info.bHasAttachments);
}

TEST(MimeBadInput, TruncatedAndBrokenStructures)
{
    // What a reader makes of each broken structure: the fields it can still read, nothing made up.
    struct Case {
        const char* what;
        std::string mail;
        std::wstring subject, text, html;
        int attachments;
        std::wstring firstAttachmentName;
    };
    // The NUL case builds its string with an explicit length of 28, so the two embedded NUL bytes
    // are kept rather than ending the literal; the wide expectations use lengths 10 and 5 for the
    // same reason.
    const Case cases[] = {
        {"a part cut before its closing boundary keeps its text",
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nunterminated",
         L"", L"unterminated", L"", 0, L""},
        // The text of a multipart without a boundary is not read as a body; the saved mail file keeps it.
        {"a multipart without a boundary has no parts",
         "Content-Type: multipart/mixed\r\n\r\nno boundary parameter\r\n", L"", L"", L"", 0, L""},
        {"base64 of nothing but invalid characters decodes to no text",
         "Content-Type: text/plain; charset=\"\r\nContent-Transfer-Encoding: base64\r\n\r\n!!!!====",
         L"", L"", L"", 0, L""},
        {"an unknown charset and a broken quoted-printable escape keep the bytes",
         "Content-Type: text/html; charset=x-nonexistent\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n=ZZ=\r\n",
         L"", L"", L"=ZZ", 0, L""},
        {"an encoded word that never closes stays as it is",
         "Subject: =?utf-8?B?\r\nDate: 99 Foo 99999 99:99:99 +9999\r\nReceived: ;;;;\r\n\r\n", L"=?utf-8?B?", L"",
         L"", 0, L""},
        {"a mail in a mail in a mail is one attached mail without a name",
         "Content-Type: message/rfc822\r\n\r\nContent-Type: message/rfc822\r\n\r\nSubject: inner\r\n", L"", L"", L"",
         1, L""},
        {"a NUL byte stays inside the subject and the body", std::string("Subject: nul\0inside\r\n\r\nbody\0", 28),
         std::wstring(L"nul\0inside", 10), std::wstring(L"body\0", 5), L"", 0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CCdoMessage> message;
        // Opening and reading must not throw for any case. ASSERT stops the case on a throw, since
        // the message would be unusable.
        ASSERT_NO_THROW(message = test::OpenMail(c.mail));
        ASSERT_NO_THROW(ReadEverything(*message));
        EXPECT_EQ(message->Subject(), c.subject);
        EXPECT_EQ(message->TextBody(), c.text);
        EXPECT_EQ(message->HTMLBody(), c.html);
        EXPECT_FALSE(message->SentOn().has_value());  // no case carries a readable date
        EXPECT_FALSE(message->ReceivedTime().has_value());
        CCdoBodyParts parts = message->Attachments();
        ASSERT_EQ(parts.Count(), c.attachments);
        // Only the first attachment's name is checked; the one case with an attachment expects an
        // empty name.
        if (c.attachments > 0) {
            EXPECT_EQ(parts.Item(1).FileName(), c.firstAttachmentName);
        }
    }
}

}  // namespace
}  // namespace vt
