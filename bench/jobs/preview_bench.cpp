// preview-bench: runs the real preview job (no window) on every mail of one mailbox, as row clicks do, and
// reports the time per preview and the peak resident memory of the process.
//   preview-bench IN WORKDIR [REPEAT]   IN: an mbox file; WORKDIR: the temporary work folder (created); each
//                                       mail is previewed REPEAT times (default 1)
// The frame keeps the last page and header band it is handed, as the window does until the next preview.
#include "../store/indexed_mailbox.h"
#include "../store/peak_memory.h"
#include "jobs/job_messages.h"
#include "jobs/preview_job.h"
#include "mailbox/mbox_file.h"
#include "os/busy_flag.h"
#include "os/file_system.h"
#include "os/text_convert.h"
#include "os/user_messages.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

/// The frame's side of a preview: keeps the page and header band, and the log lines.
class CPreviewKeeper : public vt::CMessageTarget {
public:
    vt::PreviewShown shown;
    std::vector<std::wstring> lines;
    vt::LRESULT OnMessage(unsigned msg, vt::WPARAM wParam, vt::LPARAM lParam) override
    {
        if (msg == vt::WM_NAVIGATE_PREVIEW && wParam)
            shown = *reinterpret_cast<const vt::PreviewShown*>(wParam);
        else if (msg == vt::WM_APPEND_LOG && lParam)
            lines.push_back(*reinterpret_cast<const std::wstring*>(lParam));
        return 1;
    }
};

class CNoViewer : public vt::IPreviewPort {
public:
    void ResetPreview() override {}
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: preview-bench IN WORKDIR [REPEAT]\n");
        return 2;
    }
    const std::wstring in = vt::FromUtf8(argv[1]);
    const std::wstring work = vt::WithTrailingSeparator(vt::FromUtf8(argv[2]));
    const int repeat = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    vt::CreateFolder(work);

    std::vector<vt::MboxFileEntry> entries = IndexedMailbox(in);
    if (entries.empty())
        return 1;
    vt::MailboxModel model;
    model.entries = std::move(entries);
    model.fileCount = 1;
    const vt::MboxFileEntry& entry = model.entries[0];

    CPreviewKeeper frame;
    CNoViewer viewer;
    const std::size_t mails = vt::MailCount(*entry.pMboxFile);
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::uint64_t bytes = 0;
    for (int r = 0; r < repeat; ++r)
        for (std::size_t i = 0; i < mails; ++i) {
            vt::JobContext job;
            job.frame = &frame;
            job.model = &model;
            job.viewer = &viewer;
            job.tempWorkFolder = work;
            vt::PreviewJobSite site{job, &entry};
            vt::PreviewMailAt(site, i);
            bytes += entry.pMboxFile->m_offsets[i + 1] - entry.pMboxFile->m_offsets[i];
        }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    vt::ProcessBusyFlag().Set(0);
    vt::DeleteFolderContents(work);

    const std::size_t previews = mails * static_cast<std::size_t>(repeat);
    std::printf("previews: %zu of %zu mail(s), %.1f MB\n", previews, mails, bytes / 1e6);
    std::printf("time: %.3f s, %.1f ms per preview, %.1f MB/s\n", seconds,
                previews ? seconds * 1000 / static_cast<double>(previews) : 0.0, seconds > 0 ? bytes / 1e6 / seconds : 0.0);
    std::printf("last page: %zu bytes, subject \"%s\", %zu attachment name(s)\n", frame.shown.page.size(),
                vt::ToUtf8(frame.shown.header.subject).c_str(), frame.shown.header.attachmentNames.size());
    std::printf("log lines: %zu\n", frame.lines.size());
    std::printf("peak memory: %.1f MiB\n", static_cast<double>(PeakResidentBytes()) / (1024.0 * 1024.0));
    return frame.lines.empty() ? 0 : 1;
}
