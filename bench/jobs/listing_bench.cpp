// Folder listing benchmark: the real listing job over a generated mbox folder (100,000 mails by default) into
// the real mail grid, with the UI thread pumping as the program's does. Needs a display (run under xvfb-run).
// Prints mails per second, the longest time the UI thread went without handling events, and how long a Stop
// took until the worker had finished. Arguments: the number of mails, the number of reader threads (default:
// what the program uses on this machine).
#include "app/grid_ctrl.h"
#include "jobs/listing_job.h"
#include "mailbox/mbox_file.h"
#include "os/busy_flag.h"
#include "os/file_system.h"
#include "os/text_convert.h"
#include "os/ui_thread.h"
#include "os/user_messages.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

/// A tree of one file item (1) with its folder item (2).
class CBenchTree : public vt::IFolderTreePort {
public:
    explicit CBenchTree(std::wstring path) : m_path(std::move(path)) {}
    Item InsertItem(const std::wstring&, int, Item) override { return 0; }
    void SetItemData(Item, vt::LPARAM) override {}
    vt::LPARAM GetItemData(Item) override { return 1; }
    void SetItemChecked(Item, bool) override {}
    void ExpandItem(Item) override {}
    void RemoveAllItems() override {}
    Item GetParentItem(Item item) override { return item == 2 ? 1 : 0; }
    std::wstring GetItemText(Item) override { return m_path; }
    int GetCount() override { return 2; }
    Item FirstCheckedItem() override { return 1; }
    Item NextCheckedItem(Item item) override { return item < 2 ? item + 1 : 0; }

private:
    std::wstring m_path;
};

/// The grid as the window's port hands it to the listing (the same calls as CMailGridPortWx).
class CBenchGrid : public vt::IMailGridPort {
public:
    explicit CBenchGrid(vt::CVelmoraGridCtrl* grid) : m_grid(grid) {}
    void RemoveAll() override { m_grid->RemoveAll(); }
    int AddRows(std::vector<vt::MailRow> rows) override { return m_grid->AddMailRows(std::move(rows)); }
    int GetRowCount() override { return m_grid->GetRowCount(); }
    bool GetRowData(int id, vt::LPARAM& data) override { return m_grid->GetRowData(id, data); }
    void Invalidate() override { m_grid->AdjustLayout(); }

private:
    vt::CVelmoraGridCtrl* m_grid;
};

/// The viewer's header band: the bench measures the listing, the preview's texts go nowhere.
class CBenchViewer : public vt::IPreviewPort {
public:
    void ResetPreview() override {}
};

/// The frame's handlers of the listing's messages, reduced to what costs the UI thread something similar.
class CBenchFrame : public vt::CMessageTarget {
public:
    vt::LRESULT OnMessage(unsigned msg, vt::WPARAM, vt::LPARAM lParam) override
    {
        ++messages;
        if (msg == vt::WM_SET_CAPTION_TEXT && lParam)
            frame->SetTitle(wxString(*reinterpret_cast<const std::wstring*>(lParam)));
        return 1;
    }
    wxFrame* frame = nullptr;
    long messages = 0;
};

std::string Mail(int n)
{
    return "From sender" + std::to_string(n % 97) + "@example.net Tue Mar  5 08:07:03 2013\n"
           "From: Sender " + std::to_string(n % 97) + " <sender" + std::to_string(n % 97) + "@example.net>\n"
           "To: user" + std::to_string(n % 977) + "@example.org\nSubject: Quarterly report " + std::to_string(n) +
           "\nDate: Tue, 5 Mar 2013 08:07:03 +0000\nMessage-ID: <" + std::to_string(n) + "@example.net>\n"
           "Content-Type: text/plain; charset=us-ascii\n\nHello,\nthe figures of quarter " + std::to_string(n % 4) +
           " are attached.\nRegards\n";
}

}  // namespace

int main(int argc, char** argv)
{
    const int mails = argc > 1 ? std::atoi(argv[1]) : 100000;
    const unsigned threads = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : vt::DefaultListingThreads();
    wxApp::SetInstance(new wxApp);
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv)) {
        std::fprintf(stderr, "listing-bench: no display\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
    wxEventLoopActivator activate(loop.get());
    vt::CUiThread::Install([](std::function<void()> fn) { wxTheApp->CallAfter(std::move(fn)); });

    const std::wstring folder = vt::SystemTempFolder() + L"vt-listing-bench" + vt::kPathSeparator;
    const std::wstring work = folder + L"work" + vt::kPathSeparator;
    std::filesystem::create_directories(vt::ToFsPath(work));
    const std::wstring path = folder + L"Inbox.mbox";
    {
        std::string bytes;
        for (int i = 0; i < mails; ++i) {
            if (i)
                bytes += '\n';
            bytes += Mail(i);
        }
        vt::CBinaryFile file;
        if (!file.CreateWrite(path) || !file.Write(bytes.data(), bytes.size())) {
            std::fprintf(stderr, "listing-bench: cannot write %s\n", vt::ToUtf8(path).c_str());
            return 1;
        }
    }

    vt::MailboxModel model;
    model.fileCount = 1;
    std::vector<vt::MboxFileEntry>& entries = model.entries;
    entries.push_back(vt::MboxFileEntry{});
    entries[0].pMboxFile = std::make_unique<vt::CMboxFile>();
    entries[0].strPath = path;
    vt::ProcessBusyFlag().Set(1);
    entries[0].pMboxFile->OpenMailbox(path);
    entries[0].pMboxFile->BuildMboxIndex();

    auto* frame = new wxFrame(nullptr, wxID_ANY, "listing-bench", wxDefaultPosition, wxSize(1200, 800));
    auto* grid = new vt::CVelmoraGridCtrl(frame);
    frame->Show();
    // The window is on screen and painted before a listing starts, as it is when a user clicks a folder: its
    // first paint (fonts loaded, and so on) is no part of the listing's stalls.
    for (const auto shown = Clock::now(); Clock::now() - shown < std::chrono::milliseconds(300);) {
        while (loop->Pending())
            loop->Dispatch();
        wxTheApp->ProcessPendingEvents();
        loop->ProcessIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    CBenchFrame target;
    target.frame = frame;
    CBenchTree tree(path);
    CBenchGrid gridPort(grid);
    CBenchViewer viewer;

    // Runs one listing; `stopAfter` > 0 clears the busy flag once that many rows are in. The UI thread pumps
    // and repaints the grid meanwhile; the longest gap between two rounds of its loop is the longest stall.
    std::size_t stallAtRows = 0;  // rows in the grid when the longest stall of the last run ended
    auto run = [&](int stopAfter, double& seconds, double& stall, double& stopMs, int& rows) {
        grid->RemoveAll();
        vt::ProcessBusyFlag().Set(1);
        std::atomic<bool> done{false};
        const auto start = Clock::now();
        std::thread worker([&] {
            vt::JobContext ctx;
            ctx.frame = &target;
            ctx.model = &model;
            ctx.tree = &tree;
            ctx.grid = &gridPort;
            ctx.viewer = &viewer;
            ctx.tempWorkFolder = work;
            vt::ListingJobSite site{ctx};
            site.readerThreads = threads;
            vt::RunListingJob(site, 2);
            done = true;
        });
        Clock::duration longest{};
        stallAtRows = 0;
        auto last = Clock::now();
        Clock::time_point stopAt{};
        int frames = 0;
        while (!done) {
            while (loop->Pending())
                loop->Dispatch();
            wxTheApp->ProcessPendingEvents();
            loop->ProcessIdle();
            if (++frames % 8 == 0)
                grid->Refresh();  // a window that keeps repainting, as one being moved or resized does
            const auto now = Clock::now();
            if (now - last > longest) {
                longest = now - last;
                stallAtRows = grid->GetMailTable().GetTotalRows();
            }
            last = now;
            if (stopAfter > 0 && stopAt == Clock::time_point{} && grid->GetMailTable().GetTotalRows() >=
                                                                    static_cast<size_t>(stopAfter)) {
                stopAt = Clock::now();
                vt::ProcessBusyFlag().Set(0);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        worker.join();
        const auto end = Clock::now();
        seconds = std::chrono::duration<double>(end - start).count();
        stall = Ms(longest);
        stopMs = stopAt == Clock::time_point{} ? 0.0 : Ms(end - stopAt);
        rows = static_cast<int>(grid->GetMailTable().GetTotalRows());
    };

    double seconds = 0, stall = 0, stopMs = 0;
    int rows = 0;
    run(0, seconds, stall, stopMs, rows);
    std::printf("listing-bench: %d mails listed in %.2f s with %u reader threads: %.0f mails/s; longest UI stall "
                "%.1f ms (ended at %zu rows)\n", rows, seconds, threads, rows / seconds, stall, stallAtRows);
    run(mails / 2, seconds, stall, stopMs, rows);
    std::printf("listing-bench: Stop after %d rows took effect in %.1f ms (worker finished, top row previewed); "
                "longest UI stall %.1f ms (ended at %zu rows)\n", rows, stopMs, stall, stallAtRows);

    vt::CUiThread::Uninstall();
    frame->Destroy();
    std::error_code ec;
    std::filesystem::remove_all(vt::ToFsPath(folder), ec);
    wxEntryCleanup();
    return 0;
}
