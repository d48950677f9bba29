// The snapshot file: its byte layout, the round trip, and the loader's refusal of damaged and hostile files.
#include "save/snapshot_file.h"
#include "os/text_convert.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vt {
namespace {

// Builds snapshot bytes field by field, as the layout table lists them.
class Bytes {
public:
    // Every wider field is built from U8 calls, low byte first, so the bytes come out
    // little-endian: U32(3) gives 03 00 00 00.
    Bytes& U8(std::uint8_t v)
    {
        m_s.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& U16(std::uint16_t v) { return U8(static_cast<std::uint8_t>(v)).U8(static_cast<std::uint8_t>(v >> 8)); }
    Bytes& U32(std::uint32_t v) { return U16(static_cast<std::uint16_t>(v)).U16(static_cast<std::uint16_t>(v >> 16)); }
    Bytes& U64(std::uint64_t v) { return U32(static_cast<std::uint32_t>(v)).U32(static_cast<std::uint32_t>(v >> 32)); }
    // The length field counts UTF-16 code units, not bytes, so a path of n units takes 4 + 2n
    // bytes.
    Bytes& Path(const std::u16string& units)
    {
        U32(static_cast<std::uint32_t>(units.size()));
        for (char16_t u : units)
            U16(u);
        return *this;
    }
    // A record is the path, the two one-byte flags, the offset count as a 64-bit field, then each
    // offset as 64 bits: 4 + 2n + 2 + 8 + 8k bytes. For "/a" with {0, 1} that is 4 + 4 + 2 + 8 +
    // 16 = 34.
    Bytes& Record(const std::u16string& path, std::uint8_t imm, std::uint8_t att, const std::vector<std::uint64_t>& offs)
    {
        Path(path).U8(imm).U8(att).U64(offs.size());
        for (auto o : offs)
            U64(o);
        return *this;
    }
    const std::string& str() const { return m_s; }

private:
    std::string m_s;
};

// Returns what ParseSnapshot returns: 1 when the bytes load and 0 when they are refused, with the
// refusal text in `reason`.
int Parse(const std::string& bytes, std::vector<SnapshotRecord>& records, std::wstring& reason)
{
    // A heap copy of exactly the bytes, so that the sanitizers see any read past their end.
    std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
    return ParseSnapshot(exact.data(), exact.size(), records, reason);
}

// Converts a wide reason to UTF-8 so that gtest can print it and `find` can search it with narrow
// literals.
std::string Narrow(const std::wstring& w)
{
    return ToUtf8(w);
}

TEST(SnapshotFile, WriterLaysOutTheRecordsExactlyAsTheTable)
{
    test::TempDir dir;
    const std::wstring file = FromUtf8((dir / "scan.TDWSNAP").string());
    CSnapshotWriter writer;
    ASSERT_TRUE(writer.Create(file));
    EXPECT_TRUE(writer.WriteFileCount(3));
    EXPECT_TRUE(writer.WriteRecord(L"/mail/inbox.mbox", 0, 0, {0, 120, 4096}));
    EXPECT_TRUE(writer.WriteRecord(L"/mail/gone.mbox", 0, 0, {}));  // did not open during its scan
    // The wide literal holds the envelope as one code point, and the file must hold it as the
    // surrogate pair D83D DCE7. This path therefore has 12 code units: 6 for "/mail/", 2 for the
    // envelope and 4 for ".imm".
    EXPECT_TRUE(writer.WriteRecord(L"/mail/\U0001F4E7.imm", 1, 1, {0, 7}));
    ASSERT_TRUE(writer.Close());

    // The expected bytes are only the count followed by the records. The byte-for-byte comparison
    // below therefore also shows there is no header, padding or trailer.
    const std::string expected = Bytes()
                                     .U32(3)
                                     .Record(u"/mail/inbox.mbox", 0, 0, {0, 120, 4096})
                                     .Record(u"/mail/gone.mbox", 0, 0, {})
                                     .Record(u"/mail/\xD83D\xDCE7.imm", 1, 1, {0, 7})
                                     .str();
    EXPECT_EQ(test::ReadAll(dir / "scan.TDWSNAP"), expected);

    std::vector<SnapshotRecord> records;
    std::wstring reason;
    ASSERT_EQ(LoadSnapshotFile(file, records, reason), 1) << Narrow(reason);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].path, L"/mail/inbox.mbox");
    EXPECT_EQ(records[0].offsets, (std::vector<std::uint64_t>{0, 120, 4096}));
    // A mailbox that did not open still gets its record, with an offset count of 0 and no offsets.
    EXPECT_TRUE(records[1].offsets.empty());
    EXPECT_EQ(records[2].path, L"/mail/\U0001F4E7.imm");
    EXPECT_EQ(records[2].isImm, 1);
    EXPECT_EQ(records[2].hasAttachmentsFolder, 1);
}

TEST(SnapshotFile, LargeIndexRoundTripsThroughTheFile)
{
    test::TempDir dir;
    const std::wstring file = FromUtf8((dir / "big.TDWSNAP").string());
    // With offsets[i] = i * 977 + i % 3 the list starts at 0 and rises strictly, because the step
    // of 977 outweighs the remainder of at most 2. It keeps the loader's ordering rules while its
    // values vary. With 300001 entries the record is about 2.4 MB.
    std::vector<std::uint64_t> offsets(300001);
    for (std::size_t i = 0; i < offsets.size(); ++i)
        offsets[i] = i * 977 + (i % 3);
    CSnapshotWriter writer;
    ASSERT_TRUE(writer.Create(file));
    writer.WriteFileCount(2);
    writer.WriteRecord(L"/a", 0, 0, offsets);
    writer.WriteRecord(L"/b", 0, 0, {0, 1});
    ASSERT_TRUE(writer.Close());
    std::vector<SnapshotRecord> records;
    std::wstring reason;
    ASSERT_EQ(LoadSnapshotFile(file, records, reason), 1) << Narrow(reason);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].offsets, offsets);
    EXPECT_EQ(records[1].path, L"/b");
}

TEST(SnapshotFile, FourBytesOfZeroAreAnEmptySnapshot)
{
    std::vector<SnapshotRecord> records;
    std::wstring reason;
    // A count of 0 with nothing after it is a complete file, so the loader accepts it with no
    // records.
    EXPECT_EQ(Parse(Bytes().U32(0).str(), records, reason), 1);
    EXPECT_TRUE(records.empty());
}

// A scan stopped before a mailbox's walk, or a mailbox of at most six bytes, leaves the length alone.
TEST(SnapshotFile, IndexOfTheLengthAloneIsKept)
{
    std::vector<SnapshotRecord> records;
    std::wstring reason;
    // A one-entry list is accepted even though its entry is not 0. A two-entry list starting at 4
    // is refused in the table below.
    ASSERT_EQ(Parse(Bytes().U32(2).Record(u"/m/a", 0, 0, {138}).Record(u"/m/b", 0, 0, {5}).str(), records, reason), 1)
        << Narrow(reason);
    EXPECT_EQ(records[0].offsets, std::vector<std::uint64_t>{138});
    EXPECT_EQ(records[1].offsets, std::vector<std::uint64_t>{5});
}

TEST(SnapshotFile, ZeroCodeUnitsAtThePathsEndAreDropped)
{
    std::vector<SnapshotRecord> records;
    std::wstring reason;
    // The path holds 11 units, two of them trailing zeros, and the loader strips them. A zero
    // before other units is refused instead, as ZeroInsidePath shows.
    ASSERT_EQ(Parse(Bytes().U32(1).Record(std::u16string(u"/m/a.mbox\0\0", 11), 0, 0, {0, 5}).str(), records, reason),
              1)
        << Narrow(reason);
    EXPECT_EQ(records[0].path, L"/m/a.mbox");
}

// The expected reason is matched as a substring of the refusal, so a case pins only the part of
// the message it names.
struct HostileCase {
    const char* name;
    std::string bytes;
    const char* reason;  // what the refusal must say
};

void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostileSnapshot : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileSnapshot, IsRefusedWithItsReason)
{
    std::vector<SnapshotRecord> records;
    std::wstring reason;
    // A refused file must also leave `records` empty, so a partly read file yields no records.
    EXPECT_EQ(Parse(GetParam().bytes, records, reason), 0);
    EXPECT_TRUE(records.empty());
    EXPECT_NE(Narrow(reason).find(GetParam().reason), std::string::npos) << Narrow(reason);
}

// The count claims 2 records but only one follows, so cases that append fields to a copy reach
// "record 2 of 2". Its size is 4 + (4 + 18) + 2 + 8 + 7 * 8 = 92 bytes.
const Bytes kGoodFirst = Bytes().U32(2).Record(u"/m/a.mbox", 0, 0, {0, 10, 20, 30, 40, 50, 60});

// The bytes-left numbers follow from the field sizes. In PathLength2Pow31, after the 92 good bytes
// and the 4-byte length come 1 + 1 + 8 + 8 = 18 bytes. In OffsetCount2Pow64Minus1, only the final
// 8-byte offset follows the count. Each test is named after its case.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileSnapshot,
    ::testing::Values(
        HostileCase{"Empty", "", "too few for its file count"},
        HostileCase{"CountCut", "\x01\x00\x00", "too few for its file count"},
        HostileCase{"Count2Pow32Minus1", Bytes().U32(0xFFFFFFFFu).Record(u"/a", 0, 0, {0, 1}).str(),
                    "file count of 4294967295 records exceeds what the 34 bytes left in the file can hold"},
        HostileCase{"CountTooLargeForTheBytes", Bytes().U32(3).Record(u"/a", 0, 0, {0, 1}).str(),
                    "file count of 3 records exceeds"},
        HostileCase{"PathLength2Pow31", Bytes(kGoodFirst).U32(0x80000000u).U8(0).U8(0).U64(0).U64(0).str(),
                    "record 2 of 2: its path length of 2147483648 code units exceeds the 18 bytes left"},
        HostileCase{"PathLength2Pow32Minus1", Bytes().U32(1).U32(0xFFFFFFFFu).U16('a').U8(0).U8(0).U64(0).str(),
                    "record 1 of 1: its path length of 4294967295 code units exceeds the 12 bytes left"},
        HostileCase{"OffsetCount2Pow64Minus1", Bytes(kGoodFirst).Path(u"/b").U8(0).U8(0).U64(~0ull).U64(0).str(),
                    "record 2 of 2: its offset count of 18446744073709551615 exceeds the 8 bytes left"},
        HostileCase{"OffsetCount2Pow32Minus1", Bytes(kGoodFirst).Path(u"/b").U8(0).U8(0).U64(0xFFFFFFFFull).U64(0).str(),
                    "record 2 of 2: its offset count of 4294967295 exceeds"},
        HostileCase{"DecreasingOffsets", Bytes().U32(1).Record(u"/a", 0, 0, {0, 9, 5, 12}).str(),
                    "record 1 of 1: its offset 3 (5) is smaller than offset 2 (9)"},
        HostileCase{"FirstOffsetNotZero", Bytes(kGoodFirst).Record(u"/b", 0, 0, {4, 9}).str(),
                    "record 2 of 2: its first offset is 4, not 0"},
        HostileCase{"ZeroInsidePath", Bytes().U32(1).Record(std::u16string(u"/m/a\0.mbox", 10), 0, 0, {0, 1}).str(),
                    "record 1 of 1: its path holds a zero code unit at position 5 of 10, before its end"},
        HostileCase{"BytesAfterTheLastRecord", Bytes().U32(1).Record(u"/a", 0, 0, {0, 1}).U8(7).str(),
                    "1 byte follows the last record (record 1)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Cut the file at every byte: each cut is refused, by the field it falls in, and nothing is read past the end.
TEST(SnapshotFile, EveryTruncationIsRefusedByTheFieldItFallsIn)
{
    // Here the count of 2 is met, so the whole string loads. That success is checked first, so the
    // refusals below come from the cuts alone.
    const std::string full = Bytes(kGoodFirst).Record(u"/m/b.imm", 1, 0, {0, 3, 8}).str();
    std::vector<SnapshotRecord> records;
    std::wstring reason;
    ASSERT_EQ(Parse(full, records, reason), 1) << Narrow(reason);
    // The second record starts at byte 92. Its path "/m/b.imm" has 8 units, or 16 bytes.
    const std::size_t second = kGoodFirst.str().size();  // where record 2 starts
    // Every proper prefix, including the empty one, must be refused with some reason.
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        EXPECT_EQ(Parse(full.substr(0, cut), records, reason), 0) << "cut at " << cut;
        EXPECT_FALSE(reason.empty());
    }
    struct Spot {
        std::size_t at;
        const char* reason;
    };
    // Each cut lands inside one field of record 2. A cut 2 bytes into the 4-byte length, or 1 byte
    // into the 2 flag bytes, ends within that field. A cut 7 bytes into the 16-byte path leaves
    // too few bytes for its 8 units. A cut 20 bytes into the offsets leaves too few for 3 offsets
    // of 8 bytes.
    const Spot spots[] = {
        {second + 2, "record 2 of 2: the file ends within its path length"},
        {second + 4 + 7, "record 2 of 2: its path length of 8 code units exceeds the 7 bytes left"},
        {second + 4 + 16 + 1, "record 2 of 2: the file ends within its flags"},
        {second + 4 + 16 + 2 + 5, "record 2 of 2: the file ends within its offset count"},
        {second + 4 + 16 + 2 + 8 + 20, "record 2 of 2: its offset count of 3 exceeds the 20 bytes left"},
    };
    for (const auto& spot : spots) {
        EXPECT_EQ(Parse(full.substr(0, spot.at), records, reason), 0);
        EXPECT_NE(Narrow(reason).find(spot.reason), std::string::npos) << spot.at << ": " << Narrow(reason);
    }
}

TEST(SnapshotFile, HostileFileOnDiskIsRefusedWithoutReadingPastItsEnd)
{
    test::TempDir dir;
    // Unlike the in-memory case with a trailing 8-byte offset, this file ends right after the huge
    // count. The refusal must therefore report 0 bytes left.
    const auto p = dir.Write("bad.TDWSNAP", Bytes(kGoodFirst).Path(u"/b").U8(0).U8(0).U64(~0ull).str());
    std::vector<SnapshotRecord> records;
    std::wstring reason;
    EXPECT_EQ(LoadSnapshotFile(FromUtf8(p.string()), records, reason), 0);
    EXPECT_NE(Narrow(reason).find("record 2 of 2: its offset count of 18446744073709551615 exceeds the 0 bytes"),
              std::string::npos)
        << Narrow(reason);
    EXPECT_TRUE(records.empty());
}

TEST(SnapshotFile, MissingFileGivesTheSystemsReason)
{
    std::vector<SnapshotRecord> records;
    std::wstring reason;
    // The reason carries the system's error text, checked here as the ENOENT message.
    EXPECT_EQ(LoadSnapshotFile(L"/nonexistent-folder/x.TDWSNAP", records, reason), 0);
    EXPECT_NE(Narrow(reason).find("cannot be opened: No such file or directory"), std::string::npos)
        << Narrow(reason);
}

TEST(SnapshotFile, LastOffsetTellsWhetherTheMailboxChanged)
{
    SnapshotRecord record;
    // The check uses the last offset as the mailbox length. An empty list always matches;
    // otherwise the length must equal that last offset exactly.
    EXPECT_TRUE(SnapshotMatchesLength(record, 123));  // no offsets: nothing to compare
    record.offsets = {0, 40, 100};
    EXPECT_TRUE(SnapshotMatchesLength(record, 100));
    EXPECT_FALSE(SnapshotMatchesLength(record, 160));  // grown
    EXPECT_FALSE(SnapshotMatchesLength(record, 60));   // cut: offsets past the mailbox's end
}

TEST(SnapshotFile, WriteThatFailsIsReportedWithTheSystemsReason)
{
    CSnapshotWriter writer;
    // Opening /dev/full succeeds, but writing to it fails for lack of space. The test checks only
    // that Close reports the failure and that GetError holds the system's text.
    ASSERT_TRUE(writer.Create(L"/dev/full"));
    writer.WriteFileCount(1);
    writer.WriteRecord(L"/a", 0, 0, {0, 1});
    EXPECT_FALSE(writer.Close());
    EXPECT_NE(Narrow(writer.GetError()).find("No space left on device"), std::string::npos);

    CSnapshotWriter none;
    EXPECT_FALSE(none.Create(L"/nonexistent-folder/x.TDWSNAP"));
    EXPECT_NE(Narrow(none.GetError()).find("No such file or directory"), std::string::npos);
}

}  // namespace
}  // namespace vt
