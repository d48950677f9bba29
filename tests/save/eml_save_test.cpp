// The EML save without a window: the files read back by Python's email package, Stop, failures reported.
#include "save/eml_save.h"
#include "save/save_texts.h"
#include "save_test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <fstream>

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::CSaveBench;
using test::ExpectedMail;

// Returns the folder's text with kPathSeparator appended, the form in which a folder's closing log
// line names it.
std::wstring Sep(const fs::path& p) { return FromFsPath(p) + kPathSeparator; }

// With hierarchy false, each output folder is named after the mailbox file alone. With hierarchy
// true, it follows the mailbox's path, as the hierarchy test checks.
EmlSaveOptions Options(const fs::path& destination, bool hierarchy = false)
{
    return EmlSaveOptions{FromFsPath(destination), hierarchy};
}

/// Compares the reader's rows of one output folder with the mailbox's mails (1.eml is mail 1, ...).
void ExpectFolderHolds(const std::vector<std::vector<std::string>>& rows, const std::string& folder,
                       const std::vector<ExpectedMail>& mails, std::size_t count)
{
    // Keeps only rows of the given folder that have at least the six columns read below; shorter
    // rows are dropped rather than failing.
    std::vector<std::vector<std::string>> mine;
    for (const auto& r : rows)
        if (r.size() >= 6 && r[0] == folder)
            mine.push_back(r);
    // An ASSERT inside this void helper returns from the helper only; the calling test goes on.
    ASSERT_EQ(mine.size(), count) << folder;
    for (const auto& r : mine) {
        // Column 1 is the file's number; std::stoul throws on text that is not a number. The two
        // checks below keep n - 1 a valid index before mails is read.
        const std::size_t n = std::stoul(r[1]);
        ASSERT_GE(n, 1u);
        ASSERT_LE(n, mails.size());
        const ExpectedMail& e = mails[n - 1];
        EXPECT_EQ(r[2], e.subject);
        EXPECT_EQ(r[3], e.sender);
        // The reader writes the date as a number, so it is compared with the decimal text of the
        // expected value.
        EXPECT_EQ(r[4], std::to_string(e.date));
        EXPECT_EQ(r[5], e.attachments) << r[1];
    }
}

TEST(EmlSave, ThreeMailboxesArriveWholeAndInOrder)
{
    CSaveBench bench;
    std::vector<ExpectedMail> a, b, c;
    bench.AddMbox("in/a/first.mbox", test::MakeMbox("first", 3, &a));
    bench.AddMbox("in/b/second.mbox", test::MakeMbox("second", 7, &b));
    bench.AddMbox("in/c/third.mbox", test::MakeMbox("third", 1, &c));
    const fs::path out = bench.dir / "out";
    fs::create_directories(out);
    // Mailboxes of 3, 7 and 1 mails give 11 saved mails, all in one call.
    const SaveTally tally = SaveEmlThreadProc(bench.Context(), Options(out));
    EXPECT_EQ(tally.saved, 11);
    EXPECT_EQ(tally.failed, 0);
    ASSERT_EQ(bench.target.messages.size(), 1u);
    EXPECT_EQ(bench.target.messages[0], kMsgSavingCompleted);
    // The counter back at zero means every time the progress display was shown it was also hidden.
    EXPECT_EQ(bench.target.progressShown, 0);  // shown, then hidden
    // The busy flag is cleared when the save returns, so a later save can start.
    EXPECT_EQ(ProcessBusyFlag().Get(), 0);

    // The log: started, then per folder its selection line, one line per mail and its closing line.
    const auto& log = bench.target.log;
    // 1 start line, plus 2 lines for each of the 3 folders (selection and closing), plus 11 mail
    // lines, gives 18.
    ASSERT_EQ(log.size(), 1u + 3 * 2 + 11);
    EXPECT_EQ(log[0], kLogSavingStarted);
    // The first folder fills entries 1 to 5: its selection line, 3 mail lines (2 to 4), then its
    // closing line at 5.
    EXPECT_EQ(log[1], FromFsPath(bench.dir / "in/a/first.mbox") + kLogFileSelectedForSaving);
    EXPECT_EQ(log[2], kLogSaving + FromFsPath(out / "first.mbox" / "1.eml"));
    EXPECT_EQ(log[5], kLogSavingCompletedAt + Sep(out / "first.mbox"));

    // Each file starts with its "From " line.
    std::ifstream first(out / "first.mbox" / "1.eml", std::ios::binary);
    // If the file is shorter than five bytes, head keeps its NUL bytes and the comparison fails.
    std::string head(5, '\0');
    first.read(head.data(), 5);
    EXPECT_EQ(head, "From ");

    bool ok = false;
    // The reader is run on the whole output folder. Each row gives folder, file number, subject,
    // sender, date and attachments.
    const auto rows = test::ReadOutputs("eml " + test::Quote(out), &ok);
    ASSERT_TRUE(ok);
    ExpectFolderHolds(rows, "first.mbox", a, 3);
    ExpectFolderHolds(rows, "second.mbox", b, 7);
    ExpectFolderHolds(rows, "third.mbox", c, 1);
}

TEST(EmlSave, StopDuringTheSecondOfThreeFolders)
{
    CSaveBench bench;
    std::vector<ExpectedMail> a, b;
    bench.AddMbox("in/one.mbox", test::MakeMbox("one", 4, &a));
    bench.AddMbox("in/two.mbox", test::MakeMbox("two", 6, &b));
    bench.AddMbox("in/three.mbox", test::MakeMbox("three", 5));
    const fs::path out = bench.dir / "out";
    fs::create_directories(out);
    // The hook below clears the busy flag when mail 3 of the second folder is logged; 3.eml must
    // still exist, so the logged mail is finished and nothing after it is started.
    const std::wstring stopAt = kLogSaving + FromFsPath(out / "two.mbox" / "3.eml");
    bench.target.onLog = [&](const std::wstring& line) {
        if (line == stopAt)
            ProcessBusyFlag().Set(0);  // Stop answered Yes while mail 3 of the second folder is logged
    };
    const SaveTally tally = SaveEmlThreadProc(bench.Context(), Options(out));
    // 4 mails from the first folder and 3 from the second; the third folder is never begun.
    EXPECT_EQ(tally.saved, 4 + 3);
    EXPECT_TRUE(fs::exists(out / "two.mbox" / "3.eml"));
    EXPECT_FALSE(fs::exists(out / "two.mbox" / "4.eml"));
    EXPECT_FALSE(fs::exists(out / "three.mbox"));
    ASSERT_EQ(bench.target.messages.size(), 1u);
    // The closing texts say that the save was stopped and how many of the 15 checked mails it left unsaved.
    EXPECT_EQ(tally.stopped, 15 - 7);
    EXPECT_EQ(bench.target.messages[0], std::wstring(kMsgSavingCompleted) + L"\nThe save was stopped: 8 mails were not saved.");
    ASSERT_GE(bench.target.log.size(), 2u);
    // The interrupted folder still gets its closing line, and the stop line comes after it as the
    // last log line.
    EXPECT_EQ(bench.target.log[bench.target.log.size() - 2], kLogSavingCompletedAt + Sep(out / "two.mbox"));
    EXPECT_EQ(bench.target.log.back(), L"The save was stopped: 8 mails were not saved.");
    bool ok = false;
    const auto rows = test::ReadOutputs("eml " + test::Quote(out), &ok);
    ASSERT_TRUE(ok);
    ExpectFolderHolds(rows, "one.mbox", a, 4);
    ExpectFolderHolds(rows, "two.mbox", b, 3);
}

TEST(EmlSave, AnErrorThatEscapesTheSaveEndsItWithTheMailsCounted)
{
    CSaveBench bench;
    std::vector<ExpectedMail> a;
    const std::wstring box = FromFsPath(bench.AddMbox("in/one.mbox", test::MakeMbox("one", 5, &a)));
    const fs::path out = bench.dir / "out";
    fs::create_directories(out);
    // The progress hook throws when position 2 is reported, after two mails; the exception leaves
    // the save, so mails 3 to 5 count as failed.
    bench.target.onProgress = [&](std::intptr_t pos) {
        if (pos == 2)
            throw std::runtime_error("the folder went away");  // moving on to mail 3
    };
    const SaveTally tally = SaveEmlThreadProc(bench.Context(), Options(out));
    // The busy flag is reset even when an exception ends the save.
    EXPECT_EQ(ProcessBusyFlag().Get(), 0);
    EXPECT_EQ(tally.saved, 2);
    EXPECT_EQ(tally.failed, 3);
    // Exactly one line names the mail being worked on and carries the exception's text.
    EXPECT_EQ(bench.target.CountStartingWith(L"Mail 3 of " + box +
                                             L" was not processed: the save ended on an unexpected error: "
                                             L"the folder went away"),
              1u);
    EXPECT_EQ(bench.target.CountStartingWith(L"3 mails of the checked folders were not saved: "), 1u);
    ASSERT_EQ(bench.target.messages.size(), 1u);
    EXPECT_EQ(bench.target.messages[0],
              std::wstring(kMsgSavingCompleted) + L"\n3 mails were not saved; the log names them.");
    EXPECT_TRUE(fs::exists(out / "one.mbox" / "2.eml"));
    EXPECT_FALSE(fs::exists(out / "one.mbox" / "3.eml"));
}

TEST(EmlSave, SameNamesAndTheHierarchyGiveEveryMailboxItsOwnFolder)
{
    // Both mailboxes are called "inbox", and each loop pass uses a fresh bench.
    for (const bool hierarchy : {false, true}) {
        CSaveBench bench;
        const fs::path p1 = bench.AddMbox("in/x/inbox", test::MakeMbox("x", 2));
        const fs::path p2 = bench.AddMbox("in/y/inbox", test::MakeMbox("y", 3));
        const fs::path out = bench.dir / "out";
        fs::create_directories(out);
        EXPECT_EQ(SaveEmlThreadProc(bench.Context(), Options(out, hierarchy)).saved, 5);
        // relative_path() drops the root, so the hierarchy output copies the whole absolute input
        // path under out.
        const fs::path f1 = hierarchy ? out / p1.relative_path() : out / "inbox";
        // Without the hierarchy, the second "inbox" gets a "0" prefix, so the two names do not
        // collide.
        const fs::path f2 = hierarchy ? out / p2.relative_path() : out / "0inbox";
        EXPECT_TRUE(fs::exists(f1 / "2.eml")) << f1;
        // The first mailbox holds 2 mails; no 3.eml there shows the two mailboxes were not merged
        // into one folder.
        EXPECT_FALSE(fs::exists(f1 / "3.eml")) << f1;
        EXPECT_TRUE(fs::exists(f2 / "3.eml")) << f2;
    }
}

TEST(EmlSave, UncheckedAndUnopenedMailboxesAreLeftOut)
{
    CSaveBench bench;
    bench.AddMbox("in/one.mbox", test::MakeMbox("one", 2));
    bench.AddMbox("in/two.mbox", test::MakeMbox("two", 2), /*checked=*/false);
    bench.AddMbox("in/three.mbox", test::MakeMbox("three", 2));
    // A mailbox entry without a folder stands for one that did not open; the save skips it without
    // a failure.
    bench.tree.AddMailbox(L"/nowhere/broken.mbox", 0, /*withFolder=*/false);  // did not open
    const fs::path out = bench.dir / "out";
    fs::create_directories(out);
    // Only the two checked mailboxes that opened are saved: 2 + 2 mails.
    EXPECT_EQ(SaveEmlThreadProc(bench.Context(), Options(out)).saved, 4);
    EXPECT_TRUE(fs::exists(out / "one.mbox"));
    EXPECT_FALSE(fs::exists(out / "two.mbox"));
    EXPECT_TRUE(fs::exists(out / "three.mbox"));
}

TEST(EmlSave, AReadOnlyDestinationIsReportedPerMailbox)
{
    CSaveBench bench;
    bench.AddMbox("in/one.mbox", test::MakeMbox("one", 3));
    test::TmpfsMount ro(bench.dir / "ro", "ro,size=1m");
    // TmpfsMount reports mounted false when the mount fails; the test then skips instead of
    // failing.
    if (!ro.mounted)
        GTEST_SKIP() << "a read-only tmpfs cannot be mounted here (needs root)";
    const SaveTally tally = SaveEmlThreadProc(bench.Context(), Options(ro.path));
    EXPECT_EQ(tally.saved, 0);
    EXPECT_EQ(tally.failed, 3);
    // The three mails share one line that gives them as a range, because their output folder
    // cannot be created.
    EXPECT_EQ(bench.target.CountStartingWith(L"Mails 1 to 3 of " + FromFsPath(bench.dir / "in/one.mbox") +
                                             L" were not processed: the output folder "), 1u);
    EXPECT_EQ(bench.target.CountContaining(L"cannot be made: Read-only file system"), 1u);  // the system's reason
    // No "Saving" line appears, so no mail was attempted once the folder failed.
    EXPECT_EQ(bench.target.CountStartingWith(kLogSaving), 0u);
    ASSERT_EQ(bench.target.messages.size(), 1u);
    EXPECT_EQ(bench.target.messages[0], std::wstring(kMsgSavingCompleted) + L"\n3 mails were not saved; the log names them.");
}

TEST(EmlSave, AFullDiskKeepsTheMailsWrittenAndNamesTheRest)
{
    CSaveBench bench;
    std::vector<ExpectedMail> mails;
    // 40 mails of about 100 KiB each are written into a 2 MiB tmpfs, so the disk fills part way
    // through.
    bench.AddMbox("in/big.mbox", test::MakeMbox("big", 40, &mails, 100 * 1024));  // about 4 MiB
    test::TmpfsMount full(bench.dir / "full", "size=2m");
    if (!full.mounted)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root)";
    const SaveTally tally = SaveEmlThreadProc(bench.Context(), Options(full.path));
    EXPECT_GT(tally.saved, 0);
    EXPECT_GT(tally.failed, 0);
    EXPECT_EQ(tally.saved + tally.failed, 40);
    // Each saved mail has one "Saving" line and each failed mail one failure line, and every
    // failure carries the system's reason.
    EXPECT_EQ(bench.target.CountStartingWith(kLogSaving), static_cast<std::size_t>(tally.saved));
    EXPECT_EQ(bench.target.CountContaining(L" was not processed: "), static_cast<std::size_t>(tally.failed));
    // Each names its mail and the system's reason.
    EXPECT_EQ(bench.target.CountContaining(L"No space left on device"), static_cast<std::size_t>(tally.failed));
    // The mail right after the saved count is reported once, so the first failure follows directly
    // on the last saved mail.
    EXPECT_EQ(bench.target.CountStartingWith(L"Mail " + std::to_wstring(tally.saved + 1) + L" of " +
                                             FromFsPath(bench.dir / "in/big.mbox") + L" was not processed: "),
              1u);
    EXPECT_NE(bench.target.messages.at(0).find(std::to_wstring(tally.failed) + L" mails were not saved"), std::wstring::npos);
    // Every file that is there is a whole mail; none is cut short.
    bool ok = false;
    const auto rows = test::ReadOutputs("eml " + test::Quote(full.path), &ok);
    ASSERT_TRUE(ok);
    ExpectFolderHolds(rows, "big.mbox", mails, static_cast<std::size_t>(tally.saved));
    // Every saved mail is larger than 100 KiB, so any file that is smaller was cut short.
    for (const auto& file : fs::directory_iterator(full.path / "big.mbox"))
        EXPECT_GT(file.file_size(), 100u * 1024) << file.path();
}

}  // namespace
}  // namespace vt
