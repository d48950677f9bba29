// A scratch file written over for one item after another holds exactly the last contents; one handed over is
// never written again, and Remove leaves nothing.
#include "os/file_system.h"
#include "os/scratch_file.h"
#include "os/text_convert.h"

#include "scratch_file_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::Contents;
using test::Write;

using ScratchFileTest = test::CScratchFolderTest;

TEST_F(ScratchFileTest, EachContentsReplaceTheLastWhateverTheirLength)
{
    CScratchFile file(Folder(), L".eml");
    EXPECT_EQ(file.Path(), Folder() + L"1.eml");
    for (const std::string text : {"a longer first mail\r\n", "short", "", "a mail longer than all before it\r\n", "x"}) {
        ASSERT_TRUE(Write(file, text)) << text;
        EXPECT_EQ(Contents(file.Path()), text);
    }
    // Closed for a reader by its path, then written over again.
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(Contents(file.Path()), "x");
    ASSERT_TRUE(Write(file, "again"));
    EXPECT_EQ(Contents(file.Path()), "again");
    EXPECT_TRUE(file.Remove());
    EXPECT_FALSE(FileExists(Folder() + L"1.eml"));
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(ScratchFileTest, AFileHandedOverIsNotWrittenAgain)
{
    CScratchFile file(Folder(), L".eml");
    ASSERT_TRUE(Write(file, "first"));
    const std::wstring given = file.HandOver();
    EXPECT_EQ(given, Folder() + L"1.eml");
    EXPECT_EQ(file.Path(), Folder() + L"2.eml");
    ASSERT_TRUE(Write(file, "second"));
    EXPECT_EQ(Contents(given), "first");
    EXPECT_EQ(Contents(file.Path()), "second");
    EXPECT_TRUE(file.Remove());
    EXPECT_TRUE(fs::exists(ToFsPath(given)));  // the new owner's to delete
}

TEST_F(ScratchFileTest, ARenumberedFileKeepsItsContentsAndStaysOpen)
{
    CScratchFile file(Folder(), L".eml");
    file.Renumber(7);  // nothing made yet: only the name
    EXPECT_EQ(file.Path(), Folder() + L"7.eml");
    ASSERT_TRUE(Write(file, "seven"));
    file.Renumber(9);
    EXPECT_FALSE(FileExists(Folder() + L"7.eml"));
    EXPECT_EQ(Contents(file.Path()), "seven");
    ASSERT_TRUE(Write(file, "nine"));
    EXPECT_EQ(Contents(Folder() + L"9.eml"), "nine");
    EXPECT_TRUE(file.Remove());
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(ScratchFileTest, AFileThatCannotBeMadeIsReported)
{
    CScratchFile file(Folder() + L"missing" + kPathSeparator, L".eml");
    EXPECT_FALSE(file.Begin());
    EXPECT_TRUE(file.Remove());  // nothing there
}

}  // namespace
}  // namespace vt
