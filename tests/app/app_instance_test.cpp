// A second copy of the program: refused while the real program runs; the first copy's settings on first start.
#include "app_harness.h"

#include "os/settings_store.h"
#include "os/text_convert.h"
#include "res/string_table.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace vt {
namespace {

using test::CAppHarness;
namespace fs = std::filesystem;

bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

bool LockFileExists(const fs::path& folder)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().filename().string().rfind("velmora-lock-", 0) == 0)
            return true;
    return false;
}

TEST(SecondInstance, IsRefusedWhileTheProgramRuns)
{
    CAppHarness::IsolateEnvironment();  // this process and the program share HOME and TMPDIR
    // The program lies in the build tree beside this test: <build>/tests/app -> <build>/src/app.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const std::string program = (self.parent_path().parent_path().parent_path() / "src/app/velmora-tidewell").string();
    ASSERT_TRUE(fs::exists(program));

    // What a killed run left in its temporary work folder: the program removes it as it starts.
    const fs::path tmp = std::getenv("TMPDIR");
    const fs::path work = tmp / "VelmoraMBOXTmp";
    auto leave = [&](const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "a copy of a mail";
    };
    // Also in the work folder under the temporary base folder the user chose last, which the settings file
    // remembers (written here as the settings store writes it: this process may not start the toolkit before
    // the program holds the lock).
    const fs::path chosen = tmp / "chosen base";
    const fs::path chosenWork = chosen / "VelmoraMBOXTmp";
    const fs::path settingsPath = fs::path(std::getenv("HOME")) / ".VelmoraTidewell-x64-2.0" / "VelmoraTidewell-x64-2.conf";
    fs::create_directories(settingsPath.parent_path());
    std::ofstream(settingsPath) << "[Settings]\nTempBaseFolder=" << chosen.string() << "\n";
    const fs::path killed[] = {work / "Tmp1A2B.mht", work / "Tartmp.pst", work / "w1" / "7.eml",
                               chosenWork / "Tmp9F8E.mht", chosenWork / "w2" / "3.eml"};
    for (const fs::path& file : killed) leave(file);
    leave(chosen / "the user's own file.txt");

    pid_t child = 0;
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0);
    ASSERT_TRUE(WaitFor([&] { return LockFileExists(tmp); }, 20000));

    // A second copy: this process starts the same application object.
    auto* app = new CVelmoraFerroxApp;
    app->SetMessageBoxFunction(CAppHarness::RecordingMessageBox());
    wxApp::SetInstance(app);
    static char arg0[] = "second";
    static char* args[] = {arg0, nullptr};
    int argc = 1;
    ASSERT_TRUE(wxEntryStart(argc, args));

    // The first start writes the look it applied.
    const std::wstring settingsFile = CSettingsStore(kSettingsAppName).GetFilePath();
    EXPECT_EQ(ToFsPath(settingsFile), settingsPath);
    EXPECT_TRUE(WaitFor(
        [&] { return CSettingsStore(kSettingsAppName, settingsFile).GetInt(kWorkspaceSection, kApplicationLookKey, 0) == 215; },
        20000));

    for (const fs::path& file : killed) EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_FALSE(fs::exists(chosenWork));
    EXPECT_TRUE(fs::exists(chosen / "the user's own file.txt"));
    EXPECT_EQ(CSettingsStore(kSettingsAppName, settingsFile).GetString(kSettingsSection, kTempBaseFolderKey, L""),
              FromFsPath(chosen));
    // The refused copy leaves the running one's files alone.
    const fs::path inUse = work / "Tmp3C4D.mht";
    leave(inUse);
    EXPECT_FALSE(app->CallOnInit());
    EXPECT_TRUE(fs::exists(inUse));
    ASSERT_EQ(CAppHarness::Boxes().size(), 1u);
    EXPECT_EQ(CAppHarness::Boxes()[0].text, kMsgAnotherInstance);
    EXPECT_EQ(CAppHarness::Boxes()[0].caption, kAppTitle);
    EXPECT_FALSE(CAppHarness::Boxes()[0].owned);
    EXPECT_EQ(app->GetMainFrame(), nullptr);

    // The first copy runs on untouched.
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0);
    kill(child, SIGTERM);
    waitpid(child, &status, 0);
    wxEntryCleanup();
}

}  // namespace
}  // namespace vt
