// The Save command through the real main window: refusals, the "Save output" dialog's radio table and OK
// rules, and whole saves (scan, check, Save, dialog, job) whose outputs independent readers read back.
#include "app_harness.h"
#include "save_dialog_script.h"

#include "app/grid_ctrl.h"
#include "app/output_wnd.h"
#include "app/save_output_dlg.h"
#include "app/static_viewer.h"
#include "foldertree/xhtml_tree.h"
#include "jobs/job_ports.h"
#include "jobs/scan_job.h"
#include "os/busy_flag.h"
#include "os/settings_store.h"
#include "os/text_convert.h"
#include "os/user_messages.h"
#include "res/control_ids.h"
#include "res/string_table.h"
#include "save/rdo_session_wrapper.h"
#include "save/save_texts.h"
#include "save/save_test_support.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <map>

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::CAppHarness;
using test::CSaveDialogScript;

/// The frame's folder tree as the scan job's port (the test runs the scan on the UI thread).
class CFramePort : public IFolderTreePort {
public:
    // The port holds a reference, so it must not outlive the frame's tree. Each Item is a tree
    // item id packed into an LPARAM by ItemToLParam and unpacked by ItemFromLParam.
    explicit CFramePort(CXHtmlTree& tree) : m_tree(tree) {}
    Item InsertItem(const std::wstring& text, int image, Item parent) override
    {
        // A null parent makes a root item. Otherwise the item goes under the parent at the
        // kTviFirst position, with the same image for both states.
        const wxTreeItemId item = parent ? m_tree.InsertTreeItem(text, image, image, ItemFromLParam(parent), kTviFirst)
                                         : m_tree.InsertTreeItem(text, image, image);
        return ItemToLParam(item);
    }
    void SetItemData(Item item, LPARAM data) override { m_tree.SetItemDataValue(ItemFromLParam(item), data); }
    LPARAM GetItemData(Item item) override { return m_tree.GetItemDataValue(ItemFromLParam(item)); }
    void SetItemChecked(Item item, bool checked) override { m_tree.SetItemChecked(ItemFromLParam(item), checked); }
    // Expanding does nothing here, so the scan leaves item expansion as the tree has it.
    void ExpandItem(Item) override {}
    void RemoveAllItems() override { m_tree.RemoveAllItems(); }
    Item GetParentItem(Item item) override { return ItemToLParam(m_tree.GetParentTreeItem(ItemFromLParam(item))); }
    std::wstring GetItemText(Item item) override { return m_tree.GetItemPlainText(ItemFromLParam(item)); }
    // The tree's item count is narrowed to int for the port interface.
    int GetCount() override { return static_cast<int>(m_tree.GetTreeItemCount()); }
    Item FirstCheckedItem() override { return ItemToLParam(m_tree.FirstCheckedItem()); }
    Item NextCheckedItem(Item item) override { return ItemToLParam(m_tree.NextCheckedItem(ItemFromLParam(item))); }

private:
    CXHtmlTree& m_tree;
};

// Each test starts from an idle application: an empty tree, model and log, no recorded boxes or
// queued answers. Its temporary base folder is a fresh directory, and a session factory writes
// profile settings into that same directory.
class SaveCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CAppHarness::Start());
        CAppHarness::Boxes().clear();
        CAppHarness::Answers().clear();
        // A busy flag left by an earlier test would make OnSave refuse with kMsgStopToContinue.
        theApp.SetProcessRunning(0);
        Frame().m_pFolderTree->RemoveAllItems();
        Frame().m_model.entries.clear();
        Frame().m_model.fileCount = 0;
        if (auto* log = Frame().GetLogList())
            log->DeleteAllItems();
        // Tests that write into GetTempWorkFolder take its path relative to dir, so the work
        // folder has to lie under dir.
        theApp.m_strTempBaseFolder = FromFsPath(dir.path());
        const std::wstring settings = FromFsPath(dir / "settings.ini");
        // The path is captured by value, so every session the factory makes reads and writes
        // dir/settings.ini; one test later reads the PST stores back from that file.
        CRdoSession::SetFactory([settings] { return std::make_unique<rdo::RDOSession>(settings); });
    }
    void TearDown() override
    {
        // Waits up to 60 s for a running worker before clearing, so no job touches the tree or
        // model after they are emptied.
        CAppHarness::PumpUntil([] { return !CAppHarness::Frame().GetJobRunner().IsWorkerActive(); }, 60000);
        theApp.SetProcessRunning(0);
        Frame().m_pFolderTree->RemoveAllItems();
        Frame().m_model.entries.clear();
        // A null factory means the program's own session over the program's own settings file.
        CRdoSession::SetFactory(nullptr);
    }
    CMainFrame& Frame() { return CAppHarness::Frame(); }

    /// Scans the mailboxes into the real tree and model, every item checked.
    void Scan(const std::vector<fs::path>& paths)
    {
        CFramePort port(*Frame().m_pFolderTree);
        JobContext site;
        site.frame = &Frame();
        site.model = &Frame().m_model;
        site.tree = &port;
        std::vector<std::wstring> wide;
        for (const auto& p : paths) wide.push_back(FromFsPath(p));
        theApp.SetProcessRunning(1);  // as the Open command does before it starts the scan
        // Runs to the end on the UI thread before returning. The boxes cleared next are the ones
        // the scan itself raised, so they never count in a test.
        RunScanJob(site, wide);
        CAppHarness::Boxes().clear();
    }
    /// Runs Save with the dialog answered by `script`, then waits for the job to end.
    void Save(const std::function<void(CVelmoraSaveRecDataDlg&)>& script)
    {
        // The hook answers the modal "Save output" dialog with the script and counts how often it
        // is shown. It must exist before OnSave and lives until Save returns.
        CSaveDialogScript hook;
        hook.script = script;
        Frame().OnSave();
        dialogShown = hook.shown;
        // Done means the worker has ended and the busy flag is back to 0, with a limit of 120 s.
        ASSERT_TRUE(CAppHarness::PumpUntil(
            [] { return !CAppHarness::Frame().GetJobRunner().IsWorkerActive() && theApp.IsProcessRunning() == 0; },
            120000));
        // A further short pump lets events queued at the job's end run before the test reads the
        // log and the boxes.
        CAppHarness::Pump(50);
    }
    std::vector<std::wstring> LogLines()
    {
        std::vector<std::wstring> lines;
        if (auto* log = Frame().GetLogList())
            for (long i = 0; i < log->GetItemCount(); ++i) lines.push_back(log->GetItemText(i).ToStdWstring());
        return lines;
    }

    test::TempDir dir{"vt-save-gui"};
    int dialogShown = 0;
};

/// Chooses `radios` in order, ticks the boxes, types the destination and presses OK.
auto Choose(std::vector<void (CVelmoraSaveRecDataDlg::*)()> clicks, const fs::path& destination,
            bool hierarchy = false, bool attach = false)
{
    // Everything is captured by value, so the returned script can run after Choose has returned.
    // The radio clicks come first because they enable or disable the boxes. ChangeValue sets the
    // destination without sending a text-changed event.
    return [=](CVelmoraSaveRecDataDlg& d) {
        for (auto click : clicks) (d.*click)();
        d.m_checkHierarchy->SetValue(hierarchy);
        d.m_checkAttach->SetValue(attach);
        d.m_editDestination->ChangeValue(FromFsPath(destination));
        d.OnBnClickedOk();
    };
}

TEST_F(SaveCommandTest, RefusesWhileBusyWithAnEmptyTreeAndWithNothingChecked)
{
    CSaveDialogScript hook;
    theApp.SetProcessRunning(1);
    Frame().OnSave();
    theApp.SetProcessRunning(0);
    Frame().OnSave();  // empty tree
    // Scan clears the recorded boxes, so the first two refusals are saved here and joined with the
    // third below.
    const auto before = CAppHarness::Boxes();
    const fs::path mbox = dir.Write("in/a.mbox", test::MakeMbox("a", 2));
    Scan({mbox});
    // Unchecks every item through the tree's own walk, leaving a tree that is filled but has
    // nothing checked.
    for (auto item = Frame().m_pFolderTree->GetFirstRootItem(); item.IsOk();
         item = Frame().m_pFolderTree->GetNextTreeItem(item))
        Frame().m_pFolderTree->SetItemChecked(item, 0);
    Frame().OnSave();
    auto boxes = before;
    boxes.insert(boxes.end(), CAppHarness::Boxes().begin(), CAppHarness::Boxes().end());
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, kMsgStopToContinue);
    EXPECT_EQ(boxes[1].text, kMsgSelectMboxFiles);
    EXPECT_EQ(boxes[2].text, kMsgSelectFoldersToSave);
    for (const auto& b : boxes) {
        EXPECT_EQ(b.caption, kAppTitle);
        EXPECT_TRUE(b.style & wxICON_INFORMATION);
    }
    // None of the three refusals opened the dialog.
    EXPECT_EQ(hook.shown, 0);
}

TEST_F(SaveCommandTest, TheRadioTableKeepsExactlyOneTypeChecked)
{
    CVelmoraSaveRecDataDlg d(&Frame(), theApp, CAppHarness::RecordingMessageBox());
    using D = CVelmoraSaveRecDataDlg;
    // Encodes the dialog as seven 0/1 digits for the type radios, a space, then e or d for the
    // enabled state of separate, single and attach. For example "0000110 eee" means PST with
    // separate chosen and all three sub-controls enabled.
    auto state = [&] {
        std::string s;
        for (auto* r : {d.m_radioEml, d.m_radioMsg, d.m_radioRtf, d.m_radioHtml, d.m_radioPst, d.m_radioSeparate,
                        d.m_radioSingle})
            s += r->GetValue() ? '1' : '0';
        s += ' ';
        for (wxWindow* w : {static_cast<wxWindow*>(d.m_radioSeparate), static_cast<wxWindow*>(d.m_radioSingle),
                            static_cast<wxWindow*>(d.m_checkAttach)})
            s += w->IsEnabled() ? 'e' : 'd';
        return s;
    };
    // checks: EML MSG RTF HTML PST separate single; enabled: separate single attach
    EXPECT_EQ(state(), "1000000 ddd");  // the initial state
    EXPECT_TRUE(d.m_checkHierarchy->IsEnabled());
    EXPECT_TRUE(d.m_editDestination->IsEnabled());
    EXPECT_TRUE(d.m_editDestination->GetValue().empty());
    EXPECT_FALSE(d.m_checkAttach->GetValue());
    EXPECT_EQ(d.m_btnAttachInfo->GetToolTipText(), kAttachInfoTip);
    struct Step {
        void (D::*click)();
        const char* expected;
    };
    // Clicking PST again after Single returns to Separate instead of keeping Single, and clicking
    // Separate while it is chosen changes nothing. Leaving PST for any other type disables all
    // three sub-controls.
    const Step steps[] = {
        {&D::OnBnClickedSaveHtml, "0001000 ddd"},  {&D::OnBnClickedSavePst, "0000110 eee"},
        {&D::OnBnClickedSinglePst, "0000101 eee"}, {&D::OnBnClickedSavePst, "0000110 eee"},
        {&D::OnBnClickedSeparatePst, "0000110 eee"}, {&D::OnBnClickedSaveMsg, "0100000 ddd"},
        {&D::OnBnClickedSaveRtf, "0010000 ddd"},   {&D::OnBnClickedSaveEml, "1000000 ddd"},
        {&D::OnBnClickedSavePst, "0000110 eee"},   {&D::OnBnClickedSaveEml, "1000000 ddd"},
    };
    for (const auto& s : steps) {
        (d.*s.click)();
        EXPECT_EQ(state(), s.expected);
    }
    // A disabled attach box keeps its tick.
    d.OnBnClickedSavePst();
    d.m_checkAttach->SetValue(true);
    d.OnBnClickedSaveMsg();
    EXPECT_FALSE(d.m_checkAttach->IsEnabled());
    EXPECT_TRUE(d.m_checkAttach->GetValue());
    // Pressing the info button leaves the tooltip text as it was.
    d.OnBnClickedAttachInfo();
    EXPECT_EQ(d.m_btnAttachInfo->GetToolTipText(), kAttachInfoTip);
}

TEST_F(SaveCommandTest, OkChecksTheDestinationAndStoresTheChoice)
{
    using D = CVelmoraSaveRecDataDlg;
    const fs::path out = dir / "out";
    fs::create_directories(out);
    dir.Write("afile", "x");
    struct Case {
        std::vector<void (D::*)()> clicks;
        std::wstring destination;
        bool hierarchy, attach;
        bool accepted;
        int type;
    };
    const std::wstring o = FromFsPath(out);
    // The first three destinations are refused: empty, a folder that does not exist, and a plain
    // file. Both the folder and the same folder with a trailing "/" are accepted, and either way
    // the stored form ends in "/". In the MSG case the attach flag is stored as 1, even though the
    // box is disabled there.
    const Case cases[] = {
        {{}, L"", false, false, false, 0},
        {{}, o + L"/missing", false, false, false, 0},
        {{}, FromFsPath(dir / "afile"), false, false, false, 0},
        {{}, o, true, false, true, SAVE_EML},
        {{&D::OnBnClickedSaveHtml}, o + L"/", false, false, true, SAVE_HTML},
        {{&D::OnBnClickedSavePst}, o, false, true, true, SAVE_SEPARATE_PST},
        {{&D::OnBnClickedSavePst, &D::OnBnClickedSinglePst}, o, false, false, true, SAVE_SINGLE_PST},
        {{&D::OnBnClickedSavePst, &D::OnBnClickedSaveMsg}, o, false, true, true, SAVE_MSG},
        {{&D::OnBnClickedSaveRtf}, o, false, false, true, SAVE_RTF},
    };
    for (const auto& c : cases) {
        // The stored choice is reset first, so a refusal shows as an untouched save type.
        theApp.m_nSaveType = 0;
        theApp.m_strDestinationFolder.clear();
        CAppHarness::Boxes().clear();
        D d(&Frame(), theApp, CAppHarness::RecordingMessageBox());
        // A refused OK must leave this code as it is; an accepted one sets wxID_OK.
        d.SetReturnCode(wxID_NONE);
        for (auto click : c.clicks) (d.*click)();
        // The attach box can only be ticked while PST is chosen. So PST is clicked, the box
        // ticked, and then the case's clicks are replayed to return to its type.
        if (c.attach) {
            d.OnBnClickedSavePst();
            d.m_checkAttach->SetValue(true);
            for (auto click : c.clicks) (d.*click)();
        }
        d.m_checkHierarchy->SetValue(c.hierarchy);
        d.m_editDestination->ChangeValue(c.destination);
        d.OnBnClickedOk();
        if (!c.accepted) {
            EXPECT_EQ(d.GetReturnCode(), wxID_NONE) << ToUtf8(c.destination);
            ASSERT_EQ(CAppHarness::Boxes().size(), 1u);
            EXPECT_EQ(CAppHarness::Boxes()[0].text, kMsgSelectValidDestination);
            EXPECT_EQ(theApp.m_nSaveType, 0);
            continue;
        }
        EXPECT_EQ(d.GetReturnCode(), wxID_OK);
        EXPECT_TRUE(CAppHarness::Boxes().empty());
        EXPECT_EQ(theApp.m_strDestinationFolder, o + L"/");
        EXPECT_EQ(theApp.m_nSaveType, c.type);
        EXPECT_EQ(theApp.m_bSaveFolderHierarchy, c.hierarchy ? 1 : 0);
        EXPECT_EQ(theApp.m_bAttachPstToOutlook, c.attach ? 1 : 0);
    }
}

TEST_F(SaveCommandTest, CancelChangesNothingAndKeepsTheTemporaryFolder)
{
    Scan({dir.Write("in/a.mbox", test::MakeMbox("a", 2))});
    // A file placed in the work folder before the save, to see whether a cancel leaves it there.
    const fs::path leftover = ToFsPath(theApp.GetTempWorkFolder()) / "kept.eml";
    dir.Write(fs::relative(leftover, dir.path()).string(), "x");
    theApp.m_nSaveType = 0;
    Save([](CVelmoraSaveRecDataDlg& d) { d.OnBnClickedCancel(); });
    EXPECT_EQ(dialogShown, 1);
    EXPECT_TRUE(fs::exists(leftover));
    EXPECT_EQ(theApp.m_nSaveType, 0);
    // The log is either empty or does not end with the saving-started line.
    EXPECT_TRUE(LogLines().empty() || LogLines().back() != kLogSavingStarted);
}

TEST_F(SaveCommandTest, EmlSaveThroughTheWindowArrivesWhole)
{
    std::vector<test::ExpectedMail> a, b;
    const fs::path p1 = dir.Write("in/one.mbox", test::MakeMbox("one", 4, &a));
    const fs::path p2 = dir.Write("in/two.mbox", test::MakeMbox("two", 5, &b));
    Scan({p1, p2});
    const fs::path out = dir / "out";
    fs::create_directories(out);
    dir.Write(fs::relative(ToFsPath(theApp.GetTempWorkFolder()) / "old.eml", dir.path()).string(), "x");
    // With a factory that returns no session the EML save still runs, and the frame keeps no
    // session afterwards.
    CRdoSession::SetFactory([] { return std::unique_ptr<rdo::RDOSession>(); });  // EML needs no session
    Save(Choose({}, out));
    EXPECT_EQ(dialogShown, 1);
    EXPECT_FALSE(fs::exists(ToFsPath(theApp.GetTempWorkFolder()) / "old.eml"));  // emptied for every save
    const auto log = LogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(std::find(log.begin(), log.end(), kLogSavingStarted), log.end());
    // rfind(x, 0) == 0 is a starts-with test: one saving line for each of the 4 + 5 mails.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::wstring& l) { return l.rfind(kLogSaving, 0) == 0; }), 9);
    // The last line names the last mailbox's output folder, out/two.mbox, followed by the
    // separator.
    EXPECT_EQ(log.back(), kLogSavingCompletedAt + FromFsPath(out / "two.mbox") + kPathSeparator);
    bool ok = false;
    // Each row from the reader holds mailbox, 1-based mail number, subject, sender, date and
    // attachments, in that order.
    const auto rows = test::ReadOutputs("eml " + test::Quote(out), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(rows.size(), 9u);
    for (const auto& r : rows) {
        const auto& mails = r[0] == "one.mbox" ? a : b;
        // The 1-based number indexes the list for its mailbox; at() throws if a number is out of
        // range.
        const auto& e = mails.at(std::stoul(r[1]) - 1);
        EXPECT_EQ(r[2], e.subject);
        EXPECT_EQ(r[3], e.sender);
        EXPECT_EQ(r[4], std::to_string(e.date));
        EXPECT_EQ(r[5], e.attachments);
    }
    EXPECT_EQ(Frame().m_pRdoSession, nullptr);
}

TEST_F(SaveCommandTest, ARowClickAfterTheSaveStillPreviewsTheListedFolder)
{
    const fs::path p1 = dir.Write("in/one.mbox", test::MakeMbox("one", 4));
    const fs::path p2 = dir.Write("in/two.mbox", test::MakeMbox("two", 5));
    Scan({p1, p2});
    const auto idle = [] {
        return !CAppHarness::Frame().GetJobRunner().IsWorkerActive() && theApp.IsProcessRunning() == 0;
    };
    CXHtmlTree& tree = *Frame().m_pFolderTree;
    wxTreeItemId folder;
    for (wxTreeItemId item = tree.FirstCheckedItem(); item.IsOk(); item = tree.NextCheckedItem(item))
        if (tree.GetItemPlainText(item) == L"one.mbox(4)")
            folder = item;
    ASSERT_TRUE(folder.IsOk());
    // Sends the message the tree sends when a folder is picked, with the item packed as the
    // LPARAM. The grid fills through a job, hence the wait.
    SendMessageTo(&Frame(), WM_FOLDER_SELECTED, 0, ItemToLParam(folder));
    ASSERT_TRUE(CAppHarness::PumpUntil(idle, 30000));
    CVelmoraGridCtrl& grid = *Frame().m_pMailGrid;
    ASSERT_EQ(grid.GetRowCount(), 4);

    // The save walks both mailboxes, "two.mbox" last; the grid still lists "one.mbox".
    const fs::path out = dir / "out";
    fs::create_directories(out);
    CRdoSession::SetFactory([] { return std::unique_ptr<rdo::RDOSession>(); });  // EML needs no session
    Save(Choose({}, out));
    ASSERT_EQ(LogLines().back(), kLogSavingCompletedAt + FromFsPath(out / "two.mbox") + kPathSeparator);

    grid.ClickRow(2, false);
    ASSERT_TRUE(CAppHarness::PumpUntil(idle, 30000));
    const std::wstring subject = Frame().m_pPreviewViewer->m_strSubject;
    // Column 5 of the clicked row must match the previewed subject, and that subject must come
    // from mailbox one, not from two.mbox, which the save handled last.
    EXPECT_EQ(subject, grid.GetCellText(2, 5));
    EXPECT_NE(subject.find(L" of one"), std::wstring::npos) << ToUtf8(subject);
}

TEST_F(SaveCommandTest, SinglePstThroughTheWindowWithAttachingReadsBack)
{
    using D = CVelmoraSaveRecDataDlg;
    std::vector<test::ExpectedMail> a;
    Scan({dir.Write("in/one.mbox", test::MakeMbox("one", 6, &a))});
    const fs::path out = dir / "out";
    fs::create_directories(out);
    // PST with the single-file choice and attaching ticked, so the saved store should be listed in
    // the default profile.
    Save(Choose({&D::OnBnClickedSavePst, &D::OnBnClickedSinglePst}, out, false, true));
    ASSERT_TRUE(fs::exists(out / "Resultant.pst"));
    const auto log = LogLines();
    // For a single PST the completion line names the destination itself, not a per-mailbox folder.
    EXPECT_EQ(log.back(), kLogSavingCompletedAt + FromFsPath(out) + kPathSeparator);
    EXPECT_EQ(Frame().m_strDefaultProfileName, rdo::kDefaultProfileName);
    EXPECT_EQ(Frame().m_pRdoSession, nullptr);
    // The profile settings in dir/settings.ini list exactly one store: the new Resultant.pst.
    const auto stores = rdo::CProfileSettings(FromFsPath(dir / "settings.ini")).GetStores(rdo::kDefaultProfileName);
    ASSERT_EQ(stores.size(), 1u);
    EXPECT_EQ(stores[0].path, FromFsPath(out / "Resultant.pst"));
    fs::create_directories(dir / "r");
    bool ok = false;
    const auto rows =
        test::ReadOutputs("readpst " + test::Quote(out / "Resultant.pst") + " " + test::Quote(dir / "r"), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(rows.size(), 6u);
    std::map<std::string, const test::ExpectedMail*> bySubject;
    for (const auto& e : a) bySubject[e.subject] = &e;
    // Rows are matched by subject, r[1], so the order in which the reader returns them does not
    // matter.
    for (const auto& r : rows) {
        ASSERT_TRUE(bySubject.count(r[1])) << r[1];
        EXPECT_EQ(r[2], bySubject[r[1]]->sender);
        EXPECT_EQ(r[3], std::to_string(bySubject[r[1]]->date));
        EXPECT_EQ(r[4], bySubject[r[1]]->attachments);
    }
}

TEST_F(SaveCommandTest, TheAttachedPstStaysListedAfterTheWindowWritesASetting)
{
    using D = CVelmoraSaveRecDataDlg;
    // Uses the program's own settings file, so the attached store and the look share one store.
    CRdoSession::SetFactory(nullptr);  // the program's own session, over the program's own settings file
    Scan({dir.Write("in/kept.mbox", test::MakeMbox("kept", 2))});
    const fs::path out = dir / "attached";
    fs::create_directories(out);
    Save(Choose({&D::OnBnClickedSavePst, &D::OnBnClickedSinglePst}, out, false, true));
    ASSERT_TRUE(fs::exists(out / "Resultant.pst"));

    // The window writes its look through its own store after the save.
    const int look = theApp.m_nVisualStyle;
    // Makes the window write a setting after the save has written its store entry.
    Frame().OnApplicationLook(ID_VIEW_APPLOOK_FIRST + 2);
    // The next start reads the file.
    const std::wstring file = theApp.GetSettings()->GetFilePath();
    {
        // A fresh store over the same file stands in for a restart. The block ends it before the
        // look is restored below.
        CSettingsStore restarted(kSettingsAppName, file);
        EXPECT_EQ(restarted.GetInt(kWorkspaceSection, kApplicationLookKey, 0), ID_VIEW_APPLOOK_FIRST + 2);
        const auto stores = rdo::CProfileSettings(&restarted).GetStores(rdo::kDefaultProfileName);
        ASSERT_FALSE(stores.empty());
        // Writing the look must not drop the PST entry written by the save.
        EXPECT_EQ(stores.back().path, FromFsPath(out / "Resultant.pst"));
    }
    Frame().OnApplicationLook(look);
}

TEST_F(SaveCommandTest, TheTemporaryWorkFolderIsNoDestination)
{
    using D = CVelmoraSaveRecDataDlg;
    Scan({dir.Write("in/a.mbox", test::MakeMbox("a", 1))});
    const std::wstring work = theApp.GetTempWorkFolder();
    const fs::path inside = ToFsPath(work) / "out";
    fs::create_directories(inside);
    const std::wstring before = theApp.m_strDestinationFolder;
    // Both the work folder itself and a folder inside it are refused with
    // kMsgDestinationInTempFolder.
    for (const fs::path& destination : {ToFsPath(work), inside}) {
        SCOPED_TRACE(destination.string());
        CAppHarness::Boxes().clear();
        Save(Choose({&D::OnBnClickedSaveEml}, destination));
        ASSERT_FALSE(CAppHarness::Boxes().empty());
        EXPECT_EQ(CAppHarness::Boxes().front().text, kMsgDestinationInTempFolder);
        // Because nothing was stored, the destination is still whatever it was before this test.
        EXPECT_EQ(theApp.m_strDestinationFolder, before);  // nothing stored, no save ran
    }
}

TEST_F(SaveCommandTest, AFullDiskEndsThePstSaveWithTheCountOfMailsNotSaved)
{
    using D = CVelmoraSaveRecDataDlg;
    std::vector<test::ExpectedMail> mails;
    // 40 mails of about 100 KiB each cannot all fit into a 2 MiB tmpfs, so the disk fills partway.
    const fs::path box = dir.Write("in/big.mbox", test::MakeMbox("big", 40, &mails, 100 * 1024));  // about 4 MiB
    test::TmpfsMount full(dir / "full", "size=2m");
    if (!full.mounted)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root or mount rights)";
    Scan({box});
    Save(Choose({&D::OnBnClickedSavePst, &D::OnBnClickedSinglePst}, full.path));
    const auto log = LogLines();
    const auto saved =
        std::count_if(log.begin(), log.end(), [](const std::wstring& l) { return l.rfind(kLogSaving, 0) == 0; });
    const auto failed = std::find_if(log.begin(), log.end(), [](const std::wstring& l) {
        return l.find(L" was not processed: ") != std::wstring::npos;
    });
    ASSERT_NE(failed, log.end());
    // The failure names the mail right after the last saved one. For example, 15 saving lines mean
    // "Mail 16 of <box>".
    EXPECT_EQ(failed->find(L"Mail " + std::to_wstring(saved + 1) + L" of " + FromFsPath(box)), 0u) << *failed;
    EXPECT_NE(failed->find(L"no space left on the device"), std::wstring::npos) << *failed;
    // Whatever the store could not keep is named too, and the closing message counts all of it.
    ASSERT_FALSE(CAppHarness::Boxes().empty());
    const std::wstring& closing = CAppHarness::Boxes().back().text;
    EXPECT_EQ(closing.find(kLogSavingCompletedAt + FromFsPath(full.path) + kPathSeparator), 0u) << closing;
    EXPECT_NE(closing.find(L" mails were not saved; the log names them."), std::wstring::npos) << closing;
    EXPECT_NE(log.back().find(L" mails were not saved"), std::wstring::npos);
    // The count is read from the start of the closing box's second line. For example, "...\n23
    // mails were not saved" gives 23.
    const long notSaved = std::stol(closing.substr(closing.find('\n') + 1));
    fs::create_directories(dir / "r");
    bool ok = false;
    const auto rows =
        test::ReadOutputs("readpst " + test::Quote(full.path / "Resultant.pst") + " " + test::Quote(dir / "r"), &ok);
    ASSERT_TRUE(ok);
    // The mails read back are exactly those that were not counted as lost.
    EXPECT_EQ(static_cast<long>(rows.size()), 40 - notSaved);
    for (const auto& r : rows) {
        const auto it = std::find_if(mails.begin(), mails.end(), [&](const auto& e) { return e.subject == r[1]; });
        ASSERT_NE(it, mails.end()) << r[1];
        // Each mail read back must be one of the first 40 - notSaved mails, matched by subject.
        EXPECT_LT(it - mails.begin(), 40 - notSaved);  // the first mails, in order
        EXPECT_EQ(r[2], it->sender);
    }
}

TEST_F(SaveCommandTest, StopDuringTheSecondOfThreeFoldersKeepsWhatWasSaved)
{
    using D = CVelmoraSaveRecDataDlg;
    const fs::path p1 = dir.Write("in/one.mbox", test::MakeMbox("one", 3));
    // The long second mailbox leaves time to stop in the middle of it.
    const fs::path p2 = dir.Write("in/two.mbox", test::MakeMbox("two", 400));
    const fs::path p3 = dir.Write("in/three.mbox", test::MakeMbox("three", 3));
    Scan({p1, p2, p3});
    for (const bool pst : {false, true}) {
        SCOPED_TRACE(pst ? "PST" : "EML");
        const fs::path out = dir / (pst ? "out-pst" : "out-eml");
        fs::create_directories(out);
        if (auto* log = Frame().GetLogList())
            log->DeleteAllItems();
        CAppHarness::Boxes().clear();
        CSaveDialogScript hook;
        hook.script = pst ? Choose({&D::OnBnClickedSavePst, &D::OnBnClickedSinglePst}, out) : Choose({}, out);
        Frame().OnSave();
        // Stop, answered Yes, once the second mailbox has saved a few mails.
        const std::wstring marker = pst ? L"Saving: two.mbox[5/400]" : kLogSaving + FromFsPath(out / "two.mbox" / "5.eml");
        ASSERT_TRUE(CAppHarness::PumpUntil([&] {
            const auto lines = LogLines();
            return std::find(lines.begin(), lines.end(), marker) != lines.end();
        }, 60000));
        // Queues Yes as the answer to the stop confirmation that OnStop asks for.
        CAppHarness::Answers() = {wxYES};
        Frame().OnStop();
        ASSERT_TRUE(CAppHarness::PumpUntil(
            [] { return !CAppHarness::Frame().GetJobRunner().IsWorkerActive() && theApp.IsProcessRunning() == 0; },
            60000));
        const auto lines = LogLines();
        const auto saved = std::count_if(lines.begin(), lines.end(), [&](const std::wstring& l) {
            return pst ? l.rfind(L"Saving: two.mbox[", 0) == 0 : l.rfind(kLogSaving + FromFsPath(out / "two.mbox"), 0) == 0;
        });
        EXPECT_GE(saved, 5);
        EXPECT_LT(saved, 400);
        // The closing box says the save was stopped and how many of the 406 checked mails were left.
        ASSERT_FALSE(CAppHarness::Boxes().empty());
        // 406 checked mails minus the 3 of one.mbox minus those saved from two.mbox. For example,
        // 12 saved gives "391 mails were not saved".
        const std::wstring stopped = L"The save was stopped: " + std::to_wstring(406 - 3 - saved) + L" mails were not saved.";
        EXPECT_NE(CAppHarness::Boxes().back().text.find(stopped), std::wstring::npos) << ToUtf8(CAppHarness::Boxes().back().text);
        EXPECT_EQ(lines.back(), stopped);
        // The stop comes before the third mailbox, so no folder is made for it.
        EXPECT_FALSE(fs::exists(out / "three.mbox"));
        bool ok = false;
        if (!pst) {
            std::size_t files = 0;
            for ([[maybe_unused]] const auto& f : fs::directory_iterator(out / "two.mbox")) ++files;
            // In the EML case each saved mail is one file in out/two.mbox, and all three of
            // one.mbox are present.
            EXPECT_EQ(files, static_cast<std::size_t>(saved));
            EXPECT_EQ(std::distance(fs::directory_iterator(out / "one.mbox"), fs::directory_iterator()), 3);
            continue;
        }
        fs::create_directories(dir / "rs");
        const auto rows = test::ReadOutputs("pffexport " + test::Quote(out / "Resultant.pst") + " " + test::Quote(dir / "rs"), &ok);
        ASSERT_TRUE(ok);
        std::map<std::string, long> perFolder;
        // The last space-separated word of each subject is taken as its mailbox name, and rows are
        // counted per mailbox.
        for (const auto& r : rows) ++perFolder[r[1].substr(r[1].rfind(' ') + 1)];
        EXPECT_EQ(perFolder["one"], 3);
        EXPECT_EQ(perFolder["two"], saved);
        EXPECT_EQ(perFolder.count("three"), 0u);
    }
}

TEST_F(SaveCommandTest, ASessionThatCannotBeMadeStopsThePstSaveButNotTheEmlSave)
{
    using D = CVelmoraSaveRecDataDlg;
    Scan({dir.Write("in/one.mbox", test::MakeMbox("one", 2))});
    const fs::path out = dir / "out";
    fs::create_directories(out);
    // With a factory that makes no session, PST cannot start but EML can.
    CRdoSession::SetFactory([] { return std::unique_ptr<rdo::RDOSession>(); });
    Save(Choose({&D::OnBnClickedSavePst}, out));
    // The PST save ends with a single kMsgRegisterRedemption box, clears the busy flag, keeps no
    // session and writes nothing to the destination.
    ASSERT_EQ(CAppHarness::Boxes().size(), 1u);
    EXPECT_EQ(CAppHarness::Boxes()[0].text, kMsgRegisterRedemption);
    EXPECT_EQ(Frame().m_pRdoSession, nullptr);
    EXPECT_EQ(theApp.IsProcessRunning(), 0);
    EXPECT_TRUE(fs::is_empty(out));
    Save(Choose({&D::OnBnClickedSaveEml}, out));
    // The same factory is still in place, yet the EML save writes each mail, the second included.
    EXPECT_TRUE(fs::exists(out / "one.mbox" / "2.eml"));
}

}  // namespace
}  // namespace vt
