// The store's writing thread: bytes and placed blocks reach their places in order, a header written after a sync
// lands after what came before it, and a failed write is told.
#include "pst_test_util.h"

#include "os/binary_file.h"
#include "pst/pst_blocks.h"
#include "pst/pst_write_behind.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vt::pst;
using namespace vt::pst::test;

namespace {

std::string Pattern(std::size_t size, char seed)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + i % 61);
    return s;
}

}  // namespace

TEST(PstWriteBehind, EveryWriteLandsAtItsPlaceAndTheSyncedHeaderLast)
{
    TempDir dir;
    vt::CBinaryFile file;
    ASSERT_TRUE(file.CreateWrite(dir.File("w.bin")));
    std::string expected(8u << 20, '\0');
    auto put = [&](std::uint64_t at, const std::string& bytes) { expected.replace(at, bytes.size(), bytes); };
    {
        WriteBehind writer(file);
        // Placed blocks: two images in one chunk at consecutive places, a third far off, one of two chunks.
        auto placed = std::make_shared<PlacedBlocks>();
        const std::string a = Pattern(BlockDiskSize(100), 'a'), b = Pattern(BlockDiskSize(8000), 'b');
        const std::string c = Pattern(BlockDiskSize(40), 'c');
        placed->chunks = {a + b, c};
        placed->blocks = {{4, 4096, 0, 0, 100},
                          {8, 4096 + a.size(), 0, static_cast<std::uint32_t>(a.size()), 8000},
                          {12, 3u << 20, 1, 0, 40}};
        put(4096, a);
        put(4096 + a.size(), b);
        put(3u << 20, c);
        writer.Write(placed);
        placed.reset();  // the writer keeps what it still has to write
        // Plain bytes: right behind the blocks, after a small gap, and one piece larger than one write.
        const std::string d = Pattern(3000, 'd'), e = Pattern(500, 'e'), big = Pattern((2u << 20) + 7, 'f');
        const std::uint64_t dAt = 4096 + a.size() + b.size();
        writer.Write(dAt, d);
        put(dAt, d);
        writer.Write(dAt + d.size() + 200, e);
        put(dAt + d.size() + 200, e);
        writer.Write(5u << 20, big);
        put(5u << 20, big);
        // A header over the first bytes, after a sync, and a later write that is no part of it.
        const std::string header = Pattern(512, 'h'), later = Pattern(700, 'l');
        writer.SyncThenWrite(0, header);
        put(0, header);
        writer.Write(7u << 20, later);
        put(7u << 20, later);
        ASSERT_TRUE(writer.Wait());
        EXPECT_FALSE(writer.Failed());
    }
    file.Close();
    std::string got = ReadAll(dir.Path() / "w.bin");
    got.resize(expected.size(), '\0');  // the file ends with its last write
    EXPECT_TRUE(got == expected);
}

TEST(PstWriteBehind, AFailedWriteIsToldAndWhatFollowsIsDropped)
{
    TempDir dir;
    {
        vt::CBinaryFile make;
        ASSERT_TRUE(make.CreateWrite(dir.File("r.bin")));
    }
    vt::CBinaryFile file;
    ASSERT_TRUE(file.OpenRead(dir.File("r.bin")));  // every write fails
    WriteBehind writer(file);
    writer.Write(0, Pattern(1000, 'x'));
    writer.SyncThenWrite(0, Pattern(512, 'h'));
    writer.Write(4096, Pattern(1000, 'y'));
    EXPECT_FALSE(writer.Wait());
    EXPECT_TRUE(writer.Failed());
    EXPECT_NE(writer.Errno(), 0);
}
