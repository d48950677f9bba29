// The folder listing and the preview jobs against recording ports: rows, captions, log lines, Stop, temporary
// files and the viewer's header band and attachment list.
#include "job_test_util.h"
#include "recording_ports.h"

#include "jobs/job_texts.h"
#include "jobs/listing_job.h"
#include "jobs/preview_job.h"
#include "jobs/scan_job.h"
#include "cdo/ado_stream.h"
#include "cdo/cdo_message.h"
#include "odd_mime_mailbox.h"
#include "mailbox/mbox_file.h"
#include "os/busy_flag.h"
#include "jobs/run_state.h"
#include "save/eml_save.h"
#include "save/save_texts.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <tuple>

namespace vt {
namespace {

using test::CJobDir;
using test::CRecordingGrid;
using test::CRecordingTarget;
using test::CRecordingTree;
using test::CRecordingViewer;

// One mbox mail: a "From " separator line, From, To, Subject and Date headers, any extra headers,
// a blank line, then the body. n shows in the sender's name and in the subject, so MboxMail(2) has
// the subject "mail 2".
std::string MboxMail(int n, const std::string& extraHeaders = "", const std::string& body = "body\n")
{
    return "From sender@x.example Tue Mar  5 08:07:03 2013\nFrom: Sender " + std::to_string(n) +
           " <s@x.example>\nTo: r@y.example\nSubject: mail " + std::to_string(n) +
           "\nDate: Tue, 5 Mar 2013 08:07:03 +0000\n" + extraHeaders + "\n" + body;
}

// Mails 1 to `mails`, with an extra newline before each mail after the first, so mails are split
// by a blank line. Mbox(0) is empty.
std::string Mbox(int mails)
{
    std::string out;
    for (int i = 1; i <= mails; ++i) {
        if (i > 1)
            out += '\n';
        out += MboxMail(i);
    }
    return out;
}

/// A scanned model of one or more files, with the tree the scan built.
class ListingTest : public ::testing::Test {
protected:
    // Every test starts with the busy flag at 1. A job that ends sets it to 0, and setting it to 0
    // during a listing makes the listing stop.
    void SetUp() override { ProcessBusyFlag().Set(1); }
    void TearDown() override { ProcessBusyFlag().Set(0); }

    // The flag is set to 1 again after the scan, so the listing that follows runs instead of
    // seeing a stop.
    void Scan(std::vector<std::wstring> paths)
    {
        RunScanJob(Job(), paths);
        ProcessBusyFlag().Set(1);
    }
    // All jobs in a test share the same recording target, model, tree, grid and viewer, with the
    // work folder as the place for temporary files.
    JobContext Job() { return test::MakeJobContext(&target, model, &tree, &grid, &viewer, work.Path()); }
    // A batch interval of 0 hands rows to the grid without waiting. That makes the batches counted
    // in onAddRows and the captions predictable.
    int List(IFolderTreePort::Item item)
    {
        ListingJobSite site{Job()};
        site.batchInterval = std::chrono::milliseconds(0);
        return RunListingJob(site, item);
    }
    // Reader threads 0 reads the mails on the job's own thread; a larger count reads them ahead on
    // that many threads.
    int List(IFolderTreePort::Item item, unsigned readerThreads)
    {
        ListingJobSite site{Job()};
        site.batchInterval = std::chrono::milliseconds(0);
        site.readerThreads = readerThreads;
        return RunListingJob(site, item);
    }
    std::vector<std::wstring> CaptionsFrom(std::size_t first) const
    {
        auto all = target.Texts(WM_SET_CAPTION_TEXT);
        // `first` must not exceed the number of captions recorded.
        return std::vector<std::wstring>(all.begin() + static_cast<long>(first), all.end());
    }
    /// The messages from the `first`-th on, and the texts of those of kind `msg`.
    std::vector<CRecordingTarget::Message> MessagesFrom(std::size_t first) const
    {
        // Taken from one Messages() snapshot, so each message keeps its place in arrival order.
        auto all = target.Messages();
        return std::vector<CRecordingTarget::Message>(all.begin() + static_cast<long>(first), all.end());
    }
    std::vector<std::wstring> TextsFrom(unsigned msg, std::size_t first) const
    {
        std::vector<std::wstring> out;
        for (const auto& m : MessagesFrom(first))
            if (m.msg == msg)
                out.push_back(m.text);
        return out;
    }
    // Names only, without the folder. Used to check which temporary files a job left behind.
    std::vector<std::wstring> WorkFolderFiles() const
    {
        std::vector<std::wstring> names;
        for (const auto& e : std::filesystem::directory_iterator(ToFsPath(work.Path())))
            names.push_back(FromFsPath(e.path().filename()));
        return names;
    }

    MailboxModel model;
    // An alias into the model, so a test can clear or read the scanned entries directly.
    std::vector<MboxFileEntry>& entries = model.entries;
    // `dir` holds the mailbox files and `work` the temporary and preview files. Each is removed
    // with the fixture.
    CJobDir dir;
    CJobDir work;
    CRecordingViewer viewer;
    // Members are built in the order they are declared, so `viewer` exists before `target`, which
    // is built from it.
    test::CPreviewFrame target{viewer};
    CRecordingTree tree;
    CRecordingGrid grid;
};

// Item 2 is the folder item under item 1, the file.
TEST_F(ListingTest, ThreeMailsFillTheGridAndPreviewTheTopRow)
{
    Scan({dir.Write(L"Inbox.mbox", Mbox(3))});
    const std::size_t logBefore = target.Texts(WM_APPEND_LOG).size();
    EXPECT_EQ(List(2), 1);  // the folder item

    // The folder's name first, then one "[k / 3]" caption per row as it is added, then the final
    // row count alone.
    const std::vector<std::wstring> captions = {L"Inbox.mbox", L"Inbox.mbox [1 / 3]", L"Inbox.mbox [2 / 3]",
                                                L"Inbox.mbox [3 / 3]", L"Inbox.mbox [3]"};
    EXPECT_EQ(CaptionsFrom(0), captions);
    auto log = target.Texts(WM_APPEND_LOG);
    // Drops the log lines from the scan, so only the listing's lines are compared.
    log.erase(log.begin(), log.begin() + static_cast<long>(logBefore));
    EXPECT_EQ(log, (std::vector<std::wstring>{L"Please wait while Inbox.mbox folder is scanning....",
                                              L"Displaying email items.", L"Click on emails items to see preview."}));
    const auto rows = grid.Rows();
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // mailIndex is 0-based, so row i holds the mail with the subject "mail i+1".
        EXPECT_EQ(rows[i].mailIndex, static_cast<LPARAM>(i));
        EXPECT_EQ(rows[i].info.strSubject, L"mail " + std::to_wstring(i + 1));
        EXPECT_EQ(rows[i].info.strTo, L"r@y.example");
    }
    EXPECT_EQ(viewer.subject, L"mail 1");
    EXPECT_EQ(viewer.to, L"r@y.example");
    EXPECT_FALSE(viewer.date.empty());
    // Only the preview's file is left: every temporary mail file of the listing was deleted.
    const auto files = WorkFolderFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].substr(files[0].size() - 4), L".mht");
    EXPECT_EQ(target.Texts(WM_NAVIGATE_PREVIEW).back(), work.Path() + files[0]);
    // The last progress message has wParam 0, which hides the progress bar.
    EXPECT_EQ(target.Params(WM_SHOW_PROGRESS).back(), 0u);
    EXPECT_EQ(ProcessBusyFlag().Get(), 0);
}

// The hook clears the busy flag when the tenth row's caption arrives. The listing still returns 1
// and keeps the 10 rows, and its final caption counts 10. The top row is still previewed and the
// progress position ends at 100.
TEST_F(ListingTest, StopAfterTenOfAHundred)
{
    Scan({dir.Write(L"Inbox.mbox", Mbox(100))});
    target.OnEach([](const CRecordingTarget::Message& m) {
        if (m.msg == WM_SET_CAPTION_TEXT && m.text == L"Inbox.mbox [10 / 100]")
            ProcessBusyFlag().Set(0);
    });
    EXPECT_EQ(List(2), 1);
    EXPECT_EQ(grid.Rows().size(), 10u);
    EXPECT_EQ(target.Texts(WM_SET_CAPTION_TEXT).back(), L"Inbox.mbox [10]");
    EXPECT_EQ(viewer.subject, L"mail 1");
    EXPECT_EQ(target.Params(WM_SET_PROGRESS_POS).back(), 100u);
    EXPECT_EQ(target.Params(WM_SHOW_PROGRESS).back(), 0u);
}

TEST_F(ListingTest, FileItemAndEmptyFolderListNothing)
{
    // "From" alone makes a second mailbox with no mails. Its file and folder items are 3 and 4.
    Scan({dir.Write(L"Inbox.mbox", Mbox(2)), dir.Write(L"empty.mbox", "From")});
    // A file item is not a folder: it returns 0 and lists nothing, but still clears the busy flag.
    EXPECT_EQ(List(1), 0);  // the file item
    EXPECT_TRUE(grid.Rows().empty());
    EXPECT_EQ(ProcessBusyFlag().Get(), 0);

    ProcessBusyFlag().Set(1);
    const std::size_t logBefore = target.Texts(WM_APPEND_LOG).size();
    EXPECT_EQ(List(4), 1);  // the empty file's folder item
    EXPECT_TRUE(grid.Rows().empty());
    EXPECT_EQ(target.Texts(WM_SET_CAPTION_TEXT).back(), L"empty.mbox");
    // The empty folder gets the two opening log lines but no closing line, and nothing is
    // previewed.
    EXPECT_EQ(target.Texts(WM_APPEND_LOG).size(), logBefore + 2);  // no closing line
    EXPECT_EQ(viewer.headers, 0);
}

TEST_F(ListingTest, MailsTheShrunkenFileNoLongerHoldsAreLoggedAndSkipped)
{
    const std::wstring path = dir.Write(L"Inbox.mbox", Mbox(5));
    Scan({path});
    // Cutting 10 bytes off the end shortens the last mail. That mail is logged by number and path
    // and gets no row.
    std::filesystem::resize_file(ToFsPath(path), std::filesystem::file_size(ToFsPath(path)) - 10);
    EXPECT_EQ(List(2), 1);
    EXPECT_EQ(grid.Rows().size(), 4u);
    const auto log = target.Texts(WM_APPEND_LOG);
    const bool named = std::any_of(log.begin(), log.end(), [&](const std::wstring& line) {
        return line.find(L"Mail 5 of " + path) == 0;
    });
    EXPECT_TRUE(named);
}

// When no temporary file can be made, one log line counts the mails, in singular or plural. Tree,
// entries and file count are reset in each case, so each scan starts empty.
TEST_F(ListingTest, MailsWithoutATemporaryFileAreCountedInOneLogLine)
{
    struct Case {
        int mails;
        std::wstring counted;  // the line's start up to the mailbox, and after it
        std::wstring verb;
    };
    const Case cases[] = {{3, L"3 mails of ", L" were not listed"}, {1, L"1 mail of ", L" was not listed"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mails);
        tree.RemoveAllItems();
        entries.clear();
        model.fileCount = 0;
        const std::wstring path = dir.Write(L"Inbox" + std::to_wstring(c.mails) + L".mbox", Mbox(c.mails));
        ProcessBusyFlag().Set(1);
        Scan({path});
        // A folder that exists but takes no new file, as /proc is.
        const std::wstring unwritable = L"/proc/";
        ListingJobSite site{test::MakeJobContext(&target, model, &tree, &grid, &viewer, unwritable)};
        site.batchInterval = std::chrono::milliseconds(0);
        const std::size_t logBefore = target.Texts(WM_APPEND_LOG).size();
        grid.RemoveAll();
        EXPECT_EQ(RunListingJob(site, 2), 1);
        EXPECT_TRUE(grid.Rows().empty());
        const auto log = TextsFrom(WM_APPEND_LOG, 0);
        const std::vector<std::wstring> lines(log.begin() + static_cast<long>(logBefore), log.end());
        ASSERT_EQ(lines.size(), 3u);  // the two opening lines and the one for the mails
        // rfind(prefix, 0) == 0 checks that the line starts with the count, the path, the verb and
        // the folder. The reason after the last ": " is left open.
        EXPECT_EQ(lines[2].rfind(c.counted + path + c.verb + L": no temporary file can be created in " + unwritable +
                                     L": ",
                                 0),
                  0u)
            << ToUtf8(lines[2]);
    }
}

// Each mail's body has 5 + 3 * i bytes, so mails differ in length. After mails 5 and 6 swap, the
// offsets from the scan point at the wrong bytes for those two, while mail 7 onward starts where
// it did.
TEST_F(ListingTest, MailsOfAMailboxRewrittenSinceTheScanAreNamedByTheListingAndThePreview)
{
    // Mails of lengths of their own; mails 5 and 6 then change places, the file keeping its size.
    std::vector<std::string> mails;
    for (int i = 1; i <= 12; ++i)
        mails.push_back(MboxMail(i, "", std::string(static_cast<std::size_t>(5 + i * 3), 'x') + "\n"));
    std::string bytes, swapped;
    for (int i = 0; i < 12; ++i) {
        bytes += (i ? "\n" : "") + mails[static_cast<std::size_t>(i)];
        // Index 4 takes mail 6 and index 5 takes mail 5. Every other index keeps its own mail.
        const int at = i == 4 ? 5 : i == 5 ? 4 : i;
        swapped += (i ? "\n" : "") + mails[static_cast<std::size_t>(at)];
    }
    // Same total size, so only the content, not the length, shows the change.
    ASSERT_EQ(swapped.size(), bytes.size());
    const std::wstring path = dir.Write(L"Inbox.mbox", bytes);
    Scan({path});
    ASSERT_EQ(List(2), 1);
    ASSERT_EQ(grid.Rows().size(), 12u);
    {
        // Opened for reading and writing, so the file is overwritten in place and not cut short.
        std::fstream f(ToFsPath(path), std::ios::in | std::ios::out | std::ios::binary);
        f.write(swapped.data(), static_cast<std::streamsize>(swapped.size()));
    }
    const std::wstring changed = L" was not processed: the mailbox has changed since it was scanned";

    // The preview of mail 5's row, listed before the change: the log names it and nothing is shown.
    const std::size_t shown = target.Texts(WM_NAVIGATE_PREVIEW).size();
    PreviewJobSite preview{Job(), FolderEntry(tree, model, 2)};
    // Row 4 is mail 5. Its bytes changed, so the preview logs it and navigates nowhere.
    ShowMailPreview(preview, 4);
    EXPECT_EQ(target.Texts(WM_APPEND_LOG).back(), L"Mail 5 of " + path + changed);
    EXPECT_EQ(target.Texts(WM_NAVIGATE_PREVIEW).size(), shown);
    ShowMailPreview(preview, 6);  // mail 7 is where it was
    EXPECT_EQ(target.Texts(WM_NAVIGATE_PREVIEW).size(), shown + 1);

    // Listed again: no row for mails 5 and 6, a log line for each, every other row its own mail.
    grid.RemoveAll();
    const std::size_t first = target.Messages().size();
    ProcessBusyFlag().Set(1);
    // A fresh listing reads the changed file: mails 5 and 6 get one log line each and no row.
    ASSERT_EQ(List(2), 1);
    const auto rows = grid.Rows();
    ASSERT_EQ(rows.size(), 10u);
    for (const auto& row : rows)
        EXPECT_EQ(row.info.strSubject, L"mail " + std::to_wstring(row.mailIndex + 1));
    const auto log = TextsFrom(WM_APPEND_LOG, first);
    EXPECT_EQ(std::count(log.begin(), log.end(), L"Mail 5 of " + path + changed), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), L"Mail 6 of " + path + changed), 1);
}

/// The threads of this process (Linux: the entries of /proc/self/task); 0 where that cannot be told.
std::size_t ThreadCount()
{
    // With an error code and no throw, a missing /proc/self/task makes the count 0 instead of
    // raising an exception.
    std::error_code ec;
    std::size_t n = 0;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec))
        ++n;
    return ec ? 0 : n;
}

// The scan leaves the file closed, so the listing opens whatever is at the path now. A removed
// file lists nothing, a replaced file lists only the mail still at its offset, and a kept file
// lists all 3. Each mail past the listed ones is logged once as changed.
TEST_F(ListingTest, AMailboxThatWentOrWasReplacedSinceTheScanIsNamedAsChanged)
{
    // The scan leaves its mailboxes closed: the listing opens the file that is there now.
    enum class After { Removed, Replaced, Kept };
    struct Case {
        After after;
        std::size_t rows;
    };
    const Case cases[] = {{After::Removed, 0}, {After::Replaced, 1}, {After::Kept, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.after));
        tree.RemoveAllItems();
        entries.clear();
        model.fileCount = 0;
        const std::wstring path = dir.Write(L"Inbox.mbox", Mbox(3));
        ProcessBusyFlag().Set(1);  // the listing before cleared it
        Scan({path});
        ASSERT_FALSE(entries[0].pMboxFile->IsOpen());
        if (c.after == After::Removed) {
            std::filesystem::remove(ToFsPath(path));
        } else if (c.after == After::Replaced) {
            // Another file under the name: its first mail is where the index says, the others are not.
            const std::wstring other = dir.Write(L"other.mbox", MboxMail(1) + "\n" + MboxMail(2, "X-Longer: yes\n") +
                                                                    "\n" + MboxMail(3));
            std::filesystem::rename(ToFsPath(other), ToFsPath(path));
        }
        grid.RemoveAll();
        const std::size_t first = target.Messages().size();
        ProcessBusyFlag().Set(1);
        ASSERT_EQ(List(2), 1);
        EXPECT_EQ(grid.Rows().size(), c.rows);
        const auto log = TextsFrom(WM_APPEND_LOG, first);
        const std::wstring changed = L" was not processed: the mailbox has changed since it was scanned";
        for (std::size_t mail = c.rows + 1; mail <= 3; ++mail)
            EXPECT_EQ(std::count(log.begin(), log.end(), L"Mail " + std::to_wstring(mail) + L" of " + path + changed),
                      1)
                << mail;
        // The mailbox is removed at the end of each case, so the next case writes and scans it
        // afresh.
        std::filesystem::remove(ToFsPath(path));
    }
}

TEST_F(ListingTest, RowsAndLogLinesComeInMailOrderWhateverTheReaderThreads)
{
    // Mails 8, 9 and 31 (1-based) start after they end: each is logged and gets no row, the mail before each
    // still reads as itself.
    constexpr int kMails = 40;
    const std::wstring path = dir.Write(L"Inbox.mbox", Mbox(kMails));
    Scan({path});
    // A reference into the scanned file's offsets, so changing them changes what the listing
    // reads.
    std::vector<std::uint64_t>& offsets = entries[0].pMboxFile->m_offsets;
    const std::vector<std::size_t> unreadable = {7, 8, 30};  // 0-based
    // Done from the back: index 8 is set first to one past the start of 9, then index 7 to one
    // past the new start of 8. Going forward, index 7 would be set from the old start of 8, which
    // still lies before 8's new start, and mail 8 would stay readable.
    for (auto k = unreadable.rbegin(); k != unreadable.rend(); ++k)
        offsets[*k] = offsets[*k + 1] + 1;
    const std::vector<std::uint64_t> damaged = offsets;

    for (unsigned threads : {0u, 1u, 3u, 8u}) {
        SCOPED_TRACE("reader threads: " + std::to_string(threads));
        // Each thread count starts from the same damaged offsets.
        offsets = damaged;
        grid.RemoveAll();
        const std::size_t first = target.Messages().size();
        ProcessBusyFlag().Set(1);
        ASSERT_EQ(List(2, threads), 1);

        std::vector<std::wstring> expectedCaptions = {L"Inbox.mbox"};
        std::vector<LPARAM> expectedIndices;
        std::vector<std::wstring> expectedFailures;
        // The expected result: 37 rows in mail order, with one caption "[k / 40]" per row and one
        // failure prefix for each unreadable mail.
        for (std::size_t i = 0; i < kMails; ++i) {
            if (std::find(unreadable.begin(), unreadable.end(), i) != unreadable.end()) {
                expectedFailures.push_back(MailFailureLine(path, i + 1, L""));
                continue;
            }
            expectedIndices.push_back(static_cast<LPARAM>(i));
            expectedCaptions.push_back(L"Inbox.mbox [" + std::to_wstring(expectedIndices.size()) + L" / " +
                                       std::to_wstring(kMails) + L"]");
        }
        expectedCaptions.push_back(L"Inbox.mbox [" + std::to_wstring(expectedIndices.size()) + L"]");

        const auto rows = grid.Rows();
        ASSERT_EQ(rows.size(), expectedIndices.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            EXPECT_EQ(rows[r].mailIndex, expectedIndices[r]);
            EXPECT_EQ(rows[r].info.strSubject, L"mail " + std::to_wstring(expectedIndices[r] + 1));
        }
        EXPECT_EQ(TextsFrom(WM_SET_CAPTION_TEXT, first), expectedCaptions);

        // Each failure is logged between the row of the mail before it and the row of the mail after it.
        std::vector<std::wstring> failures;
        std::wstring captionBefore;
        for (const auto& m : MessagesFrom(first)) {
            // Keeps the latest caption, which is the last row added before the next log line.
            if (m.msg == WM_SET_CAPTION_TEXT)
                captionBefore = m.text;
            if (m.msg != WM_APPEND_LOG || m.text.rfind(L"Mail ", 0) != 0)
                continue;
            // The line up to and including its first ": ", compared against MailFailureLine with
            // an empty reason.
            const std::wstring prefix = m.text.substr(0, m.text.find(L": ") + 2);
            failures.push_back(prefix);
            // "Mail " is 5 characters, so the number starts at offset 5.
            const std::size_t mail = std::stoul(m.text.substr(5));  // 1-based
            // Rows for readable mails with lower numbers. For mail 8 that is 7 (mails 1 to 7), for
            // mail 9 still 7, and for mail 31 it is 28.
            const std::size_t rowsBefore = static_cast<std::size_t>(
                std::count_if(expectedIndices.begin(), expectedIndices.end(),
                              [&](LPARAM i) { return static_cast<std::size_t>(i) < mail - 1; }));
            EXPECT_EQ(captionBefore, L"Inbox.mbox [" + std::to_wstring(rowsBefore) + L" / 40]") << prefix;
        }
        EXPECT_EQ(failures, expectedFailures);
        EXPECT_EQ(viewer.subject, L"mail 1");
        EXPECT_EQ(ProcessBusyFlag().Get(), 0);
    }
}

// Stopping at the tenth of 600 rows, with mails read on the job's thread or on 4 reader threads,
// leaves 10 rows. The thread count returns to what it was, and only the top row's preview file
// remains.
TEST_F(ListingTest, StopWithSeveralReaderThreadsLeavesNoThreadAndNoMailFile)
{
    Scan({dir.Write(L"Inbox.mbox", Mbox(600))});
    for (unsigned threads : {0u, 4u}) {
        SCOPED_TRACE("reader threads: " + std::to_string(threads));
        grid.RemoveAll();
        // Emptied before each run, so a file left by the previous run would not be counted.
        DeleteFolderContents(work.Path());
        const std::size_t first = target.Messages().size();
        target.OnEach([](const CRecordingTarget::Message& m) {
            if (m.msg == WM_SET_CAPTION_TEXT && m.text == L"Inbox.mbox [10 / 600]")
                ProcessBusyFlag().Set(0);
        });
        const std::size_t threadsBefore = ThreadCount();
        ProcessBusyFlag().Set(1);
        ASSERT_EQ(List(2, threads), 1);
        EXPECT_EQ(ThreadCount(), threadsBefore);
        EXPECT_EQ(grid.Rows().size(), 10u);
        EXPECT_EQ(TextsFrom(WM_SET_CAPTION_TEXT, first).back(), L"Inbox.mbox [10]");
        EXPECT_EQ(viewer.subject, L"mail 1");
        // Nothing but the top row's preview is left: no mail file, no reader thread's folder.
        const auto files = WorkFolderFiles();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].substr(files[0].size() - 4), L".mht");
        EXPECT_EQ(target.Params(WM_SHOW_PROGRESS).back(), 0u);
        EXPECT_EQ(ProcessBusyFlag().Get(), 0);
    }
}

// IMM records start at "MIME-Version". A "[%ImFilePath%]" line marks an attachment, giving the
// first row its attachment flag. The preview lists the marked names after the last backslash,
// leaves out the RTF body, and shows no label.
TEST_F(ListingTest, ImmMailsGetRawFieldsAndTheirMarkersMarkAttachments)
{
    const std::string imm =
        "MIME-Version: 1.0\r\nFrom: Ann <ann@x.org>\r\nTo: Bob <bob@y.org>\r\nSubject: first\r\n\r\n"
        "Body\r\n[%ImFilePath%]--sub\\a.doc\r\n[%ImFilePath%]b.txt\r\n[%ImFilePath%]RTF-BODY.RTF\r\n"
        "\r\nMIME-Version: 1.0\r\nFrom: Cy <cy@x.org>\r\nSubject: second\r\n\r\nplain\r\n";
    Scan({dir.Write(L"box.imm", imm)});
    ASSERT_EQ(List(2), 1);
    const auto rows = grid.Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].info.bHasAttachments);
    EXPECT_FALSE(rows[1].info.bHasAttachments);
    EXPECT_EQ(rows[1].info.strSubject, L"second");
    // The preview of the top row lists the markers' names without a label.
    EXPECT_EQ(viewer.names, (std::vector<std::wstring>{L"a.doc", L"b.txt"}));
    EXPECT_TRUE(viewer.label.empty());
    // The preview does not leave attachment entries on the mailbox file.
    EXPECT_TRUE(entries[0].pMboxFile->m_attachmentEntries.empty());
}

// After a save that walks both mailboxes, ending on B, previewing row 1 shows the mail of the
// folder that was listed, not the last one saved.
TEST_F(ListingTest, ARowClickAfterASaveOfEveryMailboxPreviewsTheListedFolder)
{
    // Two mailboxes whose mails tell them apart; the save walks both, the second last.
    const auto tagged = [](const std::string& tag) {
        std::string bytes = Mbox(2);
        // Inserts the tag after "Subject: ", which is 9 characters, so "Subject: mail 1" becomes
        // "Subject: A mail 1". The next search starts at the tag, past this subject.
        for (std::size_t at = 0; (at = bytes.find("Subject: mail ", at)) != std::string::npos; at += 9)
            bytes.insert(at + 9, tag + " ");
        return bytes;
    };
    Scan({dir.Write(L"A.mbox", tagged("A")), dir.Write(L"B.mbox", tagged("B"))});
    const struct {
        IFolderTreePort::Item folder;
        std::wstring subject;
    } cases[] = {{2, L"A mail 2"}, {4, L"B mail 2"}};
    for (const auto& c : cases) {
        grid.RemoveAll();
        ProcessBusyFlag().Set(1);
        ASSERT_EQ(List(c.folder), 1);

        CJobDir out;
        CRunState runState;
        runState.m_strTempBaseFolder = work.Path();
        SaveJobContext save{Job()};
        save.runState = &runState;
        // Two mailboxes of two mails give 4 saved.
        const SaveTally tally = SaveEmlThreadProc(save, EmlSaveOptions{out.Path(), false});
        ASSERT_EQ(tally.saved, 4);
        ASSERT_EQ(target.Texts(WM_SHOW_JOB_MESSAGE).back(), kMsgSavingCompleted);

        ProcessBusyFlag().Set(1);
        viewer.ResetPreview();
        PreviewJobSite preview{Job(), FolderEntry(tree, model, c.folder)};
        ShowMailPreview(preview, 1);
        EXPECT_EQ(viewer.subject, c.subject) << "listed folder " << c.folder;
    }
}

// When the grid throws, the listing returns 0 and keeps the rows already added. It logs the
// failing mail with the error's text and previews nothing. It hides the progress, clears the busy
// flag and leaves the work folder empty, and the next listing of the folder works.
TEST_F(ListingTest, AnErrorEndsTheListingWithItsMailNamedAndTheRowsSoFarKept)
{
    // The grid fails as the third mail's row is handed over, with the mails read on the job's thread or ahead.
    for (const unsigned readers : {0u, 2u}) {
        SCOPED_TRACE(readers);
        const std::wstring box = dir.Write(L"Inbox.mbox", Mbox(5));
        Scan({box});
        const std::size_t logBefore = target.Texts(WM_APPEND_LOG).size();
        // The counter lives in the lambda, so the third batch, the third mail's row with a 0
        // interval, throws.
        grid.onAddRows = [batches = 0](int) mutable {
            if (++batches == 3)
                throw std::runtime_error("the grid went away");
        };
        EXPECT_EQ(List(2, readers), 0);
        EXPECT_EQ(grid.Rows().size(), 2u);
        const auto log = target.Texts(WM_APPEND_LOG);
        EXPECT_EQ(std::count(log.begin() + static_cast<long>(logBefore), log.end(),
                             L"Mail 3 of " + box +
                                 L" was not processed: the listing ended on an unexpected error: the grid went away"),
                  1);
        EXPECT_EQ(viewer.headers, 0);  // nothing previewed
        EXPECT_EQ(target.Params(WM_SHOW_PROGRESS).back(), 0u);
        EXPECT_EQ(ProcessBusyFlag().Get(), 0);
        EXPECT_TRUE(WorkFolderFiles().empty());  // the reader threads and their files are gone

        // The next listing of the same folder works.
        grid.onAddRows = nullptr;
        grid.RemoveAll();
        ProcessBusyFlag().Set(1);
        EXPECT_EQ(List(2, readers), 1);
        EXPECT_EQ(grid.Rows().size(), 5u);
        EXPECT_EQ(viewer.subject, L"mail 1");
        ProcessBusyFlag().Set(1);
        // Everything is reset so the next reader count scans and lists from an empty model, tree,
        // grid, viewer and work folder.
        tree.RemoveAllItems();
        model.ReleaseAll();
        model.fileCount = 0;
        grid.RemoveAll();
        viewer.ResetPreview();
        viewer.headers = 0;
        DeleteFolderContents(work.Path());
    }
}

TEST_F(ListingTest, TheTopRowsPreviewTakesTheListedEntryWithoutAskingTheTree)
{
    const std::wstring box = dir.Write(L"box.mbox", Mbox(2));
    Scan({box});
    // Once the rows are in, the tree no longer names the folder: the preview at the end of the listing still
    // shows the top row's mail, from the entry the listing holds.
    grid.onAddRows = [&](int) { tree.RemoveAllItems(); };
    EXPECT_EQ(List(2), 1);
    EXPECT_EQ(grid.Rows().size(), 2u);
    EXPECT_EQ(viewer.subject, L"mail 1");
    // The preview still ran once, taking the entry the listing already held rather than asking the
    // tree.
    EXPECT_EQ(target.Texts(WM_NAVIGATE_PREVIEW).size(), 1u);
}

TEST_F(ListingTest, AnErrorInThePreviewCostsThatPreviewOnly)
{
    const std::string imm = "MIME-Version: 1.0\r\nSubject: first\r\n\r\nBody\r\n[%ImFilePath%]b.txt\r\n"
                            "\r\nMIME-Version: 1.0\r\nSubject: second\r\n\r\n[%ImFilePath%]c.txt\r\n";
    const std::wstring box = dir.Write(L"box.imm", imm);
    Scan({box});
    // Each preview fails when it shows its header. std::bad_alloc is logged as "not enough
    // memory".
    viewer.onShowHeader = [] { throw std::bad_alloc(); };
    // The top row's preview at the end of the listing, then a row clicked later.
    EXPECT_EQ(List(2), 1);
    EXPECT_EQ(grid.Rows().size(), 2u);
    PreviewJobSite site{Job(), FolderEntry(tree, model, 2)};
    ShowMailPreview(site, 1);
    const auto log = target.Texts(WM_APPEND_LOG);
    // One log line each: mail 1 from the end-of-listing preview, mail 2 from the later click.
    for (const wchar_t* mail : {L"Mail 1 of ", L"Mail 2 of "})
        EXPECT_EQ(std::count(log.begin(), log.end(),
                             mail + box + L" was not processed: the preview ended on an unexpected error: "
                                          L"not enough memory"),
                  1)
            << mail;
    EXPECT_TRUE(entries[0].pMboxFile->m_attachmentEntries.empty());
    EXPECT_EQ(target.Params(WM_SHOW_PROGRESS).back(), 0u);
    EXPECT_EQ(ProcessBusyFlag().Get(), 0);
}

// Of the three parts, the text part is the body and the PDF is listed as an attachment. The part
// named rtf-body.rtf is left out of the attachment list.
TEST_F(ListingTest, PreviewListsAttachmentPartsButNotTheRtfBody)
{
    const std::string parts =
        "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n";
    const std::string body =
        "--b\nContent-Type: text/plain\n\nhello\n--b\nContent-Type: application/pdf; name=\"a.pdf\"\n"
        "Content-Disposition: attachment; filename=\"a.pdf\"\n\nxx\n--b\nContent-Type: application/rtf\n"
        "Content-Disposition: attachment; filename=\"rtf-body.rtf\"\n\nyy\n--b--\n";
    Scan({dir.Write(L"Inbox.mbox", MboxMail(1, parts, body) + "\n" + MboxMail(2))});
    ASSERT_EQ(List(2), 1);
    EXPECT_EQ(viewer.label, L"Attachments: ");
    EXPECT_EQ(viewer.names, std::vector<std::wstring>{L"a.pdf"});

    // Previewing the second mail leaves only its file in the work folder.
    ProcessBusyFlag().Set(1);
    viewer.ResetPreview();
    PreviewJobSite site{Job(), FolderEntry(tree, model, 2)};
    ShowMailPreview(site, 1);
    EXPECT_EQ(viewer.subject, L"mail 2");
    EXPECT_TRUE(viewer.names.empty());
    // The first preview's file is gone, and only the second mail's file is left.
    EXPECT_EQ(WorkFolderFiles().size(), 1u);
    // No such row: nothing is shown.
    const int headers = viewer.headers;
    // Row 7 does not exist: the header count does not change, so nothing was shown.
    ShowMailPreview(site, 7);
    EXPECT_EQ(viewer.headers, headers);
}

TEST_F(ListingTest, PreviewOfAnLfAndACrlfCopyShowsTheSameParts)
{
    // The same odd MIME mails, one copy with LF line ends and one with CRLF. Each copy's folder is
    // listed and every row previewed.
    Scan({dir.Write(L"lf.mbox", test::OddMimeMailbox("\n")), dir.Write(L"crlf.mbox", test::OddMimeMailbox("\r\n"))});
    struct Shown {
        std::wstring subject, label;
        std::vector<std::wstring> names;
        std::wstring text, html;   // the bodies the browser's page is made of, line ends as LF
        bool operator==(const Shown&) const = default;
    };
    const auto lf = [](std::wstring s) {
        // Removes the '\r' of each "\r\n", so both copies compare with LF line ends.
        for (std::size_t at; (at = s.find(L"\r\n")) != std::wstring::npos;) s.erase(at, 1);
        return s;
    };
    std::vector<Shown> copies[2];
    const auto nodes = tree.Nodes();
    int copy = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // Nodes without a parent are file items; the folders are their children. A node's item id
        // is its index plus one.
        if (nodes[i].parent == 0)
            continue;   // a file item
        ASSERT_LT(copy, 2);
        ProcessBusyFlag().Set(1);
        ASSERT_EQ(List(static_cast<IFolderTreePort::Item>(i + 1)), 1);
        for (int row = 0; row < static_cast<int>(test::OddMimeMails().size()); ++row) {
            ProcessBusyFlag().Set(1);
            viewer.ResetPreview();
            PreviewJobSite site{Job(), FolderEntry(tree, model, static_cast<IFolderTreePort::Item>(i + 1))};
            ShowMailPreview(site, row);
            const auto files = WorkFolderFiles();
            ASSERT_EQ(files.size(), 1u);
            CAdoStream stream;
            ASSERT_TRUE(stream.Open());
            // The preview's .mht file is read back as a message to get the text and HTML bodies
            // the page was made from.
            stream.LoadFromFile(work.Path() + kPathSeparator + files[0]);
            CCdoMessage message;
            message.OpenObject(stream, L"_Stream");
            copies[copy].push_back({viewer.subject, viewer.label, viewer.names, lf(message.TextBody()),
                                    lf(message.HTMLBody())});
        }
        ++copy;
    }
    ASSERT_EQ(copy, 2);
    // Every field matches for every row of the two copies.
    EXPECT_TRUE(copies[0] == copies[1]);
    // Subject, attachment names, text and HTML body (a part's last line break belongs to its delimiter line).
    const std::vector<std::tuple<std::wstring, std::vector<std::wstring>, std::wstring, std::wstring>> expected = {
        {L"Small t part", {L"invoice.pdf"}, L"Invoice attached.", L""},
        {L"PDF only", {L"scan.pdf"}, L"", L""},
        {L"Forwarded", {}, L"See the mail below.", L""},
        {L"Delivery report", {}, L"Delivery failed.", L""},
        {L"Named inline note", {L"note.txt", L"scan.pdf"}, L"Note text.", L""},
        {L"No blank line", {}, L"Dear Sir: hello\nsecond line", L"<p>Dear Sir</p>"},
        {L"Plain", {}, L"Just text.\n", L""},
    };
    // The expected values are checked against the CRLF copy. After the equality above, they hold
    // for the LF copy too.
    ASSERT_EQ(copies[1].size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(copies[1][k].subject, std::get<0>(expected[k]));
        EXPECT_EQ(copies[1][k].names, std::get<1>(expected[k]));
        EXPECT_EQ(copies[1][k].text, std::get<2>(expected[k]));
        EXPECT_EQ(copies[1][k].html, std::get<3>(expected[k]));
    }
}

// The blank page has the .html extension and a name starting with "Tmp". It is exactly 110 bytes
// and begins with the UTF-16 little-endian byte order mark followed by '<' as a two-byte unit.
TEST(PreviewJob, BlankPageIsExactly110Bytes)
{
    CJobDir dir;
    const std::wstring page = CreateBlankPreviewPage(dir.Path());
    EXPECT_EQ(page.substr(page.size() - 5), L".html");
    EXPECT_EQ(GetFileNameFromPath(page).substr(0, 3), L"Tmp");
    const std::string bytes = test::ReadFileBytes(page);
    ASSERT_EQ(bytes.size(), 110u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\xFF\xFE<\0", 4));
}

TEST(PreviewJob, DateFallbacks)
{
    struct Case {
        std::optional<double> received;
        std::optional<double> sent;
        std::wstring text;
    };
    // 44269.378553240741 is 2021-03-14 09:05:07.
    const double march = 44269.0 + (9 * 3600 + 5 * 60 + 7) / 86400.0;
    // A usable received date wins over the sent date. An absent or 0.0 received date falls back to
    // the sent one, and both unusable give an empty text. NaN or 1e9 as the received date gives
    // "Invalid DateTime" even with a good sent date.
    const Case cases[] = {
        {march, 1.0, L"2021-03-14 09:05:07"},
        {std::nullopt, march, L"2021-03-14 09:05:07"},
        {0.0, march, L"2021-03-14 09:05:07"},
        {0.0, 0.0, L""},
        {std::nullopt, std::nullopt, L""},
        {std::nan(""), march, L"Invalid DateTime"},
        {1e9, march, L"Invalid DateTime"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreviewDateText(c.received, c.sent), c.text);
    // Only the part after the last backslash is kept, so the leading "--sub\" is dropped.
    EXPECT_EQ(ImmEntryName(L"--sub\\a.doc"), L"a.doc");
    EXPECT_EQ(ImmEntryName(L"b.txt"), L"b.txt");
}

}  // namespace
}  // namespace vt
