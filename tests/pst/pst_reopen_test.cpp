// Reopening a store: adding, deleting and purging keep it valid; foreign or damaged files are refused untouched.
#include "pst_test_util.h"

#include "os/text_convert.h"
#include "pst/pst_crc.h"
#include "pst/pst_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

using namespace vt::pst;
using namespace vt::pst::test;

namespace {

// A plain mail with one recipient and no attachment; the same subject always yields the same
// MailSpec, so an expectation can be rebuilt from the subject alone.
MailSpec Mail(const std::string& subject)
{
    MailSpec m;
    m.subject = subject;
    m.body = "body of " + subject;
    m.to = {{"Bob", "bob@example.com"}};
    return m;
}

// Finds a direct subfolder by exact name and returns 0 when none matches, the same value the
// store's calls return on failure.
NodeId Child(PstFile& pst, NodeId parent, const std::u16string& name)
{
    for (const auto& f : pst.GetSubfolders(parent))
        if (f.name == name)
            return f.nid;
    return 0;
}

/// One session on an open store; returns false to fail the test.
using Session = std::function<void(PstFile&, std::vector<std::pair<std::string, MailSpec>>&)>;

// Adds the message and records its folder and mail as expected; an ASSERT failure here returns
// only from Add, so the session goes on, though gtest still records the failure.
void Add(PstFile& pst, NodeId folder, const std::string& folderName, const std::string& subject,
         std::vector<std::pair<std::string, MailSpec>>& expect)
{
    ASSERT_NE(pst.AddMessage(folder, BuildMessage(Mail(subject))), 0u) << pst.LastError();
    expect.push_back({folderName, Mail(subject)});
}

void RemoveExpected(std::vector<std::pair<std::string, MailSpec>>& expect, const std::string& subject)
{
    // Removes every expectation with that subject, so duplicate subjects all go at once.
    std::erase_if(expect, [&](const auto& e) { return e.second.subject == subject; });
}

struct ReopenCase {
    const char* name;
    std::vector<Session> sessions;  // the first runs on a new store
};
void PrintTo(const ReopenCase& c, std::ostream* os) { *os << c.name; }


const ReopenCase kReopenCases[] = {
    {"AddAfterReopen",
     {[](PstFile& p, auto& e) {
          // First session, on a new store: three mails in Inbox.
          for (int i = 0; i < 3; ++i) Add(p, p.Inbox(), "Inbox", "first " + std::to_string(i), e);
      },
      [](PstFile& p, auto& e) {
          // The three mails from the first session must survive the reopen.
          EXPECT_EQ(p.GetMessages(p.Inbox()).size(), 3u);
          const NodeId work = p.CreateFolder(p.TopOfPersonalFolders(), u"Work");
          ASSERT_NE(work, 0u);
          Add(p, work, "Work", "second", e);
          Add(p, p.Inbox(), "Inbox", "third", e);
      },
      [](PstFile& p, auto& e) {
          const NodeId work = Child(p, p.TopOfPersonalFolders(), u"Work");
          ASSERT_NE(work, 0u);
          FolderInfo info;
          ASSERT_TRUE(p.GetFolderInfo(work, info));
          // Only "second" was added to Work, so its count must be 1 after the reopen.
          EXPECT_EQ(info.contentCount, 1u);
          // A folder created under one made in an earlier session, to check that nesting survives
          // reopening.
          const NodeId sub = p.CreateFolder(work, u"Sub");
          Add(p, sub, "Work/Sub", "fourth", e);
      }}},
    {"DeleteAndPurge",
     {[](PstFile& p, auto& e) {
          for (int i = 0; i < 5; ++i) Add(p, p.Inbox(), "Inbox", "keep " + std::to_string(i), e);
          const NodeId junk = p.CreateFolder(p.TopOfPersonalFolders(), u"Junk");
          for (int i = 0; i < 4; ++i) Add(p, junk, "Junk", "junk " + std::to_string(i), e);
      },
      [](PstFile& p, auto& e) {
          const auto inbox = p.GetMessages(p.Inbox());
          ASSERT_EQ(inbox.size(), 5u);
          MessageData m;
          ASSERT_TRUE(p.ReadMessage(inbox[2], m));
          // The subject is read back rather than assumed, so the expectation dropped matches
          // whichever message GetMessages puts at index 2.
          const Property* subject = m.props.Find(0x0037);
          ASSERT_TRUE(subject);
          // The value must hold a UTF-16 string; it is converted to UTF-8 to compare with MailSpec
          // subjects.
          const std::string s = vt::ToUtf8(vt::FromUtf16(std::get<std::u16string>(subject->value)));
          ASSERT_TRUE(p.DeleteMessage(inbox[2])) << p.LastError();
          RemoveExpected(e, s);
          const NodeId junk = Child(p, p.TopOfPersonalFolders(), u"Junk");
          // Purging empties Junk but keeps the folder, which the next session adds to again.
          ASSERT_TRUE(p.PurgeFolder(junk)) << p.LastError();
          for (int i = 0; i < 4; ++i) RemoveExpected(e, "junk " + std::to_string(i));
          EXPECT_TRUE(p.GetMessages(junk).empty());
          // A deleted message's id must not be deletable a second time.
          EXPECT_FALSE(p.DeleteMessage(inbox[2]));  // already gone
      },
      [](PstFile& p, auto& e) {
          // Five added, one deleted, leaves four.
          EXPECT_EQ(p.GetMessages(p.Inbox()).size(), 4u);
          const NodeId junk = Child(p, p.TopOfPersonalFolders(), u"Junk");
          Add(p, junk, "Junk", "after purge", e);
      }}},
};

class PstReopenTest : public ::testing::TestWithParam<ReopenCase> {};

TEST_P(PstReopenTest, StaysValidForEveryReader)
{
    TempDir dir;
    const std::wstring path = dir.File("store.pst");
    std::vector<std::pair<std::string, MailSpec>> expect;
    bool first = true;
    // Each session gets its own open of the file: Create for the first and Open for the rest,
    // followed by Close and a full verify before the next one.
    for (const auto& session : GetParam().sessions) {
        std::string err;
        auto pst = first ? PstFile::Create(path, u"Reopened", err) : PstFile::Open(path, err);
        ASSERT_TRUE(pst) << err;
        // The display name given at Create must come back from every later Open.
        EXPECT_EQ(pst->DisplayName(), u"Reopened");
        first = false;
        session(*pst, expect);
        ASSERT_TRUE(pst->Close()) << pst->LastError();
        const auto problems = VerifyPstFile(path);
        // Verifying after every session ties a failure to the session that caused it.
        ASSERT_TRUE(problems.empty()) << problems.front();
    }
    // Both readers are checked; ExpectedLine is asked for readpst's form when the flag is true and
    // pffexport's otherwise, and sorting removes any reliance on listing order.
    for (const bool readpst : {true, false}) {
        std::vector<std::string> lines;
        for (const auto& [folder, mail] : expect) lines.push_back(ExpectedLine(folder, mail, readpst));
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(ReadBack(readpst ? "readpst" : "pffexport", path, dir.Path() / (readpst ? "r" : "p")), lines);
    }
}

INSTANTIATE_TEST_SUITE_P(Reopen, PstReopenTest, ::testing::ValuesIn(kReopenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PstReopen, OpenAndCloseWithoutChangesLeavesTheFileAsItWas)
{
    TempDir dir;
    const std::wstring path = dir.File("store.pst");
    std::string err;
    {
        auto pst = PstFile::Create(path, u"Same", err);
        ASSERT_TRUE(pst) << err;
        // The store is closed by its destructor at the end of this block, not by Close.
        ASSERT_NE(pst->AddMessage(pst->Inbox(), BuildMessage(Mail("one"))), 0u);
    }
    // Snapshot of the file as first written.
    const std::string before = ReadAll(dir.Path() / "store.pst");
    {
        auto pst = PstFile::Open(path, err);
        ASSERT_TRUE(pst) << err;
        MessageData m;
        ASSERT_TRUE(pst->ReadMessage(pst->GetMessages(pst->Inbox()).at(0), m));
        EXPECT_TRUE(pst->Close());
    }
    // Reading and closing without changes must leave every byte as it was.
    EXPECT_EQ(ReadAll(dir.Path() / "store.pst"), before);
}

TEST(PstReopen, AFullFolderRefusesMoreAndStaysReadable)
{
    // A small table budget stands in for the format's limit (a heap of 65,536 blocks): the folder takes what
    // fits, refuses the next mail with a reason, and after a reopen still knows how full it is.
    TempDir dir;
    const std::wstring path = dir.File("full.pst");
    StoreLimits limits;
    limits.contentsHeapBytes = 4000;
    std::vector<std::pair<std::string, MailSpec>> expect;
    std::string err;
    {
        auto pst = PstFile::Create(path, u"Full", err, limits);
        ASSERT_TRUE(pst) << err;
        // Adds until the first refusal, at most 1000 times; expect holds only the mails that went
        // in.
        for (int i = 0; i < 1000; ++i) {
            const std::string subject = "mail " + std::to_string(i);
            if (pst->AddMessage(pst->Inbox(), BuildMessage(Mail(subject))) == 0) {
                EXPECT_NE(pst->LastError().find("as many messages as one folder"), std::string::npos)
                    << pst->LastError();
                break;
            }
            expect.push_back({"Inbox", Mail(subject)});
        }
        // Between 4 and 999 mails must fit, so the folder limit was reached rather than the loop
        // bound.
        ASSERT_GT(expect.size(), 3u);
        ASSERT_LT(expect.size(), 1000u);
        // another folder still takes mail
        const NodeId other = pst->CreateFolder(pst->TopOfPersonalFolders(), u"Other");
        ASSERT_NE(pst->AddMessage(other, BuildMessage(Mail("elsewhere"))), 0u) << pst->LastError();
        expect.push_back({"Other", Mail("elsewhere")});
        ASSERT_TRUE(pst->Close()) << pst->LastError();
    }
    {
        // Reopened with the same limits, so the same budget applies and the full folder must be
        // recognized under it.
        auto pst = PstFile::Open(path, err, limits);
        ASSERT_TRUE(pst) << err;
        // The folder must still be full after the reopen.
        EXPECT_EQ(pst->AddMessage(pst->Inbox(), BuildMessage(Mail("still full"))), 0u);
        // deleting one makes room for one
        const auto messages = pst->GetMessages(pst->Inbox());
        ASSERT_TRUE(pst->DeleteMessage(messages.front()));
        // The expectation drops "mail 0", which relies on front() being the first message added.
        RemoveExpected(expect, "mail 0");
        ASSERT_NE(pst->AddMessage(pst->Inbox(), BuildMessage(Mail("mail z"))), 0u) << pst->LastError();
        expect.push_back({"Inbox", Mail("mail z")});
        ASSERT_TRUE(pst->Close()) << pst->LastError();
    }
    const auto problems = VerifyPstFile(path);
    ASSERT_TRUE(problems.empty()) << problems.front();
    std::vector<std::string> lines;
    for (const auto& [folder, mail] : expect) lines.push_back(ExpectedLine(folder, mail, true));
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(ReadBack("readpst", path, dir.Path() / "r"), lines);
}

TEST(PstReopen, CreateRefusesAnExistingFile)
{
    TempDir dir;
    // A file that is not a store already sits at the path.
    std::ofstream(dir.Path() / "x.pst") << "keep me";
    std::string err;
    // Create must fail with a reason and leave the existing content untouched.
    EXPECT_FALSE(PstFile::Create(dir.File("x.pst"), u"X", err));
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(ReadAll(dir.Path() / "x.pst"), "keep me");
}

/// A valid store's bytes, changed by `mutate`; Open must refuse the result and leave it as it is.
struct RefuseCase {
    const char* name;
    std::function<void(std::string&)> mutate;
};
void PrintTo(const RefuseCase& c, std::ostream* os) { *os << c.name; }


void Put32(std::string& b, std::size_t at, std::uint32_t v)
{
    // Writes v little-endian: 0x11223344 becomes the bytes 44 33 22 11 at at through at+3.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}
// Recomputes the two checksums over bytes from offset 8 (471 and 516 bytes long) and stores them
// at offsets 4 and 524, so a case that edits a covered byte is refused for that edit, not for a
// checksum mismatch.
void FixHeaderCrcs(std::string& b)
{
    Put32(b, 4, ComputeCrc(b.data() + 8, 471));
    Put32(b, 524, ComputeCrc(b.data() + 8, 516));
}

const RefuseCase kRefuseCases[] = {
    {"TextFile", [](std::string& b) { b = "From someone\nSubject: not a store\n\nhello\n"; }},
    {"EmptyFile", [](std::string& b) { b.clear(); }},
    {"Truncated", [](std::string& b) { b.resize(b.size() / 2); }},
    {"HeaderChecksumWrong", [](std::string& b) { b[100] ^= 0x55; }},
    {"AnsiFormat", [](std::string& b) { b[10] = 14; b[11] = 0; FixHeaderCrcs(b); }},
    {"EncodedStore", [](std::string& b) { b[513] = 1; FixHeaderCrcs(b); }},
    {"DamagedNodeTree",
     [](std::string& b) {
         // Reads bytes 224 to 226 as a little-endian value, each cast through unsigned char so
         // bytes above 127 do not sign-extend; for bytes 00 10 00 it is 4096, and the next line
         // flips the low bit of byte 4099.
         const std::uint64_t ib = static_cast<unsigned char>(b[224]) | (static_cast<std::uint64_t>(static_cast<unsigned char>(b[225])) << 8) |
                                  (static_cast<std::uint64_t>(static_cast<unsigned char>(b[226])) << 16);
         b[ib + 3] ^= 0x01;
     }},
};

class PstRefuseTest : public ::testing::TestWithParam<RefuseCase> {};

TEST_P(PstRefuseTest, OpenRefusesAndLeavesTheBytes)
{
    TempDir dir;
    std::string err;
    {
        auto pst = PstFile::Create(dir.File("good.pst"), u"Good", err);
        ASSERT_TRUE(pst) << err;
        // With no explicit Close, the destructor ends the store before its bytes are read.
        ASSERT_NE(pst->AddMessage(pst->Inbox(), BuildMessage(Mail("one"))), 0u);
    }
    std::string bytes = ReadAll(dir.Path() / "good.pst");
    // The mutation works on the in-memory copy; good.pst stays as written.
    GetParam().mutate(bytes);
    {
        std::ofstream out(dir.Path() / "bad.pst", std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    err.clear();
    auto pst = PstFile::Open(dir.File("bad.pst"), err);
    EXPECT_FALSE(pst);
    EXPECT_FALSE(err.empty());
    // Open must refuse and leave bad.pst exactly as it was written.
    EXPECT_EQ(ReadAll(dir.Path() / "bad.pst"), bytes);
}

INSTANTIATE_TEST_SUITE_P(Refuse, PstRefuseTest, ::testing::ValuesIn(kRefuseCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
