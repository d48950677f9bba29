// Helpers for the PST tests.
#include "pst_test_util.h"

#include "os/text_convert.h"
#include "pst/pst_crc.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#if defined(_WIN32)
// The Windows runtime names these functions with a leading underscore.
#define popen _popen
#define pclose _pclose
#endif

namespace vt::pst::test {

namespace {

// Returns "<size>:<8 hex digits>". The empty string gives "0:00000000": the all-ones seed comes
// back unchanged and the inversion clears it. The buffer fits the longest form: 20 digits, a
// colon, 8 hex digits and the terminator.
std::string Sha16(const std::string& bytes)
{
    // length and standard CRC-32, as read_back.py prints them
    const std::uint32_t crc = ComputeCrc(bytes.data(), bytes.size(), 0xFFFFFFFFu) ^ 0xFFFFFFFFu;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%zu:%08x", bytes.size(), crc);
    return buf;
}

// Strips trailing line ends, so "x\r\n" and "x\n" both become "x".
std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

}  // namespace

TempDir::TempDir()
{
    // One generator per process, seeded once, names each folder vt-pst-test-<64-bit number>.
    static std::mt19937_64 gen{std::random_device{}()};
    m_path = std::filesystem::temp_directory_path() / ("vt-pst-test-" + std::to_string(gen()));
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir()
{
    // Errors go into ec, so the destructor does not throw.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::wstring TempDir::File(const std::string& name) const
{
    return FromFsPath(m_path / name);
}

std::u16string U16(const std::string& utf8)
{
    return ToUtf16(FromUtf8(utf8));
}

std::string ReadAll(const std::filesystem::path& p)
{
    // A file that cannot be opened gives an empty string.
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Turns a spec into property values. The subject goes under two ids, the sender name under two,
// the sender address under three, and "SMTP" as address type under two. Each entry of to becomes
// one recipient and each file one attachment. An embedded message is built the same way, and one
// named property is added.
MessageData BuildMessage(const MailSpec& s)
{
    MessageData m;
    m.props.SetString(0x001A, u"IPM.Note");
    m.props.SetString(0x0037, U16(s.subject));
    m.props.SetString(0x0070, U16(s.subject));
    m.props.SetString(0x1000, U16(s.body));
    // HTML is stored as binary, while the body is a UTF-16 string.
    if (!s.html.empty())
        m.props.SetBinary(0x1013, s.html);
    for (std::uint16_t id : {std::uint16_t{0x0C1A}, std::uint16_t{0x0042}}) m.props.SetString(id, U16(s.senderName));
    for (std::uint16_t id : {std::uint16_t{0x0C1F}, std::uint16_t{0x0065}, std::uint16_t{0x5D01}})
        m.props.SetString(id, U16(s.senderAddress));
    for (std::uint16_t id : {std::uint16_t{0x0C1E}, std::uint16_t{0x0064}}) m.props.SetString(id, u"SMTP");
    // Unix seconds times ten million, plus a fixed offset: 1600000000 gives 16000000000000000 +
    // 116444736000000000 = 132444736000000000.
    const std::int64_t ft = s.submitUnix * 10000000LL + 116444736000000000LL;
    m.props.SetTime(0x0039, ft);
    m.props.SetTime(0x0E06, ft);
    m.props.SetInt32(0x0E07, s.read ? 1 : 0);
    std::string displayTo;
    for (const auto& [name, addr] : s.to) {
        RecipientData r;
        r.props.SetInt32(0x0C15, 1);
        r.props.SetString(0x3001, U16(name));
        r.props.SetString(0x3002, u"SMTP");
        r.props.SetString(0x3003, U16(addr));
        r.props.SetString(0x39FE, U16(addr));
        m.recipients.push_back(std::move(r));
        // Display names are joined with "; ", so Bob and Ann give "Bob; Ann".
        displayTo += (displayTo.empty() ? "" : "; ") + name;
    }
    m.props.SetString(0x0E04, U16(displayTo));
    for (const auto& [name, bytes] : s.attachments) {
        AttachmentData a;
        a.props.SetInt32(0x3705, 1);
        a.props.SetString(0x3707, U16(name));
        a.props.SetString(0x3704, U16(name));
        a.props.SetString(0x370E, u"application/octet-stream");
        a.data = bytes;
        m.attachments.push_back(std::move(a));
    }
    if (!s.embeddedSubject.empty()) {
        // The inner spec has no embeddedSubject, so the recursion stops after one level.
        MailSpec inner;
        inner.subject = s.embeddedSubject;
        inner.body = "inner body";
        inner.to = {{"Inner", "inner@example.com"}};
        AttachmentData a;
        a.props.SetString(0x3001, U16(s.embeddedSubject));
        a.embedded = std::make_shared<MessageData>(BuildMessage(inner));
        m.attachments.push_back(std::move(a));
    }
    // a named property, so the name-to-id map is exercised
    Property named;
    named.type = PropType::Unicode;
    named.value = std::u16string(u"named value");
    named.named = std::make_shared<NamedPropertyName>(
        NamedPropertyName{std::string("\x29\x03\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16), 0,
                          u"x-test-header"});
    m.props.Set(named);
    return m;
}

std::string ExpectedLine(const std::string& folder, const MailSpec& s, bool readpst)
{
    std::vector<std::string> recips;
    for (const auto& [name, addr] : s.to) recips.push_back(readpst ? name : addr);
    std::sort(recips.begin(), recips.end());
    std::string r;
    for (const auto& x : recips) r += (r.empty() ? "" : ";") + x;
    std::vector<std::string> atts;
    for (const auto& [name, bytes] : s.attachments)
        if (!readpst || !bytes.empty())  // readpst leaves out attachments without bytes
            atts.push_back(name + ":" + Sha16(bytes));
    // An embedded message shows as msg:<subject> and is sorted in with the file attachments.
    if (!s.embeddedSubject.empty())
        atts.push_back("msg:" + s.embeddedSubject);
    std::sort(atts.begin(), atts.end());
    std::string a;
    for (const auto& x : atts) a += (a.empty() ? "" : ",") + x;
    std::string body = s.body;
    while (!body.empty() && body.back() == '\n') body.pop_back();
    std::string html = s.html;
    while (!html.empty() && html.back() == '\n') html.pop_back();
    return folder + "\t" + s.subject + "\t" + s.senderAddress + "\t" + r + "\t" + std::to_string(s.submitUnix) +
           "\t" + Sha16(body) + "\t" + Sha16(html) + "\t" + a;
}

// Runs the script through python3 with single-quoted arguments and collects its standard output.
std::vector<std::string> ReadBack(const std::string& mode, const std::wstring& pst, const std::filesystem::path& work)
{
    const std::string script = std::string(VT_SOURCE_DIR) + "/tests/pst/read_back.py";
    std::filesystem::create_directories(work);
    const std::string cmd = "/usr/bin/python3 '" + script + "' " + mode + " '" + ToUtf8(pst) + "' '" +
                            work.string() + "'";
    std::vector<std::string> lines;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        std::string line;
        std::array<char, 4096> buf{};
        // fgets returns at most 4095 characters per call. Pieces are joined until a newline, so
        // long lines stay whole, and a last line without a newline is kept too.
        while (fgets(buf.data(), buf.size(), p)) {
            line += buf.data();
            if (!line.empty() && line.back() == '\n') {
                lines.push_back(Trimmed(line));
                line.clear();
            }
        }
        if (!line.empty())
            lines.push_back(Trimmed(line));
        pclose(p);
    }
    // If popen fails, the result is empty, and the callers' size checks then fail.
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace vt::pst::test
