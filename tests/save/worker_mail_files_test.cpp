// The import workers' temporary mail files: each thread writes over files of its own, a file lent to a mail is
// named by it until given back, and nothing is left once the files are removed.
#include "os/file_system.h"
#include "os/text_convert.h"
#include "save/worker_mail_files.h"

#include "../os/scratch_file_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <thread>

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::Contents;
using test::Write;

std::set<std::string> NamesBelow(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.insert(fs::relative(e.path(), dir).string());
    return names;
}

using WorkerMailFilesTest = test::CScratchFolderTest;

TEST_F(WorkerMailFilesTest, EachThreadWritesOverItsOwnFile)
{
    CWorkerMailFiles files(Folder(), true);
    CScratchFile& mine = files.ForThisThread();
    EXPECT_EQ(&files.ForThisThread(), &mine);
    ASSERT_TRUE(Write(mine, "mail one, the longer"));
    ASSERT_TRUE(Write(mine, "mail two"));
    std::wstring otherPath;
    std::thread([&] {
        CScratchFile& other = files.ForThisThread();
        otherPath = other.Path();
        ASSERT_TRUE(Write(other, "the other thread's"));
    }).join();
    EXPECT_NE(otherPath, mine.Path());
    EXPECT_EQ(Contents(mine.Path()), "mail two");
    EXPECT_EQ(Contents(otherPath), "the other thread's");
    files.RemoveAll();
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(WorkerMailFilesTest, ALentFileCarriesItsMailsNumberUntilItIsGivenBack)
{
    CWorkerMailFiles files(Folder(), false);
    CWorkerMailFiles::CLease first = files.LeaseForThisThread(1);
    CWorkerMailFiles::CLease second = files.LeaseForThisThread(2);  // mail 1 is still in hand
    ASSERT_TRUE(Write(first.File(), "mail 1"));
    ASSERT_TRUE(Write(second.File(), "mail 2, longer"));
    EXPECT_EQ(NamesBelow(dir), (std::set<std::string>{"1.eml", "2.eml"}));
    first.GiveBack();
    EXPECT_TRUE(first.IsEmpty());
    // Mail 3 takes the file mail 1 gave back, under its own number.
    CWorkerMailFiles::CLease third = files.LeaseForThisThread(3);
    EXPECT_EQ(NamesBelow(dir), (std::set<std::string>{"2.eml", "3.eml"}));
    ASSERT_TRUE(Write(third.File(), "3"));
    EXPECT_EQ(Contents(third.File().Path()), "3");
    EXPECT_EQ(Contents(second.File().Path()), "mail 2, longer");
    // A file handed over stays for its new owner and is never lent again.
    const std::wstring kept = second.HandOver();
    EXPECT_TRUE(second.IsEmpty());
    CWorkerMailFiles::CLease fourth = files.LeaseForThisThread(4);
    EXPECT_NE(fourth.File().Path(), kept);
    ASSERT_TRUE(Write(fourth.File(), "4"));
    third = CWorkerMailFiles::CLease();
    fourth = CWorkerMailFiles::CLease();
    files.RemoveAll();
    EXPECT_EQ(NamesBelow(dir), (std::set<std::string>{"2.eml"}));
    EXPECT_EQ(Contents(kept), "mail 2, longer");
}

}  // namespace
}  // namespace vt
