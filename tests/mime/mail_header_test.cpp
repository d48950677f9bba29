// The grid columns of a mail file: order of reads, the attachments rule per mailbox kind, the date text.
#include "mailbox/mail_header.h"
#include "mailbox/mbox_file.h"
#include "mime_test_util.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

// A mail with a text part and two named parts. Its Received date differs from its Date, so the
// shown date tells which one was used.
constexpr const char* kTwoAttachments =
    "To: t@x.org\r\nFrom: f@x.org\r\nSubject: =?utf-8?Q?r=C3=A9sum=C3=A9?=\r\n"
    "Received: from a by b; Tue, 5 Mar 2013 08:07:03 +0000\r\nDate: Mon, 4 Mar 2013 10:00:00 +0000\r\n"
    "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nT\r\n"
    "--b\r\nContent-Type: application/pdf; name=a.pdf\r\n\r\nA\r\n"
    "--b\r\nContent-Type: image/png; name=b.png\r\n\r\nB\r\n--b--\r\n";

struct HeaderCase {
    const char* name;
    std::string mail;
    bool isImm;
    // Entries only affect the ".imm" rule; an mbox mail ignores them.
    std::vector<std::wstring> entries;   // the ".imm" reader's attachment entries for this mail
    MailHeaderInfo expected;
};

class MimeReadMailHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(MimeReadMailHeaderTest, FillsTheColumns)
{
    const HeaderCase& c = GetParam();
    // UTC keeps the expected date texts equal to the UTC times in the mails.
    test::ScopedTimeZone zone("UTC0");
    test::TempDir dir("vt-mime");
    CMboxFile reader;
    reader.m_attachmentEntries = c.entries;
    // The reader is passed in so the ".imm" rule can see its attachment entries.
    MailHeaderInfo info = ReadMailHeader(test::Wide(dir.Write("mail.eml", c.mail)), c.isImm, &reader);
    EXPECT_EQ(info.strTo, c.expected.strTo);
    EXPECT_EQ(info.strFrom, c.expected.strFrom);
    EXPECT_EQ(info.strSubject, c.expected.strSubject);
    EXPECT_EQ(info.strDate, c.expected.strDate);
    EXPECT_EQ(info.bHasAttachments, c.expected.bHasAttachments);
}

INSTANTIATE_TEST_SUITE_P(
    Mime, MimeReadMailHeaderTest,
    ::testing::Values(
        HeaderCase{"mbox_two_attachments", kTwoAttachments, false, {},
                   {L"t@x.org", L"f@x.org", L"r\u00e9sum\u00e9", L"03/05/2013 08:07:03", true}},
        HeaderCase{"imm_markers_rule_not_parts", kTwoAttachments, true, {},
                   {L"t@x.org", L"f@x.org", L"r\u00e9sum\u00e9", L"03/05/2013 08:07:03", false}},
        HeaderCase{"imm_with_entries", "Subject: s\r\n\r\n[%ImFilePath%]a.txt\r\n", true, {L"a.txt"},
                   {L"", L"", L"s", L"", true}},
        HeaderCase{"mbox_ignores_entries", "Subject: s\r\n\r\nbody\r\n", false, {L"a.txt"},
                   {L"", L"", L"s", L"", false}},
        HeaderCase{"sent_when_no_received_date", "Received: from a by b\r\nDate: Mon, 4 Mar 2013 10:00:00 +0000\r\n\r\nb",
                   false, {}, {L"", L"", L"", L"03/04/2013 10:00:00", false}},
        HeaderCase{"received_zero_falls_back", "Received: x; Sat, 30 Dec 1899 00:00:00 +0000\r\nDate: 4 Mar 2013 "
                                               "10:00:00 +0000\r\n\r\nb",
                   false, {}, {L"", L"", L"", L"03/04/2013 10:00:00", false}},
        HeaderCase{"sent_zero_shown", "Date: Sat, 30 Dec 1899 00:00:00 +0000\r\n\r\nb", false, {},
                   {L"", L"", L"", L"12/30/1899 00:00:00", false}},
        HeaderCase{"no_date", "Subject: s\r\n\r\nb", false, {}, {L"", L"", L"s", L"", false}},
        HeaderCase{"out_of_range_date", "Date: 1 Jan 0050 00:00:00 +0000\r\n\r\nb", false, {},
                   {L"", L"", L"", L"Invalid DateTime", false}},
        HeaderCase{"unparseable_file", "", false, {}, {}},
        HeaderCase{"no_header_at_all", "just some text without a header line\r\n", false, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MimeReadMailHeader, MissingFileGivesAnEmptyRecord)
{
    // A null reader is passed with isImm false.
    MailHeaderInfo info = ReadMailHeader(L"/nonexistent/folder/mail.eml", false, nullptr);
    EXPECT_TRUE(info.strTo.empty() && info.strFrom.empty() && info.strSubject.empty() && info.strDate.empty());
    EXPECT_FALSE(info.bHasAttachments);
}

TEST(MimeGetFileNameFromPath, TakesTheTextAfterTheLastSeparator)
{
    const std::wstring sep(1, kPathSeparator);
    struct Case {
        std::wstring path, expected;
    };
    const Case cases[] = {
        {sep + L"Mail" + sep + L"Inbox.mbox", L"Inbox.mbox"},
        {L"Inbox.mbox", L""},
        {sep + L"Mail" + sep, L""},
        {L"", L""},
        {sep + L"a.b" + sep + L"c d.imm", L"c d.imm"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetFileNameFromPath(c.path), c.expected) << FromFsPath(ToFsPath(c.path));
}

}  // namespace
}  // namespace vt
