// The ".imm" rebuild: the rebuilt file byte for byte, its fields, parts, dates and boundaries, the attachment
// rules, the files it must leave alone, and a read-back by Python's email package.
#include "mailbox/address_field.h"
#include "mailbox/base64.h"
#include "mailbox/mbox_file.h"
#include "mailbox/mime_composer.h"
#include "mime_test_util.h"

#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cctype>

namespace vt {
namespace {

// Returns the base64 text of the given bytes. The tests use it to build expected encoded words and
// attachment contents, and to build the source mail's own encoded words.
std::string B64(std::string_view text)
{
    std::string out;
    // The size is narrowed to int. The largest input here is the piece test's 2 * kRead + 58
    // bytes.
    EncodeBase64(out, reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size()));
    return out;
}

// Builds the encoded-word form the rebuild writes for names and subjects. For example,
// Word("Hello") gives "=?utf-8?B?SGVsbG8=?=".
std::string Word(std::string_view utf8) { return "=?utf-8?B?" + B64(utf8) + "?="; }

/// The boundary of the mail's Content-Type field when it has the form "__=_Part_Boundary_NNN_XXXXXX.YYYYYY".
std::string BoundaryOf(const std::string& mail)
{
    // Only the first boundary="..." in the text is looked at. In the rebuilt files checked here,
    // the new top-level Content-Type is the first field that carries one.
    const std::string key = "boundary=\"";
    std::size_t start = mail.find(key);
    if (start == std::string::npos)
        return {};
    start += key.size();
    // With no closing quote, the substring runs to the end of the mail and then fails the length
    // check below.
    std::size_t end = mail.find('"', start);
    std::string b = mail.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Any string of another length, or with a non-digit where the form has a 9, gives "". So an
    // empty result covers both a missing boundary and one of the wrong shape.
    const std::string form = "__=_Part_Boundary_999_999999.999999";   // 9: a digit
    if (b.size() != form.size())
        return {};
    for (std::size_t i = 0; i < b.size(); ++i)
        if (form[i] == '9' ? !std::isdigit(static_cast<unsigned char>(b[i])) : b[i] != form[i])
            return {};
    return b;
}

std::string JsonText(const std::string& utf8)
{
    std::wstring wide = FromUtf8(utf8);
    std::string out = "\"";
    for (wchar_t c : wide) {
        if (c == L'"' || c == L'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char buf[16];
            std::snprintf(buf, sizeof(buf), "\\u%04x", static_cast<unsigned>(c) & 0xffff);
            out += buf;
        }
    }
    return out + "\"";
}

/// A mailbox folder with its "Attachments" folder and a reader pointing at it.
class MimeRebuildTest : public ::testing::Test {
protected:
    // Every test starts in UTC, so rebuilt Date fields show +0000 unless a test sets its own zone.
    // The members are already built when this body runs, since m_dir is declared first.
    MimeRebuildTest() : m_zone("UTC0")
    {
        std::filesystem::create_directories(m_dir / "Attachments");
        // The reader is given the Attachments folder with a trailing separator. The entries of
        // each test are names relative to this folder.
        m_reader.m_attachmentsFolder = test::Wide(m_dir / "Attachments") + kPathSeparator;
    }

    // Also takes names with a subfolder, as in "sub/inner.txt".
    void Attach(const std::string& name, const std::string& bytes) { m_dir.Write("Attachments/" + name, bytes); }

    /// Writes `mail` as the ".eml" file, rebuilds it with `entries` and returns the file's bytes afterwards.
    std::string Rebuild(const std::string& mail, std::vector<std::wstring> entries)
    {
        // Each call overwrites the same mail.eml, so one test may rebuild many times in a loop.
        m_eml = m_dir.Write("mail.eml", mail);
        m_reader.m_attachmentEntries = std::move(entries);
        // The result is 1 even for files the rebuild leaves unchanged (see
        // FilesItCannotLoadStayAsTheyWere), so 1 does not by itself mean the file was rewritten.
        EXPECT_EQ(m_reader.RebuildEmlWithAttachments(test::Wide(m_eml)), 1);
        // No temporary ".rebuild" file may remain next to the mail afterwards.
        EXPECT_FALSE(std::filesystem::exists(m_eml.string() + ".rebuild"));
        return test::ReadAll(m_eml);
    }

    // What the Python checker must find in the rebuilt file. An empty bodyType becomes JSON null,
    // and an empty attachment name becomes null, meaning the part has no name parameter.
    struct Expected {
        std::vector<std::pair<std::string, std::string>> headers;   // name, decoded UTF-8 text
        std::string bodyType;                                       // empty: an empty first part
        std::string body;                                           // its bytes after decoding
        std::vector<std::pair<std::string, std::string>> attachments;   // name ("" for none), bytes
    };
    /// Per field name, its mailboxes as display name and address (UTF-8).
    using AddressFields = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

    /// Python's email package reads the rebuilt file back and compares every part.
    void CheckWithPython(const Expected& e, const AddressFields& addresses = {})
    {
        // The JSON is assembled by hand as an object with four keys: headers, body, attachments
        // and addresses.
        std::string json = "{\"headers\": {";
        for (size_t i = 0; i < e.headers.size(); ++i)
            json += (i ? ", " : "") + JsonText(e.headers[i].first) + ": " + JsonText(e.headers[i].second);
        json += "}, \"body\": ";
        if (e.bodyType.empty()) {
            json += "null";
        } else {
            // The expected bytes go into files under "expected/" rather than into the JSON. That
            // way CR LF and binary content reach Python exactly.
            auto file = m_dir.Write("expected/body", e.body);
            json += "{\"type\": " + JsonText(e.bodyType) + ", \"file\": " + JsonText(file.string()) + "}";
        }
        json += ", \"attachments\": [";
        for (size_t i = 0; i < e.attachments.size(); ++i) {
            // One file per attachment, numbered by its position, because the checker compares
            // parts in order.
            auto file = m_dir.Write("expected/att" + std::to_string(i), e.attachments[i].second);
            json += std::string(i ? ", " : "") + "{\"name\": "
                    + (e.attachments[i].first.empty() ? "null" : JsonText(e.attachments[i].first))
                    + ", \"file\": " + JsonText(file.string()) + "}";
        }
        json += "], \"addresses\": {";
        for (size_t i = 0; i < addresses.size(); ++i) {
            // Each address field maps to a list of [display name, address] pairs, with "" for a
            // mailbox that has no name.
            json += (i ? ", " : "") + JsonText(addresses[i].first) + ": [";
            for (size_t k = 0; k < addresses[i].second.size(); ++k)
                json += std::string(k ? ", " : "") + "[" + JsonText(addresses[i].second[k].first) + ", "
                        + JsonText(addresses[i].second[k].second) + "]";
            json += "]";
        }
        json += "}}";
        auto expectedFile = m_dir.Write("expected.json", json);
        std::string script = std::string(VT_SOURCE_DIR) + "/tests/mime/data/check_rebuilt.py";
        // The script gets the rebuilt mail and the expected JSON as its two arguments, each in
        // single quotes for the shell.
        std::string command = "/usr/bin/python3 '" + script + "' '" + m_eml.string() + "' '"
                              + expectedFile.string() + "'";
        // A nonzero exit status of the script fails the test, and the command is printed so it can
        // be rerun by hand.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }

    test::TempDir m_dir{"vt-rebuild"};
    test::ScopedTimeZone m_zone;
    CMboxFile m_reader;
    std::filesystem::path m_eml;
};

// An ".imm" mail whose body ends with a "[%ImFilePath%]" marker line naming "--a.txt".
constexpr const char* kImmMail =
    "MIME-Version: 1.0\r\nTo: Ann <ann@x.org>\r\nFrom: Bob <bob@y.org>\r\nSubject: Hello\r\n"
    "Date: Tue, 5 Mar 2013 08:07:03 +0000\r\n\r\nBody text\r\n[%ImFilePath%]--a.txt\r\n";

TEST_F(MimeRebuildTest, WritesTheLayoutByteForByte)
{
    Attach("a.txt", "hello");
    // The entry "--a.txt" finds the file a.txt because leading dashes of an entry are dropped;
    // AttachmentEntriesAndFiles shows the same for "---a.txt".
    std::string out = Rebuild(kImmMail, {L"--a.txt"});
    std::string b = BoundaryOf(out);
    ASSERT_FALSE(b.empty()) << out;
    // The rebuild drops MIME-Version and writes To, From, Subject and Date in that order. Subject
    // is written as an encoded word even when it is plain ASCII. The body part keeps the marker
    // line and gets an extra CR LF before the delimiter. The attachment part puts
    // Content-Transfer-Encoding before Content-Type, and "aGVsbG8=" is the base64 of "hello".
    std::string expected = "To: Ann <ann@x.org>\r\nFrom: Bob <bob@y.org>\r\n"
                           "Subject: " + Word("Hello") + "\r\nDate: Tue, 5 Mar 2013 08:07:03 +0000\r\n"
                           "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n\r\n"
                           "--" + b + "\r\nContent-Type: text/plain; charset=\"UTF-8\"\r\n"
                           "Content-Transfer-Encoding: 8bit\r\n\r\nBody text\r\n[%ImFilePath%]--a.txt\r\n\r\n"
                           "--" + b + "\r\nContent-Transfer-Encoding: base64\r\n"
                           "Content-Type: application/octet-stream; name=\"" + Word("a.txt") + "\"\r\n\r\n"
                           "aGVsbG8=\r\n\r\n--" + b + "--\r\n";
    EXPECT_EQ(out, expected);
    // Python sees the body without the extra CR LF written before the delimiter, because that CR
    // LF belongs to the delimiter.
    CheckWithPython({{{"To", "Ann <ann@x.org>"}, {"From", "Bob <bob@y.org>"}, {"Subject", "Hello"}},
                     "text/plain",
                     "Body text\r\n[%ImFilePath%]--a.txt\r\n",
                     {{"a.txt", "hello"}}});
}

TEST_F(MimeRebuildTest, AddressFieldsKeepEveryAddressAndOnlyEncodeNames)
{
    // Names in several scripts, as encoded words, raw UTF-8 and quoted strings; a name with a comma; a group.
    const std::string mail =
        "From: =?iso-8859-1?Q?J=F6rg_M=FCller?= <joerg@example.de>\r\n"
        "To: \"Imm, Eve\" <eve@example.com>, \xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd <ivan@example.ru>,\r\n"
        " =?utf-8?B?" + B64("\xe5\xb1\xb1\xe7\x94\xb0 \xe5\xa4\xaa\xe9\x83\x8e") + "?= <taro@example.jp>, plain@example.org\r\n"
        "Cc: Team: \xce\x9d\xce\xaf\xce\xba\xce\xbf\xcf\x82 <nikos@example.gr>, ann@example.com;\r\n"
        "Bcc: <hidden@example.net>\r\nSubject: Hi\r\n\r\nBody\r\n[%ImFilePath%]a.txt\r\n";
    Attach("a.txt", "x");
    const std::string out = Rebuild(mail, {L"a.txt"});
    // Only the text before Subject is compared, since all four address fields are written ahead of
    // Subject.
    const std::string header = out.substr(0, out.find("Subject: "));
    // Expected: names in other charsets become UTF-8 encoded words, the quoted name with a comma
    // is kept in quotes, and the group and the bare addresses stay as written. Cc and Bcc are
    // written as "CC" and "BCC", and the To, From, CC, BCC order differs from the source.
    EXPECT_EQ(header, "To: \"Imm, Eve\" <eve@example.com>, " + Word("\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd")
                          + " <ivan@example.ru>, " + Word("\xe5\xb1\xb1\xe7\x94\xb0 \xe5\xa4\xaa\xe9\x83\x8e")
                          + " <taro@example.jp>, plain@example.org\r\n"
                          "From: " + Word("J\xc3\xb6rg M\xc3\xbcller") + " <joerg@example.de>\r\n"
                          "CC: Team: " + Word("\xce\x9d\xce\xaf\xce\xba\xce\xbf\xcf\x82")
                          + " <nikos@example.gr>, ann@example.com;\r\nBCC: <hidden@example.net>\r\n");
    // Only Subject is listed as a header. The address fields are compared mailbox by mailbox
    // through the second argument.
    const Expected e{{{"Subject", "Hi"}}, "text/plain", "Body\r\n[%ImFilePath%]a.txt\r\n", {{"a.txt", "x"}}};
    CheckWithPython(e, {
        {"From", {{"J\xc3\xb6rg M\xc3\xbcller", "joerg@example.de"}}},
        {"To", {{"Imm, Eve", "eve@example.com"}, {"\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd", "ivan@example.ru"},
                {"\xe5\xb1\xb1\xe7\x94\xb0 \xe5\xa4\xaa\xe9\x83\x8e", "taro@example.jp"}, {"", "plain@example.org"}}},
        {"Cc", {{"\xce\x9d\xce\xaf\xce\xba\xce\xbf\xcf\x82", "nikos@example.gr"}, {"", "ann@example.com"}}},
        {"Bcc", {{"", "hidden@example.net"}}},
    });
}

TEST(EncodeAddressField, WritesNamesAgainAndKeepsAddresses)
{
    // Each pair is the raw field value and the exact text EncodeAddressField must return.
    const std::pair<const char*, std::string> cases[] = {
        {"Eve Imm <eve@example.com>", "Eve Imm <eve@example.com>"},
        {"eve@example.com (Eve Imm)", "eve@example.com (Eve Imm)"},
        {"\"O'Neil, \\\"Pat\\\"\" <pat@x>", "\"O'Neil, \\\"Pat\\\"\" <pat@x>"},
        {"Dr. Who <who@x>", "\"Dr. Who\" <who@x>"},
        {"MAILER-DAEMON <>", "MAILER-DAEMON <>"},
        {"a@x,, b@y ,", "a@x, b@y"},
        {"a@x; b@y", "a@x; b@y"},
        {"undisclosed-recipients:;", "undisclosed-recipients:;"},
        {"Team: a@x;, b@y", "Team: a@x;, b@y"},
        {"\"Route\" <@relay:a@x>", "Route <@relay:a@x>"},
        {"=?utf-8?Q?line=0D=0Abreak?= <a@x>", Word("line\r\nbreak") + " <a@x>"},
        {"Caf\xe9 <c@x>", Word("Caf\xc3\xa9") + " <c@x>"},   // raw Latin-1 bytes
        {"\"=?no?\" <a@x>", "\"=?no?\" <a@x>"},
    };
    for (const auto& [raw, expected] : cases)
        EXPECT_EQ(EncodeAddressField(raw), expected) << raw;
}

TEST_F(MimeRebuildTest, HtmlBodyKeepsEveryCharacterAsUtf8)
{
    // The 120-character run is longer than a quoted-printable line of 76, so soft breaks are
    // needed. The line holding a single dot is checked for separately below.
    std::string html = "<p>\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xe2\x82\xac = 5</p>\r\n<p>"
                       + std::string(120, 'x') + " end </p>\r\n.\r\n";
    // The source is multipart/alternative with a plain and an HTML part, and its Subject is itself
    // an encoded word.
    std::string mail = "Subject: =?utf-8?B?" + B64("\xe2\x82\xac") + "?=\r\nCc: c@x\r\nBcc: d@x\r\n"
                       "Content-Type: multipart/alternative; boundary=q\r\n\r\n--q\r\nContent-Type: text/plain\r\n\r\n"
                       "plain\r\n--q\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + html + "\r\n--q--\r\n";
    // "missing.bin" does not exist, which yields a part with no name and no content, written as
    // {"", ""} in the expected list.
    std::string out = Rebuild(mail, {L"missing.bin"});
    std::string b = BoundaryOf(out);
    // With no To, From or Date in the source, the file must start directly with CC, BCC and
    // Subject.
    EXPECT_EQ(out.find("CC: c@x\r\nBCC: d@x\r\nSubject: " + Word("\xe2\x82\xac")
                       + "\r\nContent-Type: multipart/mixed"),
              0u)
        << out;
    // The HTML part is written as UTF-8 quoted-printable, so the first non-ASCII byte appears as
    // "=D0".
    EXPECT_NE(out.find("--" + b + "\r\nContent-Type: text/html; charset=\"UTF-8\"\r\n"
                       "Content-Transfer-Encoding: quoted-printable\r\n\r\n<p>=D0=9F"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\r\n=2E\r\n"), std::string::npos);
    // The word appears nowhere, so neither the plain alternative's text nor a "text/plain"
    // Content-Type line is written.
    EXPECT_EQ(out.find("plain"), std::string::npos);   // the text body is not taken
    // BCC is not among the headers given to Python; only Subject and CC are compared there.
    CheckWithPython({{{"Subject", "\xe2\x82\xac"}, {"CC", "c@x"}}, "text/html", html, {{"", ""}}});
}

TEST_F(MimeRebuildTest, MailWithoutBodyGetsAnEmptyFirstPart)
{
    Attach("a.txt", "x");
    // A mail with only a Subject and an empty body.
    std::string out = Rebuild("Subject: s\r\n\r\n", {L"a.txt"});
    std::string b = BoundaryOf(out);
    // The first part has no fields at all: a delimiter, a blank line ending its empty header,
    // empty content, and the CR LF before the next delimiter.
    EXPECT_NE(out.find("\r\n\r\n--" + b + "\r\n\r\n\r\n--" + b + "\r\nContent-Transfer-Encoding: base64"),
              std::string::npos)
        << out;
    CheckWithPython({{{"Subject", "s"}}, "", "", {{"a.txt", "x"}}});
}

TEST_F(MimeRebuildTest, WritesOnlyTheFieldsTheMailHas)
{
    struct Case {
        std::string mail;
        std::string headerStart;   // the rebuilt header up to Content-Type
    };
    // Only To, From, CC, BCC, Subject and Date from the source are written. "X-Only" is dropped,
    // and an empty Subject gives no Subject field.
    const Case cases[] = {
        {"From: f@x\r\nSubject: s\r\n\r\nb", "From: f@x\r\nSubject: " + Word("s") + "\r\n"},
        {"Subject: s\r\nTo: t@x\r\n\r\nb", "To: t@x\r\nSubject: " + Word("s") + "\r\n"},
        {"X-Only: 1\r\n\r\nb", ""},
        {"Subject: \r\nBcc: b@x\r\n\r\nb", "BCC: b@x\r\n"},
    };
    for (const Case& c : cases) {
        // "none" names no file, so each rebuild has just a nameless empty attachment after the
        // body.
        std::string out = Rebuild(c.mail, {L"none"});
        EXPECT_EQ(out.substr(0, out.find("Content-Type: multipart/mixed")), c.headerStart) << out;
    }
}

TEST_F(MimeRebuildTest, AttachmentEntriesAndFiles)
{
    Attach("a.txt", "alpha");
    Attach("a-b.txt", "dash inside");
    Attach("empty.bin", "");
    Attach("sub/inner.txt", "inner");
    // The name is stored as UTF-8 bytes on disk.
    Attach("caf\xc3\xa9.txt", "utf-8 name");
    std::filesystem::create_directories(m_dir / "Attachments" / "folder");
    m_dir.Write("outside.txt", "must not be read");
    struct Case {
        std::wstring entry;
        std::string name;    // "" when the part has no name parameter
        std::string bytes;   // the embedded content
    };
    // All cases go into one rebuild, in this order, so the attachment parts follow the same order.
    // Missing files, an empty entry, an entry of only dashes, a folder, absolute or drive paths,
    // and paths that climb out with ".." all give a part with no name and no content. Slash and
    // backslash both work as separators, and the part's name is the last path component.
    const Case cases[] = {
        {L"a.txt", "a.txt", "alpha"},
        {L"---a.txt", "a.txt", "alpha"},
        {L"-a-b.txt", "a-b.txt", "dash inside"},
        {L"empty.bin", "empty.bin", ""},
        {L"missing.txt", "", ""},
        {L"", "", ""},
        {L"---", "", ""},
        {L"folder", "", ""},
        {L"sub/inner.txt", "inner.txt", "inner"},
        {L"sub\\inner.txt", "inner.txt", "inner"},
        {L"\\outside.txt", "", ""},
        {L"C:\\outside.txt", "", ""},
        {L"sub\\..\\..\\outside.txt", "", ""},
        {FromLatin1("caf\xc3\xa9.txt"), "caf\xc3\xa9.txt", "utf-8 name"},
        {L"../outside.txt", "", ""},
        {L"sub/../../outside.txt", "", ""},
        {L"..\\outside.txt", "", ""},
        {test::Wide(m_dir / "outside.txt"), "", ""},
    };
    std::vector<std::wstring> entries;
    Expected expected{{{"Subject", "s"}}, "text/plain", "b", {}};
    for (const Case& c : cases) {
        entries.push_back(c.entry);
        expected.attachments.emplace_back(c.name, c.bytes);
    }
    std::string out = Rebuild("Subject: s\r\n\r\nb", entries);
    // No refused entry may leak the content of the file outside the folder.
    EXPECT_EQ(out.find("must not be read"), std::string::npos);
    // The only content of a nameless part is the blank line that ends its two fields.
    EXPECT_NE(out.find("Content-Transfer-Encoding: base64\r\nContent-Type: application/octet-stream\r\n\r\n\r\n"),
              std::string::npos);   // a missing file: the two fields, no name, no content
    // An empty file keeps its name but has nothing between its blank line and the next delimiter.
    EXPECT_NE(out.find("name=\"" + Word("empty.bin") + "\"\r\n\r\n\r\n--"), std::string::npos);
    CheckWithPython(expected);
}

TEST_F(MimeRebuildTest, FilesReadInPiecesGiveTheBase64OfTheWholeFile)
{
    // Around the base64 line (57 bytes) and the rebuild's read of a file (57 * 16384 bytes): the part holds
    // the whole file's base64 in lines of 76 characters, each with CR LF.
    constexpr std::size_t kRead = 57 * 16384;
    // The sizes sit on both sides of one base64 line and of one or two read pieces, so a piece
    // that ends mid-line or mid-group shows up as a wrong line.
    for (const std::size_t size : {std::size_t(1), std::size_t(56), std::size_t(57), std::size_t(58),
                                   std::size_t(114), kRead - 1, kRead, kRead + 1, 2 * kRead + 58}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (std::size_t k = 0; k < size; ++k)
            bytes[k] = static_cast<char>((k * 7 + size) % 256);
        Attach("f.bin", bytes);
        std::string lines;
        const std::string flat = B64(bytes);
        // Each line is 76 characters, the base64 of 57 bytes. For example, 58 bytes give 80
        // characters, which becomes a line of 76 and a line of 4.
        for (std::size_t at = 0; at < flat.size(); at += 76)
            lines += flat.substr(at, 76) + "\r\n";
        const std::string out = Rebuild("Subject: s\r\n\r\nb", {L"f.bin"});
        const std::string head = "name=\"" + Word("f.bin") + "\"\r\n\r\n";
        const std::size_t start = out.find(head);
        ASSERT_NE(start, std::string::npos);
        const std::string tail = "\r\n--" + BoundaryOf(out) + "--\r\n";
        ASSERT_TRUE(out.ends_with(tail));
        // The last base64 line ends with its own CR LF, followed by the CR LF that starts the
        // closing delimiter.
        EXPECT_TRUE(out.substr(start + head.size(), out.size() - tail.size() - start - head.size()) == lines);
    }
}

TEST_F(MimeRebuildTest, LargeFilesAreEmbeddedToo)
{
    // 30 MiB of zeros, with every 4096th byte set to its page number (truncated to a char), so the
    // content is not uniform.
    std::string big(31457280, '\0');
    for (size_t i = 0; i < big.size(); i += 4096)
        big[i] = static_cast<char>(i / 4096);
    Attach("big.bin", big);
    std::string out = Rebuild("Subject: s\r\n\r\nb", {L"big.bin"});
    // Base64 alone makes the part 4/3 of the file's size, and the line breaks add more.
    EXPECT_GT(out.size(), big.size() * 4 / 3);
    // GMime reads it back (Python's parser takes many seconds over a file this size).
    g_mime_init();
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(out.data(), out.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    ASSERT_NE(message, nullptr);
    GMimeObject* root = g_mime_message_get_mime_part(message);
    ASSERT_TRUE(GMIME_IS_MULTIPART(root));
    // Part 0 is the body and part 1 is the attachment.
    ASSERT_EQ(g_mime_multipart_get_count(GMIME_MULTIPART(root)), 2);
    GMimePart* part = GMIME_PART(g_mime_multipart_get_part(GMIME_MULTIPART(root), 1));
    EXPECT_STREQ(g_mime_part_get_filename(part), "big.bin");
    GMimeStream* decoded = g_mime_stream_mem_new();
    // Writes the attachment's decoded content into a memory stream, which is then compared byte
    // for byte with the source.
    g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(part), decoded);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(decoded));
    EXPECT_TRUE(bytes->len == big.size() && std::memcmp(bytes->data, big.data(), big.size()) == 0);
    // Every GMime object created above is released with one unref.
    g_object_unref(decoded);
    g_object_unref(message);
    g_object_unref(parser);
    g_object_unref(stream);
}

struct DateCase {
    const char* name;
    // A POSIX TZ string. A negative offset such as "XST-1" lies east of UTC, i.e. UTC+1.
    const char* tz;
    std::string headers;
    // The Date field is taken from Received when it has a usable date, otherwise from Date.
    std::string date;   // the Date field's value; empty: no Date field
};

class MimeRebuildDateTest : public MimeRebuildTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(MimeRebuildDateTest, WritesTheLocalDateWithItsOffset)
{
    const DateCase& c = GetParam();
    test::ScopedTimeZone zone(c.tz);
    // The entry "x" names no file; only the Date field is checked.
    std::string out = Rebuild(c.headers + "Subject: s\r\n\r\nb", {L"x"});
    std::string header = out.substr(0, out.find("\r\n\r\n"));
    if (c.date.empty()) {
        EXPECT_EQ(header.find("Date:"), std::string::npos) << header;
    } else {
        // The Date field must directly follow the other fields and come right before Content-Type.
        EXPECT_NE(header.find("\r\nDate: " + c.date + "\r\nContent-Type: "), std::string::npos) << header;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Mime, MimeRebuildDateTest,
    ::testing::Values(
        DateCase{"east", "XST-1", "Received: by b; Tue, 5 Mar 2013 08:07:03 +0000\r\n", "Tue, 5 Mar 2013 09:07:03 +0100"},
        DateCase{"west", "XST5", "Received: by b; Tue, 5 Mar 2013 14:07:03 +0000\r\n", "Tue, 5 Mar 2013 09:07:03 -0500"},
        DateCase{"east_dst", "XST-1XDT,M1.1.0,M12.5.0", "Received: by b; Tue, 5 Mar 2013 07:07:03 +0000\r\n",
                 "Tue, 5 Mar 2013 09:07:03 +0200"},
        DateCase{"west_dst", "XST5XDT,M3.2.0,M11.1.0", "Date: Mon, 1 Jul 2013 13:07:03 +0000\r\n",
                 "Mon, 1 Jul 2013 09:07:03 -0400"},
        DateCase{"half_hour_zone", "XST3:30", "Date: Tue, 5 Mar 2013 12:37:03 +0000\r\n",
                 "Tue, 5 Mar 2013 09:07:03 -0330"},
        DateCase{"received_before_sent", "UTC0",
                 "Date: Mon, 4 Mar 2013 10:00:00 +0000\r\nReceived: by b; Tue, 5 Mar 2013 08:07:03 +0000\r\n",
                 "Tue, 5 Mar 2013 08:07:03 +0000"},
        DateCase{"received_zero_takes_sent", "UTC0",
                 "Received: x; 30 Dec 1899 00:00:00 +0000\r\nDate: Mon, 4 Mar 2013 10:00:00 +0000\r\n",
                 "Mon, 4 Mar 2013 10:00:00 +0000"},
        DateCase{"no_dates", "UTC0", "Received: by b\r\n", ""},
        DateCase{"before_1970", "UTC0", "Date: Wed, 31 Dec 1969 23:59:59 +0000\r\n", ""},
        DateCase{"first_second_of_1970", "UTC0", "Date: Thu, 1 Jan 1970 00:00:00 +0000\r\n",
                 "Thu, 1 Jan 1970 00:00:00 +0000"},
        DateCase{"year_3000", "UTC0", "Date: 31 Dec 3000 23:59:59 +0000\r\n", "Wed, 31 Dec 3000 23:59:59 +0000"},
        DateCase{"after_3000", "UTC0", "Date: 1 Jan 3001 00:00:00 +0000\r\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MimeRebuildTest, BoundaryCounterRunsFromOneToNine)
{
    std::vector<int> counters;
    for (int i = 0; i < 10; ++i) {
        std::string b = BoundaryOf(Rebuild(kImmMail, {L"x"}));
        ASSERT_EQ(b.size(), std::string("__=_Part_Boundary_001_000000.000000").size());
        // The three digits after "__=_Part_Boundary_" (18 characters) are the counter.
        counters.push_back(std::stoi(b.substr(18, 3)));
    }
    // The counter wraps from 9 to 1, e.g. 9 % 9 + 1 = 1. The start value itself is not fixed, so
    // only these relations are checked.
    EXPECT_EQ(counters[1], counters[0] % 9 + 1);   // two rebuilds in one run count on
    // Nine steps of a cycle of nine return to the start.
    EXPECT_EQ(counters[9], counters[0]);           // the tenth is back where the first was
    for (int c : counters)
        EXPECT_TRUE(c >= 1 && c <= 9);
}

TEST_F(MimeRebuildTest, KeepsEveryLineOfALongTextBody)
{
    std::string text;
    // More than 10000 lines, each starting with "--" like a delimiter line, and the last one must
    // survive.
    for (int i = 1; i <= 10005; ++i)
        text += "-- line " + std::to_string(i) + "\r\n";
    Attach("a.txt", "alpha");
    const std::string out = Rebuild("Subject: s\r\n\r\n" + text, {L"a.txt"});
    EXPECT_NE(out.find("-- line 10005\r\n"), std::string::npos);
    CheckWithPython({{{"Subject", "s"}}, "text/plain", text, {{"a.txt", "alpha"}}});
}

TEST_F(MimeRebuildTest, MailPastThePartBoundStaysAsItWas)
{
    std::string mail = "Subject: s\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n";
    // The mail has 10005 parts. With that many, the rebuild writes nothing new, yet Rebuild still
    // sees a return of 1.
    for (int i = 0; i < 10005; ++i)
        mail += "--b\r\nContent-Type: text/plain\r\n\r\npart " + std::to_string(i) + "\r\n";
    mail += "--b--\r\n";
    Attach("a.txt", "alpha");
    EXPECT_EQ(Rebuild(mail, {L"a.txt"}), mail);
}

TEST_F(MimeRebuildTest, FilesItCannotLoadStayAsTheyWere)
{
    // An empty file, text with no header line, and three NUL bytes.
    const std::string cases[] = {"", "no header line at all\r\n[%ImFilePath%]a.txt\r\n", std::string("\0\0\0", 3)};
    for (const std::string& mail : cases) {
        std::string out = Rebuild(mail, {L"a.txt"});
        EXPECT_EQ(out, mail);
    }
    auto missing = m_dir / "missing.eml";
    m_reader.m_attachmentEntries = {L"a.txt"};
    // A path that does not exist still returns 1, and no file is created at it.
    EXPECT_EQ(m_reader.RebuildEmlWithAttachments(test::Wide(missing)), 1);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace vt
