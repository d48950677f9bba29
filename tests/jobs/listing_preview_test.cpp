// The folder listing and the preview jobs against recording ports: rows, captions, log lines, Stop, temporary
// files and the viewer's header band and attachment list.
#include "job_test_util.h"
#include "recording_ports.h"

#include "jobs/job_texts.h"
#include "jobs/listing_job.h"
#include "jobs/preview_job.h"
#include "jobs/scan_job.h"
#include "mailbox/mbox_file.h"
#include "os/busy_flag.h"

#include <cmath>
#include <filesystem>

namespace vt {
namespace {

using test::CJobDir;
using test::CRecordingGrid;
using test::CRecordingTarget;
using test::CRecordingTree;
using test::CRecordingViewer;

std::string MboxMail(int n, const std::string& extraHeaders = "", const std::string& body = "body\n")
{
    return "From sender@x.example Tue Mar  5 08:07:03 2013\nFrom: Sender " + std::to_string(n) +
           " <s@x.example>\nTo: r@y.example\nSubject: mail " + std::to_string(n) +
           "\nDate: Tue, 5 Mar 2013 08:07:03 +0000\n" + extraHeaders + "\n" + body;
}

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
    void SetUp() override { ProcessBusyFlag().Set(1); }
    void TearDown() override { ProcessBusyFlag().Set(0); }

    void Scan(std::vector<std::wstring> paths)
    {
        ScanJobSite site{&target, &tree, model};
        RunScanJob(site, paths);
        ProcessBusyFlag().Set(1);
    }
    int List(IFolderTreePort::Item item)
    {
        ListingJobSite site{&target, &tree, &grid, &viewer, model, work.Path(), std::chrono::milliseconds(0)};
        return RunListingJob(site, item);
    }
    std::vector<std::wstring> CaptionsFrom(std::size_t first) const
    {
        auto all = target.Texts(WM_SET_CAPTION_TEXT);
        return std::vector<std::wstring>(all.begin() + static_cast<long>(first), all.end());
    }
    std::vector<std::wstring> WorkFolderFiles() const
    {
        std::vector<std::wstring> names;
        for (const auto& e : std::filesystem::directory_iterator(ToFsPath(work.Path())))
            names.push_back(FromFsPath(e.path().filename()));
        return names;
    }

    CJobDir dir;
    CJobDir work;
    CRecordingTarget target;
    CRecordingTree tree;
    CRecordingGrid grid;
    CRecordingViewer viewer;
    std::vector<MboxFileEntry> entries;
    int fileCount = 0;
    CMboxFile* current = nullptr;
    unsigned char isImm = 0;
    unsigned char hasFolder = 0;
    std::wstring currentPath;
    MailboxModelRef model{entries, fileCount, current, isImm, hasFolder, currentPath};
};

TEST_F(ListingTest, ThreeMailsFillTheGridAndPreviewTheTopRow)
{
    Scan({dir.Write(L"Inbox.mbox", Mbox(3))});
    const std::size_t logBefore = target.Texts(WM_APPEND_LOG).size();
    EXPECT_EQ(List(2), 1);  // the folder item

    const std::vector<std::wstring> captions = {L"Inbox.mbox", L"Inbox.mbox [1 / 3]", L"Inbox.mbox [2 / 3]",
                                                L"Inbox.mbox [3 / 3]", L"Inbox.mbox [3]"};
    EXPECT_EQ(CaptionsFrom(0), captions);
    auto log = target.Texts(WM_APPEND_LOG);
    log.erase(log.begin(), log.begin() + static_cast<long>(logBefore));
    EXPECT_EQ(log, (std::vector<std::wstring>{L"Please wait while Inbox.mbox folder is scanning....",
                                              L"Displaying email items.", L"Click on emails items to see preview."}));
    const auto rows = grid.Rows();
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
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
    EXPECT_EQ(target.Params(WM_SHOW_PROGRESS).back(), 0u);
    EXPECT_EQ(ProcessBusyFlag().Get(), 0);
}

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
    Scan({dir.Write(L"Inbox.mbox", Mbox(2)), dir.Write(L"empty.mbox", "From")});
    EXPECT_EQ(List(1), 0);  // the file item
    EXPECT_TRUE(grid.Rows().empty());
    EXPECT_EQ(ProcessBusyFlag().Get(), 0);

    ProcessBusyFlag().Set(1);
    const std::size_t logBefore = target.Texts(WM_APPEND_LOG).size();
    EXPECT_EQ(List(4), 1);  // the empty file's folder item
    EXPECT_TRUE(grid.Rows().empty());
    EXPECT_EQ(target.Texts(WM_SET_CAPTION_TEXT).back(), L"empty.mbox");
    EXPECT_EQ(target.Texts(WM_APPEND_LOG).size(), logBefore + 2);  // no closing line
    EXPECT_EQ(viewer.headers, 0);
}

TEST_F(ListingTest, MailsTheShrunkenFileNoLongerHoldsAreLoggedAndSkipped)
{
    const std::wstring path = dir.Write(L"Inbox.mbox", Mbox(5));
    Scan({path});
    std::filesystem::resize_file(ToFsPath(path), std::filesystem::file_size(ToFsPath(path)) - 10);
    EXPECT_EQ(List(2), 1);
    EXPECT_EQ(grid.Rows().size(), 4u);
    const auto log = target.Texts(WM_APPEND_LOG);
    const bool named = std::any_of(log.begin(), log.end(), [&](const std::wstring& line) {
        return line.find(L"Mail 5 of " + path) == 0;
    });
    EXPECT_TRUE(named);
}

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
    EXPECT_TRUE(entries[0].pMboxFile->m_attachmentEntries.empty());
}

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
    PreviewJobSite site{&target, &grid, &viewer, model, work.Path()};
    ShowMailPreview(site, 1);
    EXPECT_EQ(viewer.subject, L"mail 2");
    EXPECT_TRUE(viewer.names.empty());
    EXPECT_EQ(WorkFolderFiles().size(), 1u);
    // No such row: nothing is shown.
    const int headers = viewer.headers;
    ShowMailPreview(site, 7);
    EXPECT_EQ(viewer.headers, headers);
}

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
    EXPECT_EQ(ImmEntryName(L"--sub\\a.doc"), L"a.doc");
    EXPECT_EQ(ImmEntryName(L"b.txt"), L"b.txt");
}

}  // namespace
}  // namespace vt
