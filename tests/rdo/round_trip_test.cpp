// Round trip of generated mails: RFC 822 files imported through the session objects into one PST, which two
// independent readers (readpst and pffexport) must read back with every field, body and attachment intact.
#include "rdo/rdo_session.h"

#include "rdo_test_support.h"

#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace vt::rdo {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

// ---- what a mail should read back as --------------------------------------------------------------------

struct Recipient {
    // One recipient as both readers report it; Compare matches name, address and type field by
    // field and in order.
    std::string name;
    std::string address;
    std::string type;  // "To", "CC", "BCC" as pffexport names them
};

// An attachment known by file name and bytes, or for an attached mail only by its subject, with
// name and bytes left empty.
struct Attachment {
    std::string name;
    std::string bytes;            // by value
    std::string embeddedSubject;  // set for an attached mail
};

// One corpus mail: the raw file to import and the values each reader must report. An unset
// optional means the reader must report nothing there, that is, no body of that kind or no time.
struct MailCase {
    std::string label;
    std::string raw;  // the RFC 822 file
    std::string subject;
    std::string senderName;
    std::string senderAddress;
    std::vector<Recipient> recipients;
    // Unset for mails without a usable date, and both readers must then report no submit time.
    std::optional<std::time_t> submit;
    std::optional<std::time_t> delivery;
    std::optional<std::string> plain;  // UTF-8
    std::optional<std::string> html;   // bytes as stored
    std::vector<Attachment> attachments;
    bool laidOutAhead = false;  // PrepareCommit before the commit, as the save does
};

// Converts UTF-8 text to the named charset with GLib, using the byte count written rather than a
// terminator; a failed conversion gives an empty string rather than an error.
std::string Convert(const std::string& utf8, const char* to)
{
    gsize written = 0;
    gchar* out = g_convert(utf8.data(), static_cast<gssize>(utf8.size()), to, "UTF-8", nullptr, &written, nullptr);
    std::string s = out ? std::string(out, written) : std::string();
    g_free(out);
    return s;
}

// Base64 text cut into lines of 76 characters, each ending in a newline; for 100 encoded
// characters that is one line of 76 and one of 24. The reserve allows one newline per full line
// plus two spare bytes.
std::string Base64(const std::string& bytes)
{
    gchar* b = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string flat(b);
    g_free(b);
    std::string out;
    out.reserve(flat.size() + flat.size() / 76 * 2 + 2);
    for (std::size_t i = 0; i < flat.size(); i += 76)
        out.append(flat, i, 76).append("\n");
    return out;
}

// One RFC 2047 encoded word in B encoding, "=?charset?B?...?=", with no line folding.
std::string EncodedWord(const std::string& bytes, const char* charset)
{
    gchar* b = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string s = std::string("=?") + charset + "?B?" + b + "?=";
    g_free(b);
    return s;
}

/// Deterministic bytes that do not compress.
std::string NoiseBytes(std::size_t size, std::uint32_t seed)
{
    std::string s(size, '\0');
    // For seed 0 the state starts at 1 rather than 0, which a xorshift step would keep at 0
    // forever.
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (std::size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // The cast keeps the low byte of the shifted state, that is, bits 24 to 31, so the same
        // size and seed always give the same bytes.
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

constexpr std::time_t kDate = 1709634030;      // Tue, 05 Mar 2024 10:20:30 +0000
constexpr std::time_t kReceived = 1709636400;  // Tue, 05 Mar 2024 11:00:00 +0000

// Header block shared by most cases: a fixed sender, one To recipient and the Date that matches
// kDate. extra, and the headers of a following Multipart, continue the same header block; callers
// add the blank line and the body.
std::string Head(const std::string& subjectHeader, const std::string& extra = "")
{
    return "From: Alice Example <alice@example.com>\nTo: Bob Builder <bob@example.org>\n"
           "Subject: " + subjectHeader + "\nDate: Tue, 05 Mar 2024 10:20:30 +0000\n" + extra;
}

// Expected values matching Head: Alice as sender, Bob as the single To recipient, and both times
// at kDate; each case changes only what differs.
MailCase Base(std::string label, std::string subject)
{
    MailCase c;
    c.label = std::move(label);
    c.subject = std::move(subject);
    c.senderName = "Alice Example";
    c.senderAddress = "alice@example.com";
    c.recipients = {{"Bob Builder", "bob@example.org", "To"}};
    c.submit = kDate;
    c.delivery = kDate;
    return c;
}

// MIME-Version and a multipart Content-Type header, then a blank line, then each part after its
// boundary line, then the closing boundary. Each part string brings its own headers and blank
// line.
std::string Multipart(const std::string& type, const std::string& boundary, const std::vector<std::string>& parts)
{
    std::string s = "MIME-Version: 1.0\nContent-Type: multipart/" + type + "; boundary=\"" + boundary + "\"\n\n";
    for (const std::string& p : parts)
        s += "--" + boundary + "\n" + p + "\n";
    return s + "--" + boundary + "--\n";
}

// An attachment part with a quoted file name and a base64 body, so any bytes, including zero
// bytes, survive the raw file.
std::string FilePart(const std::string& name, const std::string& bytes, const std::string& mime = "application/octet-stream")
{
    return "Content-Type: " + mime + "\nContent-Transfer-Encoding: base64\nContent-Disposition: attachment; filename=\"" +
           name + "\"\n\n" + Base64(bytes);
}

std::vector<MailCase> Corpus()
{
    // Cases run in this order, and their position also names their numbered .eml file and where
    // they appear in the readers' output.
    std::vector<MailCase> all;
    {
        MailCase c = Base("ascii_plain", "RE: Quarterly numbers");
        // The Cc list includes a bare address, which both readers must report with the address as
        // its display name as well.
        c.raw = Head(c.subject, "Cc: Carol <carol@example.net>, dave@example.com\nMessage-ID: <c1@example.com>\n") +
                "\nThe numbers are in.\nRegards\n";
        c.recipients.push_back({"Carol", "carol@example.net", "CC"});
        c.recipients.push_back({"dave@example.com", "dave@example.com", "CC"});
        // Bodies are compared after trailing whitespace has been trimmed, so the final line break
        // is not part of the expectation.
        c.plain = "The numbers are in.\nRegards";
        all.push_back(c);
    }
    {
        const std::string subject = "Grüße aus Köln – ½ €";
        MailCase c = Base("utf8_subject", subject);
        // The subject goes in as a UTF-8 encoded word and must come back decoded; the Received
        // header carries a later time, so the delivery time becomes kReceived while the submit
        // time stays at kDate.
        c.raw = Head(EncodedWord(subject, "UTF-8"),
                     "Received: from mx.example.com by mail.example.org; Tue, 05 Mar 2024 11:00:00 +0000\n"
                     "MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n") +
                "\nSchöne Grüße\n";
        c.delivery = kReceived;
        c.plain = "Schöne Grüße";
        all.push_back(c);
    }
    {
        const std::string subject = "日本語の件名です";
        MailCase c = Base("iso2022jp_subject", subject);
        // Subject and body are converted to ISO-2022-JP and must read back as the UTF-8 originals.
        c.raw = Head(EncodedWord(Convert(subject, "ISO-2022-JP"), "ISO-2022-JP"),
                     "MIME-Version: 1.0\nContent-Type: text/plain; charset=ISO-2022-JP\nContent-Transfer-Encoding: 7bit\n") +
                "\n" + Convert("本文はこちらです。", "ISO-2022-JP") + "\n";
        c.plain = "本文はこちらです。";
        all.push_back(c);
    }
    {
        // No text/plain part at all, so plain stays unset and both readers must report no plain
        // body.
        MailCase c = Base("html_only", "HTML only");
        c.raw = Head(c.subject, "MIME-Version: 1.0\nContent-Type: text/html; charset=utf-8\n") +
                "\n<html><body><p>Hello <b>wörld</b></p></body></html>\n";
        c.html = "<html><body><p>Hello <b>wörld</b></p></body></html>";
        all.push_back(c);
    }
    {
        MailCase c = Base("alternative", "Both bodies");
        c.raw = Head(c.subject) +
                Multipart("alternative", "ALT", {"Content-Type: text/plain; charset=us-ascii\n\nplain version",
                                                 "Content-Type: text/html; charset=utf-8\n\n<p>html version</p>"});
        c.plain = "plain version";
        c.html = "<p>html version</p>";
        all.push_back(c);
    }
    {
        // A zero-byte file, 5 MiB of incompressible bytes and a text file with a non-ASCII name
        // and CRLF lines, all of which must come back byte for byte.
        MailCase c = Base("attachments_0_and_5mb", "Files");
        const std::string five = NoiseBytes(5 * 1024 * 1024, 5);
        c.raw = Head(c.subject) + Multipart("mixed", "MIX",
                                            {"Content-Type: text/plain\n\nsee the files",
                                             FilePart("empty.bin", ""), FilePart("five megabytes.dat", five),
                                             FilePart("Übersicht.txt", "Zeile 1\r\nZeile 2\r\n", "text/plain")});
        c.plain = "see the files";
        c.attachments = {{"empty.bin", "", ""}, {"five megabytes.dat", five, ""}, {"Übersicht.txt", "Zeile 1\r\nZeile 2\r\n", ""}};
        all.push_back(c);
    }
    {
        // A forwarded message/rfc822 part that has an attachment of its own; the outer mail still
        // expects one single attachment, known only by the inner subject.
        MailCase c = Base("attached_mail", "Fwd: the original");
        const std::string inner = "From: Inner Sender <inner@example.com>\nTo: x@example.com\nSubject: the original\n"
                                  "Date: Mon, 04 Mar 2024 09:00:00 +0000\n" +
                                  Multipart("mixed", "INNER", {"Content-Type: text/plain\n\ninner body",
                                                               FilePart("inner.csv", "a,b\n1,2\n", "text/csv")});
        c.raw = Head(c.subject) + Multipart("mixed", "OUTER", {"Content-Type: text/plain\n\nforwarding",
                                                              "Content-Type: message/rfc822\n\n" + inner});
        c.plain = "forwarding";
        c.attachments = {{"", "", "the original"}};
        all.push_back(c);
    }
    {
        // 500 To addresses folded onto continuation lines that start with a space; the readers
        // must keep their count and their order.
        MailCase c = Base("500_recipients", "Many recipients");
        std::string to = "To: ";
        c.recipients.clear();
        for (int i = 0; i < 500; ++i) {
            const std::string n = std::to_string(i);
            to += (i ? ",\n " : "") + std::string("User ") + n + " <user" + n + "@example.com>";
            c.recipients.push_back({"User " + n, "user" + n + "@example.com", "To"});
        }
        c.raw = "From: Alice Example <alice@example.com>\n" + to + "\nSubject: Many recipients\n"
                "Date: Tue, 05 Mar 2024 10:20:30 +0000\n\nhello all\n";
        c.plain = "hello all";
        all.push_back(c);
    }
    {
        // No Date header, so neither the submit nor the delivery time may be reported.
        MailCase c = Base("no_date", "No date at all");
        c.raw = "From: Alice Example <alice@example.com>\nTo: Bob Builder <bob@example.org>\nSubject: No date at all\n\nundated\n";
        c.submit.reset();
        c.delivery.reset();
        c.plain = "undated";
        all.push_back(c);
    }
    {
        // A Date header that cannot be parsed must count as no date, not as some fallback time.
        MailCase c = Base("broken_date", "Broken date");
        c.raw = "From: Alice Example <alice@example.com>\nTo: Bob Builder <bob@example.org>\nSubject: Broken date\n"
                "Date: the day after tomorrow, maybe\n\nbroken\n";
        c.submit.reset();
        c.delivery.reset();
        c.plain = "broken";
        all.push_back(c);
    }
    {
        // Text without header lines: only label and body are set, so subject, sender, recipients
        // and times are expected empty, and the whole text, trimmed at its end, becomes the plain
        // body.
        MailCase c;
        c.label = "does_not_parse";
        c.raw = "this file is no mail: it has no header lines at all\n\nsecond paragraph\n";
        c.plain = "this file is no mail: it has no header lines at all\n\nsecond paragraph";
        all.push_back(c);
    }
    return all;
}

// ---- reading back -----------------------------------------------------------------------------------------

struct ReadBack {
    // The values one reader reports for a mail, in the same shape as MailCase so that Compare can
    // match them field by field.
    std::string subject;
    std::string senderName;
    std::string senderAddress;
    std::vector<Recipient> recipients;
    std::optional<std::time_t> submit;
    std::optional<std::time_t> delivery;
    std::optional<std::string> plain;
    std::optional<std::string> html;
    std::vector<Attachment> attachments;
};

std::string Slurp(const fs::path& p)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TrimEnd(std::string s)
{
    // Drops trailing newlines, carriage returns, spaces and NUL bytes, since the readers end their
    // bodies and values differently.
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

bool RunQuiet(const std::string& command)
{
    // Runs the command through the shell with all output discarded; true only for an exit status
    // of 0.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

bool HaveTool(const char* name)
{
    // The shell's "command -v" succeeds only when the name resolves to something it can run.
    return RunQuiet(std::string("command -v ") + name);
}

std::string Quote(const fs::path& p)
{
    // Wraps the path in single quotes for the shell; each quote inside becomes '\'' which closes
    // the quoting, adds an escaped quote and reopens it.
    std::string s = "'";
    for (char c : p.string())
        s += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return s + "'";
}

/// Numbered entries of a folder ("1", "2", ... or "Message00001", ...) in number order.
std::vector<fs::path> Numbered(const fs::path& folder, const std::string& prefix)
{
    std::vector<std::pair<long, fs::path>> found;
    std::error_code ec;
    // With an error code, a missing or unreadable folder simply ends the iteration, and the result
    // is an empty list.
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        // The bare prefix has no number and is skipped; with an empty prefix, every all-digit name
        // counts.
        if (!name.starts_with(prefix) || name.size() == prefix.size())
            continue;
        const std::string digits = name.substr(prefix.size());
        if (digits.find_first_not_of("0123456789") == std::string::npos)
            found.push_back({std::stol(digits), e.path()});
    }
    // Sorting by the parsed number puts "10" after "9", and "Message00001" counts as 1.
    std::sort(found.begin(), found.end());
    std::vector<fs::path> out;
    for (auto& f : found)
        out.push_back(f.second);
    return out;
}

std::optional<fs::path> FindFolder(const fs::path& root, const std::string& name)
{
    std::error_code ec;
    // The first directory of that name the iteration reaches, at any depth below root; nullopt if
    // there is none or root cannot be read.
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_directory() && it->path().filename() == name)
            return it->path();
    return std::nullopt;
}

// pffexport: "Key:<tabs>Value" lines.
std::map<std::string, std::string> KeyValues(const std::string& text)
{
    std::map<std::string, std::string> kv;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Split at the first colon only, so values that contain colons, such as times, stay whole.
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of('\t'));
        // Values lose their leading tabs and trailing whitespace, lines without a colon are
        // skipped, and emplace keeps the first value of a repeated key.
        kv.emplace(line.substr(0, colon), TrimEnd(value));
    }
    return kv;
}

std::string PffTime(std::time_t t)
{
    // Formats the time the way pffexport prints it, in UTC with the fraction always nine zeros; it
    // is used only to recognise the two corpus times.
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%b %d, %Y %H:%M:%S", &tm);
    return std::string(buf) + ".000000000 UTC";
}

std::optional<std::time_t> ParsePffTime(const std::map<std::string, std::string>& kv, const std::string& key)
{
    const auto it = kv.find(key);
    // An absent or empty value means the reader showed no time.
    if (it == kv.end() || it->second.empty())
        return std::nullopt;
    for (std::time_t t : {kDate, kReceived})
        if (it->second == PffTime(t))
            return t;
    // Any other text gives -1, which matches no expectation and so fails the comparison while
    // still showing that a time was present.
    return -1;  // a time, but not one the corpus uses
}

ReadBack ReadPffMessage(const fs::path& dir)
{
    ReadBack r;
    // Headers come from OutlookHeaders.txt; a missing file gives no keys and therefore empty
    // strings.
    const auto kv = KeyValues(Slurp(dir / "OutlookHeaders.txt"));
    auto get = [&](const char* k) {
        const auto it = kv.find(k);
        return it == kv.end() ? std::string() : it->second;
    };
    r.subject = get("Subject");
    r.senderName = get("Sender name");
    r.senderAddress = get("Sender email address");
    r.submit = ParsePffTime(kv, "Client submit time");
    r.delivery = ParsePffTime(kv, "Delivery time");
    // A missing body file leaves its optional unset, which is what Compare needs for cases without
    // that body.
    if (fs::exists(dir / "Message.txt"))
        r.plain = TrimEnd(Slurp(dir / "Message.txt"));
    if (fs::exists(dir / "Message.html"))
        r.html = TrimEnd(Slurp(dir / "Message.html"));
    // Recipients: blocks of "Key: value" lines separated by blank lines.
    std::istringstream in(Slurp(dir / "Recipients.txt"));
    std::string line, block;
    // Turns the collected block into one recipient, with missing keys as empty strings, and then
    // starts a new block.
    auto flush = [&] {
        if (block.empty())
            return;
        const auto b = KeyValues(block);
        r.recipients.push_back({b.count("Display name") ? b.at("Display name") : "",
                                b.count("Email address") ? b.at("Email address") : "",
                                b.count("Recipient type") ? b.at("Recipient type") : ""});
        block.clear();
    };
    while (std::getline(in, line)) {
        if (line.empty())
            flush();
        else
            block += line + "\n";
    }
    // The last block need not end in a blank line.
    flush();
    // Attachments: "<n>_<name>" files, and "Attachment<n>/Message00001" folders for attached mails.
    std::vector<std::pair<long, Attachment>> atts;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir / "Attachments", ec)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file()) {
            // Files are named "<n>_<name>": the number before the first underscore orders them,
            // and the rest is the attachment name, so underscores inside the name survive.
            const std::size_t us = name.find('_');
            atts.push_back({std::stol(name.substr(0, us)), {name.substr(us + 1), Slurp(e.path()), ""}});
        } else if (name.starts_with("Attachment")) {
            const auto inner = KeyValues(Slurp(e.path() / "Message00001" / "OutlookHeaders.txt"));
            // For an "Attachment<n>" folder, substr(10) skips the ten letters of "Attachment" to
            // get n, and the attachment is recorded by the inner message's subject, or "?" if it
            // has none.
            atts.push_back({std::stol(name.substr(10)), {"", "", inner.count("Subject") ? inner.at("Subject") : "?"}});
        }
    }
    // Sorted by the exported number, so the order follows the message and not the directory
    // listing.
    std::sort(atts.begin(), atts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& a : atts)
        r.attachments.push_back(std::move(a.second));
    return r;
}

// readpst with one process: its parallel jobs share one file position and, under load, read the wrong
// blocks and drop recipients or whole mails.
const std::string kReadpstCommand = "readpst -j 0 -D -M -b -o ";

// readpst: one RFC 822 file per mail, read with GMime.
std::string Utf8Of(const char* s)
{
    // Null C strings from GMime become empty strings.
    return s ? std::string(s) : std::string();
}

std::string PartBytes(GMimePart* part)
{
    // A part without content gives an empty string.
    GMimeDataWrapper* w = g_mime_part_get_content(part);
    if (!w)
        return {};
    GMimeStream* mem = g_mime_stream_mem_new();
    // The data wrapper writes the content decoded from its transfer encoding into a memory stream.
    g_mime_data_wrapper_write_to_stream(w, mem);
    GByteArray* a = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
    // The byte array belongs to the memory stream, so it is copied before the stream is released.
    std::string s(reinterpret_cast<const char*>(a->data), a->len);
    g_object_unref(mem);
    return s;
}

void WalkReadpst(GMimeObject* obj, ReadBack& r)
{
    // Depth-first walk: a multipart recurses into its parts in order, and a message/rfc822 part
    // counts as one attachment by its subject without being entered.
    if (GMIME_IS_MULTIPART(obj)) {
        for (int i = 0; i < g_mime_multipart_get_count(GMIME_MULTIPART(obj)); ++i)
            WalkReadpst(g_mime_multipart_get_part(GMIME_MULTIPART(obj), i), r);
        return;
    }
    if (GMIME_IS_MESSAGE_PART(obj)) {
        GMimeMessage* m = g_mime_message_part_get_message(GMIME_MESSAGE_PART(obj));
        r.attachments.push_back({"", "", m ? Utf8Of(g_mime_message_get_subject(m)) : "?"});
        return;
    }
    if (!GMIME_IS_PART(obj))
        return;
    GMimePart* part = GMIME_PART(obj);
    GMimeContentType* ct = g_mime_object_get_content_type(obj);
    const char* fileName = g_mime_part_get_filename(part);
    // Only the first text/plain part without a file name becomes the plain body, read as UTF-8
    // text; later or named ones fall through to the attachments.
    if (!fileName && g_mime_content_type_is_type(ct, "text", "plain") && !r.plain && GMIME_IS_TEXT_PART(obj)) {
        gchar* text = g_mime_text_part_get_text(GMIME_TEXT_PART(obj));
        r.plain = TrimEnd(Utf8Of(text));
        g_free(text);
    } else if (!fileName && g_mime_content_type_is_type(ct, "text", "html") && !r.html) {
        // HTML is kept as its decoded raw bytes, matching MailCase's html as stored.
        r.html = TrimEnd(PartBytes(part));
    } else {
        r.attachments.push_back({Utf8Of(fileName), PartBytes(part), ""});
    }
}

void CollectAddresses(InternetAddressList* list, const char* type, std::vector<Recipient>& out)
{
    // Adds each mailbox in the list with the given type and skips groups; a mailbox without a
    // display name takes its address as its name, as the corpus expects.
    for (int i = 0; list && i < internet_address_list_length(list); ++i) {
        InternetAddress* ia = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(ia)) {
            const std::string addr = Utf8Of(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia)));
            const std::string name = Utf8Of(internet_address_get_name(ia));
            out.push_back({name.empty() ? addr : name, addr, type});
        }
    }
}

ReadBack ReadReadpstMessage(const fs::path& file)
{
    ReadBack r;
    // A file that cannot be opened gives an empty ReadBack, which then fails Compare.
    GMimeStream* stream = g_mime_stream_file_open(file.c_str(), "rb", nullptr);
    if (!stream)
        return r;
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* m = g_mime_parser_construct_message(parser, nullptr);
    if (m) {
        r.subject = Utf8Of(g_mime_message_get_subject(m));
        InternetAddressList* from = g_mime_message_get_from(m);
        // The sender is the first From entry; its address is read only when that entry is a
        // mailbox.
        if (from && internet_address_list_length(from) > 0) {
            InternetAddress* ia = internet_address_list_get_address(from, 0);
            r.senderName = Utf8Of(internet_address_get_name(ia));
            if (INTERNET_ADDRESS_IS_MAILBOX(ia))
                r.senderAddress = Utf8Of(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia)));
        }
        // Only To and Cc are collected, and the corpus has no Bcc recipients.
        CollectAddresses(g_mime_message_get_addresses(m, GMIME_ADDRESS_TYPE_TO), "To", r.recipients);
        CollectAddresses(g_mime_message_get_addresses(m, GMIME_ADDRESS_TYPE_CC), "CC", r.recipients);
        // Only the Date header is read, so this reader reports no delivery time, and Compare does
        // not check one for it.
        if (GDateTime* d = g_mime_message_get_date(m))
            r.submit = g_date_time_to_unix(d);
        WalkReadpst(g_mime_message_get_mime_part(m), r);
        g_object_unref(m);
    }
    g_object_unref(parser);
    g_object_unref(stream);
    return r;
}

// ---- the round trip -------------------------------------------------------------------------------------

/// Writes the mails into one PST folder "Corpus" through the session objects; returns the PST path.
std::wstring WriteStore(const TempFolder& tmp, const std::vector<MailCase>& mails)
{
    // The subfolder is created on the top folder and then found again by path, the same
    // create-then-FolderAtPath chain as in the session test.
    const std::wstring pstPath = tmp / L"corpus.pst";
    RDOSession session(tmp / L"settings.ini");
    PstStoreObject store = session.OpenPstFile(pstPath, 1, L"Personal Folders");
    EXPECT_FALSE(store.IsNull()) << session.GetLastErrorText();
    FolderObject top = store.GetTopFolder();
    top.GetSubfolders().CreateSubfolder(L"Corpus");
    FolderObject target = session.FolderAtPath(top.GetPathText() + L"\\Corpus");
    EXPECT_FALSE(target.IsNull());
    ItemCollection items = target.GetItemCollection();
    for (std::size_t i = 0; i < mails.size(); ++i) {
        // Each mail gets its own numbered .eml file, which is deleted after its commit.
        const std::wstring eml = tmp / (std::to_wstring(i + 1) + L".eml");
        EXPECT_TRUE(test::WriteFile(eml, mails[i].raw));
        MailItemObject item = items.CreateItem();
        EXPECT_EQ(item.ImportFromFile(eml, kImportRfc822), 1) << mails[i].label;
        item.SetAfterImportFlag1(true);
        item.SetAfterImportFlag2(true);
        // For laidOutAhead cases the layout runs first, on this thread, and CommitItem then
        // completes it.
        if (mails[i].laidOutAhead) {
            EXPECT_EQ(item.PrepareCommit(), 1) << mails[i].label;
        }
        EXPECT_EQ(item.CommitItem(), 1) << mails[i].label << ": " << session.GetLastErrorText();
        DeleteFileAt(eml);
    }
    // All commits must land in this one folder, because the readers' outputs are compared with
    // mails position by position.
    EXPECT_EQ(items.GetCount(), static_cast<int>(mails.size()));
    // The store is closed before the readers run, so the file on disk is complete.
    session.CloseSession();
    return pstPath;
}

void Compare(const MailCase& want, ReadBack got, bool fromHeaders)
{
    EXPECT_EQ(got.subject, want.subject);
    // fromHeaders marks readpst, whose output is a rebuilt RFC 822 file; there the sender is
    // checked only when an address is expected, while pffexport must also show an empty sender.
    if (!want.senderAddress.empty() || !fromHeaders) {
        EXPECT_EQ(got.senderName, want.senderName);
        EXPECT_EQ(got.senderAddress, want.senderAddress);
    }
    // ASSERT ends this comparison on a count mismatch, so the indexed checks below never run past
    // the end of either list.
    ASSERT_EQ(got.recipients.size(), want.recipients.size());
    for (std::size_t i = 0; i < want.recipients.size(); ++i) {
        EXPECT_EQ(got.recipients[i].name, want.recipients[i].name) << "recipient " << i;
        EXPECT_EQ(got.recipients[i].address, want.recipients[i].address) << "recipient " << i;
        EXPECT_EQ(got.recipients[i].type, want.recipients[i].type) << "recipient " << i;
    }
    EXPECT_EQ(got.submit, want.submit);
    // Only pffexport reports a delivery time, so it is compared only on that side.
    if (!fromHeaders) {
        EXPECT_EQ(got.delivery, want.delivery);
    }
    EXPECT_EQ(got.plain, want.plain);
    EXPECT_EQ(got.html, want.html);
    // readpst leaves out every attachment that has no bytes (it writes only attachments with data);
    // pffexport shows them, so the empty ones are still checked there.
    std::vector<Attachment> expected;
    for (const Attachment& a : want.attachments)
        if (!fromHeaders || !a.bytes.empty() || !a.embeddedSubject.empty())
            expected.push_back(a);
    // The readers list attachments in different orders (readpst: last first); the names tell them apart.
    auto byName = [](const Attachment& a, const Attachment& b) {
        return std::tie(a.name, a.embeddedSubject) < std::tie(b.name, b.embeddedSubject);
    };
    std::sort(expected.begin(), expected.end(), byName);
    std::sort(got.attachments.begin(), got.attachments.end(), byName);
    ASSERT_EQ(got.attachments.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(got.attachments[i].name, expected[i].name) << "attachment " << i;
        // EXPECT_TRUE with a size message keeps megabytes of bytes out of the failure output,
        // which EXPECT_EQ would print.
        EXPECT_TRUE(got.attachments[i].bytes == expected[i].bytes)
            << "attachment " << i << ": " << got.attachments[i].bytes.size() << " bytes instead of "
            << expected[i].bytes.size();
        EXPECT_EQ(got.attachments[i].embeddedSubject, expected[i].embeddedSubject) << "attachment " << i;
    }
}

void RoundTrip(const std::vector<MailCase>& mails)
{
    // Both readers must be on the PATH; without them the test fails rather than being skipped.
    ASSERT_TRUE(HaveTool("readpst")) << "readpst (Debian package pst-utils) is needed";
    ASSERT_TRUE(HaveTool("pffexport")) << "pffexport (Debian package pff-tools) is needed";
    // GMime has to be initialised before ReadReadpstMessage parses any file.
    g_mime_init();
    TempFolder tmp;
    const std::wstring pstPath = WriteStore(tmp, mails);
    EXPECT_EQ(test::VerifyProblems(pstPath), "");

    const fs::path base = ToFsPath(tmp.Path());
    const fs::path readpstOut = base / "readpst";
    fs::create_directories(readpstOut);
    // The output folder is created first, since the command only writes into it.
    ASSERT_TRUE(RunQuiet(kReadpstCommand + Quote(readpstOut) + " " + Quote(ToFsPath(pstPath))));
    // pffexport writes to "<target>.export", hence the "pff.export" folder below, with the top
    // folder as "Top of Personal Folders".
    ASSERT_TRUE(RunQuiet("pffexport -f all -m all -q -t " + Quote(base / "pff") + " " + Quote(ToFsPath(pstPath))));

    // The nesting readpst puts above the Corpus folder is not fixed here, so the folder is found
    // by name.
    const auto readpstFolder = FindFolder(readpstOut, "Corpus");
    ASSERT_TRUE(readpstFolder);
    // readpst names mail files by bare numbers and pffexport uses "Message" plus digits; both are
    // sorted numerically, so index i matches mails[i].
    const std::vector<fs::path> readpstMails = Numbered(*readpstFolder, "");
    const std::vector<fs::path> pffMails = Numbered(base / "pff.export" / "Top of Personal Folders" / "Corpus", "Message");
    ASSERT_EQ(readpstMails.size(), mails.size());
    ASSERT_EQ(pffMails.size(), mails.size());
    for (std::size_t i = 0; i < mails.size(); ++i) {
        {
            SCOPED_TRACE(mails[i].label + " through readpst");
            Compare(mails[i], ReadReadpstMessage(readpstMails[i]), true);
        }
        {
            SCOPED_TRACE(mails[i].label + " through pffexport");
            Compare(mails[i], ReadPffMessage(pffMails[i]), false);
        }
    }
}

TEST(StoreRoundTrip, CorpusReadsBackThroughReadpstAndPffexport)
{
    RoundTrip(Corpus());
}

TEST(StoreRoundTrip, HundredMegabyteAttachment)
{
    MailCase c = Base("100mb_attachment", "One hundred megabytes");
    // 100 MiB of incompressible bytes, laid out ahead of the commit like the save does.
    const std::string big = NoiseBytes(100u * 1024 * 1024, 100);
    c.raw = Head(c.subject) + Multipart("mixed", "BIG", {"Content-Type: text/plain\n\nlarge file attached",
                                                        FilePart("big.bin", big)});
    c.plain = "large file attached";
    c.attachments = {{"big.bin", big, ""}};
    c.laidOutAhead = true;
    RoundTrip({c});
}

/// Bodies of one long line on both sides of the size past which a mail is not laid out ahead but written into
/// the store as its blocks are made: a full XBLOCK of text, and one that needs an XXBLOCK.
TEST(StoreRoundTrip, LongSingleLineBodies)
{
    std::vector<MailCase> mails;
    for (const std::size_t chars : {std::size_t{4173848}, std::size_t{4400000}}) {
        MailCase c = Base("line_" + std::to_string(chars), "One line of " + std::to_string(chars));
        std::string line(chars, 'x');
        // The letter varies with the position, so the body is no run of one repeated byte; i=0
        // gives 'a', i=1 gives 'l' (11 mod 26), and i/97 shifts the pattern every 97 characters.
        for (std::size_t i = 0; i < chars; ++i) line[i] = static_cast<char>('a' + (i * 11 + i / 97) % 26);
        c.raw = Head(c.subject, "MIME-Version: 1.0\nContent-Type: text/plain; charset=us-ascii\n") + "\n" + line + "\n";
        // The body has no line break inside, so one line of that many characters must survive both
        // readers.
        c.plain = line;
        c.laidOutAhead = true;
        mails.push_back(std::move(c));
    }
    RoundTrip(mails);
}

/// Folders made through the session objects, reopened and changed: both readers see the same tree and items.
TEST(StoreRoundTrip, FolderShapesAfterReopenAddDiscardAndPurge)
{
    // Both tools are needed, as in RoundTrip.
    ASSERT_TRUE(HaveTool("readpst") && HaveTool("pffexport"));
    TempFolder tmp;
    const std::wstring pstPath = tmp / L"folders.pst";
    const std::wstring eml = tmp / L"m.eml";
    ASSERT_TRUE(test::WriteFile(eml, "From: a@example.com\nSubject: folder mail\n\nbody\n"));
    // Imports without a format argument and without after-import flags, then commits at once.
    auto addMail = [&](FolderObject folder) {
        MailItemObject item = folder.GetItemCollection().CreateItem();
        EXPECT_EQ(item.ImportFromFile(eml), 1);
        EXPECT_EQ(item.CommitItem(), 1);
        return item;
    };
    // Ten nested names in several scripts; each becomes one folder level, so the chain is ten
    // levels deep.
    const std::vector<std::wstring> chain = {L"Ebene 1 Ä", L"Уровень 2", L"レベル3", L"Niveau 4 é", L"5", L"6 ß",
                                             L"7 ø", L"8 ñ", L"9 ü", L"10 Ω"};
    {
        RDOSession session(tmp / L"settings.ini");
        FolderObject top = session.OpenPstFile(pstPath).GetTopFolder();
        // 100 sibling folders under the top, each with one mail; the names are zero-padded to
        // three digits.
        for (int i = 0; i < 100; ++i) {
            wchar_t name[32];
            std::swprintf(name, 32, L"Sibling %03d", i);
            addMail(top.GetSubfolders().CreateSubfolder(name));
        }
        FolderObject at = top;
        // Each created folder becomes the parent of the next, so a null at any level would make
        // all later levels null.
        for (const std::wstring& name : chain)
            at = at.GetSubfolders().CreateSubfolder(name);
        // The deepest folder gets two mails; one is discarded after the reopen, which leaves one.
        addMail(at);
        addMail(at);
    }
    {
        // Reopen: add a folder, discard one mail of the deepest folder, purge "Deleted Items" and a sibling.
        RDOSession session(tmp / L"settings.ini");
        FolderObject top = session.OpenPstFile(pstPath).GetTopFolder();
        ASSERT_FALSE(top.IsNull()) << session.GetLastErrorText();
        addMail(top.GetSubfolders().CreateSubfolder(L"Added later"));
        // The deepest folder's path text, built by joining the chain onto the top's path with
        // backslashes.
        std::wstring deepest = top.GetPathText();
        for (const std::wstring& name : chain)
            deepest += L"\\" + name;
        FolderObject deep = session.FolderAtPath(deepest);
        ASSERT_FALSE(deep.IsNull());
        // Moves item 1 of the deepest folder to Deleted Items, and the purge that follows removes
        // it from the file entirely.
        EXPECT_EQ(deep.GetItemCollection().GetItem(1).DiscardItem(kDiscardToDeletedItems), 1);
        EXPECT_EQ(session.StandardFolder(kFolderDeletedItems).PurgeFolder(true), 1);
        // Sibling 099 is purged, so it must show 0 mails while every other sibling keeps its one.
        EXPECT_EQ(top.GetSubfolders().GetEntry(L"Sibling 099").PurgeFolder(true), 1);
    }
    EXPECT_EQ(test::VerifyProblems(pstPath), "");

    const fs::path base = ToFsPath(tmp.Path());
    fs::create_directories(base / "readpst");
    ASSERT_TRUE(RunQuiet(kReadpstCommand + Quote(base / "readpst") + " " + Quote(ToFsPath(pstPath))));
    ASSERT_TRUE(RunQuiet("pffexport -m all -q -t " + Quote(base / "pff") + " " + Quote(ToFsPath(pstPath))));
    const fs::path pffTop = base / "pff.export" / "Top of Personal Folders";
    // readpst's top level is found as the parent of the folder "Sibling 000".
    const auto readpstTop = FindFolder(base / "readpst", "Sibling 000");
    ASSERT_TRUE(readpstTop);
    const fs::path readpstRoot = readpstTop->parent_path();
    auto mailsIn = [](const fs::path& readpstDir, const fs::path& pffDir) {
        return std::make_pair(Numbered(readpstDir, "").size(), Numbered(pffDir, "Message").size());
    };
    for (int i = 0; i < 100; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Sibling %03d", i);
        const std::size_t want = i == 99 ? 0 : 1;
        EXPECT_EQ(mailsIn(readpstRoot / name, pffTop / name), std::make_pair(want, want)) << name;
    }
    fs::path r = readpstRoot, f = pffTop;
    for (const std::wstring& name : chain) {
        r /= ToFsPath(name);
        f /= ToFsPath(name);
        // pffexport must reproduce every level of the chain; readpst's folders are checked only
        // through the mail count below.
        EXPECT_TRUE(fs::is_directory(f)) << f;
    }
    // The deepest folder holds only the mail that was not discarded.
    EXPECT_EQ(mailsIn(r, f), std::make_pair(std::size_t{1}, std::size_t{1}));
    EXPECT_EQ(mailsIn(readpstRoot / "Added later", pffTop / "Added later"), std::make_pair(std::size_t{1}, std::size_t{1}));
    // After the purge, pffexport shows Deleted Items with no mail at all.
    EXPECT_EQ(Numbered(pffTop / "Deleted Items", "Message").size(), 0u);
}

}  // namespace
}  // namespace vt::rdo
