// Big values written straight from the message into data blocks and their trees: every size where the layout
// changes (heap or subnode, one block or an XBLOCK, XBLOCK or XXBLOCK, laid out ahead or at the commit) comes
// back whole through our reader, readpst and pffexport.
#include "pst_test_util.h"

#include "pst/pst_file.h"
#include "pst/pst_layout.h"
#include "pst/pst_message_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace vt::pst;
using namespace vt::pst::test;

namespace {

enum class Value { Body, Html, Attachment };

struct SizeCase {
    const char* name;
    Value value;
    std::size_t bytes;  ///< stored bytes (a body has two a character)
};

constexpr std::size_t kHeap = layout::kHnMaxAlloc;
constexpr std::size_t kBlock = layout::kMaxBlockData;
// The most one XBLOCK can hold: its entry count times one block's data.
constexpr std::size_t kXBlock = layout::kMaxBlockData * layout::kXMaxEntries;

// Each layout limit and one step past it. A step is two bytes (one UTF-16 character) for a body,
// and one byte for HTML and attachments.
const SizeCase kSizes[] = {
    {"BodyInTheHeap", Value::Body, kHeap},
    {"BodyPastTheHeap", Value::Body, kHeap + 2},
    {"BodyOneBlock", Value::Body, kBlock},
    {"BodyPastOneBlock", Value::Body, kBlock + 2},
    {"BodyFullXBlock", Value::Body, kXBlock},
    {"BodyPastXBlock", Value::Body, kXBlock + 2},
    {"HtmlInTheHeap", Value::Html, kHeap},
    {"HtmlPastTheHeap", Value::Html, kHeap + 1},
    {"HtmlOneBlock", Value::Html, kBlock},
    {"HtmlPastOneBlock", Value::Html, kBlock + 1},
    {"HtmlFullXBlock", Value::Html, kXBlock},
    {"HtmlPastXBlock", Value::Html, kXBlock + 1},
    {"AttachmentOneBlock", Value::Attachment, kBlock},
    {"AttachmentPastOneBlock", Value::Attachment, kBlock + 1},
    {"AttachmentPastXBlock", Value::Attachment, kXBlock + 1},
};

// Printable text on one line, so that the readers' copies of bodies can be compared byte for byte.
std::string Text(std::size_t n, unsigned seed)
{
    // Only the letters a to z and no newline; seed shifts the sequence.
    std::string s(n, 'a');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 26 + seed) % 26);
    return s;
}

std::string Bytes(std::size_t n, unsigned seed)
{
    std::string s(n, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : s) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// The body, HTML or attachment gets exactly c.bytes stored bytes. The body gets c.bytes / 2
// characters because it is stored as UTF-16, and way makes the subject unique per variant.
MailSpec MailOf(const SizeCase& c, const std::string& way, unsigned seed)
{
    MailSpec m;
    m.subject = std::string(c.name) + " " + way;
    m.to = {{"Bob", "bob@example.com"}};
    m.body = "short body";
    if (c.value == Value::Body)
        m.body = Text(c.bytes / 2, seed);
    else if (c.value == Value::Html)
        m.html = Text(c.bytes, seed);
    else
        m.attachments = {{"data.bin", Bytes(c.bytes, seed)}};
    return m;
}

// A mail whose values come to `bytes` in all, its attachment taking what the rest leaves.
MailSpec MailOfValueBytes(std::uint64_t bytes, const std::string& subject)
{
    // Builds the mail with an empty attachment, measures what the rest takes, then fills the
    // attachment with the difference. bytes must be at least that rest.
    MailSpec m;
    m.subject = subject;
    m.to = {{"Bob", "bob@example.com"}};
    m.body = "short body";
    m.attachments = {{"fill.bin", ""}};
    const std::uint64_t rest = ValueBytes(BuildMessage(m));
    m.attachments[0].second = Bytes(static_cast<std::size_t>(bytes - rest), 99);
    return m;
}

std::string Utf8OfAscii(const std::u16string& s)
{
    // Keeps the low byte of each code unit, which is exact for the ASCII that Text writes.
    std::string out(s.size(), '\0');
    std::transform(s.begin(), s.end(), out.begin(), [](char16_t c) { return static_cast<char>(c); });
    return out;
}

// Returns the property as a UTF-8 string, or null when it is missing or of another type. A UTF-16
// value is converted into scratch, so the pointer holds only until scratch is reused.
const std::string* FindString(const MessageData& m, std::uint16_t id, std::string& scratch)
{
    const Property* p = m.props.Find(id);
    if (!p)
        return nullptr;
    if (const auto* s = std::get_if<std::string>(&p->value))
        return s;
    if (const auto* t = std::get_if<std::u16string>(&p->value)) {
        scratch = Utf8OfAscii(*t);
        return &scratch;
    }
    return nullptr;
}

/// UTF-16LE bytes handed on in pieces of an odd size, as a body left in its mail file is read.
class PiecedText : public AttachmentContent {
public:
    // The string's code units, two bytes each, copied as they lie in memory.
    explicit PiecedText(const std::u16string& text)
        : m_bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2)
    {
    }
    std::uint64_t Size() const override { return m_bytes.size(); }
    bool Read(const BytePieceSink& sink) const override
    {
        // Pieces are 4093 bytes, an odd size, so they split code units: 10000 bytes come as 4093,
        // 4093 and 1814. A sink that returns false stops the reading.
        for (std::size_t at = 0; at < m_bytes.size(); at += 4093)
            if (!sink(std::string_view(m_bytes).substr(at, 4093)))
                return false;
        return true;
    }

private:
    std::string m_bytes;
};

}  // namespace

// Each size case is stored twice, straight through AddMessage and through PrepareMessage. Bodies
// are stored a third time from a PiecedText. Every mail is then checked byte for byte by the
// store's reader, and line by line by readpst and pffexport.
TEST(PstValueSizes, BigValuesComeBackWholeAtEveryLayoutLimit)
{
    TempDir dir;
    const std::wstring path = dir.File("sizes.pst");
    std::vector<MailSpec> mails;
    {
        std::string err;
        auto pst = PstFile::Create(path, u"Sizes", err);
        ASSERT_TRUE(pst) << err;
        unsigned seed = 1;
        // direct and ahead differ in subject and seed, so each is its own entry in the read-back
        // map.
        auto both = [&](const MailSpec& direct, const MailSpec& ahead) {
            ASSERT_NE(pst->AddMessage(pst->Inbox(), BuildMessage(direct)), 0u) << direct.subject << pst->LastError();
            mails.push_back(direct);
            const MessageData m = BuildMessage(ahead);
            PreparedMessage prepared = pst->PrepareMessage(m);
            // Past the limit a message is left to AddMessage, which writes it into the file as it goes.
            EXPECT_EQ(prepared.IsEmpty(), ValueBytes(m) > PstFile::kMaxPreparedValueBytes) << ahead.subject;
            const NodeId added = prepared.IsEmpty() ? pst->AddMessage(pst->Inbox(), m)
                                                    : pst->AddPrepared(pst->Inbox(), std::move(prepared));
            ASSERT_NE(added, 0u) << ahead.subject << pst->LastError();
            mails.push_back(ahead);
        };
        for (const SizeCase& c : kSizes) {
            both(MailOf(c, "direct", seed), MailOf(c, "ahead", seed + 1));
            seed += 2;
            if (c.value != Value::Body)
                continue;
            // The same body read in pieces from where it was left gives the same bytes.
            const MailSpec spec = MailOf(c, "pieces", seed++);
            MessageData m = BuildMessage(spec);
            // A copy of the body property, its UTF-16 string replaced by content handed over in
            // pieces.
            Property body = *m.props.Find(0x1000);
            body.value = ValueContent(std::make_shared<PiecedText>(std::get<std::u16string>(body.value)));
            m.props.Set(std::move(body));
            ASSERT_NE(pst->AddMessage(pst->Inbox(), m), 0u) << spec.subject << pst->LastError();
            mails.push_back(spec);
        }
        // At the limit the message is prepared ahead; one byte past it, the message goes to
        // AddMessage.
        for (const std::uint64_t bytes : {PstFile::kMaxPreparedValueBytes, PstFile::kMaxPreparedValueBytes + 1}) {
            const std::string name = "ValueBytes" + std::to_string(bytes);
            both(MailOfValueBytes(bytes, name + " direct"), MailOfValueBytes(bytes, name + " ahead"));
        }
        ASSERT_TRUE(pst->Close()) << pst->LastError();
    }
    const auto problems = VerifyPstFile(path);
    ASSERT_TRUE(problems.empty()) << problems.front();

    // Our reader: every value byte for byte.
    {
        std::string err;
        auto pst = PstFile::Open(path, err);
        ASSERT_TRUE(pst) << err;
        std::map<std::string, MessageData> read;
        for (const NodeId id : pst->GetMessages(pst->Inbox())) {
            MessageData m;
            ASSERT_TRUE(pst->ReadMessage(id, m)) << pst->LastError();
            std::string subject;
            if (const std::string* s = FindString(m, 0x0037, subject))
                read[s->substr(s->find_first_not_of("\x01\x02"))] = std::move(m);
        }
        // Equal sizes with unique subjects mean every mail came back exactly once.
        ASSERT_EQ(read.size(), mails.size());
        for (const MailSpec& want : mails) {
            SCOPED_TRACE(want.subject);
            const auto it = read.find(want.subject);
            ASSERT_NE(it, read.end());
            const MessageData& got = it->second;
            std::string scratch;
            // scratch is reused for the HTML below, so body must not be used after that.
            const std::string* body = FindString(got, 0x1000, scratch);
            ASSERT_TRUE(body);
            // On failure only the sizes are printed, not the megabyte values.
            EXPECT_TRUE(*body == want.body) << body->size() << " of " << want.body.size();
            const std::string* html = FindString(got, 0x1013, scratch);
            // A missing HTML property counts as empty.
            EXPECT_EQ(html ? html->size() : 0, want.html.size());
            EXPECT_TRUE((html ? *html : std::string()) == want.html);
            ASSERT_EQ(got.attachments.size(), want.attachments.size());
            for (std::size_t i = 0; i < want.attachments.size(); ++i)
                EXPECT_TRUE(got.attachments[i].data == want.attachments[i].second)
                    << got.attachments[i].data.size() << " of " << want.attachments[i].second.size();
        }
    }

    // The outside readers are compared one sorted line per mail, as in the store test.
    for (const bool readpst : {true, false}) {
        std::vector<std::string> expected;
        for (const auto& m : mails) expected.push_back(ExpectedLine("Inbox", m, readpst));
        std::sort(expected.begin(), expected.end());
        const auto got = ReadBack(readpst ? "readpst" : "pffexport", path, dir.Path() / (readpst ? "r" : "p"));
        ASSERT_EQ(got.size(), expected.size()) << (readpst ? "readpst" : "pffexport");
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], expected[i]) << (readpst ? "readpst" : "pffexport");
    }
}
