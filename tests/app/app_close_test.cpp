// Closing the real main window: refused while busy, kept on No, and on Yes the program ends with code 16, also when
// the product page cannot be opened.
#include "app_harness.h"

#include "app/output_wnd.h"
#include "os/file_system.h"
#include "os/settings_store.h"
#include "os/shell_open.h"
#include "os/text_convert.h"
#include "res/string_table.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/log.h>
#include <wx/weakref.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vt {
namespace {

using test::CAppHarness;

/// Keeps every message the program logs (a log message would become a box on the screen).
class CLogRecorder : public wxLog {
public:
    std::vector<wxString> messages;

protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString& text) override { messages.push_back(text); }
};

/// A machine where the product page cannot be opened: the harness leaves no program registered for web pages and
/// a failing fallback browser; here no opener is on the search path either.
void MakeMachineWithoutBrowser()
{
    const std::filesystem::path bin = std::filesystem::path(CAppHarness::IsolatedFolder()) / "no-browser";
    std::filesystem::create_directories(bin);
    setenv("PATH", bin.c_str(), 1);
}

TEST(MainWindowClose, RefusedWhileBusyKeptOnNoAndEndsWithCode16OnYes)
{
    ASSERT_TRUE(CAppHarness::Start());
    CMainFrame& frame = CAppHarness::Frame();
    wxWeakRef<wxWindow> alive(&frame);

    // The temporary work folder holds a file from an earlier job.
    const std::wstring work = theApp.GetTempWorkFolder();
    std::filesystem::create_directories(ToFsPath(work + L"sub"));
    { std::ofstream(ToFsPath(work + L"sub/Tmp12.eml")) << "x"; }
    ASSERT_TRUE(FolderExists(work));

    // The page is opened through the real shell call; the log line is looked at on the way.
    std::wstring lastLogLineAtOpen;
    bool opened = true;
    frame.SetShellOpenFunction([&](const std::wstring& target) {
        CAppHarness::Opened().push_back(target);
        CVelmoraListCtrl* log = frame.m_pLogList;
        if (log && log->GetItemCount() > 0)
            lastLogLineAtOpen = log->GetItemText(log->GetItemCount() - 1).ToStdWstring();
        opened = ShellOpen(target);
        return opened;
    });

    // Busy: refused, nothing asked.
    theApp.SetProcessRunning(1);
    frame.Close();
    ASSERT_EQ(CAppHarness::Boxes().size(), 1u);
    EXPECT_EQ(CAppHarness::Boxes()[0].text, kMsgStopToClose);
    EXPECT_TRUE(CAppHarness::Boxes()[0].style & wxICON_INFORMATION);
    theApp.SetProcessRunning(0);

    // No: the window stays.
    CAppHarness::Answers() = {wxNO};
    frame.Close();
    ASSERT_EQ(CAppHarness::Boxes().size(), 2u);
    EXPECT_EQ(CAppHarness::Boxes()[1].text, kMsgConfirmClose);
    EXPECT_EQ(CAppHarness::Boxes()[1].caption, kAppTitle);
    EXPECT_TRUE(CAppHarness::Boxes()[1].style & wxYES_NO);
    EXPECT_TRUE(CAppHarness::Boxes()[1].style & wxICON_QUESTION);
    CAppHarness::Pump(100);
    EXPECT_TRUE(alive);
    EXPECT_TRUE(CAppHarness::Opened().empty());
    EXPECT_TRUE(FolderExists(work));

    // Yes, from inside the running message loop: the loop's result is the program's exit code. The failed opening
    // of the product page is not reported: nothing is logged that would hold the exit up with a box.
    CAppHarness::Answers() = {wxYES};
    MakeMachineWithoutBrowser();
    auto* recorder = new CLogRecorder;
    delete wxLog::SetActiveTarget(recorder);
    wxTheApp->CallAfter([&frame] { frame.Close(); });
    const int exitCode = wxTheApp->OnRun();
    EXPECT_EQ(exitCode, 16);
    EXPECT_FALSE(opened);
    EXPECT_TRUE(recorder->messages.empty()) << recorder->messages.front();
    EXPECT_FALSE(alive);
    EXPECT_FALSE(FolderExists(work));
    EXPECT_EQ(lastLogLineAtOpen, kLogApplicationClosed);
    EXPECT_EQ(CAppHarness::Opened(), (std::vector<std::wstring>{kDefaultProductPageUrl}));
}

}  // namespace
}  // namespace vt
