// The MIME reader: decoded header fields, bodies, attachments, dates and its errors.
#include "cdo/automation_date.h"
#include "cdo/cdo_error.h"
#include "cdo/header_text.h"
#include "cdo/mail_date.h"
#include "mime_test_util.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vt {
namespace {

using test::OpenMail;

struct HeaderCase {
    const char* name;
    std::string raw;        // the value as it stands in the mail
    std::wstring expected;  // as the reader decodes it
};

class MimeHeaderTextTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(MimeHeaderTextTest, DecodesTheSubject)
{
    const HeaderCase& c = GetParam();
    // The value is embedded in a full mail and also passed straight to DecodeHeaderText, and both
    // must give the same text.
    auto message = OpenMail("Subject: " + c.raw + "\r\nTo: a@b.c\r\n\r\nbody\r\n");
    EXPECT_EQ(message->Subject(), c.expected);
    EXPECT_EQ(DecodeHeaderText(c.raw), c.expected);
}

// The cases show how words are decoded. Adjacent encoded words are joined with no blank, while a
// word next to plain text keeps its blank. A UTF-8 sequence split over two words is rejoined, and
// invalid or incomplete bytes become U+FFFD. An unknown charset reads valid UTF-8 as UTF-8 and
// otherwise widens the bytes. A word that is unclosed or has a bad encoding letter stays literal.
// Raw 8-bit text is read as UTF-8 when valid, else byte by byte, and a folded line joins with one
// blank.
INSTANTIATE_TEST_SUITE_P(
    Mime, MimeHeaderTextTest,
    ::testing::Values(
        HeaderCase{"plain", "Quarterly report", L"Quarterly report"},
        HeaderCase{"q_latin1", "=?iso-8859-1?q?caf=E9?=", L"caf\u00e9"},
        HeaderCase{"b_utf8", "=?utf-8?B?0J/RgNC40LLQtdGC?=", L"\u041f\u0440\u0438\u0432\u0435\u0442"},
        HeaderCase{"b_koi8r", "=?koi8-r?B?8NLJ18XU?=", L"\u041f\u0440\u0438\u0432\u0435\u0442"},
        HeaderCase{"b_shift_jis", "=?shift_jis?B?k/qWe4zq?=", L"\u65e5\u672c\u8a9e"},
        HeaderCase{"q_windows1252_underscore", "=?windows-1252?Q?=80_5?=", L"\u20ac 5"},
        HeaderCase{"language_suffix", "=?utf-8*en?Q?hi?=", L"hi"},
        HeaderCase{"words_joined", "=?utf-8?Q?a?= =?utf-8?Q?b?=", L"ab"},
        HeaderCase{"word_then_text", "=?utf-8?Q?a?= b", L"a b"},
        HeaderCase{"text_then_word", "Re: =?utf-8?Q?caf=C3=A9?=", L"Re: caf\u00e9"},
        HeaderCase{"utf8_split_over_words", "=?utf-8?B?ww==?= =?utf-8?B?qQ==?=", L"\u00e9"},
        HeaderCase{"mixed_charsets", "=?iso-8859-1?Q?=E9?= =?koi8-r?B?8A==?=", L"\u00e9\u041f"},
        HeaderCase{"invalid_utf8_replaced", "=?utf-8?B?Yf9i?=", L"a\ufffdb"},
        HeaderCase{"incomplete_shift_jis_replaced", "=?shift_jis?B?QYE=?=", L"A\ufffd"},
        HeaderCase{"unknown_charset_utf8", "=?x-bogus?Q?caf=C3=A9?=", L"caf\u00e9"},
        HeaderCase{"unknown_charset_bytes_kept", "=?x-bogus?Q?caf=E9?=", L"caf\u00e9"},
        HeaderCase{"unterminated_word_literal", "=?utf-8?Q?abc", L"=?utf-8?Q?abc"},
        HeaderCase{"bad_encoding_letter_literal", "=?utf-8?X?abc?=", L"=?utf-8?X?abc?="},
        HeaderCase{"stray_equals_in_q", "=?utf-8?Q?a=ZZb?=", L"a=ZZb"},
        HeaderCase{"raw_utf8", "caf\xc3\xa9", L"caf\u00e9"},
        HeaderCase{"raw_latin1", "caf\xe9", L"caf\u00e9"},
        HeaderCase{"folded", "first\r\n second", L"first second"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FieldCase {
    const char* name;
    std::string mail;
    std::wstring to, from, cc, bcc, subject;
};

class MimeFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(MimeFieldTest, ReadsEachFieldOrNothing)
{
    const FieldCase& c = GetParam();
    // Each of the five fields is compared, and an absent field gives an empty string, not an
    // error.
    auto message = OpenMail(c.mail);
    EXPECT_EQ(message->To(), c.to);
    EXPECT_EQ(message->From(), c.from);
    EXPECT_EQ(message->CC(), c.cc);
    EXPECT_EQ(message->BCC(), c.bcc);
    EXPECT_EQ(message->Subject(), c.subject);
}

// The cases show four rules. The quoted comma in a display name does not split To. Lower-case
// field names match, unlike the raw scanners. The first of two Subject fields wins. The mbox "From
// " line is not read as the From field.
INSTANTIATE_TEST_SUITE_P(
    Mime, MimeFieldTest,
    ::testing::Values(
        FieldCase{"all", "To: \"Doe, John\" <john@x.org>\r\nFrom: =?utf-8?Q?Ren=C3=A9?= <r@y.org>\r\nCc: c@z.org\r\n"
                         "Bcc: b@z.org\r\nSubject: Hi\r\n\r\nbody\r\n",
                  L"\"Doe, John\" <john@x.org>", L"Ren\u00e9 <r@y.org>", L"c@z.org", L"b@z.org", L"Hi"},
        FieldCase{"none", "X-Other: 1\r\n\r\nbody\r\n", L"", L"", L"", L"", L""},
        FieldCase{"lower_case_names", "to: t@x\nfrom: f@x\nsubject: s\n\nbody\n", L"t@x", L"f@x", L"", L"", L"s"},
        FieldCase{"first_of_two", "Subject: one\r\nSubject: two\r\n\r\n", L"", L"", L"", L"", L"one"},
        FieldCase{"mbox_separator_line", "From someone@x Mon Jan  1 00:00:00 2020\nSubject: s\nFrom: f@x\n\nb\n",
                  L"", L"f@x", L"", L"", L"s"},
        FieldCase{"empty_values", "To:\r\nSubject: \r\n\r\nb\r\n", L"", L"", L"", L"", L""}),
    [](const auto& info) { return std::string(info.param.name); });

struct BodyCase {
    const char* name;
    std::string mail;
    std::wstring text, html;
    std::vector<std::wstring> attachmentNames;
};

class MimeBodyTest : public ::testing::TestWithParam<BodyCase> {};

TEST_P(MimeBodyTest, FindsBodiesAndAttachments)
{
    const BodyCase& c = GetParam();
    auto message = OpenMail(c.mail);
    EXPECT_EQ(message->TextBody(), c.text);
    EXPECT_EQ(message->HTMLBody(), c.html);
    CCdoBodyParts parts = message->Attachments();
    ASSERT_EQ(parts.Count(), static_cast<int>(c.attachmentNames.size()));
    // Items are indexed from 1.
    for (int i = 1; i <= parts.Count(); ++i)
        EXPECT_EQ(parts.Item(i).FileName(), c.attachmentNames[static_cast<size_t>(i - 1)]);
    // DeleteAll empties this collection only: a fresh Attachments() call lists every part again.
    parts.DeleteAll();
    EXPECT_EQ(parts.Count(), 0);
    EXPECT_EQ(message->Attachments().Count(), static_cast<int>(c.attachmentNames.size()));   // in memory only
}

// A plain body keeps its trailing CRLF, but a part's text stops before the CRLF that precedes its
// boundary. The soft break "=\r\n" joins "caf=E9" and "!". Parts with Content-Disposition
// attachment are named from name or from the encoded filename*. An inline image in
// multipart/related is not listed, while an unnamed binary part in multipart/mixed is listed with
// an empty name.
INSTANTIATE_TEST_SUITE_P(
    Mime, MimeBodyTest,
    ::testing::Values(
        BodyCase{"plain", "Subject: s\r\n\r\nhello\r\n", L"hello\r\n", L"", {}},
        BodyCase{"html_only", "Content-Type: text/html\r\n\r\n<p>x</p>", L"", L"<p>x</p>", {}},
        BodyCase{"qp_latin1", "Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: "
                              "quoted-printable\r\n\r\ncaf=E9=\r\n!",
                 L"caf\u00e9!", L"", {}},
        BodyCase{"base64_utf8", "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                                "0J/RgNC40LLQtdGC\r\n",
                 L"\u041f\u0440\u0438\u0432\u0435\u0442", L"", {}},
        BodyCase{"bad_bytes_replaced", "Content-Type: text/plain; charset=utf-8\r\n\r\na\xff" "b",
                 L"a\ufffdb", L"", {}},
        BodyCase{"alternative",
                 "Content-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nT\r\n"
                 "--b\r\nContent-Type: text/html\r\n\r\n<b>H</b>\r\n--b--\r\n",
                 L"T", L"<b>H</b>", {}},
        BodyCase{"mixed_two_attachments",
                 "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nT\r\n"
                 "--b\r\nContent-Type: application/pdf; name=a.pdf\r\nContent-Disposition: attachment\r\n\r\nPDF\r\n"
                 "--b\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; "
                 "filename*=utf-8''%C3%BC.txt\r\n\r\nU\r\n--b--\r\n",
                 L"T", L"", {L"a.pdf", L"\u00fc.txt"}},
        BodyCase{"attached_mail",
                 "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nT\r\n"
                 "--b\r\nContent-Type: message/rfc822\r\nContent-Disposition: attachment; filename=fwd.eml\r\n\r\n"
                 "Subject: inner\r\n\r\ninner body\r\n--b--\r\n",
                 L"T", L"", {L"fwd.eml"}},
        BodyCase{"related_inline_image_not_listed",
                 "Content-Type: multipart/related; boundary=r\r\n\r\n--r\r\nContent-Type: text/html\r\n\r\n"
                 "<img src=cid:i1>\r\n--r\r\nContent-Type: image/png\r\nContent-ID: <i1>\r\n\r\nPNG\r\n--r--\r\n",
                 L"", L"<img src=cid:i1>", {}},
        BodyCase{"unnamed_binary_part_listed",
                 "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: application/zip\r\n\r\nZ\r\n"
                 "--b--\r\n",
                 L"", L"", {L""}}),
    [](const auto& info) { return std::string(info.param.name); });

struct DateCase {
    const char* name;
    // A POSIX TZ string. "XST-1" is one hour east of UTC and "XST5" five hours west; the part
    // after the comma sets when daylight time begins and ends.
    const char* tz;
    std::string headers;
    std::wstring received;   // text of ReceivedTime, empty when it fails
    std::wstring sent;       // text of SentOn, empty when it fails
};

class MimeDateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(MimeDateTest, GivesLocalAutomationDates)
{
    const DateCase& c = GetParam();
    // Sets the zone for this case only, and both dates come back as local time in it.
    test::ScopedTimeZone zone(c.tz);
    auto message = OpenMail(c.headers + "Subject: s\r\n\r\nbody\r\n");
    std::optional<double> received = message->ReceivedTime();
    std::optional<double> sent = message->SentOn();
    // Dates are compared as formatted MM/DD/YYYY HH:MM:SS text, and an empty optional compares as
    // an empty string.
    EXPECT_EQ(received ? FormatAutomationDate(*received) : L"", c.received);
    EXPECT_EQ(sent ? FormatAutomationDate(*sent) : L"", c.sent);
}

// Worked examples from the cases: 08:07 UTC in XST-1 is 09:07. 14:07 UTC in XST5 is 09:07. Under
// M3.2.0,M11.1.0 daylight time is out of force on 1 Feb but in force on 1 Jul, so 13:07 UTC
// becomes 09:07 at four hours west. A sender zone of -0130 turns 09:07 into 10:37 UTC, and EST
// turns 08:07 into 13:07. ReceivedTime reads the topmost Received field after its last semicolon.
// A two-digit year 13 becomes 2013, and a zone of only two digits, or the date 31 Feb, gives no
// date.
INSTANTIATE_TEST_SUITE_P(
    Mime, MimeDateTest,
    ::testing::Values(
        DateCase{"utc", "UTC0", "Received: from a by b; Tue, 5 Mar 2013 08:07:03 +0000\r\nDate: Mon, 4 Mar 2013 "
                                "10:00:00 +0000\r\n",
                 L"03/05/2013 08:07:03", L"03/04/2013 10:00:00"},
        DateCase{"topmost_received_last_semicolon", "UTC0",
                 "Received: from a (x; y) by b; Wed, 6 Mar 2013 01:02:03 +0000\r\nReceived: from c by d; Tue, 5 Mar "
                 "2013 00:00:00 +0000\r\n",
                 L"03/06/2013 01:02:03", L""},
        DateCase{"received_without_date", "UTC0", "Received: from a by b\r\nDate: Tue, 5 Mar 2013 08:07:03 GMT\r\n",
                 L"", L"03/05/2013 08:07:03"},
        DateCase{"east_no_dst", "XST-1", "Date: Tue, 5 Mar 2013 08:07:03 +0000\r\n", L"", L"03/05/2013 09:07:03"},
        DateCase{"west_no_dst", "XST5", "Date: Tue, 5 Mar 2013 14:07:03 +0000\r\n", L"", L"03/05/2013 09:07:03"},
        DateCase{"east_with_dst", "XST-1XDT,M1.1.0,M12.5.0", "Date: Tue, 5 Mar 2013 07:07:03 +0000\r\n", L"",
                 L"03/05/2013 09:07:03"},
        DateCase{"west_dst_not_in_force", "XST5XDT,M3.2.0,M11.1.0", "Date: Fri, 1 Feb 2013 14:07:03 +0000\r\n", L"",
                 L"02/01/2013 09:07:03"},
        DateCase{"west_dst_in_force", "XST5XDT,M3.2.0,M11.1.0", "Date: Mon, 1 Jul 2013 13:07:03 +0000\r\n", L"",
                 L"07/01/2013 09:07:03"},
        DateCase{"sender_zone_applied", "UTC0", "Date: Tue, 5 Mar 2013 09:07:03 -0130\r\n", L"",
                 L"03/05/2013 10:37:03"},
        DateCase{"time_without_seconds", "UTC0",
                 "Received: from a by b; 01 Jan 2001 00:01 +0000\r\nDate: 01 Jan 2001 00:01 +0000\r\n",
                 L"01/01/2001 00:01:00", L"01/01/2001 00:01:00"},
        DateCase{"zone_right_after_the_minutes", "UTC0", "Date: Tue, 02 Jan 2024 10:15+0100\r\n", L"",
                 L"01/02/2024 09:15:00"},
        DateCase{"zone_right_after_the_seconds", "UTC0",
                 "Received: by b; Tue, 02 Jan 2024 10:15:30-0500\r\nDate: Tue, 02 Jan 2024 10:15:30-0500\r\n",
                 L"01/02/2024 15:15:30", L"01/02/2024 15:15:30"},
        DateCase{"broken_zone_after_the_time", "UTC0", "Date: Tue, 02 Jan 2024 10:15+01\r\n", L"", L""},
        DateCase{"before_1970", "UTC0", "Date: Mon, 1 Jan 1900 10:00:00 +0000\r\n", L"", L"01/01/1900 10:00:00"},
        DateCase{"before_automation_epoch", "UTC0", "Date: 29 Dec 1899 06:00:00 +0000\r\n", L"",
                 L"12/29/1899 06:00:00"},
        DateCase{"far_future", "UTC0", "Date: Fri, 31 Dec 9999 23:59:59 +0000\r\n", L"", L"12/31/9999 23:59:59"},
        DateCase{"year_3001", "UTC0", "Date: 1 Jan 3001 00:00:00 +0000\r\n", L"", L"01/01/3001 00:00:00"},
        DateCase{"asctime_order", "UTC0", "Date: Tue Mar  5 09:07:03 2013\r\n", L"", L"03/05/2013 09:07:03"},
        DateCase{"two_digit_year_named_zone", "UTC0", "Date: 5 Mar 13 08:07 EST\r\n", L"", L"03/05/2013 13:07:00"},
        DateCase{"not_a_date", "UTC0", "Date: soon\r\n", L"", L""},
        DateCase{"impossible_day", "UTC0", "Date: 31 Feb 2013 08:07:03 +0000\r\n", L"", L""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MimeAutomationDate, RoundsTripsAndKeepsItsRange)
{
    struct Case {
        CivilTime time;
        double value;
    };
    // An automation date counts days from 1899-12-30, and its fraction is the time of day. For
    // negative values, the integer part steps back in days and the fraction's size still counts
    // forward in time: -1.25 is 29 Dec 1899 at 06:00. 2013-03-05 is day 41338, plus 32823 of 86400
    // seconds for 09:07:03.
    const Case cases[] = {
        {{1899, 12, 30, 0, 0, 0}, 0.0},
        {{1899, 12, 29, 6, 0, 0}, -1.25},
        {{1900, 1, 1, 12, 0, 0}, 2.5},
        {{2013, 3, 5, 9, 7, 3}, 41338.0 + (9 * 3600 + 7 * 60 + 3) / 86400.0},
    };
    for (const Case& c : cases) {
        // EXPECT_DOUBLE_EQ allows a few units in the last place, so the computed fraction need not
        // match bit for bit.
        EXPECT_DOUBLE_EQ(ToAutomationDate(c.time), c.value);
        std::optional<CivilTime> back = FromAutomationDate(c.value);
        ASSERT_TRUE(back);
        // Only year, day and second are compared on the way back.
        EXPECT_EQ(back->year, c.time.year);
        EXPECT_EQ(back->day, c.time.day);
        EXPECT_EQ(back->second, c.time.second);
    }
    EXPECT_EQ(FormatAutomationDate(0.0), L"12/30/1899 00:00:00");
    // -657434 is 1 Jan 100, the first day that formats; one day earlier is out of range. 2958466
    // would be the day after 31 Dec 9999, also out of range, as is NaN.
    EXPECT_EQ(FormatAutomationDate(-657434.0), L"01/01/0100 00:00:00");
    EXPECT_EQ(FormatAutomationDate(-657435.0), L"Invalid DateTime");
    EXPECT_EQ(FormatAutomationDate(2958466.0), L"Invalid DateTime");
    EXPECT_EQ(FormatAutomationDate(std::nan("")), L"Invalid DateTime");
    EXPECT_EQ(FormatAutomationDate(1.0 - 0.1 / 86400.0), L"12/31/1899 00:00:00");   // rounds to whole seconds
}

/// `count` lines that begin with "--", as a signature or a text table has them, each ending in CRLF.
std::string DashLines(int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += "-- line " + std::to_string(i) + "\r\n";
    return text;
}

TEST(MimePartBound, OrdinaryDashLinesNeverCutABody)
{
    // 10005 dash lines are more than the part bound checked below, so a reader that took every
    // line starting with "--" as a boundary would mark the mail partial.
    const std::string text = DashLines(10005);
    auto plain = OpenMail("Subject: s\r\n\r\n" + text);
    // The body keeps every line as sent, compared after widening the UTF-8 text with FromUtf8.
    EXPECT_EQ(plain->TextBody(), FromUtf8(text));
    EXPECT_FALSE(plain->IsPartial());
    // Inside a multipart, only its own boundary lines count.
    auto mixed = OpenMail("Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n" +
                          text + "\r\n--b\r\nContent-Type: text/html\r\n\r\n<p>end</p>\r\n--b--\r\n");
    EXPECT_EQ(mixed->TextBody(), FromUtf8(text));
    EXPECT_EQ(mixed->HTMLBody(), L"<p>end</p>");
    EXPECT_FALSE(mixed->IsPartial());
}

TEST(MimePartBound, PartsPastTheBoundAreNotReadAndSaySo)
{
    // 10,005 parts, the nested multiparts' boundaries counted as well.
    std::string mail = "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                       "Content-Type: multipart/alternative;\r\n boundary=inner\r\n\r\n";
    for (int i = 0; i < 5000; ++i)
        mail += "--inner\r\nContent-Type: application/x-part\r\n\r\np\r\n";
    mail += "--inner--\r\n";
    for (int i = 0; i < 5005; ++i)
        mail += "--b\r\nContent-Type: application/x-part\r\n\r\np\r\n";
    // The text part comes after 10005 others, past the bound, so it is not read: TextBody stays
    // empty and IsPartial reports the cut.
    mail += "--b\r\nContent-Type: text/plain\r\n\r\nlast\r\n--b--\r\n";
    auto message = OpenMail(mail);
    EXPECT_TRUE(message->IsPartial());
    EXPECT_EQ(message->TextBody(), L"");
    EXPECT_LT(message->Attachments().Count(), 10000);
}

TEST(MimeCdoErrors, FailingCallsRaiseErrors)
{
    // A message that was never opened throws CCdoError from its text and attachment accessors, but
    // its two date accessors give an empty optional instead.
    CCdoMessage unopened;
    EXPECT_THROW(unopened.Subject(), CCdoError);
    EXPECT_THROW(unopened.HTMLBody(), CCdoError);
    EXPECT_THROW(unopened.Attachments(), CCdoError);
    EXPECT_FALSE(unopened.ReceivedTime());
    EXPECT_FALSE(unopened.SentOn());

    CAdoStream closed;
    // Loading into a stream that was never opened throws CCdoError.
    EXPECT_THROW(closed.LoadFromFile(L"/nonexistent"), CCdoError);

    CAdoStream stream;
    ASSERT_TRUE(stream.Open());
    // Opening from an opened stream with nothing loaded throws, as does a load that fails.
    EXPECT_THROW(unopened.OpenObject(stream, L"_Stream"), CCdoError);   // nothing loaded
    EXPECT_THROW(stream.LoadFromFile(L"/nonexistent/mail.eml"), CCdoError);

    test::TempDir dir("vt-mime");
    stream.LoadFromFile(test::Wide(dir.Write("empty.eml", "")));
    // An empty file loads into the stream, but a message cannot be opened from it.
    EXPECT_THROW(unopened.OpenObject(stream, L"_Stream"), CCdoError);
    stream.LoadFromFile(test::Wide(dir.Write("mail.eml", "Subject: s\r\n\r\nb")));
    // Only the interface name "_Stream" is accepted; "IMessage" throws even with a loaded mail.
    EXPECT_THROW(unopened.OpenObject(stream, L"IMessage"), CCdoError);
    // After a refused open, the same CCdoMessage object opens and reads normally.
    unopened.OpenObject(stream, L"_Stream");
    EXPECT_EQ(unopened.Subject(), L"s");
    CCdoBodyParts parts = unopened.Attachments();
    // Indices start at 1, and this mail has no attachments, so both 0 and 1 are out of range and
    // throw.
    EXPECT_THROW(parts.Item(0), CCdoError);
    EXPECT_THROW(parts.Item(1), CCdoError);
}

}  // namespace
}  // namespace vt
