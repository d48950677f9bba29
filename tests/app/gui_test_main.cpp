// The main() of the GUI tests: isolated settings and temporary folder; the application starts on first use.
#include "app_harness.h"

#include <gtest/gtest.h>

#include <wx/debug.h>
#include <wx/string.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// A failed toolkit assertion fails the test instead of waiting in a dialog.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    ADD_FAILURE() << "wx assertion at " << file << ":" << line << " in " << func << ": " << cond << " " << msg;
}

/// Without a display nothing of the window can be tried: the set-up fails with "no display" and every test is
/// skipped, instead of each one meeting a toolkit that never started.
class CDisplayEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        const char* x = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if ((!x || !*x) && (!wayland || !*wayland))
            FAIL() << "no display: DISPLAY is not set (run the GUI tests under xvfb-run)";
    }
};

}  // namespace

int main(int argc, char** argv)
{
    wxSetAssertHandler(&FailOnAssert);
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new CDisplayEnvironment);
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    setenv("NO_AT_BRIDGE", "1", 0);
    vt::test::CAppHarness::IsolateEnvironment();
    const int result = RUN_ALL_TESTS();
    std::fflush(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(vt::test::CAppHarness::IsolatedFolder(), ec);
    // The web engine's threads do not take well to a toolkit shutdown at exit; the process ends here.
    std::_Exit(result);
}
