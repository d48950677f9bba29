/*
 * Runs the real application object inside the test process, with message boxes and the shell
 * replaced by recorders. IsolateEnvironment must come first: it points the home, config, temp and
 * data folders at a fresh folder before Start creates the app. Start makes its attempt once per
 * process and returns the stored result from then on. Boxes are answered from the Answers queue,
 * and the frame's shell opener only records its targets. PumpUntil drives the running event loop,
 * or one it makes for itself, and Shutdown ends the frame and toolkit and deletes the folder.
 */
#include "app_harness.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/window.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

// Defines wxGetApp for this class without a main function, so the test framework's main owns the
// process and Start hands the toolkit its object.
wxIMPLEMENT_APP_NO_MAIN(vt::CVelmoraFerroxApp);

namespace vt::test {
namespace {

// Stays empty until IsolateEnvironment runs; IsolatedFolder returns it as it is.
std::string g_folder;
// Makes Start try only once per process; g_ok keeps that one result for every later call.
bool g_started = false;
bool g_ok = false;

}  // namespace

void CAppHarness::IsolateEnvironment()
{
    // A second call keeps the first folder, so HOME and TMPDIR never change under a program
    // already started with them.
    if (!g_folder.empty())
        return;
    std::random_device rd;
    // Two random numbers in the name keep test processes that run at the same time in folders of
    // their own.
    const auto dir = std::filesystem::temp_directory_path() / ("vt-app-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir / "tmp");
    g_folder = dir.string();
    setenv("HOME", g_folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / ".config").string().c_str(), 1);
    setenv("TMPDIR", (dir / "tmp").string().c_str(), 1);
    // A test never starts a browser or a mail program (a link clicked, the product page on exit): the shared data
    // folders are seen without their program registry, and the fallback browser fails.
    const std::filesystem::path share = dir / "share";
    std::filesystem::create_directories(share);
    std::error_code ec;
    // Links each entry of the system share folders except "applications" into the private one, so
    // other shared data still resolves while no program is registered to open links.
    // /usr/local/share comes first, and an existing name is never linked again. The error code
    // swallows a missing folder or a failed link.
    for (const char* system : {"/usr/local/share", "/usr/share"})
        for (const auto& entry : std::filesystem::directory_iterator(system, ec))
            if (entry.path().filename() != "applications" && !std::filesystem::exists(share / entry.path().filename()))
                std::filesystem::create_directory_symlink(entry.path(), share / entry.path().filename(), ec);
    setenv("XDG_DATA_DIRS", share.string().c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / ".local" / "share").string().c_str(), 1);
    // The fallback browser is a program that exits with failure, so an opening reaches no real
    // browser.
    setenv("BROWSER", "/bin/false", 1);
}

const std::string& CAppHarness::IsolatedFolder()
{
    return g_folder;
}

std::vector<ShownBox>& CAppHarness::Boxes()
{
    static std::vector<ShownBox> boxes;
    return boxes;
}

std::vector<int>& CAppHarness::Answers()
{
    static std::vector<int> answers;
    return answers;
}

std::vector<std::wstring>& CAppHarness::Opened()
{
    static std::vector<std::wstring> opened;
    return opened;
}

MessageBoxFn CAppHarness::RecordingMessageBox()
{
    return [](const std::wstring& text, const std::wstring& caption, long style, wxWindow* owner) {
        Boxes().push_back(ShownBox{text, caption, style, owner != nullptr});
        // With no answer queued the box counts as answered with OK; otherwise the oldest queued
        // answer is used and removed.
        if (Answers().empty())
            return static_cast<int>(wxOK);
        const int answer = Answers().front();
        Answers().erase(Answers().begin());
        return answer;
    };
}

bool CAppHarness::Start()
{
    if (g_started)
        return g_ok;
    // Set before the attempt, so a failed start is not tried again and later calls return false.
    g_started = true;
    IsolateEnvironment();
    auto* app = new CVelmoraFerroxApp;
    // Set before wxEntryStart and OnInit, so boxes shown while the program starts are recorded
    // too.
    app->SetMessageBoxFunction(RecordingMessageBox());
    wxApp::SetInstance(app);
    static char arg0[] = "app_tests";
    static char* argv[] = {arg0, nullptr};
    int argc = 1;
    if (!wxEntryStart(argc, argv)) {
        // The toolkit has deleted the application object already.
        ADD_FAILURE() << "no display: the toolkit could not open the display (DISPLAY=\""
                      << (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "") << "\")";
        return false;
    }
    g_ok = app->CallOnInit();
    if (g_ok && app->GetMainFrame()) {
        // The main frame has its own box and shell functions, so both are replaced once OnInit has
        // built it.
        app->GetMainFrame()->SetMessageBoxFunction(RecordingMessageBox());
        app->GetMainFrame()->SetShellOpenFunction([](const std::wstring& target) {
            Opened().push_back(target);
            return true;
        });
        // Lets the new window's first events run before a test looks at it.
        Pump(300);
    }
    return g_ok;
}

CVelmoraFerroxApp& CAppHarness::App()
{
    return wxGetApp();
}

CMainFrame& CAppHarness::Frame()
{
    return *wxGetApp().GetMainFrame();
}

bool CAppHarness::PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    wxEventLoopBase* active = wxEventLoopBase::GetActive();
    std::unique_ptr<wxEventLoopBase> own;
    std::unique_ptr<wxEventLoopActivator> activate;
    if (!active) {
        own.reset(wxTheApp->GetTraits()->CreateEventLoop());
        // Used only outside a running loop. `activate` is declared after `own`, so it is destroyed
        // first and the loop is deactivated before it is deleted.
        activate = std::make_unique<wxEventLoopActivator>(own.get());
        active = own.get();
    }
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return done();
        while (active->Pending())
            active->Dispatch();
        wxTheApp->ProcessPendingEvents();
        active->ProcessIdle();
        // A short sleep keeps the loop from spinning at full speed while nothing is pending.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void CAppHarness::Pump(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The timeout lies a second beyond `ms`, so the time condition, not the timeout, normally ends
    // the pumping.
    PumpUntil([end] { return std::chrono::steady_clock::now() >= end; }, ms + 1000);
}

void CAppHarness::Shutdown()
{
    if (!g_started)
        return;
    if (wxTheApp) {
        if (auto* frame = wxGetApp().GetMainFrame())
            frame->Destroy();
        Pump(100);
        wxTheApp->OnExit();
    }
    wxEntryCleanup();
    std::error_code ec;
    // Failures to delete are ignored through the error code.
    std::filesystem::remove_all(g_folder, ec);
}

}  // namespace vt::test
