/*
 * Tests CRunState's temporary work folder. GetTempWorkFolder joins m_strTempBaseFolder, or the
 * system temporary folder when the base is empty, with a fixed folder name and a trailing
 * separator. It creates that folder when the base exists. DeleteFolderContents empties the folder,
 * CleanupTempWorkFolder removes it, and MakeTempWorkFileName names new files inside it. Each test
 * sets the base field directly before its first call, then checks both the returned string and the
 * disk. ScopedTmpDir redirects TMPDIR so that the empty-base case writes into a test folder
 * instead of the machine's.
 */
#include "jobs/run_state.h"
#include "os/text_convert.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace fs = std::filesystem;

namespace vt {
namespace {

// Converts a filesystem path to the wide string that CRunState takes and returns, so expected
// paths can be compared as plain strings with GetTempWorkFolder's results.
std::wstring W(const fs::path& p)
{
    return FromFsPath(p);
}

// A one-character wide string holding the platform separator. Every expected folder is followed by
// it, because GetTempWorkFolder's result always ends with one.
const std::wstring kSep(1, kPathSeparator);

// The first two cases differ only by a trailing separator, and both must give the same folder. So
// the separator is added only when it is missing, and the name is never glued onto the base's last
// component. The third case shows that a base ending in ".tmp" is still treated as a folder.
TEST(TempWorkFolder, LiesInsideTheBaseWithOrWithoutItsTrailingSeparator)
{
    test::TempDir dir;
    fs::create_directories(dir / "Work");
    struct Case {
        std::wstring base;
        fs::path expected;
    };
    const Case cases[] = {
        {W(dir / "Work"), dir / "Work" / "VelmoraMBOXTmp"},          // not a sibling "WorkVelmoraMBOXTmp"
        {W(dir / "Work") + kSep, dir / "Work" / "VelmoraMBOXTmp"},
        {W(dir / "name.tmp"), dir / "name.tmp" / "VelmoraMBOXTmp"},
    };
    // The ".tmp" base must exist before the loop so that its work folder can be created. The table
    // above holds only paths, so creating it after the table is enough.
    fs::create_directories(dir / "name.tmp");
    for (const Case& c : cases) {
        // A fresh CRunState for each case, so each result comes only from that case's base field.
        CRunState state;
        state.m_strTempBaseFolder = c.base;
        const std::wstring folder = state.GetTempWorkFolder();
        EXPECT_EQ(folder, W(c.expected) + kSep);
        // The call must also have made the folder on disk, not only returned its path.
        EXPECT_TRUE(fs::is_directory(c.expected));
    }
}

/// Points the system temporary folder (TMPDIR) at `folder` for the guard's life.
class ScopedTmpDir {
public:
    // Records whether TMPDIR was set, and its value, before overwriting it (overwrite flag 1). The
    // destructor can then restore the exact earlier state, including the variable's absence.
    explicit ScopedTmpDir(const fs::path& folder)
    {
        if (const char* old = std::getenv("TMPDIR"))
            m_old = old;
        // Kept apart from m_old because a TMPDIR that is set but empty and one that is unset both
        // leave m_old empty.
        m_hadOld = std::getenv("TMPDIR") != nullptr;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~ScopedTmpDir()
    {
        if (m_hadOld)
            setenv("TMPDIR", m_old.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    // Copying is deleted: two guards would each restore the environment on destruction.
    ScopedTmpDir(const ScopedTmpDir&) = delete;
    ScopedTmpDir& operator=(const ScopedTmpDir&) = delete;

private:
    std::string m_old;
    bool m_hadOld = false;
};

TEST(TempWorkFolder, EmptyBaseMeansTheSystemTemporaryFolder)
{
    // The work folder of an empty base is made in the system temporary folder: the test gives it one of its own,
    // so that nothing is left in the machine's.
    const fs::path machineFolder = fs::temp_directory_path() / "VelmoraMBOXTmp";
    // Recorded first, so the last check compares with the machine's earlier state instead of
    // demanding that the folder be absent.
    const bool machineHadIt = fs::exists(machineFolder);
    test::TempDir dir;
    {
        // The inner scope ends the guard and the state before the last check, so TMPDIR is
        // restored by the time the machine folder is checked.
        ScopedTmpDir tmp(dir.path());
        CRunState state;
        const std::wstring folder = state.GetTempWorkFolder();
        EXPECT_EQ(folder, W(dir / "VelmoraMBOXTmp") + kSep);
        // Ties the expected folder to what std::filesystem reports as the temporary folder while
        // TMPDIR points at the test folder.
        EXPECT_EQ(folder, W(fs::temp_directory_path() / "VelmoraMBOXTmp") + kSep);
        EXPECT_TRUE(fs::is_directory(ToFsPath(folder)));
    }
    EXPECT_EQ(fs::exists(machineFolder), machineHadIt);
}

TEST(TempWorkFolder, RootBaseGivesTheFolderRightBelowTheRoot)
{
    // Only the path is checked: creating a folder in "/" needs rights the test may not have.
    CRunState state;
    // A base made of only the separator: the expected path has a single separator before the name,
    // not two.
    state.m_strTempBaseFolder = kSep;
    const std::wstring folder = state.GetTempWorkFolder();
    EXPECT_EQ(folder, kSep + L"VelmoraMBOXTmp" + kSep);
    state.CleanupTempWorkFolder();
}

TEST(TempWorkFolder, TwoCallsGiveTheSamePathAndKeepTheContents)
{
    test::TempDir dir;
    CRunState state;
    state.m_strTempBaseFolder = W(dir.path());
    const std::wstring first = state.GetTempWorkFolder();
    // The file is written only after the first call has created the folder. The second call must
    // then return the same string and leave the file in place.
    dir.Write("VelmoraMBOXTmp/keep.eml", "x");
    EXPECT_EQ(state.GetTempWorkFolder(), first);
    EXPECT_EQ(test::ReadAll(dir / "VelmoraMBOXTmp" / "keep.eml"), "x");
}

TEST(TempWorkFolder, EmptyingKeepsTheFolderAndCleanupRemovesIt)
{
    test::TempDir dir;
    CRunState state;
    state.m_strTempBaseFolder = W(dir.path());
    const std::wstring folder = state.GetTempWorkFolder();
    dir.Write("VelmoraMBOXTmp/a.eml", "a");
    dir.Write("VelmoraMBOXTmp/sub/deeper/b.mht", "b");
    // Removes files and nested subfolders alike, but keeps the folder itself.
    state.DeleteFolderContents(folder);
    EXPECT_TRUE(fs::is_directory(dir / "VelmoraMBOXTmp"));
    EXPECT_TRUE(fs::is_empty(dir / "VelmoraMBOXTmp"));

    dir.Write("VelmoraMBOXTmp/c.html", "c");
    // Cleanup removes the folder even while a file is still in it.
    state.CleanupTempWorkFolder();
    EXPECT_FALSE(fs::exists(dir / "VelmoraMBOXTmp"));

    state.CleanupTempWorkFolder();  // missing: created and removed again, nothing remains
    EXPECT_FALSE(fs::exists(dir / "VelmoraMBOXTmp"));
    // The base is empty afterwards, so the second cleanup left no stray entry behind.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(TempWorkFolder, TemporaryNamesUnderABaseNamedTmpKeepTheirExtension)
{
    test::TempDir dir;
    fs::create_directories(dir / "mail.tmp");
    CRunState state;
    state.m_strTempBaseFolder = W(dir / "mail.tmp");
    for (const wchar_t* ext : {L".eml", L".mht", L".html"}) {
        const fs::path name = ToFsPath(state.MakeTempWorkFileName(ext));
        EXPECT_EQ(name.parent_path(), dir / "mail.tmp" / "VelmoraMBOXTmp");
        EXPECT_EQ(name.extension(), ToFsPath(ext));
        // rfind with start position 0 is a starts-with test: every generated name begins with
        // "Tmp".
        EXPECT_EQ(name.filename().string().rfind("Tmp", 0), 0u);
    }
}

TEST(TempWorkFolder, MissingBaseStillGivesThePath)
{
    test::TempDir dir;
    CRunState state;
    state.m_strTempBaseFolder = W(dir / "missing");
    // The path is still computed from the base string alone. Neither the base nor the work folder
    // is created, and the file name comes back empty.
    EXPECT_EQ(state.GetTempWorkFolder(), W(dir / "missing" / "VelmoraMBOXTmp") + kSep);
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_TRUE(state.MakeTempWorkFileName(L".eml").empty());
}

TEST(RunState, BusyFlagReadsBackWhatWasSet)
{
    CRunState state;
    // SetProcessRunning returns the value it was given.
    EXPECT_EQ(state.SetProcessRunning(1), 1);
    EXPECT_EQ(state.IsProcessRunning(), 1);
    EXPECT_EQ(state.SetProcessRunning(0), 0);
    EXPECT_EQ(state.IsProcessRunning(), 0);
}

}  // namespace
}  // namespace vt
