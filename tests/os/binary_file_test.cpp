/*
 * Tests of CBinaryFile and CFileMapping, each working on files it writes into its own TempDir.
 * They check reading, seeking and length; that a file opened for reading still lets another handle
 * write and sees its changes; that CreateWrite truncates; that missing paths and folders fail
 * cleanly; that non-ASCII paths work; and that a mapping covers the whole file but refuses an
 * empty one.
 */
#include "os/binary_file.h"
#include "os/text_convert.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vt {
namespace {

// Turns a filesystem path into the wide string that the CBinaryFile calls take.
std::wstring W(const std::filesystem::path& p)
{
    return FromFsPath(p);
}

TEST(BinaryFile, ReadsSeeksAndReportsLength)
{
    test::TempDir dir;
    auto path = dir.Write("a.bin", std::string("0123456789", 10));
    CBinaryFile f;
    ASSERT_TRUE(f.OpenRead(W(path)));
    EXPECT_EQ(f.GetLength(), 10u);
    char buf[4] = {};
    ASSERT_TRUE(f.Seek(6));
    EXPECT_EQ(f.Read(buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "6789");
    // After reading "6789" the position is 10, the length, so nothing is left to read.
    EXPECT_EQ(f.Read(buf, 4), 0u);  // at the end
    EXPECT_EQ(f.ReadAt(2, buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "234");
    // Seek(6) plus a 4-byte Read put the position at 10, and it stays there after ReadAt.
    EXPECT_EQ(f.GetPosition(), 10u);  // ReadAt leaves the position alone
    // Seeking past the end succeeds; only the read after it comes back empty.
    ASSERT_TRUE(f.Seek(100));
    EXPECT_EQ(f.Read(buf, 4), 0u);  // past the end reads nothing
}

TEST(BinaryFile, OpenForReadingLetsOthersWriteAndSeesTheirChanges)
{
    test::TempDir dir;
    auto path = dir.Write("shared.bin", "abc");
    CBinaryFile reader;
    ASSERT_TRUE(reader.OpenRead(W(path)));
    CBinaryFile writer;
    ASSERT_TRUE(writer.OpenReadWrite(W(path)));
    ASSERT_TRUE(writer.WriteAt(3, "def", 3));
    // The reader sees the new length of 6 without reopening.
    EXPECT_EQ(reader.GetLength(), 6u);
    char buf[6];
    EXPECT_EQ(reader.ReadAt(0, buf, 6), 6u);
    EXPECT_EQ(std::string(buf, 6), "abcdef");
}

TEST(BinaryFile, CreateTruncatesAndWrites)
{
    test::TempDir dir;
    auto path = dir.Write("out.bin", "old content that is long");
    {
        CBinaryFile f;
        ASSERT_TRUE(f.CreateWrite(W(path)));
        EXPECT_EQ(f.GetLength(), 0u);
        ASSERT_TRUE(f.Write("new", 3));
        ASSERT_TRUE(f.Write("!", 1));
    }
    EXPECT_EQ(test::ReadAll(path), "new!");
}

TEST(BinaryFile, MissingFilesAndFoldersDoNotOpen)
{
    test::TempDir dir;
    CBinaryFile f;
    EXPECT_FALSE(f.OpenRead(W(dir / "missing")));
    EXPECT_FALSE(f.OpenRead(W(dir.path())));
    EXPECT_FALSE(f.CreateWrite(W(dir / "no" / "such" / "folder.bin")));
    // After failed opens the object stays closed, reports length 0 and reads nothing.
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.GetLength(), 0u);
    char c;
    EXPECT_EQ(f.Read(&c, 1), 0u);
}

TEST(BinaryFile, NonAsciiPaths)
{
    test::TempDir dir;
    const std::wstring path = W(dir.path()) + L"/Ünïcødé 名前.mbox";
    CBinaryFile f;
    ASSERT_TRUE(f.CreateWrite(path));
    ASSERT_TRUE(f.Write("x", 1));
    f.Close();
    ASSERT_TRUE(f.OpenRead(path));
    EXPECT_EQ(f.GetLength(), 1u);
}

TEST(FileMapping, MapsTheWholeFileAndRefusesAnEmptyOne)
{
    test::TempDir dir;
    auto full = dir.Write("full.bin", "hello mapping");
    auto empty = dir.Write("empty.bin", "");
    CBinaryFile f;
    ASSERT_TRUE(f.OpenRead(W(full)));
    CFileMapping map;
    ASSERT_TRUE(map.Map(f));
    EXPECT_EQ(map.Size(), 13u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(map.Data()), 13), "hello mapping");
    map.Unmap();
    EXPECT_EQ(map.Data(), nullptr);

    CBinaryFile e;
    ASSERT_TRUE(e.OpenRead(W(empty)));
    EXPECT_FALSE(map.Map(e));
    // A file that was never opened cannot be mapped either.
    EXPECT_FALSE(map.Map(CBinaryFile()));
}

}  // namespace
}  // namespace vt
