// The preview job hands the window a finished page: rendered on the worker from the mail it wrote, sent with the
// navigation to that file, so that the window neither reads the file back nor parses it.
#include "job_test_util.h"
#include "recording_ports.h"

#include "jobs/preview_job.h"
#include "jobs/scan_job.h"
#include "os/busy_flag.h"
#include "web/mht_render.h"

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
    CRecordingTarget target;
    CRecordingTree tree;
    CRecordingGrid grid;
    CRecordingViewer viewer;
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
            page = *reinterpret_cast<const std::string*>(m.wParam);
            ++pages;
        }
    });
    ProcessBusyFlag().Set(1);
    PreviewJobSite site{test::MakeJobContext(&target, model, &tree, &grid, &viewer, work.Path()), 2};
    ShowMailPreview(site, 0);
    ProcessBusyFlag().Set(0);

    ASSERT_EQ(pages, 1);
    EXPECT_EQ(path.substr(path.size() - 4), L".mht");
    EXPECT_EQ(page, RenderMailAsHtml(test::ReadFileBytes(path)));
    EXPECT_NE(page.find("<b>page</b>"), std::string::npos);
    EXPECT_EQ(viewer.subject, L"page");
    EXPECT_EQ(viewer.headers, 1);
}

}  // namespace
}  // namespace vt
