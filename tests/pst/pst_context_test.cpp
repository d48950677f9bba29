// The property-context and table-context readers on blocks held in memory: hand-made bytes, damaged variants of
// them, and tables written by the writer.
#include "pst/pst_bytes.h"
#include "pst/pst_layout.h"
#include "pst/pst_ltp.h"
#include "pst/pst_memory_blocks.h"
#include "pst/pst_tags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vt::pst;
using vt::pst::layout::kHnHdrSize;

namespace {

std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

/// A property context by hand: one heap block with the B-tree header first (HID 0x20), its records (PR_IMPORTANCE
/// = 2 and PR_SUBJECT at HID 0x60) and the subject "Hi".
std::string HandMadePc()
{
    std::string b;
    b += Bytes({40, 0, 0xEC, 0xBC, 0x20, 0, 0, 0, 0, 0, 0, 0});         // heap header: page map at 40, root 0x20
    b += Bytes({0xB5, 2, 6, 0, 0x40, 0, 0, 0});                         // 0x20: B-tree header, records at 0x40
    b += Bytes({0x17, 0, 0x03, 0, 2, 0, 0, 0, 0x37, 0, 0x1F, 0, 0x60, 0, 0, 0});  // 0x40: two records
    b += Bytes({'H', 0, 'i', 0});                                       // 0x60: the subject
    b += Bytes({3, 0, 0, 0, 12, 0, 20, 0, 36, 0, 40, 0});               // page map
    return b;
}

bool ReadOne(const std::string& block, std::vector<Property>& props, std::string& error)
{
    MemoryBlocks blocks;
    const std::uint64_t bid = blocks.WriteBlock(block, false);
    return ReadPc(blocks, bid, {}, props, error);
}

TEST(PstContext, ReadsAPropertyContextMadeByHand)
{
    std::vector<Property> props;
    std::string error;
    ASSERT_TRUE(ReadOne(HandMadePc(), props, error)) << error;
    ASSERT_EQ(props.size(), 2u);
    EXPECT_EQ(props[0].id, tag::kImportance);
    EXPECT_EQ(std::get<std::int64_t>(props[0].value), 2);
    EXPECT_EQ(props[1].id, tag::kSubject);
    EXPECT_EQ(std::get<std::u16string>(props[1].value), u"Hi");
}

TEST(PstContext, APropertyContextIsLaidOutAsMailProgramsLayItOut)
{
    // The header first, its records second, the values after them.
    MemoryBlocks blocks;
    SubnodeList subs;
    const std::vector<Property> props = {{tag::kSubject, PropType::Unicode, std::u16string(u"Hi"), nullptr},
                                         {tag::kImportance, PropType::Int32, std::int64_t{2}, nullptr}};
    const std::vector<std::string> heap = BuildPc(props, blocks, subs);
    ASSERT_EQ(heap.size(), 1u);
    EXPECT_EQ(heap[0], HandMadePc());
    EXPECT_TRUE(subs.Entries().empty());
}

/// A one-row table of one Int32 column as mail programs lay it out: the row index's B-tree header at HID 0x20,
/// TCINFO at HID 0x40 (the user root), the index record at 0x60 and the row itself at 0x80.
std::string SmallTc()
{
    std::string b;
    b += Bytes({88, 0, 0xEC, 0x7C, 0x40, 0, 0, 0, 0, 0, 0, 0});  // heap header: page map at 88, root 0x40
    b += Bytes({0xB5, 4, 4, 0, 0x60, 0, 0, 0});                  // 0x20: row index header, records at 0x60
    b += Bytes({0x7C, 3, 12, 0, 12, 0, 12, 0, 13, 0,             // 0x40: TCINFO, 3 columns, rgib
                0x20, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0,        //   row index 0x20, rows 0x80, no hidIndex
                0x03, 0, 0x15, 0x0C, 8, 0, 4, 2,                 //   (42) PR_RECIPIENT_TYPE at 8, bit 2
                0x03, 0, 0xF2, 0x67, 0, 0, 4, 0,                 //   (50) PidTagLtpRowId at 0, bit 0
                0x03, 0, 0xF3, 0x67, 4, 0, 4, 1});               //   (58) PidTagLtpRowVer at 4, bit 1
    b += Bytes({0x34, 0x12, 0, 0, 0, 0, 0, 0});                  // 0x60: row 0x1234 is row 0
    b += Bytes({0x34, 0x12, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0xE0, // 0x80: the row, all three cells present
                0});                                             // padding to the page map
    b += Bytes({4, 0, 0, 0, 12, 0, 20, 0, 66, 0, 74, 0, 87, 0}); // page map
    return b;
}

bool ReadOneTc(const std::string& block, std::vector<std::vector<Property>>& rows, std::string& error)
{
    MemoryBlocks blocks;
    const std::uint64_t bid = blocks.WriteBlock(block, false);
    TcInfo info;
    return ReadTc(blocks, bid, {}, info, [&](std::uint32_t, std::vector<Property>& row) { rows.push_back(row); },
                  error);
}

struct Damage {
    const char* name;
    std::size_t at;
    int value;
    bool table = false;  // a byte of SmallTc(), else of HandMadePc()
};
const Damage kDamage[] = {
    {"heap signature", 2, 0x00},
    {"client signature of a table", 3, 0x7C},
    {"page map past the block", 0, 0xF0},
    {"user root is the records, not a header", 4, 0x40},
    {"user root names no allocation", 4, 0xA0},
    {"record size", 14, 4},
    {"index levels", 15, 9},
    {"subject in a missing subnode", 32, 0x3F},
    {"allocation count past the block", 40, 0x30},
    {"allocations out of order", 46, 50},
    // tables whose cells, read as their columns say, would lie past the row
    {"an 8-byte type in a 4-byte cell", 42, 0x14, true},
    {"a 4-byte type in a 1-byte cell", 48, 1, true},
    {"a cell past the cell bitmap", 46, 10, true},
    {"a bitmap bit past the row", 49, 40, true},
};

class PstContextDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(PstContextDamage, IsRefusedWithAReason)
{
    std::string block = GetParam().table ? SmallTc() : HandMadePc();
    block[GetParam().at] = static_cast<char>(GetParam().value);
    std::vector<Property> props;
    std::vector<std::vector<Property>> rows;
    std::string error;
    EXPECT_FALSE(GetParam().table ? ReadOneTc(block, rows, error) : ReadOne(block, props, error));
    EXPECT_FALSE(error.empty());
}

std::string DamageName(const ::testing::TestParamInfo<Damage>& info)
{
    std::string n = info.param.name;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Damaged, PstContextDamage, ::testing::ValuesIn(kDamage), DamageName);

TEST(PstContext, CutBlocksAreRefusedAtEveryLength)
{
    const std::string whole = HandMadePc();
    for (std::size_t n = 0; n < whole.size(); ++n) {
        std::vector<Property> props;
        std::string error;
        EXPECT_FALSE(ReadOne(whole.substr(0, n), props, error)) << n;
    }
}

TEST(PstContext, ASmallTableIsLaidOutAsMailProgramsLayItOut)
{
    MemoryBlocks blocks;
    SubnodeList subs;
    const std::uint64_t bid = WriteTc({Tag(tag::kRecipientType, 0x0003)}, 1,
                                      [](std::size_t, std::vector<Property>& row) {
                                          row.push_back({tag::kRecipientType, PropType::Int32, std::int64_t{1}, nullptr});
                                          return std::uint32_t{0x1234};
                                      },
                                      blocks, subs);
    ASSERT_NE(bid, 0u);
    EXPECT_TRUE(subs.Entries().empty());
    std::string block;
    ASSERT_TRUE(blocks.ReadBlock(bid, block));
    EXPECT_EQ(block, SmallTc());
    std::vector<std::vector<Property>> rows;
    std::string error;
    ASSERT_TRUE(ReadOneTc(block, rows, error)) << error;
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 1u);
    EXPECT_EQ(std::get<std::int64_t>(rows[0][0].value), 1);
}

TEST(PstContext, RowsTooShortForTheirRowIdAreRefused)
{
    std::string block = SmallTc();
    block[20 + 1] = 0;  // no columns
    block[20 + 6] = 0;  // the cell bitmap at 0
    block[20 + 8] = 2;  // rows of 2 bytes: the row matrix's 13 bytes hold 6 of them
    std::vector<std::vector<Property>> rows;
    std::string error;
    EXPECT_FALSE(ReadOneTc(block, rows, error));
    EXPECT_FALSE(error.empty());
}

TEST(PstContext, TablesComeBackRowForRow)
{
    // 1, a few, and enough rows for a row matrix of several blocks in a subnode.
    for (const std::size_t count : {std::size_t{1}, std::size_t{7}, std::size_t{2500}}) {
        MemoryBlocks blocks;
        SubnodeList subs;
        const std::vector<std::uint32_t> cols = {Tag(tag::kDisplayName, 0x001F), Tag(tag::kRecipientType, 0x0003),
                                                 Tag(tag::kResponsibility, 0x000B)};
        auto name = [](std::size_t i) { return u"row " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)); };
        const std::uint64_t bid = WriteTc(
            cols, count,
            [&](std::size_t i, std::vector<Property>& row) {
                row.push_back({tag::kDisplayName, PropType::Unicode, name(i), nullptr});
                row.push_back({tag::kRecipientType, PropType::Int32, static_cast<std::int64_t>(i), nullptr});
                return static_cast<std::uint32_t>(1000 + i);
            },
            blocks, subs);
        ASSERT_NE(bid, 0u);
        TcInfo info;
        std::string error;
        std::size_t seen = 0;
        ASSERT_TRUE(ReadTc(blocks, bid, subs.Entries(), info,
                           [&](std::uint32_t rowId, std::vector<Property>& row) {
                               const std::size_t i = rowId - 1000;
                               ASSERT_EQ(row.size(), 2u) << rowId;  // in column order: type, then name
                               EXPECT_EQ(std::get<std::int64_t>(row[0].value), static_cast<std::int64_t>(i));
                               EXPECT_EQ(std::get<std::u16string>(row[1].value), name(i));
                               ++seen;
                           },
                           error))
            << error;
        EXPECT_EQ(seen, count);
        EXPECT_EQ(info.rowCount, count);
        // The row index's B-tree header is the heap's first item and TCINFO its second (the user root), and the
        // row matrix blocks but the last are full.
        std::vector<std::uint64_t> leaves;
        std::vector<std::uint32_t> sizes;
        std::string first;
        ASSERT_TRUE(blocks.ReadDataLeaves(bid, leaves, sizes));
        ASSERT_TRUE(blocks.ReadBlock(leaves[0], first));
        EXPECT_EQ(Get32(first, 4), 0x40u);
        EXPECT_EQ(Get8(first, kHnHdrSize), 0xB5);                  // HID 0x20
        EXPECT_EQ(Get8(first, kHnHdrSize + 8), 0x7C);              // HID 0x40
        EXPECT_EQ(Get32(first, kHnHdrSize + 8 + 10), 0x20u);       // its row index
        if (count == 2500) {
            ASSERT_EQ(subs.Entries().size(), 1u);
            std::vector<std::uint64_t> rowLeaves;
            std::vector<std::uint32_t> rowSizes;
            ASSERT_TRUE(blocks.ReadDataLeaves(subs.Entries()[0].bidData, rowLeaves, rowSizes));
            ASSERT_GT(rowSizes.size(), 2u);
            for (std::size_t i = 0; i + 1 < rowSizes.size(); ++i) EXPECT_EQ(rowSizes[i], 8176u) << i;
        }
    }
}

}  // namespace
