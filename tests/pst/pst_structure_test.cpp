// The layers below the store on their own: checksum, heap, B-tree-on-heap, our own reader, and the structural check.
#include "pst_test_util.h"

#include "pst/pst_crc.h"
#include "pst/pst_file.h"
#include "pst/pst_heap.h"
#include "pst/pst_layout.h"
#include "pst/pst_row_spill.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace vt::pst;
using namespace vt::pst::test;

namespace {

TEST(PstCrc, IsTheUninvertedCrc32)
{
    // The standard CRC-32 of "123456789" is 0xCBF43926; the PST form leaves out both inversions.
    const char* s = "123456789";
    // Seeding with all ones and inverting the result turns the PST form back into the standard
    // one, which this check value confirms.
    EXPECT_EQ(ComputeCrc(s, 9, 0xFFFFFFFFu) ^ 0xFFFFFFFFu, 0xCBF43926u);
    // Zero bytes leave the seed unchanged: 0 by default, 0x1234 here, even with a null pointer.
    EXPECT_EQ(ComputeCrc("", 0), 0u);
    EXPECT_EQ(ComputeCrc(nullptr, 0, 0x1234u), 0x1234u);
    // every length and alignment agrees with the plain byte-by-byte form
    std::string data(300, '\0');
    // Byte i is i * 131 + 7 cut to eight bits, so neighbouring positions differ.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + 7);
    // Starts 0 to 8 and lengths stepping by 13 cover misaligned starts and odd tails. ref is the
    // bitwise reflected CRC-32, started from 0, with no final inversion.
    for (std::size_t from = 0; from < 9; ++from)
        for (std::size_t n = 0; from + n <= data.size(); n += 13) {
            std::uint32_t ref = 0;
            for (std::size_t i = from; i < from + n; ++i) {
                ref ^= static_cast<std::uint8_t>(data[i]);
                for (int k = 0; k < 8; ++k) ref = (ref & 1) ? (0xEDB88320u ^ (ref >> 1)) : (ref >> 1);
            }
            ASSERT_EQ(ComputeCrc(data.data() + from, n), ref) << from << " " << n;
        }
    // 0x4600 with 0x4 gives 0x4604. 0x12345678 with 0 folds its halves: 0x1234 ^ 0x5678 = 0x444C.
    EXPECT_EQ(ComputeSig(0x4600, 0x4), static_cast<std::uint16_t>(0x4604));
    EXPECT_EQ(ComputeSig(0x12345678, 0), static_cast<std::uint16_t>(0x1234 ^ 0x5678));
}

// Three thousand values of 1 to 300 bytes, plus one of the largest single allocation, fill more
// than nine blocks. Each value must come back unchanged from a reader that loads every block and
// from one that fetches blocks on demand.
TEST(PstHeap, AllocationsSpanBlocksAndComeBack)
{
    HeapBuilder heap(layout::kClientPc);
    std::vector<std::pair<std::uint32_t, std::string>> items;
    for (int i = 0; i < 3000; ++i) {
        const std::string v(static_cast<std::size_t>(1 + (i * 37) % 300), static_cast<char>('a' + i % 26));
        items.push_back({heap.Allocate(v), v});
    }
    items.push_back({heap.Allocate(std::string(layout::kHnMaxAlloc, 'z')), std::string(layout::kHnMaxAlloc, 'z')});
    // The user root names the first allocation, and both readers must report it back.
    heap.SetUserRoot(items[0].first);
    const auto blocks = heap.Finish();
    ASSERT_GT(blocks.size(), 9u);  // past the first bitmap block (block 8)
    for (const auto& b : blocks) EXPECT_LE(b.size(), layout::kMaxBlockData);
    EXPECT_EQ(items[0].first, 0x20u);  // first allocation of block 0: index 1
    // Read back whole, and block by block through a cache of two blocks (in an order that keeps evicting).
    for (const bool lazy : {false, true}) {
        HeapReader reader;
        std::string err;
        if (lazy) {
            // The on-demand reader fetches block i through this callback; at() throws for an index
            // past the blocks.
            auto read = [&](std::size_t i, std::string& out) {
                out = blocks.at(i);
                return true;
            };
            ASSERT_TRUE(reader.Open(blocks.size(), read, 2, err)) << err;
        } else {
            ASSERT_TRUE(reader.Load(blocks, err)) << err;
        }
        EXPECT_EQ(reader.UserRoot(), items[0].first);
        EXPECT_EQ(reader.AllocationCount(), items.size());
        for (std::size_t k = 0; k < items.size(); ++k) {
            // 7919 and the 3001 items share no factor, so k * 7919 % 3001 visits each item once.
            // The reads jump between blocks and keep evicting from the two-block cache.
            const auto& [hid, v] = items[(k * 7919) % items.size()];
            std::string_view got;
            ASSERT_TRUE(reader.Get(hid, got)) << lazy;
            EXPECT_EQ(got, v) << lazy;
        }
        std::string_view none;
        // Hid 0 is never handed out, because the first allocation is already 0x20.
        EXPECT_FALSE(reader.Get(0, none));
        // A hid's low bits step by 1 << 5 per allocation, so this names the index just past the
        // last one given.
        EXPECT_FALSE(reader.Get(items.back().first + (1 << 5), none));
        // The block index sits from bit 16 up, and blocks.size() names one block past the end.
        EXPECT_FALSE(reader.Get(static_cast<std::uint32_t>(blocks.size()) << 16 | 0x20, none));  // no such block
    }
}

// A heap with a sink must hand over the same bytes as a heap kept whole, block for block.
TEST(PstHeap, BlocksHandedOverEarlyAreTheSameBlocks)
{
    // Past the second fill-level block (136), so that both kinds of held-back block occur.
    auto fill = [](HeapBuilder& heap) {
        // Forty thousand values of 1 to 120 bytes give more than 137 blocks.
        for (int i = 0; i < 40000; ++i)
            heap.Allocate(std::string(static_cast<std::size_t>(1 + (i * 53) % 120), static_cast<char>('a' + i % 26)));
        heap.SetUserRoot(0x20);
    };
    HeapBuilder whole(layout::kClientTc);
    fill(whole);
    const auto expected = whole.Finish();
    ASSERT_GT(expected.size(), 137u);

    std::vector<std::string> got(expected.size());
    std::vector<std::size_t> order;
    HeapBuilder streamed(layout::kClientTc);
    // The sink receives each finished block with its index. got is sized from the whole heap, so
    // an index past it fails the test.
    streamed.SetSink([&](std::size_t index, std::string block) {
        ASSERT_LT(index, got.size());
        got[index] = std::move(block);
        order.push_back(index);
    });
    fill(streamed);
    // With a sink, Finish passes the remaining blocks to it and returns nothing.
    EXPECT_TRUE(streamed.Finish().empty());
    EXPECT_EQ(got, expected);
    ASSERT_EQ(order.size(), expected.size());
    // Only the first block and the fill-level blocks (8, 136, 264, ...) wait for the end.
    std::vector<std::size_t> held{0};
    // For 140 blocks, held is {0, 8, 136}. These must be the last indexes the sink saw, in this
    // order.
    for (std::size_t i = 8; i < expected.size(); i += 128) held.push_back(i);
    EXPECT_EQ(std::vector<std::size_t>(order.end() - static_cast<std::ptrdiff_t>(held.size()), order.end()), held);
}

// Makes max-size allocations until Allocate returns 0. The heap must stop at kHeapMaxBlocks
// blocks, whose last index still fits in a hid's upper 16 bits.
TEST(PstHeap, RefusesAllocationsPastTheLastBlockAHidCanName)
{
    HeapBuilder heap(layout::kClientTc);
    heap.SetSink([](std::size_t, std::string) {});  // nothing kept: this heap would be half a gigabyte
    const std::string value(layout::kHnMaxAlloc, 'v');
    std::uint32_t last = 0;
    std::size_t given = 0;
    for (;;) {
        const std::uint32_t hid = heap.Allocate(value);
        if (hid == 0)
            break;
        last = hid;
        ++given;
    }
    EXPECT_TRUE(heap.Full());
    EXPECT_EQ(heap.BlockCount(), kHeapMaxBlocks);
    EXPECT_EQ(last >> 16, kHeapMaxBlocks - 1);  // the last block's index, still in 16 bits
    // At least two max-size allocations fit in each block before the last.
    EXPECT_GE(given, 2 * (kHeapMaxBlocks - 1));
    EXPECT_EQ(heap.Allocate("x") >> 16, kHeapMaxBlocks - 1);  // what still fits in the last block is given
}

// Rows of 0 to 96 bytes go mostly to the file behind a 64-byte memory part. Each must read back
// from the offset Append returned, and one read of the whole size must equal all rows joined in
// order.
TEST(PstRowSpill, ReadsBackAcrossFileAndMemory)
{
    RowSpill spill(64);  // a tiny memory part: most rows go to the file
    std::vector<std::pair<std::uint64_t, std::string>> rows;
    for (int i = 0; i < 500; ++i) {
        std::string r(static_cast<std::size_t>(i % 97), static_cast<char>('A' + i % 23));
        // The first byte carries i, so rows of equal length still differ.
        if (!r.empty())
            r[0] = static_cast<char>(i);
        rows.push_back({spill.Append(r), r});
    }
    std::string got;
    for (std::size_t i = rows.size(); i-- > 0;) {  // backwards, so the read-ahead window moves both ways
        ASSERT_TRUE(spill.Read(rows[i].first, static_cast<std::uint32_t>(rows[i].second.size()), got)) << i;
        EXPECT_EQ(got, rows[i].second) << i;
    }
    // a range that starts in the file and ends in memory, and ranges past the end
    const std::uint64_t all = spill.Size();
    ASSERT_TRUE(spill.Read(0, static_cast<std::uint32_t>(all), got));
    std::string joined;
    for (const auto& r : rows) joined += r.second;
    EXPECT_EQ(got, joined);
    // A range that runs one byte past the end fails. So does an empty range that starts past the
    // end.
    EXPECT_FALSE(spill.Read(all - 1, 2, got));
    EXPECT_FALSE(spill.Read(all + 5, 0, got));
}

// 0, 1, 447 and 5000 rows cover an empty tree, a single row, the 447 rows one index level can
// take, and a two-level index. Rows must return in the order written, with 4-byte keys and values.
TEST(PstHeap, BTreeOnHeapKeepsOrderAcrossLevels)
{
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{447}, std::size_t{5000}}) {
        HeapBuilder heap(layout::kClientTc);
        std::vector<std::string> records;
        for (std::size_t i = 0; i < n; ++i) {
            std::string r(8, '\0');
            // Key 3i + 1 and value i, both little-endian: i = 2 gives key bytes 07 00 00 00 and
            // value bytes 02 00 00 00. Keys grow with i, so the written order is the key order.
            for (int b = 0; b < 4; ++b) r[b] = static_cast<char>((i * 3 + 1) >> (8 * b));
            for (int b = 0; b < 4; ++b) r[4 + b] = static_cast<char>(i >> (8 * b));
            records.push_back(r);
        }
        heap.SetUserRoot(BuildBth(heap, 4, 4, records));
        HeapReader reader;
        std::string err;
        ASSERT_TRUE(reader.Load(heap.Finish(), err)) << err;
        std::uint8_t cbKey = 0, cbEnt = 0;
        std::vector<std::string> back;
        ASSERT_TRUE(ReadBth(reader, reader.UserRoot(), cbKey, cbEnt, back, err)) << err;
        EXPECT_EQ(cbKey, 4);
        EXPECT_EQ(cbEnt, 4);
        EXPECT_EQ(back, records) << n;
    }
}

TEST(PstFile, ReadMessageReturnsWhatWasStored)
{
    TempDir dir;
    std::string err;
    auto pst = PstFile::Create(dir.File("s.pst"), u"S", err);
    ASSERT_TRUE(pst) << err;
    MailSpec spec;
    spec.subject = "Round trip";
    spec.body = std::string(20000, 'b');  // too big for the heap: a subnode
    spec.to = {{"A", "a@example.com"}, {"B", "b@example.com"}};
    spec.attachments = {{"x.bin", std::string(9000, 'x')}};
    spec.embeddedSubject = "Inner";
    MessageData in = BuildMessage(spec);

    {
        // A multi-valued Unicode property with two strings, so that type goes through the store
        // too.
        Property multi{0x3A2F, PropType::MultiUnicode, std::vector<std::u16string>{u"one", u"two"}, nullptr};
        in.props.Set(multi);
    }
    const NodeId id = pst->AddMessage(pst->Inbox(), in);
    ASSERT_NE(id, 0u) << pst->LastError();
    MessageData out;
    ASSERT_TRUE(pst->ReadMessage(id, out)) << pst->LastError();
    // Named properties are matched by name, the others by id.
    for (const auto& p : in.props.All()) {
        if (!p.named && p.id == 0x0E07)
            continue;  // the store adds MSGFLAG_HASATTACH
        const Property* q = p.named ? out.props.FindNamed(*p.named) : out.props.Find(p.id);
        ASSERT_TRUE(q) << std::hex << p.id;
        EXPECT_EQ(q->value, p.value) << std::hex << p.id;
    }
    // 1 comes from BuildMessage's read flag, and the store adds 0x10.
    EXPECT_EQ(std::get<std::int64_t>(out.props.Find(0x0E07)->value), 0x11);
    EXPECT_TRUE(out.props.Find(0x0FFF));  // PR_ENTRYID is the store's
    EXPECT_TRUE(out.props.Find(0x0E08));  // PR_MESSAGE_SIZE
    ASSERT_EQ(out.recipients.size(), 2u);
    EXPECT_EQ(std::get<std::u16string>(out.recipients[1].props.Find(0x3003)->value), u"b@example.com");
    // The x.bin attachment, plus the embedded message BuildMessage adds for embeddedSubject.
    ASSERT_EQ(out.attachments.size(), 2u);
    EXPECT_EQ(out.attachments[0].data, std::string(9000, 'x'));
    ASSERT_TRUE(out.attachments[1].embedded);
    EXPECT_EQ(std::get<std::u16string>(out.attachments[1].embedded->props.Find(0x0037)->value), u"Inner");
    // The inner message BuildMessage makes has one recipient.
    EXPECT_EQ(out.attachments[1].embedded->recipients.size(), 1u);
    EXPECT_FALSE(pst->ReadMessage(pst->Inbox(), out));  // a folder is not a message
}

// A duplicate sibling name, an empty name and an unknown parent each give 0. Only the first "Sub"
// counts toward Inbox's subfolders.
TEST(PstFile, FolderNamesAreUniqueAmongSiblings)
{
    TempDir dir;
    std::string err;
    auto pst = PstFile::Create(dir.File("s.pst"), u"S", err);
    ASSERT_TRUE(pst) << err;
    EXPECT_NE(pst->CreateFolder(pst->Inbox(), u"Sub"), 0u);
    EXPECT_EQ(pst->CreateFolder(pst->Inbox(), u"Sub"), 0u);
    EXPECT_FALSE(pst->LastError().empty());
    EXPECT_EQ(pst->CreateFolder(pst->Inbox(), u""), 0u);
    EXPECT_EQ(pst->CreateFolder(0x12345, u"X"), 0u);
    const auto top = pst->GetSubfolders(pst->TopOfPersonalFolders());
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].name, u"Deleted Items");
    EXPECT_EQ(top[1].name, u"Inbox");
    EXPECT_EQ(top[1].subfolderCount, 1u);
}

MailSpec OneMail()
{
    MailSpec m;
    m.subject = "m";
    return m;
}

/// Where to damage a sound store, and that the check notices.
struct DamageCase {
    const char* name;
    std::function<std::size_t(const std::string&)> offset;
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }


// Eight bytes from at, least significant first: 10 00 00 00 00 00 00 00 reads as 16.
std::uint64_t Le64(const std::string& b, std::size_t at)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// Offsets are either fixed or taken from the eight-byte values at file offsets 224 and 240.
const DamageCase kDamage[] = {
    {"HeaderRoot", [](const std::string&) { return std::size_t{200}; }},
    {"BlockTreePage", [](const std::string& b) { return static_cast<std::size_t>(Le64(b, 240) + 10); }},
    {"NodeTreePage", [](const std::string& b) { return static_cast<std::size_t>(Le64(b, 224) + 40); }},
    {"AllocationMap", [](const std::string&) { return std::size_t{0x4400 + 300}; }},
    {"FirstDataBlock", [](const std::string&) { return std::size_t{0x4400 + 1024 + 20}; }},
};

class PstDamageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(PstDamageTest, VerifyReportsIt)
{
    TempDir dir;
    std::string err;
    {
        auto pst = PstFile::Create(dir.File("s.pst"), u"S", err);
        ASSERT_TRUE(pst) << err;
        ASSERT_NE(pst->AddMessage(pst->Inbox(), BuildMessage(OneMail())), 0u);
    }
    // The undamaged store must pass, so a later report comes from the flipped byte.
    ASSERT_TRUE(VerifyPstFile(dir.File("s.pst")).empty());
    std::string bytes = ReadAll(dir.Path() / "s.pst");
    // XOR with 0x21 flips two bits of the chosen byte.
    bytes[GetParam().offset(bytes)] ^= 0x21;
    // The temporary stream is flushed and closed at the end of this statement, before the check
    // reads the file.
    std::ofstream(dir.Path() / "s.pst", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_FALSE(VerifyPstFile(dir.File("s.pst")).empty());
}

INSTANTIATE_TEST_SUITE_P(Damage, PstDamageTest, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

// A five-byte file and a missing file each give exactly one problem.
TEST(PstVerify, NotAStoreIsOneProblem)
{
    TempDir dir;
    std::ofstream(dir.Path() / "t.pst") << "hello";
    EXPECT_EQ(VerifyPstFile(dir.File("t.pst")).size(), 1u);
    EXPECT_EQ(VerifyPstFile(dir.File("missing.pst")).size(), 1u);
}

}  // namespace
