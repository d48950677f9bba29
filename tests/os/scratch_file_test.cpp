// A scratch file written over for one item after another holds exactly the last contents; one handed over is
// never written again, and Remove leaves nothing.
#include "os/file_system.h"
#include "os/scratch_file.h"
#include "os/text_convert.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace vt {
namespace {

namespace fs = std::filesystem;

std::string Contents(const std::wstring& path)
{
    std::ifstream in(ToFsPath(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ScratchFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("vt-scratch-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::wstring Folder() const { return WithTrailingSeparator(FromFsPath(dir)); }
    fs::path dir;
};

bool Write(CScratchFile& file, const std::string& text)
{
    return file.Begin() && file.Append(text.data(), text.size()) && file.End();
}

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
