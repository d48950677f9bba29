// What a killed writer of output files leaves: its hidden file is found by its exact name and removed, and
// nothing else in the folder is touched.
#include "os/export_file.h"
#include "os/text_convert.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace vt {
namespace {

namespace fs = std::filesystem;

using test::NamesIn;

TEST(ExportFileLeftovers, AKilledWritersHiddenFileGoesAndNothingElse)
{
    test::TempDir dir("vt-leftovers");
    const fs::path out = dir / "out";
    fs::create_directories(out);
    // Writers killed before their files were put in place: one while writing (its file has no name yet, where
    // the system allows, else a hidden one), then one that had finished its file under a hidden name.
    for (const bool finished : {false, true}) {
        const pid_t child = fork();
        if (child == 0) {
            ExportFile file;
            std::string error;
            bool ok = file.Open(FromFsPath(out / "1.eml"), ExportFile::Mode::Replace, error) && file.Write("mail");
            if (finished)
                ok = ok && file.Finish(error);
            std::fflush(nullptr);
            _exit(ok ? 0 : 1);  // no destructor: what the writer made stays, as after a kill
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        if (!finished) {
            EXPECT_LE(NamesIn(out).size(), 1u);
            ExportFile::RemoveLeftovers(FromFsPath(out));
            ASSERT_TRUE(NamesIn(out).empty());
        }
    }
    ASSERT_EQ(NamesIn(out).size(), 1u);
    const std::string killed = *NamesIn(out).begin();

    // Names that only look alike, a folder and a link of the very pattern, and one of ours one level down.
    const std::set<std::string> kept = {".vt0123456789ABCDEF.part",  ".vt0123456789abcde.part",
                                        ".vt0123456789abcdef0.part", "x.vt0123456789abcdef.part",
                                        ".vt0123456789abcdef.part~", ".vt0123456789abcdeg.part",
                                        ".3.rtf.part",               "1.eml",
                                        ".vtfedcba9876543210.part",  ".vt00000000000000aa.part",
                                        "sub"};
    for (const char* name : {".vt0123456789ABCDEF.part", ".vt0123456789abcde.part", ".vt0123456789abcdef0.part",
                             "x.vt0123456789abcdef.part", ".vt0123456789abcdef.part~", ".vt0123456789abcdeg.part",
                             ".3.rtf.part", "1.eml"})
        dir.Write("out/" + std::string(name), "keep");
    fs::create_directory(out / ".vtfedcba9876543210.part");
    dir.Write("elsewhere.txt", "the link's target");
    fs::create_symlink(dir / "elsewhere.txt", out / ".vt00000000000000aa.part");
    dir.Write("out/sub/.vt0123456789abcdef.part", "below");
    dir.Write("out/.vt0123456789abcdef.part", "ours too");

    EXPECT_EQ(ExportFile::RemoveLeftovers(FromFsPath(out)), 2u);
    EXPECT_EQ(NamesIn(out), kept) << killed;
    EXPECT_EQ(test::ReadAll(dir / "elsewhere.txt"), "the link's target");
    EXPECT_TRUE(fs::exists(out / "sub" / ".vt0123456789abcdef.part"));
    // A missing folder is nothing to do.
    EXPECT_EQ(ExportFile::RemoveLeftovers(FromFsPath(dir / "missing")), 0u);
}

}  // namespace
}  // namespace vt
