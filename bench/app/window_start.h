// How the window benchmarks start the real application: a home of their own, then the main window.
#pragma once

#include "app/main_frame.h"
#include "app/velmora_app.h"

#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace vt::bench {

/// Points HOME, XDG_CONFIG_HOME and TMPDIR at a new folder under the system's temporary folder (the program's
/// settings and temporary files go there), and keeps browsers away. Returns the folder; the caller removes it.
inline std::filesystem::path IsolateEnvironment(const std::string& name)
{
    std::random_device rd;
    const std::filesystem::path home = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(rd()));
    std::filesystem::create_directories(home / "tmp");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("TMPDIR", (home / "tmp").c_str(), 1);
    setenv("BROWSER", "/bin/false", 1);
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    setenv("NO_AT_BRIDGE", "1", 0);
    return home;
}

/// Starts the toolkit and the application with `boxes` answering every message box; the main window, or null
/// (with a line on stderr naming `name`) when there is no display or no window.
inline CMainFrame* StartMainWindow(const char* name, char* argv0, const MessageBoxFn& boxes)
{
    auto* app = new CVelmoraFerroxApp;
    app->SetMessageBoxFunction(boxes);
    wxApp::SetInstance(app);
    int wxArgc = 1;
    static char* wxArgv[2] = {nullptr, nullptr};
    wxArgv[0] = argv0;
    if (!wxEntryStart(wxArgc, wxArgv) || !app->CallOnInit() || !app->GetMainFrame()) {
        std::fprintf(stderr, "%s: no display or no main window\n", name);
        return nullptr;
    }
    CMainFrame* frame = app->GetMainFrame();
    frame->SetMessageBoxFunction(boxes);
    frame->SetShellOpenFunction([](const std::wstring&) { return true; });
    return frame;
}

}  // namespace vt::bench
