// Import of RFC 822 mails into item properties, recipients and attachments.
#include "rdo/code_pages.h"
#include "rdo/mail_import.h"
#include "rdo/mapi_tags.h"
#include "rdo/unconverted_text.h"

#include "os/file_system.h"
#include "os/text_convert.h"
#include "os/binary_file.h"

#include "rdo_test_support.h"

#include "cdo/gmime_library.h"
#include "cdo/gobject_ptr.h"

#include <gmime/gmime.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vt::rdo {
namespace {

// Reads a string property. Both a missing property and a property of another type give nullopt, so
// a test comparing against nullopt cannot tell the two apart.
std::optional<std::u16string> Str(const pst::PropertyBag& bag, std::uint16_t id)
{
    const pst::Property* p = bag.Find(id);
    if (!p)
        return std::nullopt;
    if (const auto* s = std::get_if<std::u16string>(&p->value))
        return *s;
    return std::nullopt;
}

// Reads an integer property, with the same nullopt rule as Str.
std::optional<std::int64_t> Int(const pst::PropertyBag& bag, std::uint16_t id)
{
    const pst::Property* p = bag.Find(id);
    if (!p)
        return std::nullopt;
    if (const auto* v = std::get_if<std::int64_t>(&p->value))
        return *v;
    return std::nullopt;
}

// Reads a binary property, which is held as a std::string of raw bytes.
std::optional<std::string> Bin(const pst::PropertyBag& bag, std::uint16_t id)
{
    const pst::Property* p = bag.Find(id);
    if (!p)
        return std::nullopt;
    if (const auto* v = std::get_if<std::string>(&p->value))
        return *v;
    return std::nullopt;
}

// Encodes bytes as Base64. Each group of three bytes becomes four characters, and a short final
// group is padded with '='. For example, "ab" gives v = 0x616200, whose 6-bit pieces 24, 22 and 8
// give "YWI=".
std::string Base64Of(const std::string& bytes)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
        // Each round adds four characters, so a line reaches 76 characters after 19 groups. The
        // break makes it 77, and the next line ends at 153, which is again 76 modulo 77.
        if (out.size() % 77 == 76)
            out += '\n';
    }
    // The final line break keeps the encoded text in the shape a mail body has after its
    // Content-Transfer-Encoding header.
    return out + "\n";
}

/// What GMime itself reads from a whole mail (after a leading mbox "From " line), for comparison.
struct GMimeReading {
    // Filled only from what GMime reports. A field stays empty, or submit stays nullopt, when
    // GMime finds nothing for it.
    std::u16string subject, fromName, fromAddress;
    std::optional<std::int64_t> submit;
};

// A null pointer from GMime becomes an empty string.
std::u16string U16(const char* s)
{
    return s ? ToUtf16(FromUtf8(s)) : std::u16string();
}

GMimeReading ReadWithGMime(std::string_view mail)
{
    EnsureGMimeInitialised();
    // Only the mbox separator matches here: a "From:" header has a colon as its fifth character. A
    // separator with no line break after it removes the whole mail.
    if (mail.starts_with("From ")) {
        const std::size_t nl = mail.find('\n');
        mail.remove_prefix(nl == std::string_view::npos ? mail.size() : nl + 1);
    }
    GMimeReading r;
    CGObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(mail.data(), mail.size()));
    CGObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.Get()));
    CGObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.Get(), nullptr));
    // When GMime cannot build a message, every field is left empty.
    if (!message)
        return r;
    r.subject = U16(g_mime_message_get_subject(message.Get()));
    if (GDateTime* date = g_mime_message_get_date(message.Get()))
        r.submit = FileTimeFromUnix(g_date_time_to_unix(date));
    InternetAddressList* from = g_mime_message_get_from(message.Get());
    // Only the first From address is used. Its address is read only when that entry is a mailbox
    // and not a group.
    if (from && internet_address_list_length(from) > 0) {
        InternetAddress* first = internet_address_list_get_address(from, 0);
        r.fromName = U16(internet_address_get_name(first));
        if (INTERNET_ADDRESS_IS_MAILBOX(first))
            r.fromAddress = U16(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(first)));
    }
    return r;
}

// 2024-03-05 10:20:30 UTC
constexpr std::int64_t kMarch5 = FileTimeFromUnix(1709634030);
// 2024-03-05 11:00:00 UTC
constexpr std::int64_t kMarch5Received = FileTimeFromUnix(1709636400);

// One mail and the properties it must yield. prefix must be the leading part of subject, because
// the normalized subject is checked as subject minus prefix.
struct HeaderCase {
    const char* name;
    std::string mail;
    std::u16string subject;
    std::u16string prefix;
    std::u16string senderName;
    std::u16string senderAddress;
    std::u16string representingAddress;
    std::u16string displayTo;
    std::optional<std::int64_t> submit;
    std::optional<std::int64_t> delivery;
    // Expected state of the read flag in the message flags.
    bool read;
};

class MailImportHeaders : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(MailImportHeaders, MapsHeaderFields)
{
    const HeaderCase& c = GetParam();
    pst::MessageData msg;
    MailImportReport report;
    ImportMailBytes(c.mail, msg, report);
    ASSERT_TRUE(report.parsed);
    EXPECT_EQ(Str(msg.props, tag::kMessageClass), u"IPM.Note");
    EXPECT_EQ(Str(msg.props, tag::kSubject), c.subject);
    EXPECT_EQ(Str(msg.props, tag::kSubjectPrefix), c.prefix);
    // Example: for "RE: Quarterly numbers" with prefix "RE: ", the normalized subject must be
    // "Quarterly numbers".
    EXPECT_EQ(Str(msg.props, tag::kNormalizedSubject), c.subject.substr(c.prefix.size()));
    EXPECT_EQ(Str(msg.props, tag::kSenderName), c.senderName);
    EXPECT_EQ(Str(msg.props, tag::kSenderEmail), c.senderAddress);
    EXPECT_EQ(Str(msg.props, tag::kSenderAddrType), u"SMTP");
    EXPECT_EQ(Str(msg.props, tag::kSentRepresentingEmail), c.representingAddress);
    EXPECT_EQ(Str(msg.props, tag::kDisplayTo), c.displayTo);
    EXPECT_EQ(Int(msg.props, tag::kClientSubmitTime), c.submit);
    EXPECT_EQ(Int(msg.props, tag::kMessageDeliveryTime), c.delivery);
    // A missing flags property counts as no flags set, so the read flag counts as false.
    EXPECT_EQ((Int(msg.props, tag::kMessageFlags).value_or(0) & tag::kMessageFlagRead) != 0, c.read);
    // GMime's own reading of the whole mail gives the same subject, date and sender name.
    const GMimeReading gmime = ReadWithGMime(c.mail);
    EXPECT_EQ(gmime.subject, c.subject);
    EXPECT_EQ(gmime.submit, c.submit);
    // When GMime finds neither a name nor an address, the sent-representing name is not compared.
    // Otherwise the name is preferred and the address used in its place.
    if (!gmime.fromName.empty() || !gmime.fromAddress.empty()) {
        EXPECT_EQ(Str(msg.props, tag::kSentRepresentingName),
                  gmime.fromName.empty() ? gmime.fromAddress : gmime.fromName);
    }
}

// ascii_reply expects the read flag from "Status: RO". The second case takes the sender from the
// Sender header and the representing address from From, and its 11:20:30 +0100 equals the 10:20:30
// +0000 of the first case, so both give kMarch5.
const HeaderCase kHeaderCases[] = {
    {"ascii_reply",
     "From: Alice Example <alice@example.com>\nTo: Bob <bob@example.org>, carol@example.net\n"
     "Subject: RE: Quarterly numbers\nDate: Tue, 05 Mar 2024 10:20:30 +0000\nStatus: RO\n\nHello\n",
     u"RE: Quarterly numbers", u"RE: ", u"Alice Example", u"alice@example.com", u"alice@example.com",
     u"Bob; carol@example.net", kMarch5, kMarch5, true},
    {"utf8_subject_sender_header",
     "From: =?UTF-8?B?SsO8cmdlbg==?= <juergen@example.de>\nSender: List <list@example.de>\nTo: a@b.c\n"
     "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?=\nDate: Tue, 5 Mar 2024 11:20:30 +0100\n\nx\n",
     u"Grüße aus Köln", u"", u"List", u"list@example.de", u"juergen@example.de", u"a@b.c", kMarch5, kMarch5,
     false},
    {"iso2022jp_subject",
     "From: taro@example.jp\nTo: hanako@example.jp\nSubject: =?ISO-2022-JP?B?GyRCJEYkOSRIGyhC?=\n"
     "Date: Tue, 05 Mar 2024 19:20:30 +0900\n\nbody\n",
     u"\u3066\u3059\u3068", u"", u"taro@example.jp", u"taro@example.jp", u"taro@example.jp", u"hanako@example.jp",
     kMarch5, kMarch5, false},
    {"received_gives_delivery_time",
     "Received: from mx.example.com by mail.example.org; Tue, 05 Mar 2024 11:00:00 +0000\n"
     "Received: from older.example.com; Mon, 04 Mar 2024 09:00:00 +0000\n"
     "From: a@example.com\nSubject: Fwd: x\nDate: Tue, 05 Mar 2024 10:20:30 +0000\n\nb\n",
     u"Fwd: x", u"Fwd: ", u"a@example.com", u"a@example.com", u"a@example.com", u"", kMarch5, kMarch5Received,
     false},
    {"no_date", "From: a@example.com\nSubject: 2024: no prefix\n\nb\n", u"2024: no prefix", u"", u"a@example.com",
     u"a@example.com", u"a@example.com", u"", std::nullopt, std::nullopt, false},
    {"broken_date", "From: a@example.com\nSubject: broken\nDate: yesterday at noon, probably\n\nb\n", u"broken",
     u"", u"a@example.com", u"a@example.com", u"a@example.com", u"", std::nullopt, std::nullopt, false},
    {"mbox_from_line_skipped",
     "From alice@example.com Tue Mar  5 10:20:30 2024\nFrom: alice@example.com\nSubject: AW: mbox\n"
     "X-Mozilla-Status: 0001\n\nb\n",
     u"AW: mbox", u"AW: ", u"alice@example.com", u"alice@example.com", u"alice@example.com", u"", std::nullopt,
     std::nullopt, true},
    {"time_without_seconds",
     "Received: from mx.example.com; 01 Jan 2001 00:02 +0000\nFrom: a@example.com\nSubject: t\n"
     "Date: 01 Jan 2001 00:01 +0000\n\nb\n",
     u"t", u"", u"a@example.com", u"a@example.com", u"a@example.com", u"", FileTimeFromUnix(978307260),
     FileTimeFromUnix(978307320), false},
    {"empty_address_keeps_its_name", "From: MAILER DAEMON <>\nSubject: bounce\n\nb\n", u"bounce", u"",
     u"MAILER DAEMON", u"", u"", u"", std::nullopt, std::nullopt, false},
};

// Each instance is named after its case, so a failure names the mail that failed.
INSTANTIATE_TEST_SUITE_P(Mails, MailImportHeaders, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MailImportDates, ZoneRightAfterTheTimeIsRead)
{
    // The submit and delivery times are those the mail list and the preview show (GMime reads 00:00:00 here).
    pst::MessageData msg;
    MailImportReport report;
    // The zone follows the time with no blank in between. 10:15+0100 gives 09:15:00 UTC and
    // 10:15:30-0500 gives 15:15:30 UTC, which is 21630 seconds later.
    ImportMailBytes("Received: by mx.example.com; Tue, 02 Jan 2024 10:15:30-0500\nFrom: a@example.com\n"
                    "Subject: t\nDate: Tue, 02 Jan 2024 10:15+0100\n\nb\n",
                    msg, report);
    EXPECT_EQ(Int(msg.props, tag::kClientSubmitTime), FileTimeFromUnix(1704186900));
    EXPECT_EQ(Int(msg.props, tag::kMessageDeliveryTime), FileTimeFromUnix(1704208530));
}

// A group ("team: ... ;") expands into one To row per member. A bare address serves as its own
// display name, and an encoded word in a name is decoded.
TEST(MailImportRecipients, OneRowPerAddressWithTypeNameAndSmtpAddress)
{
    const std::string mail =
        "From: a@example.com\nTo: Bob <bob@example.org>, team: x@example.org, y@example.org;\n"
        "Cc: =?UTF-8?Q?Zo=C3=AB?= <zoe@example.net>\nBcc: hidden@example.com\nSubject: r\n\nb\n";
    pst::MessageData msg;
    MailImportReport report;
    ImportMailBytes(mail, msg, report);
    struct Row {
        std::int64_t type;
        std::u16string name, address;
    };
    // Rows come in header order: To, then Cc, then Bcc, each in the order its addresses appear.
    const std::vector<Row> want = {{tag::kRecipientTo, u"Bob", u"bob@example.org"},
                                   {tag::kRecipientTo, u"x@example.org", u"x@example.org"},
                                   {tag::kRecipientTo, u"y@example.org", u"y@example.org"},
                                   {tag::kRecipientCc, u"Zoë", u"zoe@example.net"},
                                   {tag::kRecipientBcc, u"hidden@example.com", u"hidden@example.com"}};
    ASSERT_EQ(msg.recipients.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const pst::PropertyBag& r = msg.recipients[i].props;
        EXPECT_EQ(Int(r, tag::kRecipientType), want[i].type) << i;
        EXPECT_EQ(Str(r, tag::kDisplayName), want[i].name) << i;
        EXPECT_EQ(Str(r, tag::kEmailAddress), want[i].address) << i;
        EXPECT_EQ(Str(r, tag::kSmtpAddress), want[i].address) << i;
        EXPECT_EQ(Str(r, tag::kAddrType), u"SMTP") << i;
    }
    // Display Cc and Bcc list names only, as Display To does in the header cases.
    EXPECT_EQ(Str(msg.props, tag::kDisplayCc), u"Zoë");
    EXPECT_EQ(Str(msg.props, tag::kDisplayBcc), u"hidden@example.com");
}

/// The entries of a FlatEntryList: each one-off entry id as (display name, address type, address).
std::vector<std::array<std::u16string, 3>> OneOffEntries(const std::string& list)
{
    // Reads a little-endian 32-bit value at a byte offset. The byte at at+3 ends up most
    // significant. at() throws when the list is too short, instead of reading past its end.
    auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(list.at(at + static_cast<std::size_t>(i)));
        return v;
    };
    static const std::string kOneOffUid("\x81\x2B\x1F\xA4\xBE\xA3\x10\x19\x9D\x6E\x00\xDD\x01\x0F\x54\x02", 16);
    std::vector<std::array<std::u16string, 3>> out;
    // The list begins with an entry count, followed by the byte size of everything after these
    // first eight bytes.
    const std::uint32_t count = u32(0);
    EXPECT_EQ(u32(4), list.size() - 8);
    std::size_t pos = 8;
    // Each entry is a 32-bit size followed by that many bytes of entry id. The id is checked for
    // four zero flag bytes, a fixed 16-byte one-off identifier and a 4-byte version word.
    for (std::uint32_t n = 0; n < count; ++n) {
        const std::uint32_t size = u32(pos);
        const std::string id = list.substr(pos + 4, size);
        EXPECT_EQ(id.substr(0, 4), std::string(4, '\0'));
        EXPECT_EQ(id.substr(4, 16), kOneOffUid);
        EXPECT_EQ(id.substr(20, 4), std::string("\x00\x00\x01\x80", 4));  // version 0, Unicode, no rich text
        std::array<std::u16string, 3> strings;
        // From offset 24, the id holds three strings, each UTF-16LE and ended by a zero unit:
        // display name, address type, address.
        std::size_t at = 24;
        for (auto& text : strings) {
            for (; at + 1 < id.size(); at += 2) {
                const char16_t c = static_cast<char16_t>(static_cast<unsigned char>(id[at]) |
                                                         (static_cast<unsigned char>(id[at + 1]) << 8));
                if (c == 0)
                    break;
                text.push_back(c);
            }
            // Skips the zero terminator. After the third string, at must land exactly on the id's
            // end, so the id carries no extra bytes.
            at += 2;
        }
        EXPECT_EQ(at, id.size());
        out.push_back(strings);
        // Entries are padded to a multiple of four. For example, an id of 59 bytes advances pos by
        // 4 + 60 = 64.
        pos += 4 + (size + 3) / 4 * 4;
    }
    // The walk must use up the list exactly, with nothing left after the last entry.
    EXPECT_EQ(pos, list.size());
    return out;
}

// The names are joined with "; ". Each Reply-To address becomes a one-off entry, and a bare
// address is used as its own display name.
TEST(MailImportRecipients, ReplyToBecomesTheReplyRecipients)
{
    const std::string mail = "From: a@example.com\nReply-To: Help Desk <help@example.com>, other@example.org\n"
                             "Subject: r\n\nb\n";
    pst::MessageData msg;
    MailImportReport report;
    ImportMailBytes(mail, msg, report);
    EXPECT_EQ(Str(msg.props, tag::kReplyRecipientNames), u"Help Desk; other@example.org");
    const std::optional<std::string> entries = Bin(msg.props, tag::kReplyRecipientEntries);
    ASSERT_TRUE(entries.has_value());
    const auto ids = OneOffEntries(*entries);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], (std::array<std::u16string, 3>{u"Help Desk", u"SMTP", u"help@example.com"}));
    EXPECT_EQ(ids[1], (std::array<std::u16string, 3>{u"other@example.org", u"SMTP", u"other@example.org"}));

    // msg is reused for the second import. Neither property is present afterwards, so an import
    // replaces what msg held before and does not add to it.
    ImportMailBytes("From: a@example.com\nSubject: none\n\nb\n", msg, report);
    EXPECT_FALSE(Str(msg.props, tag::kReplyRecipientNames).has_value());
    EXPECT_FALSE(Bin(msg.props, tag::kReplyRecipientEntries).has_value());
}

// The 500 addresses are folded over 500 header lines, one address per line. The last recipient
// shows that none was lost along the way.
TEST(MailImportRecipients, FiveHundredAddresses)
{
    std::string to = "To: ";
    // Numbers run from 0 to 499. The first entry has no leading comma, and each later one starts a
    // folded continuation line.
    for (int i = 0; i < 500; ++i)
        to += (i ? ",\n " : "") + std::string("User ") + std::to_string(i) + " <u" + std::to_string(i) + "@example.com>";
    pst::MessageData msg;
    MailImportReport report;
    ImportMailBytes("From: a@example.com\n" + to + "\nSubject: many\n\nb\n", msg, report);
    ASSERT_EQ(msg.recipients.size(), 500u);
    EXPECT_EQ(Str(msg.recipients[499].props, tag::kSmtpAddress), u"u499@example.com");
}

// codePage is the expected internet code page, and attachmentNames lists the long file names in
// attachment order.
struct BodyCase {
    const char* name;
    std::string mail;
    std::optional<std::u16string> plain;
    std::optional<std::string> html;
    std::int64_t codePage;
    std::vector<std::string> attachmentNames;
};

class MailImportBodies : public ::testing::TestWithParam<BodyCase> {};

TEST_P(MailImportBodies, FindsBodiesAndAttachments)
{
    const BodyCase& c = GetParam();
    pst::MessageData msg;
    MailImportReport report;
    ImportMailBytes(c.mail, msg, report);
    ASSERT_TRUE(report.parsed);
    EXPECT_EQ(Str(msg.props, tag::kBody), c.plain);
    EXPECT_EQ(Bin(msg.props, tag::kHtml), c.html);
    EXPECT_EQ(Int(msg.props, tag::kInternetCodepage), c.codePage);
    std::vector<std::string> names;
    // An attachment without a long file name shows up as "(none)", so a missing name can still be
    // compared.
    for (const auto& a : msg.attachments)
        names.push_back(ToUtf8(FromUtf16(Str(a.props, tag::kAttachLongFilename).value_or(u"(none)"))));
    EXPECT_EQ(names, c.attachmentNames);
}

// A single-part body keeps its final line break. In multipart bodies, the break before a boundary
// belongs to the boundary, so "plain text" ends without one. In the cases here, parts without a
// charset give 65001.
const BodyCase kBodyCases[] = {
    {"plain_latin1_qp",
     "From: a@b.c\nSubject: s\nContent-Type: text/plain; charset=iso-8859-1\n"
     "Content-Transfer-Encoding: quoted-printable\n\nCaf=E9 cr=E8me\n",
     u"Café crème\n", std::nullopt, 28591, {}},
    {"html_only",
     "From: a@b.c\nSubject: s\nMIME-Version: 1.0\nContent-Type: text/html; charset=utf-8\n\n<p>Gr\xC3\xBC\xC3\x9F" "e</p>\n",
     std::nullopt, "<p>Gr\xC3\xBC\xC3\x9F" "e</p>\n", 65001, {}},
    {"alternative",
     "From: a@b.c\nSubject: s\nMIME-Version: 1.0\nContent-Type: multipart/alternative; boundary=\"XX\"\n\n"
     "--XX\nContent-Type: text/plain; charset=us-ascii\n\nplain text\n"
     "--XX\nContent-Type: text/html; charset=windows-1252\n\n<b>caf\xE9</b>\n--XX--\n",
     u"plain text", "<b>caf\xE9</b>", 1252, {}},
    {"mixed_with_attachments",
     "From: a@b.c\nSubject: s\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"B\"\n\n"
     "--B\nContent-Type: text/plain\n\nsee attached\n"
     "--B\nContent-Type: application/pdf; name=\"r.pdf\"\nContent-Transfer-Encoding: base64\n"
     "Content-Disposition: attachment; filename=\"report 2024.pdf\"\n\nJVBERi0xLjQK\n"
     "--B\nContent-Type: text/plain; name=\"notes.txt\"\nContent-Disposition: attachment\n\nnote\n"
     "--B\nContent-Type: application/octet-stream\nContent-Disposition: attachment; filename=\"empty.bin\"\n\n"
     "--B--\n",
     u"see attached", std::nullopt, 65001, {"report 2024.pdf", "notes.txt", "empty.bin"}},
    {"related_inline_image",
     "From: a@b.c\nSubject: s\nMIME-Version: 1.0\nContent-Type: multipart/related; boundary=\"R\"\n\n"
     "--R\nContent-Type: text/html; charset=us-ascii\n\n<img src=\"cid:img1@x\">\n"
     "--R\nContent-Type: image/png\nContent-ID: <img1@x>\nContent-Transfer-Encoding: base64\n\niVBORw0KGgo=\n"
     "--R--\n",
     std::nullopt, "<img src=\"cid:img1@x\">", 20127, {"ATT00001.png"}},
    {"rfc2231_file_name",
     "From: a@b.c\nSubject: s\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"B\"\n\n"
     "--B\nContent-Type: text/plain\n\nx\n"
     "--B\nContent-Type: application/octet-stream\n"
     "Content-Disposition: attachment; filename*=UTF-8''%E6%97%A5%E6%9C%AC.txt\n\ndata\n--B--\n",
     u"x", std::nullopt, 65001, {"\xE6\x97\xA5\xE6\x9C\xAC.txt"}},
    // The body rules the MIME reader and the preview share: a named part is no body, the related root is the
    // part "start" names, a further text part is an attachment.
    {"named_html_and_related_start",
     "From: a@b.c\nSubject: s\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"B\"\n\n"
     "--B\nContent-Type: text/html; name=\"page.html\"\n\n<i>page</i>\n"
     "--B\nContent-Type: multipart/related; boundary=\"R\"; start=\"<main@x>\"\n\n"
     "--R\nContent-Type: text/html\nContent-ID: <frame@x>\n\n<p>frame</p>\n"
     "--R\nContent-Type: text/html; charset=us-ascii\nContent-ID: <main@x>\n\n<p>main</p>\n--R--\n"
     "--B\nContent-Type: text/plain\n\nT\n--B\nContent-Type: text/plain\n\nfooter\n--B--\n",
     u"T", "<p>main</p>", 20127, {"page.html", "ATT00001.htm", "ATT00002.txt"}},
    // Text only in named inline parts: the first of them is the body, and stays an attachment.
    {"named_inline_text_only",
     "From: a@b.c\nSubject: s\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"B\"\n\n"
     "--B\nContent-Type: text/plain; charset=us-ascii\nContent-Disposition: inline; filename=\"note.txt\"\n\nNote\n"
     "--B\nContent-Type: application/pdf; name=\"a.pdf\"\n\n%PDF\n--B--\n",
     u"Note", std::nullopt, 20127, {"note.txt", "a.pdf"}},
    // RFC 2045 5.2: a Content-Type that is no valid type is text/plain; charset=us-ascii.
    {"invalid_content_type_is_plain_text", "From: a@b.c\nSubject: s\nContent-Type: text; charset=us-ascii\n\nhello\n",
     u"hello\n", std::nullopt, 20127, {}},
    // Part headers followed by the content without the blank line: the content is still the part's.
    {"part_content_without_blank_line",
     "From: a@b.c\nSubject: s\nMIME-Version: 1.0\nContent-Type: multipart/alternative; boundary=\"B\"\n\n"
     "--B\nContent-Type: text/plain; charset=us-ascii\nHello there,\nsecond line\n"
     "--B\nContent-Type: text/html; charset=us-ascii\n\n<p>Hello</p>\n--B--\n",
     u"Hello there,\nsecond line", "<p>Hello</p>", 20127, {}},
    {"later_part_without_blank_line",
     "From: a@b.c\nSubject: s\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"B\"\n\n"
     "--B\nContent-Type: text/plain; charset=us-ascii\n\nbody\n"
     "--B\nContent-Type: text/plain; name=\"log.txt\"\nline one\nline two\n--B--\n",
     u"body", std::nullopt, 20127, {"log.txt"}},
    // A line that is no header field ends the header block and starts the body.
    {"body_after_missing_blank_line", "From: a@b.c\nSubject: s\nThis line is no header field\nsecond line\n",
     u"This line is no header field\nsecond line\n", std::nullopt, 65001, {}},
};

INSTANTIATE_TEST_SUITE_P(Mails, MailImportBodies, ::testing::ValuesIn(kBodyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Plain text in UTF-8, US-ASCII or ISO-8859-1 is decoded by the importer itself where GMime's conversion needs
// no table; each case must come out as GMime converts it, reached here through another name of the same
// charset that only GMime handles.
struct UnconvertedCase {
    // charset names a charset the importer decodes itself. alias is another name for the same
    // charset that only GMime handles.
    const char* name;
    const char* charset;
    const char* alias;
    std::string text;
};

class MailImportUnconvertedText : public ::testing::TestWithParam<UnconvertedCase> {};

// GMime's conversion, reached through the alias, sets the expected text. The importer's own
// decoding under the plain charset name must match it, both for 8bit and for base64.
TEST_P(MailImportUnconvertedText, SameTextAsGMimeConversion)
{
    const UnconvertedCase& c = GetParam();
    // Builds a one-part plain text mail with the given charset and transfer encoding, and returns
    // its decoded body, or nullopt when there is none.
    auto body = [&](const char* charset, const char* encoding, const std::string& content) {
        const std::string mail = std::string("From: a@b.c\nSubject: s\nContent-Type: text/plain; charset=") + charset +
                                 "\nContent-Transfer-Encoding: " + encoding + "\n\n" + content;
        pst::MessageData msg;
        MailImportReport report;
        ImportMailBytes(mail, msg, report);
        EXPECT_TRUE(report.parsed);
        return Str(msg.props, tag::kBody);
    };
    const std::optional<std::u16string> direct = body(c.charset, "8bit", c.text);
    ASSERT_TRUE(direct.has_value());
    EXPECT_EQ(direct, body(c.alias, "8bit", c.text));
    // Base64 carries the same text, and line breaks of every kind.
    const std::string base64 = Base64Of(c.text);
    // Base64Of adds a break every 76 characters, so decoding must also ignore those breaks while
    // keeping the CR, LF and lone CR of the text itself.
    EXPECT_EQ(body(c.charset, "base64", base64), direct);
}

// latin1_every_byte covers bytes 1 to 255, since the zero byte has cases of its own. The utf8
// cases cover byte order marks, noncharacters, invalid and overlong sequences, and a sequence cut
// off at the end.
const UnconvertedCase kUnconvertedCases[] = {
    {"ascii_lines", "us-ascii", "ascii", "line one\r\nline two\nbare\rend"},
    {"ascii_with_8bit_bytes", "US-ASCII", "ascii", "caf\xE9 cr\xC3\xA8me"},
    {"utf8_multibyte", "utf-8", "utf8", "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80\r\n"},
    {"utf8_byte_order_mark", "UTF-8", "utf8", "\xEF\xBB\xBFtext"},
    {"utf8_noncharacters", "utf-8", "utf8", "\xEF\xBF\xBE \xEF\xBF\xBF \xF4\x8F\xBF\xBF \xEF\xB7\x90"},
    {"utf8_invalid_sequences", "utf-8", "utf8",
     "caf\xE9 \xC3\x28 \xED\xA0\x80 \xF5\x80\x80\x80 \xC0\xAF \xE0\x80\xAF end"},
    {"utf8_cut_sequence_at_end", "utf-8", "utf8", "abc\xE2\x82"},
    {"zero_byte", "utf-8", "utf8", std::string("before\0after", 12)},
    {"latin1_every_byte", "iso-8859-1", "latin1", [] {
         std::string all;
         for (int b = 1; b < 256; ++b)
             all.push_back(static_cast<char>(b));
         return all;
     }()},
    {"latin1_zero_byte", "ISO-8859-1", "latin1", std::string("caf\xE9\0cr\xE8me", 11)},
};

// A big body is decoded from its file in pieces that end anywhere: every way of cutting the text into pieces of
// one to four bytes decodes as the whole does, for the charsets and for bytes of no declared charset.
TEST_P(MailImportUnconvertedText, PiecesDecodeAsTheWholeText)
{
    const UnconvertedCase& c = GetParam();
    using Kind = CTextPieceDecoder::Kind;
    // Feeds the text in pieces: `first` bytes, then `piece` bytes at a time. For example, piece 3
    // and first 2 cut after bytes 2, 5, 8 and so on. A failed Feed or Finish gives nullopt.
    auto decode = [&](Kind kind, std::size_t piece, std::size_t first) -> std::optional<std::u16string> {
        CTextPieceDecoder decoder(kind);
        std::u16string out;
        for (std::size_t at = 0; at < c.text.size();) {
            // substr clamps the last piece to whatever remains, and at may step past the end,
            // which ends the loop.
            const std::size_t n = at == 0 ? std::min(first, c.text.size()) : piece;
            if (!decoder.Feed(std::string_view(c.text).substr(at, n), out))
                return std::nullopt;
            at += n;
        }
        return decoder.Finish(out) ? std::optional(out) : std::nullopt;
    };
    // Every charset in the cases must map to a decoder kind. Without one, the piecewise checks
    // below would have nothing to compare.
    const std::optional<Kind> named = CTextPieceDecoder::KindOfCharset(c.charset);
    ASSERT_TRUE(named.has_value());
    // The whole text as the in-memory import decodes it, when it decodes it without GMime's conversion.
    const std::string mail = std::string("From: a@b.c\nSubject: s\nContent-Type: text/plain; charset=") + c.charset +
                             "\nContent-Transfer-Encoding: 8bit\n\n" + c.text;
    pst::MessageData msg;
    MailImportReport report;
    ImportMailBytes(mail, msg, report);
    // The whole text is fed as a single piece. nullopt here means this decoder does not take the
    // text, and the in-memory import is then not compared.
    const std::optional<std::u16string> whole = decode(*named, c.text.size(), c.text.size());
    if (whole) {
        EXPECT_EQ(whole, Str(msg.props, tag::kBody));
    }
    // No charset: UTF-8 when the bytes are UTF-8, else every byte its own character.
    std::optional<std::u16string> any = decode(Kind::AnyUtf8, c.text.size(), c.text.size());
    // With no charset, AnyUtf8 is tried first. When it refuses the bytes, AnyLatin1 reads each
    // byte as one character, as Utf8OrLatin1ToUtf16 does.
    if (!any)
        any = decode(Kind::AnyLatin1, c.text.size(), c.text.size());
    EXPECT_EQ(any, Utf8OrLatin1ToUtf16(c.text));
    // Covers all ten pairs with 1 <= first <= piece <= 4. This places a cut at every offset within
    // a sequence of up to four bytes.
    for (std::size_t piece = 1; piece <= 4; ++piece)
        for (std::size_t first = 1; first <= piece; ++first) {
            // The named decoder must give the same answer for every cutting, and that includes
            // failing exactly when the whole text fails.
            EXPECT_EQ(decode(*named, piece, first), whole) << piece << "/" << first;
            std::optional<std::u16string> pieced = decode(Kind::AnyUtf8, piece, first);
            if (!pieced)
                pieced = decode(Kind::AnyLatin1, piece, first);
            EXPECT_EQ(pieced, any) << piece << "/" << first;
        }
}

INSTANTIATE_TEST_SUITE_P(Mails, MailImportUnconvertedText, ::testing::ValuesIn(kUnconvertedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The Base64 text decodes to the seven bytes 00 to 05 and FF. The extension keeps the case of the
// name, and the angle brackets around the Content-ID are removed.
TEST(MailImportAttachments, ByValueWithNameExtensionMimeTypeContentIdAndBytes)
{
    const std::string mail =
        "From: a@b.c\nSubject: s\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"B\"\n\n"
        "--B\nContent-Type: text/plain\n\nbody\n"
        "--B\nContent-Type: image/jpeg; name=\"photo.JPG\"\nContent-ID: <p1@host>\n"
        "Content-Transfer-Encoding: base64\n\nAAECAwQF/w==\n--B--\n";
    pst::MessageData msg;
    MailImportReport report;
    ImportMailBytes(mail, msg, report);
    ASSERT_EQ(msg.attachments.size(), 1u);
    const pst::AttachmentData& a = msg.attachments[0];
    EXPECT_EQ(a.data, std::string("\x00\x01\x02\x03\x04\x05\xFF", 7));
    EXPECT_EQ(Int(a.props, tag::kAttachMethod), tag::kAttachByValue);
    EXPECT_EQ(Str(a.props, tag::kAttachLongFilename), u"photo.JPG");
    EXPECT_EQ(Str(a.props, tag::kAttachExtension), u".JPG");
    EXPECT_EQ(Str(a.props, tag::kAttachMimeTag), u"image/jpeg");
    EXPECT_EQ(Str(a.props, tag::kAttachContentId), u"p1@host");
    EXPECT_EQ(Int(a.props, tag::kAttachSize), 7);
    // The has-attachment bit must be set in the message flags. The mask compares only that bit.
    EXPECT_EQ(Int(msg.props, tag::kMessageFlags).value_or(0) & tag::kMessageFlagHasAttach,
              tag::kMessageFlagHasAttach);
}

// A message/rfc822 part is not kept as bytes: it is imported as a whole message of its own, with
// sender, body, recipients and its own attachments.
TEST(MailImportAttachments, AttachedMailBecomesEmbeddedMessage)
{
    const std::string mail =
        "From: a@b.c\nSubject: outer\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"B\"\n\n"
        "--B\nContent-Type: text/plain\n\nsee inner\n"
        "--B\nContent-Type: message/rfc822\n\n"
        "From: Inner <inner@example.com>\nTo: x@example.com\nSubject: inner subject\n"
        "Content-Type: multipart/mixed; boundary=\"C\"\n\n--C\nContent-Type: text/plain\n\ninner body\n"
        "--C\nContent-Type: text/csv; name=\"t.csv\"\n\n1,2\n--C--\n"
        "--B--\n";
    pst::MessageData msg;
    MailImportReport report;
    ImportMailBytes(mail, msg, report);
    ASSERT_EQ(msg.attachments.size(), 1u);
    const pst::AttachmentData& a = msg.attachments[0];
    EXPECT_EQ(Int(a.props, tag::kAttachMethod), tag::kAttachEmbeddedMessage);
    ASSERT_TRUE(a.embedded);
    // The attachment's display name is the inner message's subject.
    EXPECT_EQ(Str(a.props, tag::kDisplayName), u"inner subject");
    EXPECT_EQ(Str(a.embedded->props, tag::kSubject), u"inner subject");
    EXPECT_EQ(Str(a.embedded->props, tag::kSenderName), u"Inner");
    EXPECT_EQ(Str(a.embedded->props, tag::kBody), u"inner body");
    ASSERT_EQ(a.embedded->recipients.size(), 1u);
    ASSERT_EQ(a.embedded->attachments.size(), 1u);
    EXPECT_EQ(a.embedded->attachments[0].data, "1,2");
}

// The header block is stored exactly as it came: CRLF endings, the folded X-Custom field and the
// blank line that ends it.
TEST(MailImportTransport, KeepsRawHeaderBlockAndMessageId)
{
    const std::string head = "From: a@b.c\r\nSubject: crlf\r\nMessage-ID: <abc.123@host.example>\r\n"
                             "X-Custom: folded\r\n  value\r\n\r\n";
    pst::MessageData msg;
    MailImportReport report;
    ImportMailBytes(head + "body\r\n", msg, report);
    // The Message-ID keeps its angle brackets, while a Content-ID loses them.
    EXPECT_EQ(Str(msg.props, tag::kTransportMessageHeaders), ToUtf16(FromUtf8(head)));
    EXPECT_EQ(Str(msg.props, tag::kInternetMessageId), u"<abc.123@host.example>");
    EXPECT_EQ(Str(msg.props, tag::kBody), u"body\r\n");
}

// body is what the whole input must become when it cannot be read as a mail.
struct BadCase {
    const char* name;
    std::string bytes;
    std::u16string body;
};

class MailImportUnparsable : public ::testing::TestWithParam<BadCase> {};

TEST_P(MailImportUnparsable, KeepsWholeTextAsBody)
{
    const BadCase& c = GetParam();
    pst::MessageData msg;
    MailImportReport report;
    ImportMailBytes(c.bytes, msg, report);
    // The message class is still set, so the result is a usable note even though the bytes were
    // not parsed.
    EXPECT_FALSE(report.parsed);
    EXPECT_EQ(Str(msg.props, tag::kMessageClass), u"IPM.Note");
    // Every byte is kept: as UTF-8 text when it is valid, otherwise one character per byte.
    EXPECT_EQ(Str(msg.props, tag::kBody), c.body);
}

const BadCase kBadCases[] = {
    {"empty", "", u""},
    {"no_header_at_all", "just some words without any header\n\nsecond paragraph\n",
     u"just some words without any header\n\nsecond paragraph\n"},
    {"binary", std::string("\x00\x01\xFF\xFEgarbage\x80\x81", 13), std::u16string(u"\0\x01\xFF\xFEgarbage\x80\x81", 13)},
    {"utf8_text", "caf\xC3\xA9 and nothing else", u"café and nothing else"},
    // The mailbox's separator line is no part of the mail.
    {"behind_mbox_from_line", "From x@y Mon Jan  1 00:00:00 2024\njust words\n", u"just words\n"},
};

// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(Mails, MailImportUnparsable, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The first mail opens 3000 multipart levels one inside the other. The import must still finish
// with parsed set and one attachment that holds the deepest text.
TEST(MailImportLimits, DeepNestingIsBoundedAndKept)
{
    std::string mail = "From: a@b.c\nSubject: deep\nMIME-Version: 1.0\n";
    const int levels = 3000;
    // Each level's only part is the next multipart header, with its own boundary "b<i>".
    for (int i = 0; i < levels; ++i)
        mail += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "\"\n\n--b" + std::to_string(i) + "\n";
    mail += "Content-Type: text/plain\n\ninnermost\n";
    pst::MessageData msg;
    MailImportReport report;
    ImportMailBytes(mail, msg, report);
    ASSERT_TRUE(report.parsed);
    // What lies below the bound is kept as one attachment of its raw MIME text.
    ASSERT_EQ(msg.attachments.size(), 1u);
    // The attachment holds raw MIME text that still contains the innermost part.
    EXPECT_NE(msg.attachments[0].data.find("innermost"), std::string::npos);

    // The second mail nests 39 message/rfc822 levels below level 0. The chain of embedded messages
    // stops at maxEmbeddedDepth, and what lies below is kept as raw data in the last message's
    // single attachment.
    std::string nested = "From: a@b.c\nSubject: level0\n";
    for (int i = 1; i < 40; ++i)
        nested += "Content-Type: message/rfc822\n\nFrom: a@b.c\nSubject: level" + std::to_string(i) + "\n";
    nested += "\ninnermost mail\n";
    // msg is reused. The depth count below relies on the import replacing what the first mail left
    // in msg.
    ImportMailBytes(nested, msg, report);
    int depth = 0;
    const pst::MessageData* m = &msg;
    // Follows the first attachment down for as long as it is an embedded message.
    while (!m->attachments.empty() && m->attachments[0].embedded) {
        m = m->attachments[0].embedded.get();
        ++depth;
    }
    EXPECT_EQ(depth, MailImportLimits{}.maxEmbeddedDepth);
    ASSERT_EQ(m->attachments.size(), 1u);
    EXPECT_NE(m->attachments[0].data.find("innermost mail"), std::string::npos);
}

/// Writes `mail` to a temporary file and imports it from there; false when the file cannot be written or read.
bool ImportThroughFile(const std::string& mail, pst::MessageData& msg, MailImportReport& report)
{
    // An empty name means no temporary file could be made, which counts as failure.
    const std::wstring path = MakeTempFileName(SystemTempFolder(), L".eml");
    if (path.empty())
        return false;
    // The writer's scope ends before the import opens the path, so the import never reads through
    // a writer that is still open.
    bool written = false;
    {
        CBinaryFile f;
        written = f.CreateWrite(path) && f.Write(mail.data(), mail.size());
    }
    // The import is attempted only when the whole mail was written. The file is deleted on either
    // path.
    const bool imported = written && ImportMailFile(path, msg, report);
    DeleteFileAt(path);
    return imported;
}

// 1 body part plus 11999 parts. The first 9999 extra parts become attachments, and the remaining
// 2000, from part 10000 to part 11999, are kept as one message/rfc822 attachment, making 10000.
// With a filler of 1500 bytes per part the mail grows to about 18 MB, which sends it through the
// file path.
TEST(MailImportLimits, PartsPastTheBoundAreKeptAsText)
{
    // Past 10,000 boundary lines the parts are not parsed one by one; their text is kept whole. In memory and,
    // past the in-memory size, from the file.
    for (const std::size_t filler : {std::size_t{0}, std::size_t{1500}}) {
        std::string mail = "From: a@b.c\nSubject: parts\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
                           "--b\nContent-Type: text/plain\n\nbody\n";
        for (int i = 1; i < 12000; ++i)
            mail += "--b\nContent-Type: application/x-part\n\npart " + std::to_string(i) + std::string(filler, '.') + "\n";
        mail += "--b--\n";
        pst::MessageData msg;
        MailImportReport report;
        ASSERT_TRUE(ImportThroughFile(mail, msg, report));
        ASSERT_TRUE(report.parsed);
        EXPECT_EQ(Str(msg.props, tag::kBody), u"body");
        ASSERT_EQ(msg.attachments.size(), 10000u);
        // attachments[0] is part 1, so index 9998 is part 9999. The part's content ends before the
        // line break that comes ahead of the next boundary.
        EXPECT_EQ(msg.attachments[9998].data, "part 9999" + std::string(filler, '.'));
        const pst::AttachmentData& rest = msg.attachments.back();
        EXPECT_EQ(Str(rest.props, tag::kAttachMimeTag), u"message/rfc822");
        // The kept text starts with the line break that ends part 9999, because that break belongs
        // to the boundary line that follows it.
        EXPECT_TRUE(rest.data.starts_with("\n--b\nContent-Type: application/x-part\n\npart 10000"));
        EXPECT_TRUE(rest.data.ends_with("part 11999" + std::string(filler, '.') + "\n--b--\n"));
    }
}

// The mbox separator is written first. It must not appear in the stored header block.
TEST(MailImportFile, ReadsFileAndRefusesMissingOne)
{
    const std::wstring folder = SystemTempFolder();
    const std::wstring path = MakeTempFileName(folder, L".eml");
    ASSERT_FALSE(path.empty());
    {
        CBinaryFile f;
        ASSERT_TRUE(f.CreateWrite(path));
        const std::string mail = "From x@y Mon Jan  1 00:00:00 2024\nFrom: x@y.z\nSubject: file\n\nfile body\n";
        ASSERT_TRUE(f.Write(mail.data(), mail.size()));
    }
    pst::MessageData msg;
    MailImportReport report;
    ASSERT_TRUE(ImportMailFile(path, msg, report));
    EXPECT_TRUE(report.parsed);
    EXPECT_EQ(Str(msg.props, tag::kSubject), u"file");
    EXPECT_EQ(Str(msg.props, tag::kBody), u"file body\n");
    EXPECT_EQ(Str(msg.props, tag::kTransportMessageHeaders), u"From: x@y.z\nSubject: file\n\n");
    DeleteFileAt(path);
    // After the file is deleted, the same call fails and reports a reason in report.error.
    EXPECT_FALSE(ImportMailFile(path, msg, report));
    EXPECT_FALSE(report.error.empty());
}

TEST(MailImportFile, LargeMailWithoutBlankLineKeepsItsBody)
{
    // Past the in-memory size, the mail is parsed from the file: the same rules hold there.
    const std::wstring path = MakeTempFileName(SystemTempFolder(), L".eml");
    ASSERT_FALSE(path.empty());
    // The body grows in lines of 75 'x' plus a break until it passes 17 MiB, which is 17825792
    // bytes, so the import reads it from the file.
    std::string body = "no header field here\n";
    while (body.size() < (17u << 20))
        body += std::string(75, 'x') + "\n";
    {
        CBinaryFile f;
        ASSERT_TRUE(f.CreateWrite(path));
        const std::string head = "From x@y Mon Jan  1 00:00:00 2024\nFrom: x@y.z\nSubject: large\n";
        ASSERT_TRUE(f.Write(head.data(), head.size()) && f.Write(body.data(), body.size()));
    }
    pst::MessageData msg;
    MailImportReport report;
    ASSERT_TRUE(ImportMailFile(path, msg, report));
    DeleteFileAt(path);
    EXPECT_TRUE(report.parsed);
    EXPECT_EQ(Str(msg.props, tag::kSubject), u"large");
    // The header block ends at the line without a colon. It has no blank line, because the mail
    // has none.
    EXPECT_EQ(Str(msg.props, tag::kTransportMessageHeaders), u"From: x@y.z\nSubject: large\n");
    // The big body stays in the file and is read from there.
    const std::optional<std::u16string> text = test::TextLeftInFile(msg.props, tag::kBody);
    ASSERT_TRUE(text.has_value());
    // ASCII decodes one character per byte, so the text has exactly as many units as the body has
    // bytes.
    EXPECT_EQ(text->size(), body.size());
    EXPECT_TRUE(text->starts_with(u"no header field here\n"));
}

TEST(MailImportFile, LargeMailKeepsThePartsOfHeadersWithoutTheirEmptyLine)
{
    // Past the in-memory size, as in memory: a part header that runs into its content keeps that content.
    std::string big;
    while (big.size() < (17u << 20))
        big += std::string(75, 'y') + "\r\n";
    // "Dear Sir: the text" has a blank in front of its colon, so it is not a field. It ends the
    // part header and becomes the body. "line one" ends the header of log.txt in the same way.
    const std::string mail = "From: x@y.z\r\nSubject: large parts\r\nMIME-Version: 1.0\r\n"
                             "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
                             "--B\r\nContent-Type: text/plain; charset=us-ascii\r\nDear Sir: the text\r\n"
                             "--B\r\nContent-Type: application/octet-stream; name=\"big.bin\"\r\n\r\n" + big +
                             "--B\r\nContent-Type: text/plain; name=\"log.txt\"\r\nline one\r\nsecond: line\r\n--B--\r\n";
    pst::MessageData msg;
    MailImportReport report;
    ASSERT_TRUE(ImportThroughFile(mail, msg, report));
    EXPECT_TRUE(report.parsed);
    EXPECT_EQ(Str(msg.props, tag::kBody), u"Dear Sir: the text");
    ASSERT_EQ(msg.attachments.size(), 2u);
    // A big attachment stays in the mail's file and is read from there piece by piece; its last line break
    // belongs to the boundary.
    std::string content;
    EXPECT_TRUE(msg.attachments[0].ReadData([&](std::string_view piece) {
        content.append(piece);
        return true;
    }));
    // Only the final CRLF of big is removed, since it belongs to the boundary line after it.
    EXPECT_EQ(msg.attachments[0].DataSize(), big.size() - 2);
    EXPECT_EQ(content, big.substr(0, big.size() - 2));
    EXPECT_EQ(Str(msg.attachments[1].props, tag::kAttachLongFilename), u"log.txt");
    // The last attachment's content ends before the break ahead of the closing boundary, so
    // "second: line" has no break after it.
    EXPECT_EQ(msg.attachments[1].data, "line one\r\nsecond: line");
}

TEST(MailImportFile, LargeUtf8BodyIsDecodedPieceByPiece)
{
    // Read from the file in pieces: sequences of two, three and four bytes fall across every piece's end.
    std::string text;
    std::u16string expected;
    // Each round adds 11 bytes: 1, 2, 3 and 4 byte sequences plus a line break. Since 11 does not
    // divide the piece size evenly, sequences land across piece ends at varying offsets.
    while (text.size() < (17u << 20)) {
        text += "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n";
        expected += u"a\u00E9\u20AC\U0001F600\n";
    }
    // The expected text for iso-8859-1: every byte becomes the character with the same value.
    std::u16string latin1(text.size(), u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        latin1[i] = static_cast<unsigned char>(text[i]);
    for (const char* charset : {"utf-8", "iso-8859-1"}) {
        const std::wstring path = MakeTempFileName(SystemTempFolder(), L".eml");
        ASSERT_FALSE(path.empty());
        {
            CBinaryFile f;
            const std::string head = std::string("From: x@y.z\nSubject: utf8\nContent-Type: text/plain; charset=") +
                                     charset + "\n\n";
            ASSERT_TRUE(f.CreateWrite(path) && f.Write(head.data(), head.size()) && f.Write(text.data(), text.size()));
        }
        pst::MessageData msg;
        MailImportReport report;
        ASSERT_TRUE(ImportMailFile(path, msg, report));
        DeleteFileAt(path);
        // Once the body is past the in-memory size, it is not stored as a string property. It is
        // only reachable through the file.
        EXPECT_FALSE(Str(msg.props, tag::kBody).has_value()) << "the big body is held: " << charset;
        EXPECT_TRUE(test::TextLeftInFile(msg.props, tag::kBody) == (charset[0] == 'u' ? expected : latin1)) << charset;
    }
}

/// Everything an item holds, as one string to compare.
void Flatten(const pst::PropertyBag& bag, std::ostringstream& os)
{
    // Writes each property as id:type=value| in the bag's order. Binary values are written as
    // their raw bytes.
    for (const pst::Property& p : bag.All()) {
        os << p.id << ':' << static_cast<int>(p.type) << '=';
        if (const auto* i = std::get_if<std::int64_t>(&p.value))
            os << *i;
        else if (const auto* u = std::get_if<std::u16string>(&p.value))
            os << ToUtf8(FromUtf16(*u));
        else if (const auto* b = std::get_if<std::string>(&p.value))
            os << *b;
        os << '|';
    }
}

// Recipients, attachments and their data, and embedded messages are appended in order and
// recursively. Two results are then equal only if the whole imported item is the same.
std::string Flatten(const pst::MessageData& msg)
{
    std::ostringstream os;
    Flatten(msg.props, os);
    for (const auto& r : msg.recipients) {
        os << "\nrecipient ";
        Flatten(r.props, os);
    }
    for (const auto& a : msg.attachments) {
        os << "\nattachment ";
        Flatten(a.props, os);
        os << a.data;
        if (a.embedded)
            os << "\nembedded {" << Flatten(*a.embedded) << '}';
    }
    return os.str();
}

// Each mail is first imported alone and flattened. That result is the reference for each later
// concurrent import of the same mail.
TEST(MailImportThreads, DifferentMailsAtOnceComeOutAsAlone)
{
    // Mails that take the conversion paths through GMime's shared parts (charset conversion with its iconv
    // cache, encoded words, dates, addresses) besides the importer's own decoding.
    std::vector<std::string> mails;
    for (const auto& c : kBodyCases)
        mails.push_back(c.mail);
    for (const auto& c : kHeaderCases)
        mails.push_back(c.mail);
    // These two cover charsets that go through GMime's conversion in the body and in encoded
    // words, and a charset name nothing recognises.
    mails.push_back("From: =?koi8-r?B?8NLJ18XU?= <a@b.c>\nSubject: =?iso-8859-2?Q?Za=BF=F3=B3=E6?=\n"
                    "Content-Type: text/plain; charset=koi8-r\n\n\xF0\xD2\xC9\xD7\xC5\xD4\n");
    mails.push_back("From: a@b.c\nSubject: s\nContent-Type: text/html; charset=x-unknown-thing\n\n<p>x</p>\n");
    std::vector<std::string> alone;
    for (const std::string& mail : mails) {
        pst::MessageData msg;
        MailImportReport report;
        ImportMailBytes(mail, msg, report);
        alone.push_back(Flatten(msg));
    }
    // Four threads each run 40 rounds over every mail, and each thread counts its own mismatches,
    // so no counter is shared.
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                for (std::size_t k = 0; k < mails.size(); ++k) {
                    // The start point moves by thread and by round: thread 1 in round 0 starts at
                    // mail 7. This makes threads import different mails at the same moment.
                    const std::size_t i = (k + static_cast<std::size_t>(t * 7 + round)) % mails.size();
                    pst::MessageData msg;
                    MailImportReport report;
                    ImportMailBytes(mails[i], msg, report);
                    if (Flatten(msg) != alone[i])
                        ++mismatches[static_cast<std::size_t>(t)];
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

// A prefix needs a colon followed by a blank and only letters before it. "Fwd:x", the digit in
// "Re2", the blank in "A B" and "Long" are all refused, while a non-Latin prefix is accepted.
TEST(MailSubjectPrefix, Rule)
{
    EXPECT_EQ(SubjectPrefixOf(u"RE: x"), u"RE: ");
    EXPECT_EQ(SubjectPrefixOf(u"Fwd: x"), u"Fwd: ");
    EXPECT_EQ(SubjectPrefixOf(u"Fwd:x"), u"");
    EXPECT_EQ(SubjectPrefixOf(u"Re2: x"), u"");
    EXPECT_EQ(SubjectPrefixOf(u"A B: x"), u"");
    EXPECT_EQ(SubjectPrefixOf(u"Long: x"), u"");
    EXPECT_EQ(SubjectPrefixOf(u"回复: x"), u"回复: ");
    // Quotes around a charset name are removed before it is looked up, and an unknown name gives
    // 0.
    EXPECT_EQ(CodePageOfCharset("\"ISO-2022-JP\""), 50220);
    EXPECT_EQ(CodePageOfCharset("x-unknown"), 0);
}

}  // namespace
}  // namespace vt::rdo
