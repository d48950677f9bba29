// The application object: run state, single-instance guard, settings and start-up of the main window.
#pragma once

#include "app/message_box.h"
#include "jobs/run_state.h"

#include <wx/app.h>

#include <memory>
#include <string>

namespace vt {
class CSettingsStore;
class CSingleInstanceMutex;
class CMainFrame;

/// The program's one application object (reach it as `theApp`). The framework's application class comes
/// first, the shared run state second. UI thread only, except the run state (see CRunState).
class CVelmoraFerroxApp : public wxApp, public CRunState {
public:
    CVelmoraFerroxApp();
    ~CVelmoraFerroxApp() override;

    /// Start-up: lock, settings, refusal of a second copy, UI hand-over, main window shown maximised.
    bool OnInit() override;
    /// The message loop; its result is the exit code the main window's closing asked for (16), if any.
    int OnRun() override;
    /// Ends the UI hand-over and releases the settings.
    int OnExit() override;
    /// Drops the framework's own command-line switches: the program has none of its own.
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;

    /// The settings store; null before OnInit.
    CSettingsStore* GetSettings() const { return m_pSettings.get(); }
    /// A string setting of the "Settings" section, written with its default when it is missing.
    std::wstring GetStringSetting(const std::wstring& key, const std::wstring& defaultValue);
    std::wstring GetProductPageUrl();

    CMainFrame* GetMainFrame() const { return m_pMainFrame; }

    /// Asks the message loop to end with `exitCode` once the main window has gone.
    void PostQuitMessage(int exitCode);
    /// The exit code asked for by PostQuitMessage; 0 when none.
    int GetRequestedExitCode() const { return m_nExitCode; }

    /// The message box of the two start-up refusals (tests replace it before OnInit).
    void SetMessageBoxFunction(MessageBoxFn fn) { m_fnMessageBox = std::move(fn); }

private:
    std::unique_ptr<CSingleInstanceMutex> m_pInstanceMutex;
    std::unique_ptr<CSettingsStore> m_pSettings;
    CMainFrame* m_pMainFrame = nullptr;
    MessageBoxFn m_fnMessageBox = &ShowMessageBox;
    int m_nExitCode = 0;
    bool m_bHandOverInstalled = false;
};

}  // namespace vt

wxDECLARE_APP(vt::CVelmoraFerroxApp);

/// The application object from anywhere in the program, written as the framework's global: theApp.IsProcessRunning().
#define theApp (wxGetApp())
