// A folder filled across many checkpoints: its contents table, written again at each one from where the last
// writing stood, reads back as the table of the same folder written once at the end; and a checkpoint of a big
// store costs what changed since the one before, not the size of the store.
#include "pst_test_util.h"

#include "os/binary_file.h"
#include "pst/pst_blocks.h"

#include "pst/pst_file.h"
#include "pst/pst_layout.h"
#include "pst/pst_ltp.h"
#include "pst/pst_node_db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

using namespace vt::pst;
using namespace vt::pst::test;

namespace {

MailSpec Mail(int i)
{
    MailSpec m;
    m.subject = "message " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 7) * 9, 'x');
    m.body = "body " + std::to_string(i);
    m.to = {{"Bob " + std::to_string(i % 13), "bob@example.com"}};
    m.read = i % 3 != 0;
    return m;
}

/// The steps of one filling: adds or deletes messages of the two folders.
using Fill = std::function<void(PstFile&, NodeId inbox, NodeId work)>;

void AddRange(PstFile& p, NodeId folder, int from, int to)
{
    for (int i = from; i < to; ++i) ASSERT_NE(p.AddMessage(folder, BuildMessage(Mail(i))), 0u) << p.LastError();
}

struct CheckpointCase {
    const char* name;
    Fill fill;
};
void PrintTo(const CheckpointCase& c, std::ostream* os) { *os << c.name; }

const CheckpointCase kCases[] = {
    // Past the size at which a table's row index leaves the heap's first allocation, and over many matrix blocks.
    {"OneFolderGrows", [](PstFile& p, NodeId inbox, NodeId) { AddRange(p, inbox, 0, 900); }},
    {"TwoFoldersInTurn",
     [](PstFile& p, NodeId inbox, NodeId work) {
         for (int i = 0; i < 1100; ++i) ASSERT_NE(p.AddMessage(i % 2 ? work : inbox, BuildMessage(Mail(i))), 0u);
     }},
    // A deleted row changes the rows before the last writing's end: the next writing starts afresh.
    {"DeletedRowMidway",
     [](PstFile& p, NodeId inbox, NodeId) {
         AddRange(p, inbox, 0, 700);
         const auto ids = p.GetMessages(inbox);
         ASSERT_TRUE(p.DeleteMessage(ids[12])) << p.LastError();
         ASSERT_TRUE(p.DeleteMessage(ids[650])) << p.LastError();
         AddRange(p, inbox, 700, 800);
     }},
};

struct TableRows {
    std::vector<std::uint32_t> ids;
    std::vector<std::vector<Property>> rows;
};

TableRows ReadContents(const std::wstring& path, NodeId folder)
{
    TableRows out;
    NodeDatabase db;
    std::string err;
    EXPECT_TRUE(db.Open(path, false, err)) << err;
    const NbtEntry* e = db.FindNode(MakeNid(layout::kNidTypeContentsTable, layout::NidIndex(folder)));
    EXPECT_TRUE(e);
    if (!e)
        return out;
    std::vector<SubnodeEntry> subs;
    EXPECT_TRUE(db.ReadSubnodes(e->bidSub, subs));
    TcInfo info;
    EXPECT_TRUE(ReadTc(db, e->bidData, subs, info,
                       [&](std::uint32_t id, std::vector<Property>& row) {
                           out.ids.push_back(id);
                           out.rows.push_back(std::move(row));
                       },
                       err))
        << err;
    return out;
}

/// The same cell of both tables; the modification time is the moment each store took the message.
bool SameValue(const Property& a, const Property& b)
{
    return a.id == b.id && a.type == b.type && (a.value == b.value || a.id == 0x3008);
}

class PstCheckpointTest : public ::testing::TestWithParam<CheckpointCase> {};

TEST_P(PstCheckpointTest, ATableWrittenAtEveryCheckpointIsTheTableWrittenOnce)
{
    TempDir dir;
    struct Store {
        std::wstring path;
        NodeId inbox = 0, work = 0;
        int checkpoints = 0;
    } stores[2];
    for (int s = 0; s < 2; ++s) {
        Store& st = stores[s];
        st.path = dir.File(s == 0 ? "every.pst" : "once.pst");
        StoreLimits limits;
        if (s == 0) {
            limits.checkpointBytes = 16u << 10;  // a checkpoint every few messages
            limits.onCheckpoint = [&st] { ++st.checkpoints; };
        } else {
            limits.checkpointBytes = std::uint64_t{1} << 40;
            limits.checkpointSeconds = 1u << 30;
            limits.checkpointMessages = 1u << 30;
        }
        std::string err;
        auto pst = PstFile::Create(st.path, u"Checkpoints", err, limits);
        ASSERT_TRUE(pst) << err;
        st.inbox = pst->Inbox();
        st.work = pst->CreateFolder(pst->TopOfPersonalFolders(), u"Work");
        ASSERT_NE(st.work, 0u);
        GetParam().fill(*pst, st.inbox, st.work);
        ASSERT_TRUE(pst->Close()) << pst->LastError();
        const auto problems = VerifyPstFile(st.path);
        ASSERT_TRUE(problems.empty()) << problems.front();
    }
    EXPECT_GT(stores[0].checkpoints, 40);
    for (const auto folder : {&Store::inbox, &Store::work}) {
        const TableRows every = ReadContents(stores[0].path, stores[0].*folder);
        const TableRows once = ReadContents(stores[1].path, stores[1].*folder);
        ASSERT_EQ(every.ids, once.ids);
        ASSERT_EQ(every.rows.size(), once.rows.size());
        for (std::size_t r = 0; r < every.rows.size(); ++r) {
            ASSERT_EQ(every.rows[r].size(), once.rows[r].size()) << "row " << r;
            for (std::size_t c = 0; c < every.rows[r].size(); ++c)
                EXPECT_TRUE(SameValue(every.rows[r][c], once.rows[r][c])) << "row " << r << ", property " << std::hex << every.rows[r][c].id;
        }
    }
    // Each row still names its own message.
    std::string err;
    auto reopened = PstFile::Open(stores[0].path, err);
    ASSERT_TRUE(reopened) << err;
    const TableRows inbox = ReadContents(stores[0].path, stores[0].inbox);
    for (std::size_t r = 0; r < inbox.ids.size(); ++r) {
        MessageData m;
        ASSERT_TRUE(reopened->ReadMessage(inbox.ids[r], m)) << reopened->LastError();
        const Property* subject = m.props.Find(0x0037);
        ASSERT_TRUE(subject);
        const auto cell = std::find_if(inbox.rows[r].begin(), inbox.rows[r].end(),
                                       [](const Property& p) { return p.id == 0x0037; });
        ASSERT_NE(cell, inbox.rows[r].end());
        // The table keeps the subject behind the marks of its (here empty) prefix.
        const auto* text = std::get_if<std::u16string>(&cell->value);
        ASSERT_TRUE(text);
        EXPECT_TRUE(text->ends_with(std::get<std::u16string>(subject->value))) << "row " << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Checkpoints, PstCheckpointTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

/// The store's size as the header of the last checkpoint records it.
std::uint64_t CommittedSize(const std::wstring& path)
{
    vt::CBinaryFile f;
    std::string bytes(layout::kHeaderSize, '\0');
    HeaderInfo h;
    std::string err;
    if (!f.OpenRead(path) || f.ReadAt(0, bytes.data(), bytes.size()) != bytes.size() || !ParseHeader(bytes, h, err))
        return 0;
    return h.fileEof;
}

// Twelve thousand messages, and now and then one of a small second folder deleted (blocks and nodes given back
// all over the B-trees): written whole, the B-trees of the last checkpoints alone would take some 1.7 MB each.
TEST(PstCheckpointCost, GrowsWithWhatChangedNotWithTheStore)
{
    TempDir dir;
    const std::wstring path = dir.File("big.pst");
    StoreLimits limits;
    limits.checkpointBytes = 256u << 10;
    std::vector<std::uint64_t> sizes;
    limits.onCheckpoint = [&] { sizes.push_back(CommittedSize(path)); };
    std::string err;
    auto pst = PstFile::Create(path, u"Checkpoints", err, limits);
    ASSERT_TRUE(pst) << err;
    const NodeId work = pst->CreateFolder(pst->TopOfPersonalFolders(), u"Work");
    ASSERT_NE(work, 0u);
    std::vector<std::pair<std::string, MailSpec>> kept;
    for (int i = 0; i < 12000; ++i) {
        const MailSpec m = Mail(i);
        const bool toWork = i % 20 == 0;
        ASSERT_NE(pst->AddMessage(toWork ? work : pst->Inbox(), BuildMessage(m)), 0u) << pst->LastError();
        kept.push_back({toWork ? "Work" : "Inbox", m});
        if (i % 100 == 99) {
            // The oldest message of the second folder goes.
            ASSERT_TRUE(pst->DeleteMessage(pst->GetMessages(work).front())) << pst->LastError();
            kept.erase(std::find_if(kept.begin(), kept.end(), [](const auto& k) { return k.first == "Work"; }));
        }
    }
    ASSERT_TRUE(pst->Close()) << pst->LastError();
    ASSERT_GT(sizes.size(), 40u);
    // Each checkpoint adds the messages' bytes and the pages that changed, rounded up to an allocation interval.
    std::uint64_t most = 0;
    for (std::size_t i = 1; i < sizes.size(); ++i) most = std::max(most, sizes[i] - sizes[i - 1]);
    EXPECT_LE(most, limits.checkpointBytes + 3 * layout::kAMapCoverage);

    const auto problems = VerifyPstFile(path);
    ASSERT_TRUE(problems.empty()) << problems.front();
    // Every message the store kept is there for readpst (what each holds is checked by the tests of the store).
    std::map<std::string, int> perFolder;
    for (const auto& k : kept) ++perFolder[k.first];
    std::vector<std::string> expected;
    for (const auto& [folder, n] : perFolder) expected.push_back(folder + "\t" + std::to_string(n));
    EXPECT_EQ(ReadBack("readpst-count", path, dir.Path() / "r"), expected);
}

}  // namespace
