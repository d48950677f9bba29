// A save killed at random points (SIGKILL, in a child process) leaves under every final name only what a
// complete run writes there: the EML, MSG, RTF and HTML saves with their attachment files, and the snapshot,
// log and report files, which also keep the file they were to replace until the new one is whole.
#include "save/eml_save.h"
#include "save/html_report.h"
#include "save/log_file.h"
#include "save/output_folders.h"
#include "save/pst_save.h"
#include "save/save_texts.h"
#include "save/snapshot_file.h"
#include "save_test_support.h"
#include "os/single_instance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::CSaveBench;
using test::SessionSettings;

std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// Every file below `top` under a name a user sees (hidden names left out), by its path below `top`.
std::map<std::string, std::string> VisibleFiles(const fs::path& top)
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().rfind('.', 0) == 0) {
            if (it->is_directory())
                it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file())
            files[fs::relative(it->path(), top).string()] = ReadFile(it->path());
    }
    return files;
}

/// Runs `work` in a child process; kills it with SIGKILL after `delay` unless it ended before. True when it was
/// killed before it ended.
bool RunInChild(const std::function<void()>& work, std::chrono::microseconds delay)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        work();
        ::_exit(0);
    }
    const auto until = std::chrono::steady_clock::now() + delay;
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status);
}

/// One writer of the program: `write` fills the folder it is given as a complete run would.
struct Writer {
    const char* name;
    std::function<void(const fs::path& out)> write;
    /// A file at a final name before the run (a report the new one replaces), kept until the new one is whole.
    std::string oldFile;
};

class ReportRows : public CReportRows {
public:
    int ColumnCount() const override { return 3; }
    std::size_t RowCount() const override { return 60000; }
    std::wstring HeaderText(int col) const override { return L"Column " + std::to_wstring(col); }
    std::wstring_view CellText(std::size_t row, int col) const override
    {
        m_cell = L"row " + std::to_wstring(row) + L" cell " + std::to_wstring(col) + L" of the report";
        return m_cell;
    }

private:
    mutable std::wstring m_cell;
};

TEST(KilledSave, LeavesNoFileUnderAFinalNameThatDiffersFromACompleteRun)
{
    CSaveBench bench;
    SessionSettings settings(bench.dir / "settings.ini");
    // Mails with attachments among them (the RTF and HTML saves write those as files of their own).
    bench.AddMbox("in/one.mbox", test::MakeMbox("one", 120, nullptr, 40 * 1024));
    bench.AddMbox("in/two.mbox", test::MakeMbox("two", 40, nullptr, 400 * 1024));
    std::vector<std::wstring> lines;
    for (int i = 0; i < 300000; ++i) lines.push_back(L"Saving: one.mbox[" + std::to_wstring(i) + L"/300000]");
    std::vector<std::uint64_t> offsets;
    for (std::uint64_t i = 0; i < 400000; ++i) offsets.push_back(i * 1000);

    const Writer writers[] = {
        {"eml", [&](const fs::path& out) { SaveEmlThreadProc(bench.Context(), EmlSaveOptions{FromFsPath(out), false}); }, ""},
        {"msg", [&](const fs::path& out) { SaveThreadProc(bench.Context(), test::Options(out, SAVE_MSG), settings.Make()); }, ""},
        {"rtf", [&](const fs::path& out) { SaveThreadProc(bench.Context(), test::Options(out, SAVE_RTF), settings.Make()); }, ""},
        {"html", [&](const fs::path& out) { SaveThreadProc(bench.Context(), test::Options(out, SAVE_HTML), settings.Make()); }, ""},
        {"log", [&](const fs::path& out) { WriteLogFile(FromFsPath(out / "saved.txt"), lines); }, "the old log"},
        {"report", [&](const fs::path& out) { WriteHtmlReport(FromFsPath(out / "report.html"), ReportRows()); },
         "the old report"},
        {"snapshot",
         [&](const fs::path& out) {
             CSnapshotWriter w;
             if (w.Create(FromFsPath(out / "scan.TDWSNAP")) && w.WriteFileCount(3))
                 for (int r = 0; r < 3; ++r) w.WriteRecord(L"/mail/box" + std::to_wstring(r), 0, 0, offsets);
             w.Close();
         },
         "the old snapshot"},
    };
    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    constexpr int kKills = 5;
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        const fs::path ref = bench.dir / (std::string("ref-") + w.name);
        fs::create_directories(ref);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_FALSE(RunInChild([&] { w.write(ref); }, std::chrono::minutes(5)));
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        const std::map<std::string, std::string> complete = VisibleFiles(ref);
        ASSERT_FALSE(complete.empty());
        std::string oldName;
        if (!w.oldFile.empty()) {
            ASSERT_EQ(complete.size(), 1u);
            oldName = complete.begin()->first;
        }
        // The reference run may have waited for the processor on a busy machine: a run that ends before its kill
        // halves the span the next kill is drawn from, and more runs follow until one is killed.
        auto span = took;
        int killed = 0;
        for (int k = 0; k < kKills || (killed == 0 && k < 4 * kKills); ++k) {
            const fs::path out = bench.dir / (std::string("kill-") + w.name + std::to_string(k));
            fs::create_directories(out);
            if (!oldName.empty())
                std::ofstream(out / oldName, std::ios::binary) << w.oldFile;
            // Anywhere in the run: early, in the middle, near its end.
            const auto delay = std::chrono::microseconds(
                std::uniform_int_distribution<std::int64_t>(0, span.count())(rng));
            const bool wasKilled = RunInChild([&] { w.write(out); }, delay);
            killed += wasKilled;
            if (!wasKilled)
                span /= 2;
            for (const auto& [name, bytes] : VisibleFiles(out)) {
                if (name == oldName && bytes == w.oldFile)
                    continue;  // the file it was to replace, untouched
                const auto it = complete.find(name);
                ASSERT_NE(it, complete.end()) << name << " after a kill at " << delay.count() << " us";
                EXPECT_TRUE(bytes == it->second) << name << " differs from a complete run's (" << bytes.size()
                                                 << " of " << it->second.size() << " bytes) after a kill at "
                                                 << delay.count() << " us of " << took.count();
            }
            if (!oldName.empty()) {
                EXPECT_TRUE(fs::exists(out / oldName)) << "a kill left no " << oldName;
            }
        }
        EXPECT_GT(killed, 0) << "no run was killed before it ended";
    }
}

/// The paths below `top`, at any depth, of the files whose names `wanted` takes.
std::vector<std::string> FilesNamed(const fs::path& top, const std::function<bool(const std::string& name)>& wanted)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec))
        if (wanted(it->path().filename().string()))
            found.push_back(fs::relative(it->path(), top).string());
    return found;
}

/// The names below `top`, at any depth, that a writer's hidden file has: ".vt", 16 lower-case hex digits, ".part".
std::vector<std::string> HiddenWriterFiles(const fs::path& top)
{
    return FilesNamed(top, [](const std::string& name) {
        return name.size() == 24 && name.rfind(".vt", 0) == 0 && name.ends_with(".part") &&
               name.find_first_not_of("0123456789abcdef", 3) == 19;
    });
}

/// The folder below the destination that a save with the folder hierarchy gives the mailbox `box`.
fs::path MirroredFolder(const fs::path& box)
{
    fs::path mirror;
    for (const std::wstring& segment : HierarchySegments(FromFsPath(box))) mirror /= ToFsPath(segment);
    return mirror;
}

TEST(KilledSave, TheNextSaveIntoItsFoldersRemovesTheHiddenFilesItLeft)
{
    CSaveBench bench;
    SessionSettings settings(bench.dir / "settings.ini");
    const fs::path box = bench.AddMbox("in/one.mbox", test::MakeMbox("one", 20, nullptr, 4 * 1024));
    // With the folder hierarchy a save writes again into the folders of the one before.
    const fs::path mirror = MirroredFolder(box);
    struct Case {
        const char* name;
        int type;
        const char* attachmentFolder;  ///< below the mailbox's folder; null: none
    };
    const Case cases[] = {{"eml", SAVE_EML, nullptr}, {"rtf", SAVE_RTF, "one.mbox_Attachment"}};
    std::random_device rd;
    for (const Case& c : cases) {
        // Only while this process holds the single-instance lock: no other copy of the program is writing.
        for (const bool held : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (held ? " held" : " not held"));
            const fs::path out = bench.dir / (std::string("again-") + c.name + (held ? "-held" : ""));
            fs::create_directories(out);
            auto save = [&] {
                if (c.type == SAVE_EML)
                    SaveEmlThreadProc(bench.Context(), EmlSaveOptions{FromFsPath(out), true});
                else
                    SaveThreadProc(bench.Context(), test::Options(out, c.type, true), settings.Make());
            };
            const auto start = std::chrono::steady_clock::now();
            save();
            const auto took = std::chrono::steady_clock::now() - start;
            const std::map<std::string, std::string> complete = VisibleFiles(out);
            // A save killed midway, and hidden files of writers that never ended, beside names only like them.
            RunInChild(save, std::chrono::duration_cast<std::chrono::microseconds>(took / 2));
            std::vector<fs::path> folders = {out / mirror};
            if (c.attachmentFolder)
                folders.push_back(out / mirror / c.attachmentFolder);
            for (const fs::path& folder : folders) {
                ASSERT_TRUE(fs::is_directory(folder)) << folder;
                std::ofstream(folder / ".vt0123456789abcdef.part") << "a part of a mail";
                std::ofstream(folder / ".vt0123456789abcdef.part~") << "not ours";
            }
            std::optional<CSingleInstanceMutex> lock;
            if (held)
                lock.emplace(L"Global\\{VELMORA_TEST_" + std::to_wstring(rd()) + L"}");
            save();
            lock.reset();
            // Held, every one is gone (also those the kill left); else every one planted stays.
            if (held) {
                EXPECT_TRUE(HiddenWriterFiles(out).empty()) << HiddenWriterFiles(out).front();
            }
            for (const fs::path& folder : folders) {
                EXPECT_EQ(fs::exists(folder / ".vt0123456789abcdef.part"), !held) << folder;
                EXPECT_TRUE(fs::exists(folder / ".vt0123456789abcdef.part~"));
            }
            // Every file of a complete run is there again, whole (a repeated save numbers attachments on).
            const std::map<std::string, std::string> after = VisibleFiles(out);
            for (const auto& [name, bytes] : complete) {
                const auto it = after.find(name);
                ASSERT_NE(it, after.end()) << name;
                EXPECT_TRUE(it->second == bytes) << name;
            }
        }
    }
}

/// The files below `top`, at any depth, whose names end in ".part".
std::vector<std::string> PartFiles(const fs::path& top)
{
    return FilesNamed(top, [](const std::string& name) { return name.ends_with(".part"); });
}

TEST(KilledSave, AnItemExportKilledWithMailsWrittenAheadLeavesNoPartFileAfterTheNextSave)
{
    // Mails of over 1 MiB are exported into the output folder ahead of their turn, under a name of their own.
    CSaveBench bench;
    SessionSettings settings(bench.dir / "settings.ini");
    const fs::path box = bench.AddMbox("in/big.mbox", test::MakeMbox("big", 12, nullptr, 1536 * 1024));
    const fs::path mirror = MirroredFolder(box);
    const fs::path out = bench.dir / "out";
    fs::create_directories(out);
    auto save = [&] {
        SaveJobContext ctx = bench.Context();
        ctx.importThreads = 3;
        SaveThreadProc(ctx, test::Options(out, SAVE_RTF, true), settings.Make());
    };
    // Killed once the first mail is in place and the exports of later ones wait beside it: the child's log of
    // its first mail takes long, so that the workers' exports are ready meanwhile.
    const pid_t pid = ::fork();
    if (pid == 0) {
        bench.target.onLog = [](const std::wstring& line) {
            if (line.rfind(kLogSaving, 0) == 0)
                std::this_thread::sleep_for(std::chrono::seconds(30));
        };
        save();
        ::_exit(0);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int status = 0;
    bool ended = false;
    while (std::chrono::steady_clock::now() < until && !fs::exists(out / mirror / "1.rtf")) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ASSERT_FALSE(ended) << "the save ended before it could be killed";
    ASSERT_FALSE(PartFiles(out).empty());

    // The mailbox scanned again meanwhile holds small mails, which are exported in memory: the next save writes
    // nothing ahead that could take the place of what the killed one left.
    bench.dir.Write("in/big.mbox", test::MakeMbox("small", 12));
    MboxFileEntry& entry = bench.model.entries[0];
    entry.pMboxFile = std::make_unique<CMboxFile>();
    ProcessBusyFlag().Set(1);
    ASSERT_EQ(entry.pMboxFile->OpenMailbox(entry.strPath), 1);
    entry.pMboxFile->BuildMboxIndex();
    ProcessBusyFlag().Set(0);
    std::random_device rd;
    {
        CSingleInstanceMutex lock(L"Global\\{VELMORA_TEST_" + std::to_wstring(rd()) + L"}");
        save();
    }
    EXPECT_EQ(PartFiles(out), std::vector<std::string>{});
    for (int n = 1; n <= 12; ++n)
        EXPECT_TRUE(fs::exists(out / mirror / (std::to_string(n) + ".rtf"))) << n;
}

}  // namespace
}  // namespace vt
