// Log window benchmark: a worker hands LINES log lines (default 150,000) to the real main window the way a save
// job does (the frame's log member written, then WM_APPEND_LOG sent and waited for), while the window runs its
// own event loop. Needs a display (run under xvfb-run). Prints lines/s of the first and the last 10,000 lines, the
// longest hand-over of one line, the longest time the UI thread did not come round to its 5 ms timer, and the
// memory the lines took.
//   log-bench [LINES] [bare]   bare: the same hand-overs of a message the frame ignores (the hand-over's own cost)
#include "../store/peak_memory.h"
#include "app/main_frame.h"
#include "app/output_wnd.h"
#include "app/velmora_app.h"
#include "save/save_context.h"
#include "process_memory.h"
#include "stall_watch.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

wxIMPLEMENT_APP_NO_MAIN(vt::CVelmoraFerroxApp);

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

using vt::bench::ResidentMiB;
using vt::bench::CStallWatch;

}  // namespace

int main(int argc, char** argv)
{
    const long lines = argc > 1 ? std::max(20000L, std::atol(argv[1])) : 150000L;
    const bool bare = argc > 2 && std::string(argv[2]) == "bare";
    // The program's settings and temporary folders go to a folder of the benchmark's own.
    std::random_device rd;
    const std::filesystem::path home = std::filesystem::temp_directory_path() / ("vt-log-bench-" + std::to_string(rd()));
    std::filesystem::create_directories(home / "tmp");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("TMPDIR", (home / "tmp").c_str(), 1);
    setenv("BROWSER", "/bin/false", 1);

    auto* app = new vt::CVelmoraFerroxApp;
    wxApp::SetInstance(app);
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv) || !app->CallOnInit() || !app->GetMainFrame()) {
        std::fprintf(stderr, "log-bench: no display or no main window\n");
        return 1;
    }
    vt::CMainFrame& frame = *app->GetMainFrame();
    vt::CVelmoraListCtrl* list = frame.GetLogList();
    if (!list) {
        std::fprintf(stderr, "log-bench: the main window has no log list\n");
        return 1;
    }

    vt::SaveJobContext ctx;
    ctx.frame = &frame;
    CStallWatch watch;
    std::vector<Clock::duration> handOver(static_cast<std::size_t>(lines));
    Clock::time_point end;
    double residentBefore = 0;

    std::thread worker;
    app->CallAfter([&] {
        // The window is up and idle: the job starts, as a save does once its dialog closed.
        residentBefore = ResidentMiB();
        watch.Start(5);
        worker = std::thread([&] {
            for (long i = 0; i < lines; ++i) {
                const auto t = Clock::now();
                const std::wstring line =
                    L"Saving: /home/user/Mail export/2026/bench.mbox/" + std::to_wstring(i + 1) + L".eml";
                if (bare)
                    vt::SendMessageTo(&frame, 0);
                else
                    ctx.Log(line);
                handOver[static_cast<std::size_t>(i)] = Clock::now() - t;
            }
            end = Clock::now();
            app->CallAfter([&] { app->ExitMainLoop(); });
        });
    });
    const auto begin = Clock::now();
    app->OnRun();
    worker.join();
    watch.Stop();

    const long count = list->GetItemCount();
    const bool kept = bare || (count >= lines && list->GetItemText(count - 1) ==
                                            "Saving: /home/user/Mail export/2026/bench.mbox/" +
                                                std::to_string(lines) + ".eml");
    const Clock::duration longest = *std::max_element(handOver.begin(), handOver.end());
    Clock::duration firstTotal{}, lastTotal{};
    for (long i = 0; i < 10000; ++i) firstTotal += handOver[static_cast<std::size_t>(i)];
    for (long i = lines - 10000; i < lines; ++i) lastTotal += handOver[static_cast<std::size_t>(i)];
    std::printf("log lines: %ld handed over, %ld in the list%s\n", lines, count, kept ? "" : " (LAST LINE WRONG)");
    std::printf("first 10,000 lines: %.0f lines/s\n", 10000 / Seconds(firstTotal));
    std::printf("last 10,000 lines: %.0f lines/s\n", 10000 / Seconds(lastTotal));
    std::printf("all lines: %.2f s, %.0f lines/s\n", Seconds(end - begin), lines / Seconds(end - begin));
    std::printf("longest hand-over of one line: %.1f ms\n", Seconds(longest) * 1000);
    if (std::getenv("LOG_BENCH_BLOCKS")) {
        for (long b = 0; b + 10000 <= lines; b += 10000) {
            Clock::duration sum{}, worst{};
            for (long i = b; i < b + 10000; ++i) {
                sum += handOver[static_cast<std::size_t>(i)];
                worst = std::max(worst, handOver[static_cast<std::size_t>(i)]);
            }
            std::printf("  lines %ld+: %.0f lines/s, longest %.1f ms\n", b, 10000 / Seconds(sum), Seconds(worst) * 1000);
        }
    }
    std::printf("longest UI stall (5 ms timer): %.1f ms\n", Seconds(watch.Longest()) * 1000);
    std::printf("memory: %.1f MiB resident before, %.1f MiB after, peak %.1f MiB\n", residentBefore, ResidentMiB(),
                static_cast<double>(PeakResidentBytes()) / (1024.0 * 1024.0));

    if (const char* shot = std::getenv("LOG_BENCH_SHOT")) {
        // The window as the user sees it at the end, for a look at the list.
        list->EnsureVisible(count - 1);
        for (int i = 0; i < 50; ++i) {
            wxTheApp->Yield(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::system(("import -window root '" + std::string(shot) + "'").c_str());
    }
    frame.Destroy();
    wxTheApp->OnExit();
    wxEntryCleanup();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return kept ? 0 : 2;
}
