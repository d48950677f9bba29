// The "Recovery Snapshots" commands through the real main window: save and load round trips, the flags
// worked out from the path, a grown mailbox, cancel, the empty snapshot, the empty tree and a damaged file.
#include "window_support.h"

#include "app/snapshot_commands.h"
#include "app/static_viewer.h"
#include "app/velmora_app.h"
#include "os/user_messages.h"
#include "res/control_ids.h"
#include "res/string_table.h"
#include "save/snapshot_file.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <wx/wxcrt.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace vt {
namespace {

using test::CAppHarness;
using test::W;

// Each test runs against the one main window the harness keeps. SetUp empties the recorded message
// boxes, the queued yes/no answers, the busy flag and the log. TearDown waits for any worker and
// then scans an empty path list, so no test inherits entries or tree items. `dir` is declared
// before `dialogs`, so `dialogs` is destroyed first and drops its dialog hook while the folder
// still exists.
class SnapshotWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp, and gtest then skips the test body.
        ASSERT_TRUE(CAppHarness::Start());
        CAppHarness::Boxes().clear();
        CAppHarness::Answers().clear();
        // Clears the busy flag, because a previous test may have left it set, as
        // BusyRefusesBothCommands does on purpose.
        theApp.SetProcessRunning(0);
        Frame().m_pLogList->DeleteAllItems();
    }
    void TearDown() override
    {
        // A load that starts indexing on a worker can outlive its test's assertions. Waiting here
        // keeps that worker from writing into the next test's model. The result is ignored because
        // the cleanup below runs either way.
        CAppHarness::PumpUntil([&] { return !Frame().GetJobRunner().IsWorkerActive(); }, 20000);
        theApp.SetProcessRunning(0);
        // Scanning no paths removes all tree items, releases every entry and drops the log lines
        // and boxes, leaving the window empty.
        test::ScanInto(Frame(), {});
    }
    CMainFrame& Frame() { return CAppHarness::Frame(); }
    void WaitForTheLoad()
    {
        // Both conditions are needed because the busy flag and the worker end separately. An
        // ASSERT inside this helper only returns from the helper, so the calling test goes on
        // after a timeout and reports its own failures too.
        ASSERT_TRUE(CAppHarness::PumpUntil(
            [&] { return theApp.IsProcessRunning() == 0 && !Frame().GetJobRunner().IsWorkerActive(); }, 20000));
    }
    std::vector<test::ShownBox>& Boxes() { return CAppHarness::Boxes(); }
    /// Scans inbox.mbox of two mails, saves the snapshot `name` of it and then adds `added` mails to the mailbox.
    /// The snapshot's path; `inbox` is the mailbox's.
    std::wstring SnapshotOfAGrownInbox(const char* name, int added, std::wstring& inbox)
    {
        // Two mails give the snapshot a known size: the length of MboxOf(2), which
        // GrownMailboxIsIndexedAnewAndLogged uses as `before`.
        inbox = W(dir.Write("inbox.mbox", test::MboxOf(2)));
        test::ScanInto(Frame(), {inbox});
        const std::wstring snapshot = W(dir / name);
        // The queued path is what the save dialog returns. Without it the dialog counts as
        // cancelled and no snapshot is written.
        dialogs.answers.push_back(snapshot);
        Frame().RunCommand(ID_SNAPSHOT_SAVE);
        // Appending after the save makes the file longer than the size the snapshot indexed, so
        // the load sees a changed mailbox. The "late" tag keeps the subjects apart from the first
        // two mails.
        std::ofstream(dir / "inbox.mbox", std::ios::app) << test::MboxOf(added, "late");
        return snapshot;
    }

    test::TempDir dir;
    test::DialogAnswers dialogs;
};

// "Dec-14-2026(09-30-05-AM)"
bool IsSnapshotTime(const std::wstring& t)
{
    // Checks only the shape of the stamp, not its ranges: "Dec-99-0000(99-99-99-PM)" also passes.
    static const wchar_t* const months[] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                            L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
    // The length check comes first, so every index used below (0 to 23) is in range.
    if (t.size() != 24)
        return false;
    bool month = false;
    // Only the first three characters are compared with each month; the "-" at index 3 is checked
    // separately below.
    for (auto m : months)
        month = month || t.compare(0, 3, m) == 0;
    auto digits = [&](size_t at, size_t n) {
        for (size_t i = at; i < at + n; ++i)
            if (t[i] < L'0' || t[i] > L'9')
                return false;
        return true;
    };
    // Positions in "Dec-14-2026(09-30-05-AM)": month 0-2, day 4-5, year 7-10, "(" at 11, hour
    // 12-13, minute 15-16, second 18-19, and "AM)" or "PM)" at 21-23.
    return month && t[3] == L'-' && digits(4, 2) && t[6] == L'-' && digits(7, 4) && t[11] == L'(' &&
           digits(12, 2) && t[14] == L'-' && digits(15, 2) && t[17] == L'-' && digits(18, 2) && t[20] == L'-' &&
           (t.compare(21, 3, L"AM)") == 0 || t.compare(21, 3, L"PM)") == 0);
}

TEST_F(SnapshotWindowTest, SaveWritesEveryEntryAndLoadRebuildsTheTreeWithoutScanning)
{
    const auto inbox = W(dir.Write("mail/inbox.mbox", test::MboxOf(3)));
    // The path is never written before the scan, so its entry is kept without offsets and saved as
    // a record with none.
    const std::wstring missing = W(dir / "mail/later.mbox");  // does not open during the scan
    const auto imm = W(dir.Write("mail/store.imm", "MIME-Version: 1.0\nSubject: a\n\nx\nMIME-Version: 1.0\nSubject: b\n\ny\n"));
    // An "Attachments" folder beside store.imm is what makes its record carry hasAttachmentsFolder
    // = 1.
    std::filesystem::create_directories(dir / "mail/Attachments");
    const auto upper = W(dir.Write("mail/OTHER.IMM", test::MboxOf(2)));
    test::ScanInto(Frame(), {inbox, missing, imm, upper});
    // The offsets are copied now because the load replaces the model's entries and readers.
    const std::vector<std::uint64_t> inboxOffsets = Frame().m_model.entries[0].pMboxFile->m_offsets;
    const std::vector<std::uint64_t> immOffsets = Frame().m_model.entries[2].pMboxFile->m_offsets;
    // Three mails give four offsets: each mail's start plus a final one at the end of the file, so
    // a count shown in the tree is offsets.size() - 1.
    ASSERT_EQ(inboxOffsets.size(), 4u);

    const std::wstring snapshot = W(dir / "scan.TDWSNAP");
    dialogs.answers.push_back(snapshot);
    Frame().RunCommand(ID_SNAPSHOT_SAVE);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_TRUE(dialogs.requests[0].bSave);
    EXPECT_EQ(dialogs.requests[0].strFilter, L".VelmoraTidewell Files (*.TDWSNAP)|*TDWSNAP");
    EXPECT_EQ(dialogs.requests[0].strDefaultExt, L"TDWSNAP");
    EXPECT_TRUE(dialogs.requests[0].bOverwritePrompt);
    EXPECT_TRUE(Boxes().empty());  // no message reports the end
    EXPECT_EQ(theApp.IsProcessRunning(), 0);
    auto lines = test::LogLines(Frame());
    ASSERT_EQ(lines.size(), 1u);
    // The log line is the path, this fixed text with its trailing spaces, and then a time stamp
    // that IsSnapshotTime checks.
    const std::wstring head = snapshot + L" file is saving for Snapshot.    ";
    ASSERT_EQ(lines[0].compare(0, head.size(), head), 0) << ToUtf8(lines[0]);
    EXPECT_TRUE(IsSnapshotTime(lines[0].substr(head.size()))) << ToUtf8(lines[0]);

    // The file, read back by the loader's own parser: every entry in order, the unopened one without offsets.
    std::vector<SnapshotRecord> records;
    std::wstring reason;
    // A return of 1 means success. On failure `reason` holds the text streamed into the assertion
    // message.
    ASSERT_EQ(LoadSnapshotFile(snapshot, records, reason), 1) << ToUtf8(reason);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].path, inbox);
    EXPECT_EQ(records[0].offsets, inboxOffsets);
    EXPECT_TRUE(records[1].offsets.empty());
    EXPECT_EQ(records[2].isImm, 1);
    EXPECT_EQ(records[2].hasAttachmentsFolder, 1);
    EXPECT_EQ(records[3].isImm, 0);

    // Now the second mailbox exists; the load opens it and shows the stored count 0, and reads no mailbox.
    dir.Write("mail/later.mbox", test::MboxOf(5));
    Frame().m_pLogList->DeleteAllItems();
    dialogs.answers.push_back(snapshot);
    Frame().RunCommand(ID_SNAPSHOT_LOAD);
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_FALSE(dialogs.requests[1].bSave);
    EXPECT_EQ(dialogs.requests[1].strFilter, L".VelmoraTidewell Files (*.TDWSNAP)|*TDWSNAP");
    EXPECT_TRUE(dialogs.requests[1].strDefaultExt.empty());
    EXPECT_TRUE(dialogs.requests[1].bFileMustExist);
    EXPECT_TRUE(dialogs.requests[1].bHideReadOnly);
    EXPECT_EQ(dialogs.requests[1].pOwner, &Frame());

    const auto tree = test::ReadTree(*Frame().m_pFolderTree);
    ASSERT_EQ(tree.size(), 4u);
    const wchar_t* folders[] = {L"inbox.mbox(3)", L"later.mbox(0)", nullptr, L"OTHER.IMM(2)"};
    for (size_t i = 0; i < tree.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tree[i].text, records[i].path);
        EXPECT_EQ(tree[i].image, 0);  // a scan gives file items image 1
        // Item data is the entry's 1-based position, on both the file item and its folder item.
        EXPECT_EQ(tree[i].data, static_cast<LPARAM>(i + 1));
        EXPECT_EQ(tree[i].checked, 1);
        EXPECT_TRUE(tree[i].hasFolder);
        EXPECT_EQ(tree[i].folderData, static_cast<LPARAM>(i + 1));
        EXPECT_EQ(tree[i].folderChecked, 1);
        EXPECT_TRUE(tree[i].expanded);
        if (folders[i]) {
            EXPECT_EQ(tree[i].folderText, folders[i]);
        }
    }
    // For example, three offsets would show "store.imm(2)".
    EXPECT_EQ(tree[2].folderText, L"store.imm(" + std::to_wstring(immOffsets.size() - 1) + L")");
    ASSERT_EQ(Frame().m_model.entries.size(), 4u);
    EXPECT_EQ(Frame().m_model.fileCount, 4);
    EXPECT_EQ(Frame().m_model.entries[0].pMboxFile->m_offsets, inboxOffsets);
    EXPECT_TRUE(Frame().m_model.entries[1].pMboxFile->m_offsets.empty());
    // Loaded mailboxes wait closed, as scanned ones do, and open when used.
    EXPECT_FALSE(Frame().m_model.entries[1].pMboxFile->IsOpen());
    EXPECT_TRUE(Frame().m_model.entries[1].pMboxFile->OpenForUse());
    EXPECT_EQ(Frame().m_model.entries[2].pMboxFile->m_offsets, immOffsets);
    EXPECT_EQ(Frame().m_model.entries[2].bIsImm, 1);
    EXPECT_EQ(Frame().m_model.entries[2].bHasAttachmentsFolder, 1);
    // The attachments folder is stored with a trailing separator after "Attachments".
    EXPECT_EQ(Frame().m_model.entries[2].pMboxFile->m_attachmentsFolder, W(dir / "mail/Attachments/"));
    EXPECT_EQ(Frame().m_model.entries[3].bIsImm, 0);  // upper-case ".IMM" is an mbox file
    // The loaded readers send their notifications to the main frame, as scanned ones do.
    EXPECT_EQ(Frame().m_model.entries[0].pMboxFile->m_hNotifyWnd, &Frame());
    EXPECT_EQ(theApp.IsProcessRunning(), 0);
    lines = test::LogLines(Frame());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], L"Loading Snapshot. ");
    EXPECT_EQ(lines[1], L"Loading snapshot process completed.");
    // A finished load ends with exactly one message box owned by the frame, with the app's title
    // as caption.
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, L"Loading snapshot process completed.");
    EXPECT_EQ(Boxes()[0].caption, kAppTitle);
    EXPECT_TRUE(Boxes()[0].owned);
    // A picture of the loaded window for a person to look at, kept when VT_WINDOW_SHOT names a file.
    if (const char* shot = std::getenv("VT_WINDOW_SHOT")) {
        CAppHarness::Pump(500);
        // The pump first gives the window time to paint. The shot is taken only when the variable
        // is set, so normal runs do nothing here.
        EXPECT_EQ(std::system(("import -window root " + std::string(shot)).c_str()), 0);
    }
}

TEST_F(SnapshotWindowTest, ImmFlagsAreWorkedOutFromThePathNotTakenFromTheFile)
{
    const auto imm = W(dir.Write("a/box.imm", "MIME-Version: 1.0\nSubject: a\n\nx\n"));
    const auto mbox = W(dir.Write("a/box.mbox", test::MboxOf(1)));
    const std::wstring snapshot = W(dir / "flags.TDWSNAP");
    // The snapshot is written by hand so its stored flags can contradict the paths. The two
    // numbers before the offsets are the isImm and hasAttachmentsFolder flags, as the records read
    // back in the first test show.
    CSnapshotWriter writer;
    ASSERT_TRUE(writer.Create(snapshot));
    writer.WriteFileCount(2);
    writer.WriteRecord(imm, 0, 0, {0, 31});   // stored as an mbox file
    writer.WriteRecord(mbox, 1, 1, {0, 70});  // stored as ".imm"
    ASSERT_TRUE(writer.Close());
    dialogs.answers.push_back(snapshot);
    Frame().RunCommand(ID_SNAPSHOT_LOAD);
    // Reading the entries only after both the busy flag and the worker are done keeps the checks
    // independent of whether this load indexed anything.
    WaitForTheLoad();
    ASSERT_EQ(Frame().m_model.entries.size(), 2u);
    EXPECT_EQ(Frame().m_model.entries[0].bIsImm, 1);
    // isImm comes from the lower-case ".imm" extension, while the attachments flag depends on a
    // folder beside the file, which none of these files has.
    EXPECT_EQ(Frame().m_model.entries[0].bHasAttachmentsFolder, 0);  // no "Attachments" folder beside it
    EXPECT_EQ(Frame().m_model.entries[1].bIsImm, 0);
    EXPECT_EQ(Frame().m_model.entries[1].bHasAttachmentsFolder, 0);
}

TEST_F(SnapshotWindowTest, GrownMailboxIsIndexedAnewAndLogged)
{
    std::wstring inbox;
    const std::wstring snapshot = SnapshotOfAGrownInbox("grown.TDWSNAP", 3, inbox);
    // The snapshot indexed the two-mail text, so `before` is its length and `after` is that length
    // plus the three appended mails.
    const std::uint64_t before = test::MboxOf(2).size();
    const std::uint64_t after = std::filesystem::file_size(dir / "inbox.mbox");

    Frame().m_pLogList->DeleteAllItems();
    dialogs.answers.push_back(snapshot);
    Frame().RunCommand(ID_SNAPSHOT_LOAD);
    // The command has returned to the window's loop while the worker indexes: Stop is live, the bar shows.
    EXPECT_EQ(theApp.IsProcessRunning(), 1);
    EXPECT_TRUE(Frame().IsCommandEnabled(ID_PROCESS_STOP));
    EXPECT_TRUE(Frame().GetJobRunner().IsWorkerActive());
    WaitForTheLoad();  // a mailbox that changed is indexed on a worker
    EXPECT_EQ(Boxes().back().text, L"Loading snapshot process completed.");
    const auto tree = test::ReadTree(*Frame().m_pFolderTree);
    ASSERT_EQ(tree.size(), 1u);
    // The count is 2 scanned mails plus 3 added, giving 5.
    EXPECT_EQ(tree[0].folderText, L"inbox.mbox(5)");  // the three mails added since are listed too
    // The final offset is the end of the file, so a full new index ends at the grown size.
    EXPECT_EQ(Frame().m_model.entries[0].pMboxFile->m_offsets.back(), after);
    const auto lines = test::LogLines(Frame());
    // Three lines: "Loading Snapshot. ", the line about the changed mailbox, and the completion
    // line.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], L"The mailbox " + inbox + L" has changed since the snapshot was saved (it holds " +
                            std::to_wstring(after) + L" bytes, the snapshot indexed " + std::to_wstring(before) +
                            L"): it is indexed anew.");
    EXPECT_EQ(lines[2], L"Loading snapshot process completed.");
}

TEST_F(SnapshotWindowTest, StopCutsTheNewIndexOfAChangedMailboxShort)
{
    // A hundred thousand appended mails make the new index long enough that Stop reaches it before
    // the walk finishes.
    constexpr int kAdded = 100000;
    std::wstring inbox;
    const std::wstring snapshot = SnapshotOfAGrownInbox("stopped.TDWSNAP", kAdded, inbox);
    const std::uint64_t after = std::filesystem::file_size(dir / "inbox.mbox");

    dialogs.answers.push_back(snapshot);
    Frame().RunCommand(ID_SNAPSHOT_LOAD);
    // The worker waits for the window with its first progress message: Stop comes before its walk goes far.
    ASSERT_TRUE(Frame().GetJobRunner().IsWorkerActive());
    // Queued as the answer to the stop question, so the stop goes ahead without a person.
    CAppHarness::Answers() = {wxYES};  // the question whether to stop
    Frame().RunCommand(ID_PROCESS_STOP);
    // The busy flag drops as soon as Stop is answered, before the worker has wound down.
    EXPECT_EQ(theApp.IsProcessRunning(), 0);
    WaitForTheLoad();
    EXPECT_EQ(Boxes().back().text, L"Loading snapshot process completed.");
    const auto& offsets = Frame().m_model.entries[0].pMboxFile->m_offsets;
    ASSERT_FALSE(offsets.empty());
    // A full index would hold kAdded + 2 mails, so any smaller count shows the walk was cut short.
    EXPECT_LT(offsets.size() - 1, static_cast<std::size_t>(kAdded + 2));  // cut short
    EXPECT_EQ(offsets.back(), after);  // the last mail found runs to the end of the file
    const auto tree = test::ReadTree(*Frame().m_pFolderTree);
    ASSERT_EQ(tree.size(), 1u);
    // The tree shows the shortened count, consistent with the offsets kept.
    EXPECT_EQ(tree[0].folderText, L"inbox.mbox(" + std::to_wstring(offsets.size() - 1) + L")");
}

TEST_F(SnapshotWindowTest, MailboxRewrittenAtTheSameSizeListsOnlyTheMailsStillWhereTheSnapshotSays)
{
    // Five mails of lengths of their own; mails 2 and 3 then change places, the file keeping its size.
    std::vector<std::string> mails;
    // Body lengths 10, 17, 24, 31 and 38 make every mail a different length. Swapping the second
    // and third mails keeps the total size, but their stored start and end no longer frame the
    // same mails, while mails 1, 4 and 5 keep both.
    for (int i = 0; i < 5; ++i)
        mails.push_back("From sender@example.org Mon Dec 14 09:30:05 2026\nSubject: s" + std::to_string(i) + "\n\n" +
                        std::string(static_cast<std::size_t>(10 + 7 * i), 'b') + "\n");
    const std::string before = mails[0] + mails[1] + mails[2] + mails[3] + mails[4];
    const std::string after = mails[0] + mails[2] + mails[1] + mails[3] + mails[4];
    const auto inbox = W(dir.Write("inbox.mbox", before));
    test::ScanInto(Frame(), {inbox});
    const std::wstring snapshot = W(dir / "same.TDWSNAP");
    dialogs.answers.push_back(snapshot);
    Frame().RunCommand(ID_SNAPSHOT_SAVE);
    {
        // Opening with in|out does not truncate, so the write replaces the bytes in place and the
        // size stays the same as when the snapshot was saved.
        std::fstream f(dir / "inbox.mbox", std::ios::in | std::ios::out | std::ios::binary);
        f.write(after.data(), static_cast<std::streamsize>(after.size()));
    }
    dialogs.answers.push_back(snapshot);
    Frame().RunCommand(ID_SNAPSHOT_LOAD);
    // The log is cleared after the load, so the count below sees only what the folder selection
    // logs.
    Frame().m_pLogList->DeleteAllItems();

    wxTreeItemIdValue cookie;
    const wxTreeItemId folder = Frame().m_pFolderTree->GetFirstChild(Frame().m_pFolderTree->GetFirstRootItem(), cookie);
    ASSERT_TRUE(folder.IsOk());
    // The same message the tree sends when a folder is chosen, here with the first file item's
    // folder child.
    SendMessageTo(&Frame(), WM_FOLDER_SELECTED, 0, ItemToLParam(folder));
    ASSERT_TRUE(CAppHarness::PumpUntil(
        [&] { return theApp.IsProcessRunning() == 0 && !Frame().GetJobRunner().IsWorkerActive(); }, 30000));
    // Only mails 1, 4 and 5 reach the grid.
    EXPECT_EQ(Frame().m_pMailGrid->GetRowCount(), 3);
    const auto lines = test::LogLines(Frame());
    for (int n : {2, 3}) {
        const std::wstring line = L"Mail " + std::to_wstring(n) + L" of " + inbox +
                                  L" was not processed: the mailbox has changed since it was scanned";
        // Each of the two changed mails is logged exactly once.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << n;
    }
}

TEST_F(SnapshotWindowTest, MailboxGoneSinceTheSnapshotIsLogged)
{
    const auto inbox = W(dir.Write("inbox.mbox", test::MboxOf(2)));
    test::ScanInto(Frame(), {inbox});
    const std::wstring snapshot = W(dir / "gone.TDWSNAP");
    dialogs.answers.push_back(snapshot);
    Frame().RunCommand(ID_SNAPSHOT_SAVE);
    // The mailbox is removed after the save, so the load can no longer open it.
    std::filesystem::remove(dir / "inbox.mbox");

    Frame().m_pLogList->DeleteAllItems();
    dialogs.answers.push_back(snapshot);
    Frame().RunCommand(ID_SNAPSHOT_LOAD);
    const auto tree = test::ReadTree(*Frame().m_pFolderTree);
    ASSERT_EQ(tree.size(), 1u);
    // A mailbox that cannot be opened gets a file item but no folder child.
    EXPECT_FALSE(tree[0].hasFolder);
    const auto lines = test::LogLines(Frame());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], L"The mailbox " + inbox + L" cannot be opened: it is listed without its mails.");
    EXPECT_EQ(theApp.IsProcessRunning(), 0);
}

TEST_F(SnapshotWindowTest, MailboxCutShorterIsIndexedAnewAndLogged)
{
    const auto inbox = W(dir.Write("inbox.mbox", test::MboxOf(4)));
    test::ScanInto(Frame(), {inbox});
    const std::vector<std::uint64_t> stored = Frame().m_model.entries[0].pMboxFile->m_offsets;
    const std::wstring snapshot = W(dir / "cut.TDWSNAP");
    dialogs.answers.push_back(snapshot);
    Frame().RunCommand(ID_SNAPSHOT_SAVE);
    // Thirty bytes is less than the size the snapshot indexed, so the load indexes the file again.
    std::filesystem::resize_file(dir / "inbox.mbox", 30);

    Frame().m_pLogList->DeleteAllItems();
    dialogs.answers.push_back(snapshot);
    Frame().RunCommand(ID_SNAPSHOT_LOAD);
    WaitForTheLoad();  // a mailbox that changed is indexed on a worker
    // The truncated file yields a single mail running from 0 to its end at 30, so the tree shows a
    // count of 1.
    EXPECT_EQ(Frame().m_model.entries[0].pMboxFile->m_offsets, (std::vector<std::uint64_t>{0, 30}));
    EXPECT_EQ(test::ReadTree(*Frame().m_pFolderTree)[0].folderText, L"inbox.mbox(1)");
    const auto lines = test::LogLines(Frame());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], L"The mailbox " + inbox + L" has changed since the snapshot was saved (it holds 30 bytes, " +
                            L"the snapshot indexed " + std::to_wstring(stored.back()) + L"): it is indexed anew.");
    EXPECT_EQ(theApp.IsProcessRunning(), 0);
}

TEST_F(SnapshotWindowTest, CancellingEitherDialogLeavesTheTreeAsItWas)
{
    const auto inbox = W(dir.Write("inbox.mbox", test::MboxOf(2)));
    test::ScanInto(Frame(), {inbox});
    // With no answer queued, the save dialog returns an empty path, which is a cancel; the load
    // below is cancelled the same way.
    Frame().RunCommand(ID_SNAPSHOT_SAVE);  // no answer queued: cancel
    Frame().RunCommand(ID_SNAPSHOT_LOAD);
    // Both dialogs were still shown, but neither command logged, showed a box or touched the tree.
    EXPECT_EQ(dialogs.requests.size(), 2u);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(test::LogLines(Frame()).empty());
    EXPECT_EQ(theApp.IsProcessRunning(), 0);
    const auto tree = test::ReadTree(*Frame().m_pFolderTree);
    ASSERT_EQ(tree.size(), 1u);
    // Image 1 is what a scan gives file items, and a load gives image 0, so the scan's tree is
    // still there.
    EXPECT_EQ(tree[0].image, 1);  // still the scan's items
    EXPECT_EQ(Frame().m_model.entries.size(), 1u);
}

TEST_F(SnapshotWindowTest, FileOfFourZeroBytesLoadsAsAnEmptyTree)
{
    test::ScanInto(Frame(), {W(dir.Write("inbox.mbox", test::MboxOf(2)))});
    // The four zero bytes are the file count, as the later "huge" file's count read from its first
    // four bytes shows. A count of zero loads as an empty snapshot, not an error.
    const auto snapshot = dir.Write("empty.TDWSNAP", std::string(4, '\0'));
    dialogs.answers.push_back(W(snapshot));
    Frame().RunCommand(ID_SNAPSHOT_LOAD);
    // The scanned mailbox's items and entry are replaced by the empty snapshot.
    EXPECT_EQ(Frame().m_pFolderTree->GetTreeItemCount(), 0u);
    EXPECT_TRUE(Frame().m_model.entries.empty());
    EXPECT_EQ(test::LogLines(Frame()).back(), L"Loading snapshot process completed.");
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, L"Loading snapshot process completed.");
    EXPECT_EQ(theApp.IsProcessRunning(), 0);
}

TEST_F(SnapshotWindowTest, SavingAnEmptyTreeIsRefused)
{
    // No scan runs in this test and each TearDown leaves no entries, so the save is refused before
    // any dialog opens.
    Frame().RunCommand(ID_SNAPSHOT_SAVE);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, L"Please select file to recover data.");
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_EQ(theApp.IsProcessRunning(), 0);
}

TEST_F(SnapshotWindowTest, BusyRefusesBothCommands)
{
    // With the busy flag set, both commands stop at the message box and ask for no file. TearDown
    // clears the flag again.
    theApp.SetProcessRunning(1);
    Frame().RunCommand(ID_SNAPSHOT_SAVE);
    Frame().RunCommand(ID_SNAPSHOT_LOAD);
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[0].text, kMsgStopToContinue);
    EXPECT_EQ(Boxes()[1].text, kMsgStopToContinue);
    EXPECT_TRUE(dialogs.requests.empty());
}

TEST_F(SnapshotWindowTest, DamagedFileIsRefusedAsAWholeWithTheFirstBadRecordNamed)
{
    const auto inbox = W(dir.Write("inbox.mbox", test::MboxOf(2)));
    test::ScanInto(Frame(), {inbox});
    const std::wstring snapshot = W(dir / "bad.TDWSNAP");
    {
        CSnapshotWriter writer;
        ASSERT_TRUE(writer.Create(snapshot));
        writer.WriteFileCount(2);
        // The first record copies the scanned offsets, so it would load on its own.
        writer.WriteRecord(inbox, 0, 0, Frame().m_model.entries[0].pMboxFile->m_offsets);
        // The offsets go 0, 50, 20. The third (20) is smaller than the second (50), which the
        // error names with 1-based positions.
        writer.WriteRecord(inbox, 0, 0, {0, 50, 20});
        ASSERT_TRUE(writer.Close());
    }
    dialogs.answers.push_back(snapshot);
    Frame().RunCommand(ID_SNAPSHOT_LOAD);
    const std::wstring text =
        L"The snapshot file " + snapshot + L" cannot be loaded: record 2 of 2: its offset 3 (20) is smaller than offset 2 (50).";
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, text);
    const auto lines = test::LogLines(Frame());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], text);
    // One bad record refuses the whole file, and the previously scanned tree is cleared as well.
    EXPECT_EQ(Frame().m_pFolderTree->GetTreeItemCount(), 0u);  // the good first record is not kept either
    EXPECT_TRUE(Frame().m_model.entries.empty());
    EXPECT_EQ(theApp.IsProcessRunning(), 0);

    // Hostile counts and a file that vanished between the dialog and the load: refused the same way, no crash.
    const auto huge = dir.Write("huge.TDWSNAP", std::string("\xFF\xFF\xFF\xFF\x02\x00\x00\x00/\0a\0\0\0", 14));
    Boxes().clear();
    dialogs.answers.push_back(W(huge));
    // This path is never created, so the second load fails when it opens the file.
    dialogs.answers.push_back(W(dir / "gone.TDWSNAP"));
    Frame().RunCommand(ID_SNAPSHOT_LOAD);
    // Each load takes the next queued answer in order: first the huge count, then the missing
    // file.
    Frame().RunCommand(ID_SNAPSHOT_LOAD);
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_NE(Boxes()[0].text.find(L"its file count of 4294967295 records exceeds"), std::wstring::npos);
    EXPECT_EQ(Boxes()[1].text, L"The snapshot file " + W(dir / "gone.TDWSNAP") +
                                   L" cannot be loaded: it cannot be opened: No such file or directory.");
    EXPECT_EQ(theApp.IsProcessRunning(), 0);
}

TEST_F(SnapshotWindowTest, SaveThatCannotBeWrittenIsReportedAndLeavesNoBusyState)
{
    test::ScanInto(Frame(), {W(dir.Write("inbox.mbox", test::MboxOf(2)))});
    // Writing to /dev/full on Linux fails with "No space left on device", so the save fails after
    // the dialog.
    dialogs.answers.push_back(L"/dev/full");
    Frame().RunCommand(ID_SNAPSHOT_SAVE);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, L"The snapshot file /dev/full could not be saved: No space left on device");
    // After the failed save the busy flag is back at 0, so later commands are not refused as busy.
    EXPECT_EQ(theApp.IsProcessRunning(), 0);
}

}  // namespace
}  // namespace vt
