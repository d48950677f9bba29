// Stores written by PstFile, read back by readpst and pffexport and by our own structural check.
#include "pst_test_util.h"

#include "pst/pst_file.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vt::pst;
using namespace vt::pst::test;

namespace {

// One mail and the folder it goes in; the path is walked by FolderAt unless it is "Inbox".
struct Placed {
    std::string folder;  // path below "Top of Personal Folders"
    MailSpec mail;
};

// Appends i in decimal to prefix: Numbered("p", 42) gives "p42". The recipient and attachment
// loops use it to get a different name for each index.
std::string Numbered(std::string prefix, int i)
{
    prefix += std::to_string(i);
    return prefix;
}

// Subject, body and submit time all come from i, so every mail of a case is distinct. Simple(3) is
// "Message 3", submitted at 1600000000 + 3 * 61 = 1600000183.
MailSpec Simple(int i)
{
    MailSpec m;
    m.subject = "Message " + std::to_string(i);
    m.body = "Body of message " + std::to_string(i) + "\nsecond line";
    m.to = {{"Bob", "bob@example.com"}};
    m.submitUnix = 1600000000 + i * 61;
    return m;
}

// Deterministic pseudo-random bytes from one linear congruential step per byte, keeping the top
// eight bits of the state. The same n and seed give the same string. Distinct seeds below 2^32
// start from distinct states, because the multiplier is odd.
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

/// Builds folders on demand ("A/B/C" below Top of Personal Folders; "Inbox" is the standard one).
NodeId FolderAt(PstFile& pst, const std::string& path)
{
    // Takes one '/'-separated name at a time from the top folder. It reuses a sibling with exactly
    // that name or creates one, so paths with a common prefix share folders. For "A/B", start 0
    // takes "A" (end 1), start 2 takes "B" (end 3), and then start 4 passes the size.
    NodeId at = pst.TopOfPersonalFolders();
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::u16string name = U16(path.substr(start, end - start));
        NodeId next = 0;
        for (const auto& f : pst.GetSubfolders(at))
            if (f.name == name)
                next = f.nid;
        if (!next)
            next = pst.CreateFolder(at, name);
        EXPECT_NE(next, 0u) << pst.LastError();
        at = next;
        start = end + 1;
    }
    return at;
}

struct StoreCase {
    const char* name;
    std::function<std::vector<Placed>()> mails;
    bool full;  // false: too many mails to compare one by one (pffexport is slow there): counts per folder
    // false: readpst is left out. It reads no subnode tree of two levels (a SIBLOCK), which a message with more
    // than 338 attachments has, and no table of more than 447 rows, whose row index has two levels.
    bool readpst = true;
};
// gtest prints a parameter through this overload, so failures show the case name instead of raw
// bytes.
void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.name; }


std::vector<Placed> Many(const std::string& folder, int n, std::function<MailSpec(int)> make)
{
    std::vector<Placed> out;
    for (int i = 0; i < n; ++i) out.push_back({folder, make(i)});
    return out;
}

const StoreCase kCases[] = {
    {"PlainAndNonAscii",
     [] {
         auto v = Many("Inbox", 3, Simple);
         MailSpec u = Simple(10);
         u.subject = "Grüße aus Köln — 日本語の件名";
         u.body = "Ünïcödé body: ☃ and 漢字";
         u.to = {{"Zoë", "zoe@example.com"}, {"Ann", "ann@example.com"}, {"Carl", "carl@example.com"}};
         v.push_back({"Inbox", u});
         MailSpec h = Simple(11);
         h.html = "<html><body><p>HTML part</p></body></html>";
         h.read = false;
         v.push_back({"Inbox", h});
         // An empty subject and body still make a mail. ExpectedLine then hashes the empty body to
         // "0:00000000".
         MailSpec empty = Simple(12);
         empty.subject = "";
         empty.body = "";
         v.push_back({"Inbox", empty});
         return v;
     },
     true},
    {"Attachments",
     [] {
         MailSpec m = Simple(1);
         // Sizes run from zero to 9 << 20 = 9437184 bytes. readpst drops the empty one, and
         // ExpectedLine expects that.
         m.attachments = {{"empty.txt", ""}, {"small.bin", Bytes(3000, 1)}, {"big.bin", Bytes(9 << 20, 2)},
                          {"mid.dat", Bytes(20000, 3)}};
         MailSpec e = Simple(2);
         e.embeddedSubject = "The attached mail";
         e.attachments = {{"note.txt", "hello"}};
         return std::vector<Placed>{{"Inbox", m}, {"Inbox", e}};
     },
     true},
    {"FiveHundredRecipients",
     [] {
         MailSpec m = Simple(1);
         m.to.clear();
         for (int i = 0; i < 500; ++i)
             m.to.push_back({Numbered("Person ", i), Numbered("p", i) + "@example.com"});
         return std::vector<Placed>{{"Inbox", m}};
     },
     true},
    {"FolderShapes",
     [] {
         std::vector<Placed> v;
         for (int i = 0; i < 100; ++i) v.push_back({"Siblings/Folder " + std::to_string(i), Simple(i)});
         std::string chain = "Chain";
         // Ten nested folders, from Chain/Level0 down to Chain/Level0/.../Level9, each with one
         // mail. "Chain" itself holds none, so it gets no entry in perFolder.
         for (int d = 0; d < 10; ++d) {
             chain += "/Level";
             chain += std::to_string(d);
             v.push_back({chain, Simple(200 + d)});
         }
         v.push_back({"Ordner äöü/Папка/文件夹", Simple(300)});
         return v;
     },
     true},
    {"TwentyThousandInOneFolder", [] { return Many("Bulk", 20000, Simple); }, false},
    {"AThousandAttachments",
     [] {
         MailSpec m = Simple(1);
         for (int i = 0; i < 1000; ++i) m.attachments.push_back({Numbered("file", i) + ".txt", Numbered("data ", i)});
         return std::vector<Placed>{{"Inbox", m}};
     },
     true, false},
};

class PstStoreTest : public ::testing::TestWithParam<StoreCase> {};

// Writes every mail, checks the store's own folder counts, closes, and runs the structural check.
// Then it compares with the outside readers: counts per folder when full is false, otherwise one
// line per mail.
TEST_P(PstStoreTest, ReadersSeeEveryMail)
{
    const StoreCase& c = GetParam();
    TempDir dir;
    const std::wstring path = dir.File("store.pst");
    const auto mails = c.mails();
    std::map<std::string, std::size_t> perFolder;
    {
        // The store lives only in this block, so it is closed and destroyed before any reader
        // opens the file.
        std::string err;
        auto pst = PstFile::Create(path, u"Test Store", err);
        ASSERT_TRUE(pst) << err;
        std::map<std::string, NodeId> folders;
        for (const auto& m : mails) {
            // The reference starts at 0 the first time a folder is seen. It is resolved once and
            // reused for that folder's later mails.
            NodeId& f = folders[m.folder];
            if (!f)
                f = m.folder == "Inbox" ? pst->Inbox() : FolderAt(*pst, m.folder);
            ASSERT_NE(pst->AddMessage(f, BuildMessage(m.mail)), 0u) << pst->LastError();
            ++perFolder[m.folder];
        }
        // Before closing, the content count the store reports for each folder must equal the mails
        // added there.
        for (const auto& [name, nid] : folders) {
            FolderInfo info;
            ASSERT_TRUE(pst->GetFolderInfo(nid, info));
            EXPECT_EQ(info.contentCount, perFolder[name]) << name;
        }
        ASSERT_TRUE(pst->Close()) << pst->LastError();
    }
    const auto problems = VerifyPstFile(path);
    // gtest evaluates the streamed message only on failure, so front() is read only when the list
    // is non-empty.
    EXPECT_TRUE(problems.empty()) << problems.front();

    if (!c.full) {
        std::vector<std::string> expected;
        // One "folder<TAB>count" line per folder, e.g. "Bulk\t20000", compared with the sorted
        // output of the counting mode.
        for (const auto& [folder, n] : perFolder) expected.push_back(folder + "\t" + std::to_string(n));
        EXPECT_EQ(ReadBack("readpst-count", path, dir.Path() / "r"), expected);
        return;
    }
    // readpst first, then pffexport, each with its own work folder. readpst is skipped where the
    // case rules it out.
    for (const bool readpst : {true, false}) {
        if (readpst && !c.readpst)
            continue;
        std::vector<std::string> expected;
        for (const auto& m : mails) expected.push_back(ExpectedLine(m.folder, m.mail, readpst));
        std::sort(expected.begin(), expected.end());
        const auto got = ReadBack(readpst ? "readpst" : "pffexport", path, dir.Path() / (readpst ? "r" : "p"));
        // Sizes are asserted first, so the loop below never indexes past either vector.
        ASSERT_EQ(got.size(), expected.size()) << (readpst ? "readpst" : "pffexport");
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], expected[i]) << (readpst ? "readpst" : "pffexport");
    }
}

// Names each instance after its case, e.g. Stores/PstStoreTest.ReadersSeeEveryMail/Attachments.
INSTANTIATE_TEST_SUITE_P(Stores, PstStoreTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
