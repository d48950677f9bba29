// The preview job hands the window a finished page: rendered on the worker from the mail it wrote, sent with the
// navigation to that file together with the header band, both from one parse, so that the window neither reads
// the file back nor parses it. A huge mail is written whole but previewed cut short, with a note on its page.
#include "job_test_util.h"
#include "recording_ports.h"

#include "cdo/ado_stream.h"
#include "cdo/cdo_message.h"
#include "jobs/job_texts.h"
#include "web/preview_excerpt.h"
#include "jobs/preview_job.h"
#include "jobs/scan_job.h"
#include "os/busy_flag.h"
#include "web/mht_render.h"

#include <atomic>

namespace vt {
namespace {

using test::CJobDir;
using test::CRecordingGrid;
using test::CRecordingTarget;
using test::CRecordingTree;
using test::CRecordingViewer;

TEST(PreviewPage, TheNavigationCarriesThePageOfTheFileItNames)
{
    CJobDir dir;
    CJobDir work;
    CRecordingViewer viewer;
    test::CPreviewFrame target{viewer};
    CRecordingTree tree;
    CRecordingGrid grid;
    MailboxModel model;

    // No Content-Type line names a text type, so the written file differs from the cut mail: the page must be
    // that of the file as written.
    const std::string mail = "From a@x.example Tue Mar  5 08:07:03 2013\r\nFrom: a@x.example\r\nSubject: page\r\n"
                             "Content-Type: application/octet-stream\r\n\r\n<p>hello <b>page</b></p>\r\n";
    ProcessBusyFlag().Set(1);
    std::vector<std::wstring> paths = {dir.Write(L"Inbox.mbox", mail)};
    RunScanJob(test::MakeJobContext(&target, model, &tree), paths);
    grid.AddRows({MailRow{{}, 0}});

    std::wstring path;
    std::string page;
    int pages = 0;
    target.OnEach([&](const CRecordingTarget::Message& m) {
        if (m.msg != WM_NAVIGATE_PREVIEW)
            return;
        path = m.text;
        if (m.wParam) {
            page = reinterpret_cast<const PreviewShown*>(m.wParam)->page;
            ++pages;
        }
    });
    ProcessBusyFlag().Set(1);
    PreviewJobSite site{test::MakeJobContext(&target, model, &tree, &grid, &viewer, work.Path()),
                        FolderEntry(tree, model, 2)};
    ShowMailPreview(site, 0);
    ProcessBusyFlag().Set(0);

    ASSERT_EQ(pages, 1);
    EXPECT_EQ(path.substr(path.size() - 4), L".mht");
    EXPECT_EQ(page, RenderMailAsHtml(test::ReadFileBytes(path)));
    EXPECT_NE(page.find("<b>page</b>"), std::string::npos);
    EXPECT_EQ(viewer.subject, L"page");
    EXPECT_EQ(viewer.headers, 1);
}

/// A grid that counts its lookups, and a viewer that counts its calls: with the frame's messages, every
/// hand-over of a job to the window.
class CCountingGrid : public CRecordingGrid {
public:
    bool GetRowData(int id, LPARAM& data) override
    {
        ++lookups;
        return CRecordingGrid::GetRowData(id, data);
    }
    std::atomic<int> lookups = 0;
};

class PreviewOfOneMail : public ::testing::Test {
protected:
    void SetUp() override { ProcessBusyFlag().Set(1); }
    void TearDown() override { ProcessBusyFlag().Set(0); }

    /// Scans a mailbox of `mails` and lists one row per mail.
    void Open(const std::vector<std::string>& mails)
    {
        std::string bytes;
        for (const std::string& mail : mails)
            bytes += (bytes.empty() ? "" : "\n") + mail;
        std::vector<std::wstring> paths = {dir.Write(L"Inbox.mbox", bytes)};
        RunScanJob(test::MakeJobContext(&target, model, &tree), paths);
        std::vector<MailRow> rows;
        for (std::size_t i = 0; i < mails.size(); ++i)
            rows.push_back(MailRow{{}, static_cast<LPARAM>(i)});
        grid.AddRows(std::move(rows));
    }
    /// The hand-overs of one preview of mail `index`, and the path it navigated to.
    int Preview(std::size_t index, std::wstring& path)
    {
        const std::size_t before = target.Messages().size();
        const int lookups = grid.lookups;
        const int resets = viewer.resets;
        PreviewJobSite site = Site();
        PreviewMailAt(site, index);
        const auto messages = target.Messages();
        for (std::size_t m = before; m < messages.size(); ++m)
            if (messages[m].msg == WM_NAVIGATE_PREVIEW)
                path = messages[m].text;
        return static_cast<int>(messages.size() - before) + (grid.lookups - lookups) + (viewer.resets - resets);
    }

    /// The preview of the listed mailbox, whose entry the caller has in hand (as the row click has).
    PreviewJobSite Site()
    {
        return PreviewJobSite{test::MakeJobContext(&target, model, &tree, &grid, &viewer, work.Path()),
                              &model.entries.at(0)};
    }

    CJobDir dir;
    CJobDir work;
    CRecordingViewer viewer;
    test::CPreviewFrame target{viewer};
    CRecordingTree tree;
    CCountingGrid grid;
    MailboxModel model;
};

TEST_F(PreviewOfOneMail, OneHandOverCarriesThePageAndTheHeaderOfOneParse)
{
    const std::string mail =
        "From a@x.example Tue Mar  5 08:07:03 2013\nFrom: Ann <a@x.example>\nTo: b@y.example\nSubject: one go\n"
        "Date: Tue, 5 Mar 2013 08:07:03 +0000\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"B\"\n\n"
        "--B\nContent-Type: text/html\n\n<p>hello <b>page</b></p>\n"
        "--B\nContent-Type: application/pdf; name=\"a.pdf\"\nContent-Disposition: attachment; filename=\"a.pdf\"\n"
        "Content-Transfer-Encoding: base64\n\nJVBERg==\n--B--\n";
    Open({"From z@x.example Tue Mar  5 08:07:03 2013\nSubject: first\n\nfirst\n", mail});

    std::wstring path;
    EXPECT_EQ(Preview(1, path), 1);
    EXPECT_EQ(target.Params(WM_NAVIGATE_PREVIEW).size(), 1u);
    EXPECT_NE(target.Params(WM_NAVIGATE_PREVIEW).back(), 0u);

    // Page and header are those of one parse of the file the browser is pointed at.
    CAdoStream stream;
    ASSERT_TRUE(stream.Open());
    stream.LoadFromFile(path);
    CCdoMessage message;
    message.OpenObject(stream, L"_Stream");
    EXPECT_EQ(target.Page(), RenderMessageAsHtml(message));
    EXPECT_NE(target.Page().find("<b>page</b>"), std::string::npos);
    EXPECT_EQ(target.Page().find(kPreviewCutNote), std::string::npos);
    EXPECT_EQ(viewer.subject, message.Subject());
    EXPECT_EQ(viewer.from, message.From());
    EXPECT_EQ(viewer.to, message.To());
    EXPECT_EQ(viewer.date, PreviewDateText(message.ReceivedTime(), message.SentOn()));
    EXPECT_EQ(viewer.label, L"Attachments: ");
    EXPECT_EQ(viewer.names, std::vector<std::wstring>{L"a.pdf"});
    EXPECT_EQ(viewer.headers, 1);

    // The listing's preview of its top row looks the row up once more.
    PreviewJobSite site = Site();
    const std::size_t before = target.Messages().size();
    ShowMailPreview(site, 0);
    EXPECT_EQ(grid.lookups, 1);
    EXPECT_EQ(target.Messages().size(), before + 1);
    EXPECT_EQ(viewer.subject, L"first");
}

TEST_F(PreviewOfOneMail, AHugeTextIsWrittenWholeAndShownCutWithANote)
{
    const std::string head = "From a@x.example Tue Mar  5 08:07:03 2013\nFrom: a@x.example\nSubject: long\n"
                             "Content-Type: text/plain\n\n";
    const std::string mail = head + std::string(kExcerptTextPart + (3u << 20), 'x') + "\n";
    Open({mail});

    std::wstring path;
    EXPECT_EQ(Preview(0, path), 1);
    EXPECT_EQ(test::ReadFileBytes(path), mail);  // the ".mht" file holds the whole mail
    const std::string page = target.Page();
    EXPECT_NE(page.find(kPreviewCutNote), std::string::npos);
    EXPECT_LT(page.size(), kExcerptTextPart + 4096);
    EXPECT_NE(page.find(std::string(1000, 'x')), std::string::npos);
    EXPECT_EQ(viewer.subject, L"long");
    // The browser's own rendering of the file keeps to the same bounds.
    std::string fromFile;
    ASSERT_EQ(RenderMhtFile(path, fromFile), 1);
    EXPECT_EQ(fromFile, page);
}

}  // namespace
}  // namespace vt
