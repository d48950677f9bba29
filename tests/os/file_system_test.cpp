/*
 * Tests the file-system helpers against real folders inside a test::TempDir. It covers
 * temporary-name generation, emptying a folder recursively, and the small path and folder checks.
 * Paths pass between std::filesystem::path and the wide strings the helpers take through W and
 * ToFsPath, so each test also exercises that conversion. Failure cases pass a path below the
 * TempDir that was never created.
 */
#include "os/file_system.h"
#include "os/text_convert.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

namespace fs = std::filesystem;

namespace vt {
namespace {

// Turns a std::filesystem path into the wide-string form that every helper under test takes.
std::wstring W(const fs::path& p)
{
    return FromFsPath(p);
}

TEST(TempFileName, FollowsThePrefixRuleAndLeavesNoFile)
{
    struct Case {
        const char* folderName;
        const wchar_t* extension;
    };
    // The three folder names have no dot, ".tmp" in the middle, and ".tmp" at the end; in each
    // case the returned path's parent must still be that exact folder.
    const Case cases[] = {
        {"plain", L".eml"},
        {"with.tmp.inside", L".mht"},  // the folder's ".tmp" must stay
        {"x.tmp", L".html"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folderName);
        const fs::path folder = dir / c.folderName;
        fs::create_directories(folder);
        const std::wstring name = MakeTempFileName(W(folder), c.extension);
        ASSERT_FALSE(name.empty());
        const fs::path p = ToFsPath(name);
        EXPECT_EQ(p.parent_path(), folder);
        const std::string leaf = p.filename().string();
        // "Tmp", upper-case hexadecimal digits, the extension
        const std::string ext = ToUtf8(c.extension);
        // A leaf passes only with at least one character between "Tmp" and the extension, each a
        // digit or A to F; for ".eml" the leaf must be longer than 7 characters, and lower-case
        // hex digits fail.
        const bool shape = leaf.size() > 3 + ext.size() && leaf.starts_with("Tmp") && leaf.ends_with(ext) &&
                           std::all_of(leaf.begin() + 3, leaf.end() - static_cast<std::ptrdiff_t>(ext.size()),
                                       [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)) ||
                                                            (ch >= 'A' && ch <= 'F'); });
        EXPECT_TRUE(shape) << leaf;
        EXPECT_FALSE(fs::exists(p));                       // the caller creates it
        EXPECT_TRUE(fs::is_empty(folder)) << "the .tmp file is deleted at once";
    }
}

TEST(TempFileName, NamesAreUniqueWhileTheirFilesExist)
{
    test::TempDir dir;
    std::set<std::wstring> names;
    // Each name's file is written before the next call, so later calls must avoid names in use;
    // insert(...).second turns false on any repeat among the 200.
    for (int i = 0; i < 200; ++i) {
        std::wstring n = MakeTempFileName(W(dir.path()), L".eml");
        ASSERT_TRUE(names.insert(n).second);
        dir.Write(ToFsPath(n).filename().string(), "x");
    }
}

TEST(TempFileName, MissingFolderGivesNoName)
{
    test::TempDir dir;
    EXPECT_TRUE(MakeTempFileName(W(dir / "missing"), L".eml").empty());
}

TEST(DeleteFolderContents, RemovesEverythingBelowAndKeepsTheFolder)
{
    test::TempDir dir;
    const fs::path root = dir / "root";
    dir.Write("root/a.txt", "a");
    dir.Write("root/.hidden", "h");
    dir.Write("root/sub/b.txt", "b");
    dir.Write("root/sub/deeper/c.txt", "c");
    fs::create_directories(root / "emptysub");
    dir.Write("outside.txt", "keep");
    // One link points to a file outside root and one to the folder above root; following the
    // folder link would delete the TempDir itself, outside.txt included.
    fs::create_symlink(dir / "outside.txt", root / "link-to-outside");
    fs::create_directory_symlink(dir.path(), root / "link-to-parent");

    // The form with and the form without a trailing slash each get a round, and the file written
    // at the end of a round gives the next round something to delete.
    for (const std::wstring& form : {W(root), W(root) + L"/"}) {
        DeleteFolderContents(form);
        EXPECT_TRUE(fs::is_directory(root));
        EXPECT_TRUE(fs::is_empty(root));
        dir.Write("root/again.txt", "x");
    }
    EXPECT_EQ(test::ReadAll(dir / "outside.txt"), "keep");  // links are removed, never followed
}

TEST(DeleteFolderContents, WhatCannotBeDeletedStaysAndTheWalkGoesOn)
{
    // An effective user id of 0 ignores the folder's missing write permission, so "locked" would
    // be emptied and the first expectation would fail.
    if (geteuid() == 0)
        GTEST_SKIP() << "root may delete from read-only folders";
    test::TempDir dir;
    const fs::path root = dir / "root";
    dir.Write("root/locked/inner.txt", "stays");
    dir.Write("root/z.txt", "goes");
    // Without write permission on "locked", inner.txt cannot be unlinked, but the walk must still
    // reach and delete z.txt.
    fs::permissions(root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    DeleteFolderContents(W(root));
    // Write permission comes back before the checks so the TempDir can remove the tree afterwards.
    fs::permissions(root / "locked", fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(root / "locked" / "inner.txt"));
    EXPECT_FALSE(fs::exists(root / "z.txt"));
}

TEST(DeleteFolderContents, MissingFolderIsLeftAlone)
{
    test::TempDir dir;
    DeleteFolderContents(W(dir / "missing"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(FileSystem, SeparatorsAndFolders)
{
    // An empty path stays empty and does not become a lone separator.
    EXPECT_EQ(WithTrailingSeparator(L""), L"");
    EXPECT_EQ(WithTrailingSeparator(L"/a"), std::wstring(L"/a") + kPathSeparator);
    EXPECT_EQ(WithTrailingSeparator(L"/a/"), L"/a/");
    const std::wstring tmp = SystemTempFolder();
    ASSERT_FALSE(tmp.empty());
    EXPECT_EQ(tmp.back(), kPathSeparator);
    EXPECT_TRUE(FolderExists(tmp));
    EXPECT_TRUE(FolderExists(ExecutableFolder()));

    test::TempDir dir;
    EXPECT_TRUE(CreateFolderTree(W(dir / "x" / "y" / "z")));
    EXPECT_FALSE(CreateFolder(W(dir / "x")));  // exists already
    EXPECT_FALSE(RemoveFolder(W(dir / "x")));  // not empty
    // FileExists answers true for a folder too, here x/y.
    EXPECT_TRUE(FileExists(W(dir / "x" / "y")));
    dir.Write("f", "1");
    // RemoveFolder refuses a regular file.
    EXPECT_FALSE(RemoveFolder(W(dir / "f")));
    EXPECT_TRUE(DeleteFileAt(W(dir / "f")));
    EXPECT_FALSE(FileExists(W(dir / "f")));
}

}  // namespace
}  // namespace vt
