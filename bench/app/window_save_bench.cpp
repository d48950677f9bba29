// Window save benchmark: one mailbox saved through the real main window as a user saves it. Open with the
// "Select File" dialog (Add Files, the temporary folder, OK) and the window's own scan job, every tree item
// checked, Save with the "Save output" dialog (type, destination, OK), then the save job with its log lines
// handed to the log pane, up to the closing message box; the window runs its own event loop throughout. Needs a
// display (run under xvfb-run). Prints the mails saved and not saved (from the log and the closing message), the
// time of the save alone (from OK in "Save output" to the closing message), MB/s of the mailbox, the log lines,
// the longest time the UI thread did not come round to its 5 ms timer during the save, and the memory.
//   window-save-bench eml|pst|msg|rtf|html MBOX OUTDIR
// "pst" is the one "Resultant.pst" of every checked folder; the temporary folder is OUTDIR, as save-bench has it.
// WINDOW_SAVE_BENCH_SHOT=FILE.png takes a screenshot of the display once the closing message has come.
#include "../store/peak_memory.h"
#include "app/main_frame.h"
#include "app/file_pickers.h"
#include "app/output_wnd.h"
#include "app/save_output_dlg.h"
#include "app/select_file_dlg.h"
#include "app/velmora_app.h"
#include "foldertree/xhtml_tree.h"
#include "mailbox/mbox_file.h"
#include "os/file_system.h"
#include "os/text_convert.h"
#include "res/control_ids.h"
#include "save/save_context.h"
#include "save/save_texts.h"
#include "process_memory.h"
#include "stall_watch.h"
#include "when_ready.h"
#include "window_start.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

wxIMPLEMENT_APP_NO_MAIN(vt::CVelmoraFerroxApp);

namespace {

using Clock = std::chrono::steady_clock;
using D = vt::CVelmoraSaveRecDataDlg;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

using vt::bench::ResidentMiB;
using vt::bench::StatusMiB;

/// The peak resident memory: the larger of what the system's accounting and the status file say (the first is
/// brought up to date only now and then).
double PeakMiB()
{
    return std::max(static_cast<double>(PeakResidentBytes()) / (1024.0 * 1024.0), StatusMiB("VmHWM:"));
}

/// CPU seconds (user and system) that the calling thread and the whole process have used so far. Called on the
/// UI thread, `ui` is the UI thread's.
struct CpuTimes {
    double ui = 0;
    double all = 0;
};
CpuTimes CpuNow()
{
    const auto seconds = [](int who) {
        rusage usage{};
        if (getrusage(who, &usage) != 0)
            return 0.0;
        const auto tv = [](const timeval& t) {
            return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
        };
        return tv(usage.ru_utime) + tv(usage.ru_stime);
    };
    return CpuTimes{seconds(RUSAGE_THREAD), seconds(RUSAGE_SELF)};
}

/// The monotonic clock in seconds, as `perf record -k CLOCK_MONOTONIC` stamps its samples.
double MonotonicSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

using vt::bench::CStallWatch;

using vt::bench::CWhen;

/// Hands out the one mailbox at the "Add Files" click, as the user picks it.
class COneFilePicker : public vt::IFilePickers {
public:
    explicit COneFilePicker(std::wstring path) : m_path(std::move(path)) {}
    bool PickFiles(std::vector<std::wstring>& paths) override
    {
        paths = {m_path};
        return true;
    }
    std::wstring PickFolder(wxWindow*, const std::wstring&) override { return {}; }

private:
    std::wstring m_path;
};

/// Answers the "Save output" dialog with `script` instead of showing it; other dialogs show. UI thread only.
class CSaveDialogAnswer : public wxModalDialogHook {
public:
    explicit CSaveDialogAnswer(std::function<void(D&)> script) : m_script(std::move(script)) { Register(); }
    ~CSaveDialogAnswer() override { Unregister(); }
    bool accepted = false;

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* save = dynamic_cast<D*>(dialog);
        if (!save)
            return wxID_NONE;
        save->SetReturnCode(wxID_NONE);
        m_script(*save);
        accepted = save->GetReturnCode() == wxID_OK;
        return accepted ? wxID_OK : wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(D&)> m_script;
};

/// The radio clicks that choose a save type in "Save output"; empty for an unknown type.
std::vector<void (D::*)()> TypeClicks(const std::string& type)
{
    if (type == "eml")
        return {&D::OnBnClickedSaveEml};
    if (type == "pst")
        return {&D::OnBnClickedSavePst, &D::OnBnClickedSinglePst};
    if (type == "msg")
        return {&D::OnBnClickedSaveMsg};
    if (type == "rtf")
        return {&D::OnBnClickedSaveRtf};
    if (type == "html")
        return {&D::OnBnClickedSaveHtml};
    return {};
}

/// A count that follows `marker` in `text` ("... 12 mails were not saved"), 0 when the marker is not there.
long long CountBefore(const std::wstring& text, const std::wstring& marker)
{
    const std::size_t at = text.find(marker);
    if (at == std::wstring::npos)
        return 0;
    std::size_t begin = at;
    while (begin > 0 && iswdigit(text[begin - 1])) --begin;
    return begin < at ? std::stoll(text.substr(begin, at - begin)) : 0;
}

/// The first line of a message, for printing.
std::string FirstLine(const std::wstring& text)
{
    return vt::ToUtf8(text.substr(0, text.find(L'\n')));
}

struct Box {
    std::wstring text;
    Clock::time_point at;
};

/// What the run records as it goes.
struct Run {
    std::string type;
    std::wstring mbox;
    std::wstring out;
    std::vector<Box> boxes;
    bool saving = false;        ///< from OK in "Save output" to the closing message
    bool failed = false;        ///< a step could not be done; `failure` says which
    std::string failure;
    Clock::time_point scanStart, scanEnd, saveStart, saveEnd;
    long logBefore = 0;         ///< log lines before the save
    long logAtEnd = 0;          ///< log lines when the closing message came
    double residentBefore = 0;  ///< MiB before the save
    double peakBefore = 0;      ///< the peak MiB before the save (the open and the scan)
    Clock::duration stall{};
    CpuTimes cpuStart, cpuEnd;  ///< at OK and at the closing message
    double monoStart = 0, monoEnd = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    const std::string type = argc > 1 ? argv[1] : "";
    if (argc < 4 || TypeClicks(type).empty()) {
        std::fprintf(stderr, "usage: window-save-bench eml|pst|msg|rtf|html MBOX OUTDIR (under xvfb-run)\n");
        return 1;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path mboxPath = fs::absolute(argv[2], ec);
    const fs::path outPath = fs::absolute(argv[3], ec);
    if (!fs::is_regular_file(mboxPath)) {
        std::fprintf(stderr, "window-save-bench: no mailbox at %s\n", argv[2]);
        return 1;
    }
    fs::create_directories(outPath, ec);
    if (!fs::is_directory(outPath)) {
        std::fprintf(stderr, "window-save-bench: cannot make %s\n", argv[3]);
        return 1;
    }
    // The program's settings and the profile file of the PST session go to a folder of the benchmark's own.
    const fs::path home = vt::bench::IsolateEnvironment("vt-window-save-bench");

    Run run;
    run.type = type;
    run.mbox = vt::FromFsPath(mboxPath);
    run.out = vt::FromFsPath(outPath);

    // Every message box is recorded and answered OK, with the time it came. The first one after OK in "Save
    // output" is the closing message (handed over by the save thread): the timed part ends there.
    std::function<void()> closingMessage;
    const vt::MessageBoxFn boxes = [&run, &closingMessage](const std::wstring& text, const std::wstring&, long,
                                                           wxWindow*) {
        run.boxes.push_back(Box{text, Clock::now()});
        if (run.saving && closingMessage)
            closingMessage();
        return static_cast<int>(wxOK);
    };
    vt::CMainFrame* started = vt::bench::StartMainWindow("window-save-bench", argv[0], boxes);
    if (!started)
        return 1;
    vt::CMainFrame& frame = *started;
    wxApp* app = wxTheApp;
    vt::CVelmoraListCtrl* log = frame.GetLogList();
    if (!log || !frame.m_pFolderTree) {
        std::fprintf(stderr, "window-save-bench: the main window has no log list or no folder tree\n");
        return 1;
    }
    vt::SetFilePickers(std::make_shared<COneFilePicker>(run.mbox));

    CWhen when;
    CStallWatch watch;
    std::unique_ptr<CSaveDialogAnswer> saveAnswer;
    const auto fail = [&](std::string why) {
        run.failed = true;
        run.failure = std::move(why);
        app->ExitMainLoop();
    };
    const auto idle = [&frame] { return theApp.IsProcessRunning() == 0 && !frame.GetJobRunner().IsWorkerActive(); };

    closingMessage = [&] {
        run.saveEnd = run.boxes.back().at;
        run.monoEnd = MonotonicSeconds();
        run.cpuEnd = CpuNow();
        run.logAtEnd = log->GetItemCount();
        run.stall = watch.Longest();
        watch.Stop();
        run.saving = false;
    };

    // 3. The closing message has come and the job has ended: done.
    const auto finished = [&] { app->ExitMainLoop(); };

    // 2. The tree's items checked, then Save and "Save output" answered; the save runs to its closing message.
    const auto save = [&] {
        run.scanEnd = Clock::now();
        vt::CXHtmlTree& tree = *frame.m_pFolderTree;
        for (wxTreeItemId item = tree.GetFirstRootItem(); item.IsOk(); item = tree.GetNextTreeItem(item))
            tree.SetItemChecked(item, 1);
        if (tree.CountCheckedItems() < 2)
            return fail("the scan left no mailbox folder to check");
        const std::size_t boxesBefore = run.boxes.size();
        saveAnswer = std::make_unique<CSaveDialogAnswer>([&](D& d) {
            for (auto click : TypeClicks(run.type)) (d.*click)();
            d.m_checkHierarchy->SetValue(false);
            d.m_checkAttach->SetValue(false);
            d.m_editDestination->ChangeValue(run.out);
            run.logBefore = log->GetItemCount();
            run.residentBefore = ResidentMiB();
            run.peakBefore = PeakMiB();
            watch.Start(5);
            run.saving = true;
            run.cpuStart = CpuNow();
            run.monoStart = MonotonicSeconds();
            run.saveStart = Clock::now();
            d.OnBnClickedOk();
            if (d.GetReturnCode() != wxID_OK) {
                run.saving = false;
                watch.Stop();
            }
        });
        frame.RunCommand(vt::ID_MAILS_SAVE);
        const bool accepted = saveAnswer->accepted;
        saveAnswer.reset();
        if (!accepted)
            return fail(run.boxes.size() > boxesBefore ? "Save refused: " + FirstLine(run.boxes.back().text)
                                                       : "the \"Save output\" dialog did not take the choice");
        when.Wait([&] { return !run.saving && idle(); }, finished);
    };

    // 1. Open: "Select File" with the mailbox added and the temporary folder typed, OK, the window's scan.
    vt::CVelmoraFileSettingDlg::ShownHook() = [&](vt::CVelmoraFileSettingDlg& dialog) {
        dialog.m_editTempPath->ChangeValue(run.out);
        dialog.OnBnClickedAddFiles();
        when.Wait([&dialog] { return !dialog.IsJobRunning(); }, [&dialog] {
            if (dialog.GetListedPaths().size() != 1) {
                dialog.OnBnClickedCancel();
                return;
            }
            dialog.OnBnClickedOk();
            if (dialog.GetWindow() && dialog.GetWindow()->IsModal())
                dialog.OnBnClickedCancel();
        });
    };
    app->CallAfter([&] {
        run.scanStart = Clock::now();
        frame.RunCommand(vt::ID_MBOX_OPEN);
        vt::CVelmoraFileSettingDlg::ShownHook() = nullptr;
        if (theApp.IsProcessRunning() == 0 && !frame.GetJobRunner().IsWorkerActive() &&
            frame.m_pFolderTree->GetTreeItemCount() == 0)
            return fail("the \"Select File\" dialog did not start a scan" +
                        (run.boxes.empty() ? std::string() : ": " + FirstLine(run.boxes.back().text)));
        when.Wait(idle, save);
    });

    app->OnRun();
    when.Stop();
    watch.Stop();
    vt::SetFilePickers(nullptr);

    int result = 0;
    if (run.failed) {
        std::fprintf(stderr, "window-save-bench: %s\n", run.failure.c_str());
        result = 1;
    } else {
        // The closing message is the first box after OK; the save's log lines are those after the list's count then.
        const Box* closingBox = nullptr;
        for (const Box& b : run.boxes)
            if (b.at >= run.saveStart) {
                closingBox = &b;
                break;
            }
        long long saved = 0, failedInLog = 0;
        for (long i = run.logBefore; i < run.logAtEnd; ++i) {
            const std::wstring line = log->GetItemText(i).ToStdWstring();
            if (line.rfind(vt::kLogSaving, 0) == 0)
                ++saved;
            else if (line.find(L" was not processed: ") != std::wstring::npos)
                ++failedInLog;
            else if (line.rfind(L"Mails ", 0) == 0 && line.find(L" were not processed: ") != std::wstring::npos) {
                long long first = 0, last = 0;
                if (std::swscanf(line.c_str(), L"Mails %lld to %lld", &first, &last) == 2 && last >= first)
                    failedInLog += last - first + 1;
            }
        }
        const std::wstring closingText = closingBox ? closingBox->text : L"(no closing message)";
        const long long notSaved = CountBefore(closingText, L" mails were not saved; the log names") +
                                   CountBefore(closingText, L" mail was not saved; the log names");
        const long long stopped = CountBefore(closingText, L" mails were not saved.") +
                                  CountBefore(closingText, L" mail was not saved.");
        const long long inMailbox =
            frame.m_model.entries.empty() ? 0 : vt::MailCountOf(frame.m_model.entries[0].pMboxFile.get());
        const double mb = static_cast<double>(fs::file_size(mboxPath, ec)) / (1024.0 * 1024.0);
        const double seconds = Seconds(run.saveEnd - run.saveStart);
        std::string kind = type;
        for (char& c : kind) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

        std::printf("window %s save: %lld mails saved, %lld not saved (closing message; %lld named in the log)%s, "
                    "%lld in the mailbox\n",
                    kind.c_str(), saved, notSaved + stopped, failedInLog, stopped ? ", stopped" : "", inMailbox);
        std::printf("closing message: %s\n", FirstLine(closingText).c_str());
        std::printf("log lines: %ld during the save, %ld in the list\n", run.logAtEnd - run.logBefore,
                    static_cast<long>(log->GetItemCount()));
        std::printf("mbox: %.1f MB, scan %.2f s, save %.2f s (OK to the closing message), %.1f MB/s\n", mb,
                    Seconds(run.scanEnd - run.scanStart), seconds, mb / seconds);
        std::printf("CPU during the save: UI thread %.2f s (%.0f%% of the save's time), all threads %.2f s\n",
                    run.cpuEnd.ui - run.cpuStart.ui, 100 * (run.cpuEnd.ui - run.cpuStart.ui) / seconds,
                    run.cpuEnd.all - run.cpuStart.all);
        if (std::getenv("WINDOW_SAVE_BENCH_MARKS"))
            std::printf("save on the monotonic clock: %.6f to %.6f (perf report --time %.6f,%.6f)\n", run.monoStart,
                        run.monoEnd, run.monoStart, run.monoEnd);
        std::printf("longest UI stall (5 ms timer) during the save: %.1f ms\n", Seconds(run.stall) * 1000);
        const double peak = PeakMiB();
        std::printf("memory: %.1f MiB resident before the save (peak %.1f MiB before it), %.1f MiB after, "
                    "%.1f MiB more than the peak before it during the save, peak %.1f MiB\n",
                    run.residentBefore, run.peakBefore, ResidentMiB(), peak - run.peakBefore, peak);
        const std::wstring completed = type == "eml" ? vt::kMsgSavingCompleted : vt::kLogSavingCompletedAt;
        if (!closingBox || closingText.rfind(completed, 0) != 0)
            result = 2;
        else if (notSaved + stopped != 0 || saved != inMailbox)
            result = 2;

        if (const char* shot = std::getenv("WINDOW_SAVE_BENCH_SHOT")) {
            // The window as the user sees it at the end, with the log's last lines in view.
            if (log->GetItemCount() > 0)
                log->EnsureVisible(log->GetItemCount() - 1);
            for (int i = 0; i < 50; ++i) {
                wxTheApp->Yield(true);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::system(("import -window root '" + std::string(shot) + "'").c_str());
        }
    }
    theApp.CleanupTempWorkFolder();
    fs::remove_all(home, ec);
    std::fflush(nullptr);
    // As in the window tests: the web engine's threads do not take well to a toolkit shutdown at exit (and what
    // the toolkit's caches keep is no leak of ours); the process ends here.
    std::_Exit(result);
}
