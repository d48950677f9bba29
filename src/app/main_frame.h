// The main frame: the hub that routes commands and the workers' messages to the panes, grid and viewer.
#pragma once

#include "app/about_dlg.h"
#include "jobs/mbox_file_entry.h"
#include "app/message_box.h"
#include "app/select_file_dlg.h"
#include "jobs/mailbox_model.h"
#include "os/job_runner.h"
#include "os/message_target.h"

#include <wx/aui/framemanager.h>
#include <wx/frame.h>
#include <wx/treebase.h>
#include <wx/weakref.h>

#include <memory>
#include <string>
#include <vector>

class wxRibbonButtonBarEvent;

namespace vt {

class CCaptionBar;
class CFileView;
class COutputWnd;
class CRibbonBarCls;
class CRibbonMainButton;
class CRibbonStatusBarCls;
class CTabWnd;
class CVelmoraFerroxView;
class CVelmoraGridCtrl;
class CVelmoraListCtrl;
class CVelmoraStaticViewer;
class CXHtmlTree;
class CRdoSession;
struct CFrameJobSite;

/// The program's one top-level window. UI thread only, except OnMessage reached through SendMessageTo and the
/// members the running job uses (one job at a time keeps them consistent).
class CMainFrame : public wxFrame, public CMessageTarget {
public:
    CMainFrame();
    ~CMainFrame() override;

    /// Creates the window and everything in it (ribbon, status bar, panes, caption bar); false on failure.
    bool Create();

    /// The user messages WM_FOLDER_SELECTED to WM_APPEND_LOG; each handled message answers 1, others 0.
    LRESULT OnMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;

    // Registration of the panes and the view, and the getters of what they hold.
    void SetFileView(CFileView* pane) { m_pFileView = pane; }
    CFileView* GetFileView() const { return m_pFileView; }
    void SetOutputWnd(COutputWnd* pane) { m_pOutputWnd = pane; }
    COutputWnd* GetOutputWnd() const { return m_pOutputWnd; }
    void SetView(CVelmoraFerroxView* view) { m_pView = view; }
    CVelmoraFerroxView* GetView() const { return m_pView; }
    CXHtmlTree* GetFolderTree() const;
    CVelmoraStaticViewer* GetPreviewViewer() const;
    CTabWnd* GetOutputTabs() const;
    CVelmoraListCtrl* GetLogList() const;

    // Handlers of the user messages.
    LRESULT OnFolderSelected(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetProgressRange(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetProgressPos(WPARAM wParam, LPARAM lParam);
    LRESULT OnPreviewMail(WPARAM wParam, LPARAM lParam);
    LRESULT OnShowOutputTab(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetCaptionText(WPARAM wParam, LPARAM lParam);
    LRESULT OnNavigatePreview(WPARAM wParam, LPARAM lParam);
    LRESULT OnAppendLog(WPARAM wParam, LPARAM lParam);
    LRESULT OnAppendLogLines(WPARAM wParam, LPARAM lParam);
    LRESULT OnShowProgress(WPARAM wParam, LPARAM lParam);
    LRESULT OnShowJobMessage(WPARAM wParam, LPARAM lParam);

    // Commands of the ribbon.
    void OnOpenMbox();
    void OnStop();
    void OnSave();
    void OnExportHtml();
    void OnSaveLog();
    void OnLoadSnapshot();
    void OnSaveSnapshot();
    void OnHelp();
    void OnAbout();
    void OnApplicationLook(int id);
    void OnViewCaptionBar();
    /// Runs the command `id` as its ribbon button does.
    void RunCommand(int id);
    /// Whether the command `id` is enabled now (Stop: exactly while a job runs).
    bool IsCommandEnabled(int id) const;
    /// Brings the ribbon buttons' enabled states up to date (also done when the UI is idle).
    void UpdateCommandStates();

    /// The close request: refused while busy, else asked; on Yes the program ends with code 16.
    void OnClose(wxCloseEvent& event);
    /// The closing steps after the question: readers, temporary work folder, log, product page, quit.
    void CloseApplication();

    /// True while a job runs or a stopped worker is still finishing.
    bool IsBusy();
    /// True while IsBusy; then answers `refusal` first.
    bool RefuseWhileBusy(const wchar_t* refusal);
    /// A message box owned by the frame with the application title as caption.
    int MessageBox(const std::wstring& text, long style);

    /// The scan of the files the "Select File" dialog put into the run state (after its OK).
    void StartScan();
    /// Removes every item of the folder tree and forgets the folder item the grid showed.
    void ClearFolderTree();
    /// The context of a new job: the frame, its model, ports over its tree, grid and viewer, and the temporary
    /// work folder (made when missing). UI thread; the job keeps it alive while it runs.
    std::shared_ptr<CFrameJobSite> NewJobSite();
    /// A new blank page shown in the preview browser.
    void NavigateToBlankPage();
    /// Tests replace the "Select File" dialog's duplicate box.
    void SetDuplicateBoxFunction(DuplicateBoxFn fn) { m_fnDuplicateBox = std::move(fn); }

    /// Tests replace the message box and the shell's open.
    void SetMessageBoxFunction(MessageBoxFn fn) { m_fnMessageBox = std::move(fn); }
    void SetShellOpenFunction(ShellOpenFn fn) { m_fnShellOpen = std::move(fn); }
    /// The message box function in use (dialogs that the frame shows use it too).
    const MessageBoxFn& GetMessageBoxFunction() const { return m_fnMessageBox; }

    /// The help file's path: the executable's folder and "Velmora Tidewell.chm".
    static std::wstring HelpFilePath();

    /// Keeps the splash window in front of the frame while it lasts.
    void RaiseSplash();

    CJobRunner& GetJobRunner() { return m_jobRunner; }
    wxAuiManager& GetDockManager() { return m_dockManager; }

    // The window's parts (children owned by the window system).
    CRibbonBarCls* m_wndRibbonBar = nullptr;
    CRibbonMainButton* m_MainButton = nullptr;
    CRibbonStatusBarCls* m_wndStatusBar = nullptr;
    COutputWnd* m_wndOutput = nullptr;
    CCaptionBar* m_wndCaptionBar = nullptr;
    CFileView* m_wndFileView = nullptr;
    wxWindow* m_pDockHost = nullptr;

    // Pointers set by the panes and the view, and cached at creation.
    COutputWnd* m_pOutputWnd = nullptr;
    CVelmoraStaticViewer* m_pPreviewViewer = nullptr;
    CVelmoraListCtrl* m_pLogList = nullptr;
    CTabWnd* m_pOutputTabs = nullptr;
    CFileView* m_pFileView = nullptr;
    CXHtmlTree* m_pFolderTree = nullptr;
    CVelmoraFerroxView* m_pView = nullptr;
    CVelmoraAboutDlg m_dlgAbout;
    wxTreeItemId m_hShownFolderItem;
    CVelmoraGridCtrl* m_pMailGrid = nullptr;
    int m_nPreviewRow = 0;

    // Texts handed over from the workers: write, then send the message.
    std::wstring m_strCaptionText;
    std::wstring m_strPreviewPath;
    std::wstring m_strLogLine;

    // The model of the scanned mailbox files; the jobs borrow it through NewJobSite.
    MailboxModel m_model;
    CRdoSession* m_pRdoSession = nullptr;  // the save's session wrapper while a save runs (save/rdo_session_wrapper.h)
    std::wstring m_strDefaultProfileName;

private:
    // Creation steps.
    int OnCreate();
    void CreateRibbon();
    bool CreateDockingWindows();
    void SetDockingWindowIcons(int hiColor);
    bool CreateCaptionBar();
    void ShowSplash();
    void BindCommands();

    void OnRibbonButton(wxRibbonButtonBarEvent& event);
    void OnUpdateStop(wxUpdateUIEvent& event);

    wxAuiManager m_dockManager;
    wxWeakRef<wxWindow> m_pSplash;  // the splash deletes itself; this only sees whether it is still there
    CJobRunner m_jobRunner;
    MessageBoxFn m_fnMessageBox = &ShowMessageBox;
    DuplicateBoxFn m_fnDuplicateBox = &ShowDuplicateBox;
    ShellOpenFn m_fnShellOpen;
};

}  // namespace vt
