// Mail grid benchmark: 100,000 rows added from a worker through the UI hand-over, then sorted and filtered.
// Needs a display (run under xvfb-run). Prints the time of each step.
#include "app/grid_ctrl.h"
#include "os/ui_thread.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Repeats rounds until `done` holds: native events first, then the toolkit's queued events (where
// CallAfter calls wait), then idle handlers.
void PumpUntil(wxEventLoopBase& loop, const std::function<bool()>& done)
{
    while (!done()) {
        while (loop.Pending())
            loop.Dispatch();
        // The CallAfter calls that the worker queues through CUiThread run here, so rows reach the
        // grid only while this pump runs.
        wxTheApp->ProcessPendingEvents();
        loop.ProcessIdle();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Defaults to 100000 rows. For a non-numeric argument, atoi gives 0.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    wxApp::SetInstance(new wxApp);
    // The toolkit gets only the program name, so the row count is never read as one of its
    // options.
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv)) {
        std::fprintf(stderr, "grid-bench: no display\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    // An event loop is created and made active so Pending, Dispatch and ProcessIdle work without
    // running the app's own main loop.
    std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
    wxEventLoopActivator activate(loop.get());
    // Each CUiThread hand-over becomes a CallAfter on the app, which PumpUntil then processes.
    vt::CUiThread::Install([](std::function<void()> fn) { wxTheApp->CallAfter(std::move(fn)); });

    auto* frame = new wxFrame(nullptr, wxID_ANY, "grid-bench", wxDefaultPosition, wxSize(1200, 800));
    auto* grid = new vt::CVelmoraGridCtrl(frame);
    frame->Show();
    PumpUntil(*loop, [] { return true; });

    // Adding: one hand-over per row, as the folder listing does.
    std::atomic<bool> done{false};
    auto start = Clock::now();
    // Values vary by row through the modulo arithmetic. For i = 5, the sender is sender244 (39595
    // mod 1009) and the day is 15.
    std::thread worker([&] {
        for (int i = 0; i < rows; ++i) {
            vt::MailHeaderInfo info;
            info.strTo = L"user" + std::to_wstring(i % 977) + L"@example.org";
            info.strFrom = L"sender" + std::to_wstring((i * 7919) % 1009) + L"@example.net";
            info.strSubject = L"Subject " + std::to_wstring((i * 104729) % 100003) + L" quarterly report";
            info.strDate = L"03/" + std::to_wstring(10 + i % 18) + L"/2026 12:00:00";
            info.bHasAttachments = i % 3 == 0;
            grid->AddMailRow(info, i);
        }
        grid->AdjustLayout();
        done = true;
    });
    // The UI thread pumps until the worker has queued every row and its layout call has returned,
    // then joins it.
    PumpUntil(*loop, [&] { return done.load(); });
    worker.join();
    const double addMs = Ms(start);

    // Refresh and Update force the repaint into the timed span.
    start = Clock::now();
    grid->SortByColumn(5, true);
    grid->Refresh();
    grid->Update();
    const double sortMs = Ms(start);

    start = Clock::now();
    grid->SortByColumn(5, false);
    grid->Update();
    const double resortMs = Ms(start);

    start = Clock::now();
    grid->SetColumnFilter(4, L"sender42");
    grid->Update();
    const double filterMs = Ms(start);
    const int shown = grid->GetShownRowCount();

    start = Clock::now();
    grid->SetColumnFilter(4, L"");
    grid->Update();
    const double unfilterMs = Ms(start);

    start = Clock::now();
    // The stride of 97 spreads the 1000 lookups over the list instead of reading neighbouring
    // rows.
    for (int i = 0; i < 1000; ++i) {
        vt::LPARAM data = 0;
        grid->GetRowData((i * 97) % rows, data);
    }
    const double lookupMs = Ms(start);

    std::printf("grid-bench: %d rows\n", rows);
    std::printf("  add from worker (one hand-over per row): %8.1f ms  (%.0f rows/s)\n", addMs, rows / (addMs / 1000));
    std::printf("  sort by Subject:                         %8.1f ms\n", sortMs);
    std::printf("  sort again, descending:                  %8.1f ms\n", resortMs);
    std::printf("  filter From contains \"sender42\":        %8.1f ms  (%d rows shown)\n", filterMs, shown);
    std::printf("  filter removed:                          %8.1f ms\n", unfilterMs);
    std::printf("  1000 row-data lookups on the UI thread:  %8.1f ms\n", lookupMs);

    vt::CUiThread::Uninstall();
    frame->Destroy();
    // _Exit runs no destructors and does not flush stdio, so the printed results are flushed here
    // first.
    std::fflush(nullptr);
    std::_Exit(0);
}
