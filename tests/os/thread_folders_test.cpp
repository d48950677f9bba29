// Each thread gets a folder of its own below the base, kept for its later calls and removed when empty.
#include "os/file_system.h"
#include "os/text_convert.h"
#include "os/thread_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace vt {
namespace {

namespace fs = std::filesystem;

TEST(ThreadFolders, EachThreadHasItsOwnFolderUntilTheyAreRemoved)
{
    const fs::path base = fs::temp_directory_path() / ("vt-thread-folders-" + std::to_string(std::random_device{}()));
    fs::create_directories(base);
    const std::wstring baseText = WithTrailingSeparator(FromFsPath(base));
    {
        CThreadFolders folders(baseText, L"w", true);
        const std::wstring mine = folders.ForThisThread();
        std::wstring other, otherAgain;
        std::thread([&] {
            other = folders.ForThisThread();
            otherAgain = folders.ForThisThread();
        }).join();
        EXPECT_NE(mine, baseText);
        EXPECT_NE(mine, other);
        EXPECT_EQ(other, otherAgain);
        EXPECT_EQ(folders.ForThisThread(), mine);
        EXPECT_TRUE(FolderExists(other));
        std::ofstream(ToFsPath(mine) / "left.eml") << "x";  // a folder that still holds a file stays

        folders.RemoveAll();
        EXPECT_FALSE(FolderExists(other));
        EXPECT_TRUE(FolderExists(mine));
        fs::remove(ToFsPath(mine) / "left.eml");
        const std::wstring again = folders.ForThisThread();  // a new round makes a new folder
        EXPECT_TRUE(FolderExists(again));
        EXPECT_NE(again, mine);
        RemoveFolder(mine.substr(0, mine.size() - 1));
        CThreadFolders shared(baseText, L"r", false);
        EXPECT_EQ(shared.ForThisThread(), baseText);
    }
    EXPECT_TRUE(fs::is_empty(base));  // the destructor removed the last round's folder
    fs::remove_all(base);
}

}  // namespace
}  // namespace vt
