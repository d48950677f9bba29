// Hostile mails: deep nesting, huge header lines, very many parts. Each must finish quickly without a crash;
// the sizes here are the smallest that show the limits (the full sizes run in mime-bench stress).
#include "cdo/cdo_error.h"
#include "mailbox/mail_header.h"
#include "mime_test_util.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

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
    std::string mail = "Subject: many\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
    for (int i = 0; i < parts; ++i)
        mail += "--b\r\nContent-Type: application/octet-stream; name=a\r\n\r\nx\r\n";
    return mail + "--b--\r\n";
}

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
    EXPECT_EQ(message->Subject(), L"deep");
    ReadEverything(*message);
}

TEST(MimeBadInput, HugeHeaderLineIsReadUpToItsLimit)
{
    std::string subject(6 << 20, 'x');
    auto message = test::OpenMail("Subject: " + subject + "\r\nTo: t@x\r\n\r\nbody\r\n");
    EXPECT_GE(message->Subject().size(), static_cast<size_t>(4 << 20) - 1);   // the limit counts the blank
    EXPECT_LE(message->Subject().size(), static_cast<size_t>(4 << 20));
    EXPECT_EQ(message->To(), L"t@x");
    std::string words;
    for (int i = 0; i < 200000; ++i)
        words += "=?x?q?a ";   // encoded words that never close: decoding stays linear
    EXPECT_EQ(test::OpenMail("Subject: " + words + "\r\n\r\n")->Subject().size(), words.size() - 1);
}

TEST(MimeBadInput, PartsBeyondTheLimitAreNotParsed)
{
    auto message = test::OpenMail(ManyParts(20000));
    int count = message->Attachments().Count();
    EXPECT_GE(count, 9000);
    EXPECT_LE(count, 10000);
    test::TempDir dir("vt-mime");
    MailHeaderInfo info = ReadMailHeader(test::Wide(dir.Write("many.eml", ManyParts(20000))), false, nullptr);
    EXPECT_EQ(info.strSubject, L"many");
    EXPECT_TRUE(info.bHasAttachments);
}

TEST(MimeBadInput, TruncatedAndBrokenStructures)
{
    const std::string cases[] = {
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nunterminated",
        "Content-Type: multipart/mixed\r\n\r\nno boundary parameter\r\n",
        "Content-Type: text/plain; charset=\"\r\nContent-Transfer-Encoding: base64\r\n\r\n!!!!====",
        "Content-Type: text/html; charset=x-nonexistent\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n=ZZ=\r\n",
        "Subject: =?utf-8?B?\r\nDate: 99 Foo 99999 99:99:99 +9999\r\nReceived: ;;;;\r\n\r\n",
        "Content-Type: message/rfc822\r\n\r\nContent-Type: message/rfc822\r\n\r\nSubject: inner\r\n",
        std::string("Subject: nul\0inside\r\n\r\nbody\0", 28),
    };
    for (const std::string& mail : cases) {
        try {
            ReadEverything(*test::OpenMail(mail));
        } catch (const CCdoError&) {
            // a reported failure is fine; a crash is not
        }
    }
}

}  // namespace
}  // namespace vt
