// Unique names, the folder-hierarchy mirror and one output folder per mailbox within a save.
#include "os/text_convert.h"
#include "save/output_folders.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vt {
namespace {

namespace fs = std::filesystem;

std::wstring W(const fs::path& p) { return FromFsPath(p); }
std::wstring Sep(const fs::path& p) { return FromFsPath(p) + kPathSeparator; }

TEST(MakeUniquePath, CounterGoesBeforeTheNameFromZero)
{
    test::TempDir dir("vt-unique");
    const std::wstring folder = Sep(dir.path());
    struct Case {
        std::vector<std::string> existing;
        std::string expected;
    };
    const Case cases[] = {
        {{}, "inbox.mbox"},
        {{"inbox.mbox"}, "0inbox.mbox"},
        {{"inbox.mbox", "0inbox.mbox"}, "1inbox.mbox"},
        {{"inbox.mbox", "0inbox.mbox", "1inbox.mbox", "2inbox.mbox"}, "3inbox.mbox"},
        {{"0inbox.mbox"}, "inbox.mbox"},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        for (const auto& e : c.existing) dir.Write(e, "x");  // files and folders both count
        EXPECT_EQ(MakeUniquePath(folder, L"inbox.mbox"), folder + FromUtf8(c.expected));
    }
    fs::create_directories(dir / "Resultant.pst");
    EXPECT_EQ(MakeUniquePath(folder, L"Resultant.pst"), folder + L"0Resultant.pst");
}

TEST(HierarchySegments, RootedPathsMapAndOthersDoNot)
{
    struct Case {
        std::wstring path;
        std::vector<std::wstring> expected;
    };
    const Case cases[] = {
        {L"/home/ann/Mail/inbox.mbox", {L"home", L"ann", L"Mail", L"inbox.mbox"}},
        {L"/inbox.mbox", {L"inbox.mbox"}},
        {L"//srv/share/x.mbox", {L"srv", L"share", L"x.mbox"}},
        {L"/a//b/c.mbox", {L"a", L"b", L"c.mbox"}},
        {L"relative/inbox.mbox", {}},
        {L"inbox.mbox", {}},
        {L"", {}},
        {L"/a/../etc/x.mbox", {}},
        {L"/a/./x.mbox", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(HierarchySegments(c.path), c.expected) << ToUtf8(c.path);
}

TEST(OutputFolders, EveryMailboxOfOneSaveGetsAFolderOfItsOwn)
{
    test::TempDir dir("vt-outfolders");
    const std::wstring d = W(dir / "out");  // no trailing separator: one is added
    fs::create_directories(dir / "out");
    struct Case {
        bool hierarchy;
        std::vector<std::wstring> mailboxes;
        std::vector<std::string> expected;  // relative to the destination
    };
    const Case cases[] = {
        // Same name in different folders: the second one numbered.
        {false, {L"/m/a/inbox", L"/m/b/inbox"}, {"inbox", "0inbox"}},
        // The hierarchy mirrors the folder path without its root.
        {true, {L"/m/a/inbox", L"/m/b/inbox"}, {"m/a/inbox", "m/b/inbox"}},
        // A mailbox in the root gets a numbered folder as without the option.
        {true, {L"/inbox", L"/inbox"}, {"inbox", "0inbox"}},
        // One mailbox path twice in a save (or two that map alike): the second is numbered beside the mirror.
        {true, {L"/m/a/inbox", L"/m/a/inbox"}, {"m/a/inbox", "m/a/0inbox"}},
        // A path without a root gets a numbered folder in the destination.
        {true, {L"rel/inbox", L"/x/inbox"}, {"inbox", "x/inbox"}},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out");
        COutputFolders outputs(d, c.hierarchy);
        for (std::size_t i = 0; i < c.mailboxes.size(); ++i) {
            const OutputFolder f = outputs.Make(c.mailboxes[i]);
            EXPECT_TRUE(f.made) << f.reason;
            EXPECT_EQ(f.path, Sep(dir / "out" / c.expected[i])) << ToUtf8(c.mailboxes[i]);
            EXPECT_TRUE(fs::is_directory(ToFsPath(f.path)));
        }
    }
}

TEST(OutputFolders, RepeatedSaveWithoutHierarchyCountsOnAndWithItReusesTheMirror)
{
    test::TempDir dir("vt-outfolders");
    const std::wstring d = Sep(dir.path());
    for (int save = 0; save < 3; ++save) {
        COutputFolders flat(d, false);
        EXPECT_EQ(flat.Make(L"/m/inbox").path, Sep(dir / (save == 0 ? std::string("inbox") : std::to_string(save - 1) + "inbox")));
        COutputFolders mirror(d, true);
        EXPECT_EQ(mirror.Make(L"/m/inbox").path, Sep(dir / "m" / "inbox"));
    }
}

TEST(OutputFolders, AFolderThatCannotBeMadeSaysWhy)
{
    test::TempDir dir("vt-outfolders");
    dir.Write("out/m", "a file where a folder should go");
    COutputFolders mirror(W(dir / "out"), true);
    const OutputFolder f = mirror.Make(L"/m/inbox");
    EXPECT_FALSE(f.made);
    EXPECT_FALSE(f.reason.empty());
}

}  // namespace
}  // namespace vt
