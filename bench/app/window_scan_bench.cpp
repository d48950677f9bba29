// Window scan benchmark: many small mailbox files scanned through the real main window, as after OK in "Select
// File": the window's own Open steps and scan job, the folder tree, the log pane and the closing message, with the
// window's event loop running throughout. For each count it generates that many mbox files (two mails each) in a
// folder under /tmp, scans them, checks the tree (a file item and a folder item per file) and deletes the files.
// Prints per count the files per second (from the start of the scan to its closing message) and the longest time
// the UI thread did not come round to its 5 ms timer, then the same for the next Open (of no files), which removes
// the scanned tree first. Needs a display (run under xvfb-run).
//   window-scan-bench [COUNT...]        (default: 1000 10000 50000)
#include "app/main_frame.h"
#include "app/output_wnd.h"
#include "app/velmora_app.h"
#include "foldertree/xhtml_tree.h"
#include "jobs/job_texts.h"
#include "os/text_convert.h"
#include "event_trace.h"
#include "stall_watch.h"
#include "when_ready.h"
#include "window_start.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

wxIMPLEMENT_APP_NO_MAIN(vt::CVelmoraFerroxApp);

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

using vt::bench::CWhen;

/// `count` mbox files of two mails each in `folder`, in name order.
std::vector<std::wstring> MakeMailboxes(const fs::path& folder, int count)
{
    std::vector<std::wstring> paths;
    paths.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const fs::path path = folder / ("box" + std::to_string(100000 + i) + ".mbox");
        std::ofstream out(path, std::ios::binary);
        for (int m = 0; m < 2; ++m)
            out << (m ? "\n" : "") << "From a@x.example Tue Mar  5 08:07:03 2013\nFrom: A <a@x.example>\n"
                << "To: b@y.example\nSubject: mail " << m << " of box " << i << "\n\nHello.\n";
        paths.push_back(vt::FromFsPath(path));
    }
    return paths;
}

struct Result {
    int files = 0;
    double seconds = 0;
    double stallMs = 0;
    bool ok = false;
};

}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = {1000, 10000, 50000};
    std::random_device rd;
    const fs::path home = vt::bench::IsolateEnvironment("vt-window-scan-bench");

    std::wstring lastBox;
    const vt::MessageBoxFn boxes = [&lastBox](const std::wstring& text, const std::wstring&, long, wxWindow*) {
        lastBox = text;
        return static_cast<int>(wxOK);
    };
    vt::CMainFrame* started = vt::bench::StartMainWindow("window-scan-bench", argv[0], boxes);
    if (!started)
        return 1;
    vt::CMainFrame& frame = *started;
    wxApp* app = wxTheApp;

    CWhen when;
    // VT_BENCH_TRACE=1 prints which events the UI thread ran in the longest stall of each count.
    std::optional<vt::bench::CEventTrace> events;
    if (std::getenv("VT_BENCH_TRACE"))
        events.emplace();
    vt::bench::CTracedStallWatch watch(events ? &*events : nullptr);
    std::vector<Result> results;
    std::size_t next = 0;
    fs::path folder;
    Clock::time_point start;
    const auto idle = [&frame] { return theApp.IsProcessRunning() == 0 && !frame.GetJobRunner().IsWorkerActive(); };

    std::function<void()> runNext;
    const auto finished = [&] {
        Result& r = results.back();
        r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        r.stallMs = std::chrono::duration<double, std::milli>(watch.Longest()).count();
        watch.Stop();
        r.ok = lastBox == vt::kMsgScanCompleted &&
               frame.m_pFolderTree->GetTreeItemCount() == static_cast<unsigned>(2 * r.files) &&
               frame.m_model.entries.size() == static_cast<std::size_t>(r.files);
        std::printf("%d files: %.2f s, %.0f files/s, longest UI stall %.1f ms%s\n", r.files, r.seconds,
                    r.files / r.seconds, r.stallMs, r.ok ? "" : " (the tree or the closing message is wrong)");
        watch.Print("scan");
        std::fflush(stdout);
        // The next Open: the old tree goes first, then a scan of no files.
        watch.Reset();
        watch.Start(5);
        const auto c0 = Clock::now();
        frame.StartScan();
        when.Wait(idle, [&, c0] {
            Result& again = results.back();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - c0).count();
            const double stall = std::chrono::duration<double, std::milli>(watch.Longest()).count();
            watch.Stop();
            const bool emptied = frame.m_pFolderTree->GetTreeItemCount() == 0 && frame.m_model.entries.empty();
            again.ok = again.ok && emptied;
            std::printf("%d files: next Open done in %.1f ms, longest UI stall %.1f ms%s\n", again.files, ms, stall,
                        emptied ? "" : " (the old tree is still there)");
            watch.Print("next Open");
            std::fflush(stdout);
            std::error_code ec;
            fs::remove_all(folder, ec);
            app->CallAfter(runNext);
        });
    };
    runNext = [&] {
        if (next == counts.size()) {
            app->ExitMainLoop();
            return;
        }
        const int count = counts[next++];
        folder = fs::path("/tmp") / ("vt-window-scan-bench-boxes-" + std::to_string(rd()));
        fs::create_directories(folder);
        theApp.m_strTempBaseFolder = vt::FromFsPath(home / "tmp");
        theApp.m_arrMboxFiles = MakeMailboxes(folder, count);
        if (vt::CVelmoraListCtrl* log = frame.GetLogList())
            log->DeleteAllItems();  // each count starts with an empty log, as a fresh start would
        results.push_back(Result{count});
        lastBox.clear();
        watch.Reset();
        watch.Start(5);
        start = Clock::now();
        frame.StartScan();  // what Open does after OK in "Select File"
        when.Wait(idle, finished);
    };
    app->CallAfter(runNext);
    app->OnRun();
    when.Stop();
    watch.Stop();

    int result = 0;
    for (const Result& r : results)
        if (!r.ok)
            result = 2;
    theApp.CleanupTempWorkFolder();
    std::error_code ec;
    fs::remove_all(home, ec);
    std::fflush(nullptr);
    // As in the window tests: no toolkit shutdown beside the web engine's threads.
    std::_Exit(result);
}
