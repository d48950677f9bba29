// Runs the real application object in the test process: its OnInit builds the real main window.
#pragma once

#include "app/main_frame.h"
#include "app/velmora_app.h"

#include <functional>
#include <string>
#include <vector>

namespace vt::test {

/// One message box the program asked for.
struct ShownBox {
    std::wstring text;
    std::wstring caption;
    long style = 0;
    bool owned = false;
};

/// UI thread only. Every message box is recorded and answered with the next queued answer (wxOK by default).
class CAppHarness {
public:
    /// Points HOME, XDG_CONFIG_HOME and TMPDIR at a fresh folder, and keeps browsers and mail programs from
    /// being started (call before anything else).
    static void IsolateEnvironment();
    /// The folder IsolateEnvironment made.
    static const std::string& IsolatedFolder();

    /// Starts the toolkit and the application once per process; false when OnInit refused.
    static bool Start();
    static CVelmoraFerroxApp& App();
    static CMainFrame& Frame();

    /// Runs the UI thread's events until `done` or the timeout; returns `done()`.
    static bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000);
    static void Pump(int ms);

    static std::vector<ShownBox>& Boxes();
    /// The answers for the next boxes, in order (wxYES, wxNO, ...).
    static std::vector<int>& Answers();
    /// Targets the program asked the shell to open.
    static std::vector<std::wstring>& Opened();
    /// Replaced message box function (for apps that tests build themselves).
    static MessageBoxFn RecordingMessageBox();

    /// Ends the toolkit (at the end of the test program).
    static void Shutdown();
};

}  // namespace vt::test
