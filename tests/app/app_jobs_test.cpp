// Open, list and preview through the real window: the "Select File" dialog with files handed in by a test
// picker, the scan, a folder click, a row click; and a preview of a hostile mail that must run no script and
// open no connection.
#include "app_harness.h"

#include "app/caption_bar.h"
#include "app/file_pickers.h"
#include "app/grid_ctrl.h"
#include "app/output_wnd.h"
#include "app/select_file_dlg.h"
#include "app/static_viewer.h"
#include "app/web_browser.h"
#include "app/status_bar.h"
#include "foldertree/xhtml_tree.h"
#include "jobs/job_texts.h"
#include "os/file_system.h"
#include "os/settings_store.h"
#include "os/text_convert.h"
#include "res/control_ids.h"
#include "res/string_table.h"
#include "os/user_messages.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/webview.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace vt {
namespace {

using test::CAppHarness;

/// Hands out the paths the test queued, one selection per Add Files click.
class CQueuedPickers : public IFilePickers {
public:
    // Takes the oldest queued selection; with none left it returns false, as a picker the user
    // cancelled would.
    bool PickFiles(std::vector<std::wstring>& paths) override
    {
        if (selections.empty())
            return false;
        paths = selections.front();
        selections.erase(selections.begin());
        return true;
    }
    // Ignores its arguments and returns `folder` as set by the test; left empty, it stands for no
    // folder chosen.
    std::wstring PickFolder(wxWindow*, const std::wstring&) override { return folder; }

    std::vector<std::vector<std::wstring>> selections;
    std::wstring folder;
};

/// A 2 x 2 red PNG, base64.
constexpr const char* kRedPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==";

// Each mail starts with an mbox "From " separator line, so several of these joined by "\n" form
// one mailbox file.
std::string PlainMail()
{
    return "From a@x Tue Mar  5 08:07:03 2013\nFrom: Ann <ann@x.example>\nTo: Bob <bob@y.example>\n"
           "Subject: plain one\nDate: Sun, 14 Mar 2021 09:05:07 +0000\n\nHello Bob.\n";
}

// The HTML part shows its picture through "cid:pic1", which matches the PNG part's Content-ID. The
// PDF part is the one real attachment, which the preview lists as report.pdf.
std::string HtmlMailWithPicture()
{
    return "From a@x Tue Mar  5 08:07:03 2013\nFrom: Cat <cat@x.example>\nTo: Dan <dan@y.example>\n"
           "Subject: picture mail\nDate: Mon, 15 Mar 2021 10:00:00 +0000\nMIME-Version: 1.0\n"
           "Content-Type: multipart/mixed; boundary=\"m\"\n\n--m\n"
           "Content-Type: multipart/related; boundary=\"r\"\n\n--r\nContent-Type: text/html; charset=utf-8\n\n"
           "<html><body><h1 style=\"color:#205080\">Quarterly picture</h1><p>Inline picture below:</p>"
           "<img src=\"cid:pic1\" width=\"120\" height=\"120\"></body></html>\n--r\n"
           "Content-Type: image/png\nContent-ID: <pic1>\nContent-Transfer-Encoding: base64\n"
           "Content-Disposition: inline\n\n" + std::string(kRedPng) + "\n--r--\n--m\n"
           "Content-Type: application/pdf; name=\"report.pdf\"\nContent-Disposition: attachment; "
           "filename=\"report.pdf\"\nContent-Transfer-Encoding: base64\n\nJVBERi0xLjQK\n--m--\n";
}

// Both the onload handler and the script set the title to 'ran', and the image and the frame point
// at the listener's port on 127.0.0.1. The test checks that neither happens.
std::string HostileMail(int port)
{
    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    return "From a@x Tue Mar  5 08:07:03 2013\nFrom: Eve <eve@x.example>\nTo: Bob <bob@y.example>\n"
           "Subject: hostile\nDate: Tue, 16 Mar 2021 10:00:00 +0000\nMIME-Version: 1.0\n"
           "Content-Type: text/html; charset=utf-8\n\n<html><body onload=\"document.title='ran'\">"
           "<script>document.title='ran';</script><img src=\"" + url + "/pixel.png\">"
           "<iframe src=\"" + url + "/frame\"></iframe><p>hostile body</p></body></html>\n";
}

/// A listening socket on 127.0.0.1 that counts the connections made to it.
class CListener {
public:
    // Port 0 lets the system choose a free port; getsockname then reads the chosen one back into
    // m_port.
    CListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_fd, 8);
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
    }
    ~CListener() { ::close(m_fd); }
    int Port() const { return m_port; }
    /// Connections waiting to be accepted (each is accepted and closed).
    int Connections()
    {
        int n = 0;
        pollfd p{m_fd, POLLIN, 0};
        // A poll timeout of 0 counts only the connections already waiting. Each is accepted and
        // closed until none is left, so a second call counts only newer ones.
        while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                break;
            ::close(c);
            ++n;
        }
        return n;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

class OpenListPreviewTest : public ::testing::Test {
protected:
    static std::wstring LastBox()
    {
        // The placeholder text makes a failed comparison show that no box was recorded at all.
        return CAppHarness::Boxes().empty() ? std::wstring(L"(no box)") : CAppHarness::Boxes().back().text;
    }
    void SetUp() override
    {
        ASSERT_TRUE(CAppHarness::Start());
        // The harness app lives for the whole process, so the boxes, answers and running flag left
        // by an earlier test are reset here.
        CAppHarness::Boxes().clear();
        CAppHarness::Answers().clear();
        theApp.SetProcessRunning(0);
        SetFilePickers(m_pickers);
    }
    void TearDown() override
    {
        // Waits, up to PumpUntil's default timeout, for the job worker to finish before the
        // pickers it may still call are removed.
        CAppHarness::PumpUntil([] { return !CAppHarness::Frame().GetJobRunner().IsWorkerActive(); });
        SetFilePickers(nullptr);
        CVelmoraFileSettingDlg::ShownHook() = nullptr;
        theApp.SetProcessRunning(0);
    }

    CMainFrame& Frame() { return CAppHarness::Frame(); }

    static bool Idle()
    {
        // Idle means both that the running flag is clear and that no worker thread is still
        // active; a stopped job can clear the flag before its worker ends.
        return theApp.IsProcessRunning() == 0 && !CAppHarness::Frame().GetJobRunner().IsWorkerActive();
    }
    static void WaitIdle() { ASSERT_TRUE(CAppHarness::PumpUntil(Idle, 30000)); }

    /// Open through the ribbon command; `inDialog` works on the shown dialog and ends it.
    void Open(std::function<void(CVelmoraFileSettingDlg&)> inDialog)
    {
        bool ran = false;
        // The hook runs while the modal dialog is up. If `inDialog` left it open, Cancel ends it,
        // so RunCommand returns. `ran` proves the dialog was shown at all.
        CVelmoraFileSettingDlg::ShownHook() = [&](CVelmoraFileSettingDlg& dlg) {
            ran = true;
            inDialog(dlg);
            if (dlg.GetWindow() && dlg.GetWindow()->IsModal())
                dlg.OnBnClickedCancel();
        };
        Frame().RunCommand(ID_MBOX_OPEN);
        // Cleared at once, so a later Open in the same test or a dialog from another command never
        // runs this test's lambda.
        CVelmoraFileSettingDlg::ShownHook() = nullptr;
        EXPECT_TRUE(ran);
    }

    static void AddFiles(CVelmoraFileSettingDlg& dlg)
    {
        dlg.OnBnClickedAddFiles();
        // Adding files runs as a job, so the events are pumped until the dialog reports that the
        // job has ended.
        ASSERT_TRUE(CAppHarness::PumpUntil([&] { return !dlg.IsJobRunning(); }));
    }

    std::vector<std::wstring> TreeTexts()
    {
        std::vector<std::wstring> texts;
        CXHtmlTree* tree = Frame().m_pFolderTree;
        // Walks every item in tree order from the first root, nested items included.
        for (wxTreeItemId item = tree->GetFirstRootItem(); item.IsOk(); item = tree->GetNextTreeItem(item))
            texts.push_back(tree->GetItemPlainText(item));
        return texts;
    }
    wxTreeItemId TreeItem(const std::wstring& text)
    {
        CXHtmlTree* tree = Frame().m_pFolderTree;
        for (wxTreeItemId item = tree->GetFirstRootItem(); item.IsOk(); item = tree->GetNextTreeItem(item))
            if (tree->GetItemPlainText(item) == text)
                return item;
        // An invalid id when no item has that text; ClickFolder asserts on it.
        return {};
    }
    std::vector<std::wstring> LogLines()
    {
        std::vector<std::wstring> lines;
        wxListCtrl* log = Frame().m_pLogList;
        for (int i = 0; i < log->GetItemCount(); ++i)
            lines.push_back(log->GetItemText(i).ToStdWstring());
        return lines;
    }
    std::vector<std::wstring> AttachmentNames()
    {
        std::vector<std::wstring> names;
        wxListCtrl* list = Frame().m_pPreviewViewer->m_wndAttachmentList;
        for (int i = 0; i < list->GetItemCount(); ++i)
            names.push_back(list->GetItemText(i).ToStdWstring());
        return names;
    }
    std::vector<std::wstring> WorkFolderFiles()
    {
        std::vector<std::wstring> names;
        for (const auto& e : std::filesystem::directory_iterator(ToFsPath(theApp.GetTempWorkFolder())))
            names.push_back(FromFsPath(e.path().filename()));
        return names;
    }
    void ClickFolder(const std::wstring& text)
    {
        const wxTreeItemId item = TreeItem(text);
        ASSERT_TRUE(item.IsOk()) << ToUtf8(text);
        // Tells the frame of a selection without moving the tree's own selection first, unlike the
        // click lambda in the refused-click test.
        SendMessageTo(&Frame(), WM_FOLDER_SELECTED, 0, ItemToLParam(item));
    }
    static void Screenshot(const std::string& name)
    {
        const char* folder = std::getenv("VT_SCREENSHOT_DIR");
        // Screenshots are taken only when VT_SCREENSHOT_DIR is set. The pump of 1.5 seconds lets
        // painting and page loading finish before the whole screen is captured.
        if (!folder)
            return;
        CAppHarness::Pump(1500);
        const std::string command = "import -window root '" + std::string(folder) + "/" + name + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    // Shared with the dialog through SetFilePickers, so each test queues selections on the same
    // object the dialog asks.
    std::shared_ptr<CQueuedPickers> m_pickers = std::make_shared<CQueuedPickers>();
    test::TempDir m_dir{"vt-open"};
};

TEST_F(OpenListPreviewTest, OpenScanListAndPreviewThroughTheWindow)
{
    const std::wstring mbox = FromFsPath(m_dir.Write("mail/Inbox.mbox", PlainMail() + "\n" + HtmlMailWithPicture() +
                                                                            "\n" + PlainMail()));
    const std::string imm = "MIME-Version: 1.0\r\nFrom: Ann <ann@x.org>\r\nTo: Bob <bob@y.org>\r\nSubject: imm one"
                            "\r\n\r\nBody\r\n[%ImFilePath%]--sub\\a.doc\r\n[%ImFilePath%]b.txt\r\n";
    const std::wstring immPath = FromFsPath(m_dir.Write("mail/Box.imm", imm));
    // This path is never written: the dialog refuses it with an owned box and lists the other two
    // in their order.
    const std::wstring missing = FromFsPath(m_dir / "mail/missing.mbox");
    m_pickers->selections = {{mbox, missing, immPath}};

    Open([&](CVelmoraFileSettingDlg& dlg) {
        EXPECT_EQ(dlg.GetWindow()->GetTitle(), "Select File");
        EXPECT_EQ(dlg.m_editTempPath->GetValue().ToStdWstring(), SystemTempFolder());
        EXPECT_EQ(dlg.m_staticStatus->GetLabel(), "Add files to continue the process.");
        EXPECT_FALSE(dlg.m_btnStop->IsShown());
        EXPECT_FALSE(dlg.m_progress->IsShown());
        AddFiles(dlg);
        EXPECT_EQ(dlg.GetListedPaths(), (std::vector<std::wstring>{mbox, immPath}));
        EXPECT_EQ(dlg.m_staticStatus->GetLabel(), "Total number of files: [2]");
        ASSERT_FALSE(CAppHarness::Boxes().empty());
        EXPECT_EQ(LastBox(), L"Selected file is not valid.");
        EXPECT_TRUE(CAppHarness::Boxes().back().owned);
        dlg.OnBnClickedOk();
    });
    WaitIdle();

    // Each file appears as an item named by its full path, followed by its folder item named with
    // the mail count.
    EXPECT_EQ(TreeTexts(), (std::vector<std::wstring>{mbox, L"Inbox.mbox(3)", immPath, L"Box.imm(1)"}));
    const std::vector<std::wstring> log = LogLines();
    const std::vector<std::wstring> scanLines = {
        mbox + L" File is selected.", immPath + L" File is selected.", L"Processing File: " + mbox,
        L"Total number of emails found: (3)", L"Processing File: " + immPath, L"Total number of emails found: (1)",
        kMsgScanCompleted};
    ASSERT_GE(log.size(), scanLines.size());
    // Only the last lines are compared, since earlier tests in the same process left lines in the
    // log.
    EXPECT_EQ(std::vector<std::wstring>(log.end() - static_cast<long>(scanLines.size()), log.end()), scanLines);
    EXPECT_EQ(LastBox(), kMsgScanCompleted);
    EXPECT_FALSE(Frame().m_wndStatusBar->m_wndProgress->IsShown());
    // One model entry for each scanned file.
    EXPECT_EQ(Frame().m_model.entries.size(), 2u);

    // A folder click lists its mails and previews the top row.
    ClickFolder(L"Inbox.mbox(3)");
    WaitIdle();
    CVelmoraGridCtrl& grid = *Frame().m_pMailGrid;
    ASSERT_EQ(grid.GetRowCount(), 3);
    EXPECT_EQ(grid.GetCellText(0, 5), L"plain one");
    EXPECT_EQ(grid.GetCellText(1, 5), L"picture mail");
    // Column 2 shows whether a mail has attachments: the picture mail's PDF makes it "Yes".
    EXPECT_EQ(grid.GetCellText(1, 2), L"Yes");
    EXPECT_EQ(grid.GetCellText(0, 4), L"Ann <ann@x.example>");
    EXPECT_EQ(Frame().m_wndCaptionBar->GetText(), L"Inbox.mbox [3]");
    EXPECT_EQ(LogLines().back(), L"Click on emails items to see preview.");
    CVelmoraStaticViewer& viewer = *Frame().m_pPreviewViewer;
    EXPECT_EQ(viewer.m_strSubject, L"plain one");
    EXPECT_EQ(viewer.m_strDate.size(), 19u);
    Screenshot("listed-folder.png");

    // A row click previews that mail: header texts, attachment names, one ".mht" in the work folder.
    grid.ClickRow(1, false);
    WaitIdle();
    EXPECT_EQ(viewer.m_strSubject, L"picture mail");
    EXPECT_EQ(viewer.m_strFrom, L"Cat <cat@x.example>");
    EXPECT_EQ(viewer.m_strTo, L"Dan <dan@y.example>");
    EXPECT_EQ(viewer.m_strAttachmentsLabel, L"Attachments: ");
    EXPECT_EQ(AttachmentNames(), std::vector<std::wstring>{L"report.pdf"});
    const auto files = WorkFolderFiles();
    // Previewing leaves exactly one file in the work folder, and its name ends in ".mht".
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].substr(files[0].size() - 4), L".mht");
    Frame().m_pOutputTabs->SetSelection(kTabFileViewer);
    if (std::getenv("VT_SCREENSHOT_DIR")) {
        // A taller output pane, so that the picture shows.
        wxString layout = Frame().GetDockManager().SavePerspective();
        // Sets the output pane's dock size in the saved layout string: for example
        // "...|dock_size(3,0,0)=250|..." becomes "...|dock_size(3,0,0)=600|...", everything up to
        // the next '|' being replaced.
        const int at = layout.Find("dock_size(3,0,0)=");
        if (at != wxNOT_FOUND) {
            const int end = layout.find('|', static_cast<size_t>(at));
            layout = layout.Left(static_cast<size_t>(at)) + "dock_size(3,0,0)=600" + layout.Mid(static_cast<size_t>(end));
            Frame().GetDockManager().LoadPerspective(layout);
        }
    }
    Screenshot("previewed-html-mail.png");
    if (std::getenv("VT_SCREENSHOT_DIR")) {
        // A narrow window: the header band's date still shows whole, and the To text ends before it.
        const wxRect old = Frame().GetRect();
        // Only the width shrinks, to 720; the old size is put back after the screenshot.
        Frame().SetSize(wxSize(720, old.height));
        Screenshot("previewed-narrow.png");
        Frame().SetSize(old);
    }

    // The ".imm" folder: raw markers name the attachments, without a label.
    ClickFolder(L"Box.imm(1)");
    WaitIdle();
    EXPECT_EQ(grid.GetRowCount(), 1);
    EXPECT_EQ(grid.GetCellText(0, 2), L"Yes");
    EXPECT_EQ(AttachmentNames(), (std::vector<std::wstring>{L"a.doc", L"b.txt"}));
    EXPECT_TRUE(viewer.m_strAttachmentsLabel.empty());
}

TEST_F(OpenListPreviewTest, DialogRulesDuplicatesRemoveAndOk)
{
    const std::wstring a = FromFsPath(m_dir.Write("a.mbox", PlainMail()));
    const std::wstring b = FromFsPath(m_dir.Write("b.mbox", PlainMail()));
    const std::wstring c = FromFsPath(m_dir.Write("c.mbox", PlainMail()));
    std::wstring upperA = a;
    // Swaps the last six characters "a.mbox" for "A.MBOX": a path that differs from `a` only in
    // case, which the dialog still takes as a duplicate.
    upperA.replace(upperA.size() - 6, 6, L"A.MBOX");
    std::vector<std::wstring> duplicateBoxes;
    // The box function returns true (ticked) the first time and false after that. Selection 2
    // gives one box for upperA and none for `a`. Selection 3, {a, a}, gives a box for each, for
    // three in all.
    bool tickNext = true;
    Frame().SetDuplicateBoxFunction([&](const std::wstring& text) {
        duplicateBoxes.push_back(text);
        const bool tick = tickNext;
        tickNext = false;
        return tick;
    });
    m_pickers->selections = {{a}, {upperA, b, a, c}, {a, a}};
    // The scan takes what OK adds to this list, so its size must be back at `before` afterwards.
    const std::size_t before = theApp.m_arrMboxFiles.size();
    Open([&](CVelmoraFileSettingDlg& dlg) {
        AddFiles(dlg);
        AddFiles(dlg);  // upper-case duplicate: box, ticked; the second duplicate of this selection is silent
        EXPECT_EQ(dlg.GetListedPaths(), (std::vector<std::wstring>{a, b, c}));
        EXPECT_EQ(duplicateBoxes, std::vector<std::wstring>{upperA + L"already exist in the list."});
        AddFiles(dlg);  // a new selection: the box shows again (not ticked now), for each duplicate
        EXPECT_EQ(duplicateBoxes.size(), 3u);
        EXPECT_EQ(dlg.m_staticStatus->GetLabel(), "Total number of files: [3]");

        // Remove with several rows selected, then Remove All; their messages on an empty list.
        dlg.m_listFiles->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        dlg.m_listFiles->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        dlg.OnBnClickedRemove();
        EXPECT_EQ(dlg.GetListedPaths(), std::vector<std::wstring>{b});
        EXPECT_EQ(dlg.m_staticStatus->GetLabel(), "Total number of files: [1]");
        // Clears the selection, so this Remove has nothing to remove and must show its box.
        dlg.m_listFiles->SetItemState(0, 0, wxLIST_STATE_SELECTED);
        dlg.OnBnClickedRemove();
        EXPECT_EQ(LastBox(), L"No file(s) selected to remove.");
        dlg.OnBnClickedRemoveAll();
        EXPECT_EQ(dlg.m_staticStatus->GetLabel(), "Add files to continue the process.");
        dlg.OnBnClickedRemoveAll();
        EXPECT_EQ(LastBox(), L"No file is present in the list to remove");
        dlg.OnBnClickedRemove();
        EXPECT_EQ(LastBox(), L"No file(s) is present in the list to remove.");

        // Cancelling the picker changes nothing.
        AddFiles(dlg);
        EXPECT_TRUE(dlg.GetListedPaths().empty());

        // OK: a missing folder, then an empty list (the folder is kept as typed), then the rows in order.
        dlg.m_editTempPath->ChangeValue(FromFsPath(m_dir / "nowhere"));
        dlg.OnBnClickedOk();
        EXPECT_EQ(LastBox(),
                  L"Please select valid temporary folder path to create temporary files during conversion process.");
        // OK stores the base folder as typed even when it refuses for an empty list, as the next
        // checks show.
        const std::wstring typed = FromFsPath(m_dir.path());  // no trailing separator
        dlg.m_editTempPath->ChangeValue(typed);
        dlg.OnBnClickedOk();
        EXPECT_EQ(LastBox(), L"Please select files to continue the process.");
        EXPECT_EQ(theApp.m_strTempBaseFolder, typed);
        EXPECT_TRUE(dlg.GetWindow()->IsModal());
        m_pickers->selections = {{c, a}};
        AddFiles(dlg);
        // Enter and Escape do nothing.
        for (int key : {WXK_RETURN, WXK_ESCAPE}) {
            wxKeyEvent press(wxEVT_CHAR_HOOK);
            press.m_keyCode = key;
            press.SetEventObject(dlg.GetWindow());
            dlg.GetWindow()->ProcessWindowEvent(press);
        }
        EXPECT_TRUE(dlg.GetWindow()->IsModal());
        // The spaces around the picked folder are trimmed before it goes into the field; an empty
        // pick shows a box instead.
        m_pickers->folder = L"  " + typed + L"  ";
        dlg.OnBnClickedBrowseTemp();
        EXPECT_EQ(dlg.m_editTempPath->GetValue().ToStdWstring(), typed);
        m_pickers->folder.clear();
        dlg.OnBnClickedBrowseTemp();
        EXPECT_EQ(LastBox(), L"Please select valid folder path.");
        dlg.OnBnClickedOk();
    });
    WaitIdle();
    ASSERT_EQ(theApp.m_arrMboxFiles.size(), before);  // the scan consumed them
    // The tree follows the order in which the files were listed (c, then a), not the names.
    EXPECT_EQ(TreeTexts(), (std::vector<std::wstring>{c, L"c.mbox(1)", a, L"a.mbox(1)"}));
    // The next start empties the work folder under the chosen base, should this run be killed.
    EXPECT_EQ(theApp.GetSettings()->GetString(kSettingsSection, kTempBaseFolderKey, L""), FromFsPath(m_dir.path()));
    // Cleared so that later tests start from the system temporary folder again, as the first test
    // expects in the dialog's field.
    theApp.m_strTempBaseFolder.clear();
}

TEST_F(OpenListPreviewTest, AnErrorWhileAddingFilesEndsTheJobAndLeavesTheDialogUsable)
{
    const std::wstring a = FromFsPath(m_dir.Write("a.mbox", PlainMail()));
    const std::wstring b = FromFsPath(m_dir.Write("b.mbox", PlainMail()));
    const std::wstring c = FromFsPath(m_dir.Write("c.mbox", PlainMail()));
    // The duplicate's box fails (on the UI thread) as the second selection reaches its second path.
    Frame().SetDuplicateBoxFunction([](const std::wstring&) -> bool { throw std::runtime_error("the box went away"); });
    m_pickers->selections = {{a}, {b, a, c}};
    Open([&](CVelmoraFileSettingDlg& dlg) {
        AddFiles(dlg);
        AddFiles(dlg);
        EXPECT_EQ(dlg.GetListedPaths(), (std::vector<std::wstring>{a, b}));
        EXPECT_EQ(LastBox(), a + L": the adding of files ended on an unexpected error: the box went away");
        EXPECT_EQ(theApp.IsProcessRunning(), 0);
        EXPECT_TRUE(dlg.m_btnOk->IsEnabled());
        EXPECT_FALSE(dlg.m_btnStop->IsShown());
        EXPECT_EQ(dlg.m_staticStatus->GetLabel(), "Total number of files: [2]");
        // The next Add Files works.
        m_pickers->selections = {{c}};
        AddFiles(dlg);
        EXPECT_EQ(dlg.GetListedPaths(), (std::vector<std::wstring>{a, b, c}));
    });
    // Replaced with a function that answers "not ticked", so later duplicates in this process no
    // longer throw.
    Frame().SetDuplicateBoxFunction([](const std::wstring&) { return false; });
}

TEST_F(OpenListPreviewTest, ClicksWhileAListingRunsAreRefusedAndCancelKeepsTheModel)
{
    std::string big;
    // 20000 mails make the listing long enough for clicks to land while it runs.
    for (int i = 0; i < 20000; ++i) {
        if (i)
            big += '\n';
        big += PlainMail();
    }
    const std::wstring path = FromFsPath(m_dir.Write("Big.mbox", big));
    m_pickers->selections = {{path}};
    Open([&](CVelmoraFileSettingDlg& dlg) {
        AddFiles(dlg);
        dlg.OnBnClickedOk();
    });
    WaitIdle();
    ClickFolder(L"Big.mbox(20000)");
    // Rows in the grid show that the listing has started and is still in progress.
    ASSERT_TRUE(CAppHarness::PumpUntil([&] { return Frame().m_pMailGrid->GetRowCount() > 0; }));
    // While it lists, another click is refused and the selection goes back to the listed folder.
    ClickFolder(path);
    EXPECT_EQ(LastBox(), kMsgStopToContinue);
    EXPECT_EQ(Frame().m_pFolderTree->GetSelectedTreeItem(), TreeItem(L"Big.mbox(20000)"));
    // Clearing the running flag is what the Stop button does.
    theApp.SetProcessRunning(0);  // Stop
    // The stopped worker may still be finishing: until it has, every click is refused.
    if (Frame().GetJobRunner().IsWorkerActive()) {
        Frame().m_pMailGrid->ClickRow(0, false);
        EXPECT_EQ(LastBox(), kMsgStopToContinue);
    }
    WaitIdle();
    const int rows = Frame().m_pMailGrid->GetRowCount();
    // Stopped early, the grid holds only part of the mails, and the caption shows that partial
    // count.
    EXPECT_LT(rows, 20000);
    EXPECT_EQ(Frame().m_wndCaptionBar->GetText(), L"Big.mbox [" + std::to_wstring(rows) + L"]");

    // A file item click empties the grid and lists nothing.
    ClickFolder(path);
    WaitIdle();
    EXPECT_EQ(Frame().m_pMailGrid->GetRowCount(), 0);

    // Cancelling the dialog leaves tree and entries as they were.
    const auto texts = TreeTexts();
    Open([&](CVelmoraFileSettingDlg& dlg) { dlg.OnBnClickedCancel(); });
    EXPECT_EQ(TreeTexts(), texts);
    // Still the one entry for Big.mbox; the cancelled dialog scanned nothing.
    EXPECT_EQ(Frame().m_model.entries.size(), 1u);
}

TEST_F(OpenListPreviewTest, ARefusedClickPutsTheSelectionBackFirstAndNeverOnAnItemOfTheOldTree)
{
    const std::wstring a = FromFsPath(m_dir.Write("a.mbox", PlainMail()));
    std::string big;
    // 100000 mails keep b's scan and listing busy long enough for the clicks below to be refused.
    for (int i = 0; i < 100000; ++i) {
        if (i)
            big += '\n';
        big += PlainMail();
    }
    const std::wstring b = FromFsPath(m_dir.Write("b.mbox", big));
    CXHtmlTree& tree = *Frame().m_pFolderTree;
    // Each refusal box records the tree's selection as the box comes up.
    std::vector<wxTreeItemId> selectedAtBox;
    // The harness's recording function is wrapped, so boxes are still recorded, and is put back at
    // the end of the test.
    const MessageBoxFn recording = Frame().GetMessageBoxFunction();
    Frame().SetMessageBoxFunction([&](const std::wstring& text, const std::wstring& caption, long style, wxWindow* owner) {
        if (text == kMsgStopToContinue)
            selectedAtBox.push_back(tree.GetSelectedTreeItem());
        return recording(text, caption, style, owner);
    });
    // A click as the tree makes it: the selection moves, then the frame hears of it.
    auto click = [&](const wxTreeItemId& item) {
        // Moves the tree's selection first, as a real click does, then tells the frame, with the
        // hit code of a click on an item's label.
        tree.SelectAsClicked(item);
        SendMessageTo(&Frame(), WM_FOLDER_SELECTED, kTvhtOnItemLabel, ItemToLParam(item));
    };

    m_pickers->selections = {{a}, {b}};
    Open([&](CVelmoraFileSettingDlg& dlg) {
        AddFiles(dlg);
        dlg.OnBnClickedOk();
    });
    WaitIdle();
    click(TreeItem(L"a.mbox(1)"));
    WaitIdle();
    ASSERT_EQ(Frame().m_pMailGrid->GetRowCount(), 1);

    // A second Open empties the tree; a click while its scan runs is refused and selects nothing: the folder the
    // grid showed has gone with the old tree.
    Open([&](CVelmoraFileSettingDlg& dlg) {
        AddFiles(dlg);
        dlg.OnBnClickedOk();
    });
    // Waits until the new tree holds b's file item, which the second Open puts in place of the old
    // tree.
    ASSERT_TRUE(CAppHarness::PumpUntil([&] { return TreeItem(b).IsOk(); }));
    const bool scanning = !Idle();
    if (!scanning)
        theApp.SetProcessRunning(1);  // the scan was quicker than this test: a job still holds the flag
    click(TreeItem(b));
    ASSERT_EQ(selectedAtBox.size(), 1u);
    // At the refusal the selection is already invalid: the item the grid showed belonged to the
    // emptied tree.
    EXPECT_FALSE(selectedAtBox[0].IsOk());
    EXPECT_FALSE(tree.GetSelectedTreeItem().IsOk());
    // The keys work on a live selection (a freed one raised the toolkit's assertion).
    wxKeyEvent down(wxEVT_KEY_DOWN);
    down.m_keyCode = WXK_DOWN;
    down.SetEventObject(&tree);
    tree.GetEventHandler()->ProcessEvent(down);
    if (!scanning)
        theApp.SetProcessRunning(0);
    WaitIdle();

    // While b's folder lists, a click elsewhere is refused with the selection already back on that folder.
    const wxTreeItemId folder = TreeItem(L"b.mbox(100000)");
    ASSERT_TRUE(folder.IsOk());
    click(folder);
    ASSERT_TRUE(CAppHarness::PumpUntil([&] { return Frame().m_pMailGrid->GetRowCount() > 0; }));
    // A click on b's file item while its folder lists: the frame puts the selection back on the
    // folder before the box comes up.
    click(TreeItem(b));
    theApp.SetProcessRunning(0);  // Stop
    WaitIdle();
    ASSERT_EQ(selectedAtBox.size(), 2u);
    EXPECT_EQ(selectedAtBox[1], folder);
    EXPECT_EQ(tree.GetSelectedTreeItem(), folder);
    Frame().SetMessageBoxFunction(recording);
}

TEST_F(OpenListPreviewTest, ATempFolderThatTakesNoFileIsRefusedAndTheOldWorkFolderIsEmptiedOnAChange)
{
    const std::wstring a = FromFsPath(m_dir.Write("a.mbox", PlainMail()));
    const std::wstring firstBase = FromFsPath(m_dir / "first");
    const std::wstring secondBase = FromFsPath(m_dir / "second");
    std::filesystem::create_directories(ToFsPath(firstBase));
    std::filesystem::create_directories(ToFsPath(secondBase));
    // The work folder is derived from the base folder, so `oldWork` lies under `first`.
    theApp.m_strTempBaseFolder = firstBase;
    const std::wstring oldWork = theApp.GetTempWorkFolder();
    const std::wstring leftOver = oldWork + L"Tmp1A2B.mht";  // what the last preview leaves
    { std::ofstream(ToFsPath(leftOver)) << "mail"; }
    ASSERT_TRUE(FileExists(leftOver));

    m_pickers->selections = {{a}};
    Open([&](CVelmoraFileSettingDlg& dlg) {
        AddFiles(dlg);
        dlg.m_editTempPath->ChangeValue(L"/proc");  // it exists, but takes no file
        dlg.OnBnClickedOk();
        EXPECT_TRUE(dlg.GetWindow()->IsModal());
        // /proc exists, but no file can be made in it. The box text must begin with
        // kMsgNoTempFilesIn, the folder and ": ", checked by searching for that prefix at position
        // 0.
        EXPECT_EQ(LastBox().rfind(std::wstring(kMsgNoTempFilesIn) + L"/proc: ", 0), 0u) << ToUtf8(LastBox());
        EXPECT_EQ(theApp.m_strTempBaseFolder, firstBase);
        // A refused base folder changes nothing: the old work folder and its file stay.
        EXPECT_TRUE(FileExists(leftOver));
        dlg.m_editTempPath->ChangeValue(secondBase);
        dlg.OnBnClickedOk();
    });
    WaitIdle();
    EXPECT_EQ(theApp.m_strTempBaseFolder, secondBase);
    // Switching to a new base empties the old work folder and removes it.
    EXPECT_FALSE(FileExists(leftOver));
    EXPECT_FALSE(FolderExists(oldWork));
    theApp.m_strTempBaseFolder.clear();
}

TEST_F(OpenListPreviewTest, HostilePreviewRunsNoScriptAndOpensNoConnection)
{
    CListener listener;
    const std::wstring path =
        FromFsPath(m_dir.Write("Hostile.mbox", HostileMail(listener.Port()) + "\n" + PlainMail()));
    m_pickers->selections = {{path}};
    Open([&](CVelmoraFileSettingDlg& dlg) {
        AddFiles(dlg);
        dlg.OnBnClickedOk();
    });
    WaitIdle();
    ClickFolder(L"Hostile.mbox(2)");
    WaitIdle();
    EXPECT_EQ(Frame().m_pPreviewViewer->m_strSubject, L"hostile");
    // The viewer tab is shown, so the web view actually loads and renders the page.
    Frame().m_pOutputTabs->SetSelection(kTabFileViewer);
    // Two seconds give the page time to run a script or fetch the image and frame, if either were
    // allowed.
    CAppHarness::Pump(2000);
    EXPECT_EQ(listener.Connections(), 0);
    wxWebView* view = Frame().m_pPreviewViewer->m_wndBrowser->GetWebView();
    ASSERT_NE(view, nullptr);
    // A title other than "ran" shows that neither the onload handler nor the script ran.
    EXPECT_NE(view->GetCurrentTitle(), "ran");
}

}  // namespace
}  // namespace vt
