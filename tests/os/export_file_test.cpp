// An output file has its name only once it is whole: while it is written nothing shows under the name, a name
// taken meanwhile is refused (CreateNew) or replaced, never written through (Replace), and a file that is
// dropped leaves nothing in the folder.
#include "os/export_file.h"
#include "os/text_convert.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace vt {
namespace {

namespace fs = std::filesystem;

using test::NamesIn;

TEST(ExportFile, HasItsNameOnlyOnceWhole)
{
    test::TempDir dir("vt-export-file");
    const fs::path out = dir / "out";
    fs::create_directories(out);
    std::string error;
    {
        ExportFile file;
        ASSERT_TRUE(file.Open(FromFsPath(out / "1.rtf"), ExportFile::Mode::Replace, error)) << error;
        ASSERT_TRUE(file.Write(std::string(300000, 'a')));
        // Nothing under the name yet; at most a hidden file of the writer's own (where the system must name it).
        const auto writing = NamesIn(out);
        EXPECT_FALSE(writing.count("1.rtf"));
        EXPECT_LE(writing.size(), 1u);
        ASSERT_TRUE(file.Commit(error)) << error;
    }
    EXPECT_EQ(NamesIn(out), std::set<std::string>{"1.rtf"});
    EXPECT_EQ(test::ReadAll(out / "1.rtf"), std::string(300000, 'a'));

    {
        // A name taken while the file was written: CreateNew refuses it and keeps what is there.
        ExportFile file;
        ASSERT_TRUE(file.Open(FromFsPath(out / "2.txt"), ExportFile::Mode::CreateNew, error)) << error;
        file.Write("ours");
        dir.Write("out/2.txt", "theirs");
        EXPECT_FALSE(file.Commit(error));
        EXPECT_TRUE(file.AlreadyExists());
    }
    EXPECT_EQ(test::ReadAll(out / "2.txt"), "theirs");
    EXPECT_EQ(NamesIn(out), (std::set<std::string>{"1.rtf", "2.txt"}));

    {
        // Replace puts the file in place of a link made meanwhile; the link's target is not written.
        ExportFile file;
        ASSERT_TRUE(file.Open(FromFsPath(out / "3.rtf"), ExportFile::Mode::Replace, error)) << error;
        file.Write("new");
        dir.Write("elsewhere.txt", "outside");
        fs::create_symlink(dir / "elsewhere.txt", out / "3.rtf");
        ASSERT_TRUE(file.Commit(error)) << error;
    }
    EXPECT_FALSE(fs::is_symlink(out / "3.rtf"));
    EXPECT_EQ(test::ReadAll(out / "3.rtf"), "new");
    EXPECT_EQ(test::ReadAll(dir / "elsewhere.txt"), "outside");

    {
        // Finished, the file lies under its hidden name, where a last step can work on it, until Commit.
        ExportFile file;
        ASSERT_TRUE(file.Open(FromFsPath(out / "4.eml"), ExportFile::Mode::Replace, error)) << error;
        file.Write("mail");
        ASSERT_TRUE(file.Finish(error)) << error;
        ASSERT_FALSE(file.HiddenPath().empty());
        EXPECT_EQ(test::ReadAll(ToFsPath(file.HiddenPath())), "mail");
        EXPECT_FALSE(fs::exists(out / "4.eml"));
        ASSERT_TRUE(file.Commit(error)) << error;
    }
    EXPECT_EQ(test::ReadAll(out / "4.eml"), "mail");

    {
        // Dropped, written or finished: nothing is left.
        ExportFile written, finished;
        ASSERT_TRUE(written.Open(FromFsPath(out / "5.rtf"), ExportFile::Mode::Replace, error)) << error;
        written.Write("half");
        ASSERT_TRUE(finished.Open(FromFsPath(out / "6.rtf"), ExportFile::Mode::CreateNew, error)) << error;
        finished.Write("whole");
        ASSERT_TRUE(finished.Finish(error)) << error;
    }
    EXPECT_EQ(NamesIn(out), (std::set<std::string>{"1.rtf", "2.txt", "3.rtf", "4.eml"}));
}

}  // namespace
}  // namespace vt
