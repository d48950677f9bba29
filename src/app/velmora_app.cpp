#include "app/velmora_app.h"

#include "app/main_frame.h"
#include "os/open_file_limit.h"
#include "os/settings_store.h"
#include "os/single_instance.h"
#include "os/ui_thread.h"
#include "res/string_table.h"

#include <wx/cmdline.h>
#include <wx/display.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/tooltip.h>

namespace vt {

CVelmoraFerroxApp::CVelmoraFerroxApp()
    // The lock is taken as soon as the program's object exists, before start-up and before any window.
    : m_pInstanceMutex(std::make_unique<CSingleInstanceMutex>(kInstanceMutexName))
{
    SetAppName(kSettingsAppName);
    SetAppDisplayName(kAppTitle);
}

CVelmoraFerroxApp::~CVelmoraFerroxApp()
{
    m_arrMboxFiles.clear();
}

void CVelmoraFerroxApp::OnInitCmdLine(wxCmdLineParser& parser)
{
    parser.SetSwitchChars("-");  // no switches of the framework's or ours
}

bool CVelmoraFerroxApp::OnCmdLineParsed(wxCmdLineParser&)
{
    return true;  // nothing to read: the program has no switches
}

bool CVelmoraFerroxApp::OnInit()
{
    // Rich-edit, common controls, OLE and the ActiveX container have no meaning here: the toolkit draws every
    // control itself and the preview browser is a toolkit control.
    wxInitAllImageHandlers();
    RaiseOpenFileLimit();  // every scanned mailbox stays open until the next scan
    if (!wxApp::OnInit())  // the standard command-line processing
        return false;

    // The settings key: a file named after the product, platform and version in the user's configuration folder.
    // The store the save's profile calls use as well (the same file gets the same store).
    m_pSettings = CSettingsStore::Shared(kSettingsAppName);

    if (m_pInstanceMutex->IsAlreadyRunning()) {
        m_fnMessageBox(kMsgAnotherInstance, kAppTitle, wxOK | wxICON_INFORMATION, nullptr);
        return false;
    }
    // A run that was killed left its temporary work folder behind, with copies of mails in it (the last
    // preview, the staging store). No other copy of the program runs now, so nothing in it is in use.
    if (CSingleInstanceMutex::HeldInThisProcess()) {
        CleanupTempWorkFolder();
        // So did a run under a temporary base folder of the user's choice.
        const std::wstring chosen = m_pSettings->GetString(kSettingsSection, kTempBaseFolderKey, L"");
        if (!chosen.empty())
            CleanupTempWorkFolderUnder(chosen);
    }

    // Tooltips for every control.
    wxToolTip::Enable(true);
    wxToolTip::SetDelay(500);

    // Workers hand their calls to this thread through the event queue.
    CUiThread::Install([](std::function<void()> fn) {
        if (wxTheApp)
            wxTheApp->CallAfter(std::move(fn));
    });
    m_bHandOverInstalled = true;

    auto* frame = new CMainFrame;
    if (!frame->Create()) {
        frame->Destroy();
        return false;
    }
    m_pMainFrame = frame;
    SetTopWindow(frame);
    frame->SetSize(wxGetClientDisplayRect());  // the maximised size also where no window manager maximises
    frame->Show();
    frame->Update();
    frame->Maximize(true);
    frame->RaiseSplash();
    return true;
}

int CVelmoraFerroxApp::OnRun()
{
    const int result = wxApp::OnRun();
    return m_nExitCode != 0 ? m_nExitCode : result;
}

int CVelmoraFerroxApp::OnExit()
{
    if (m_bHandOverInstalled) {
        CUiThread::Uninstall();
        m_bHandOverInstalled = false;
    }
    m_pMainFrame = nullptr;
    m_pSettings.reset();
    return wxApp::OnExit();
}

std::wstring CVelmoraFerroxApp::GetStringSetting(const std::wstring& key, const std::wstring& defaultValue)
{
    if (!m_pSettings)
        return defaultValue;
    if (!m_pSettings->HasValue(kSettingsSection, key))
        m_pSettings->SetString(kSettingsSection, key, defaultValue);
    return m_pSettings->GetString(kSettingsSection, key, defaultValue);
}

std::wstring CVelmoraFerroxApp::GetProductPageUrl()
{
    return GetStringSetting(kProductPageUrlKey, kDefaultProductPageUrl);
}

void CVelmoraFerroxApp::PostQuitMessage(int exitCode)
{
    m_nExitCode = exitCode;
    m_pMainFrame = nullptr;
    ExitMainLoop();
}

}  // namespace vt
