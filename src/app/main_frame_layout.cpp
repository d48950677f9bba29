// The main frame's creation: view, splash, look, ribbon, status bar, docking panes and caption bar.
#include "app/main_frame.h"

#include "app/caption_bar.h"
#include "app/ferrox_view.h"
#include "app/file_view.h"
#include "app/grid_ctrl.h"
#include "app/output_wnd.h"
#include "app/ribbon_bar.h"
#include "app/status_bar.h"
#include "app/velmora_app.h"
#include "os/settings_store.h"
#include "os/user_messages.h"
#include "res/app_art.h"
#include "res/control_ids.h"
#include "res/string_table.h"

#include <wx/accel.h>
#include <wx/aui/dockart.h>
#include <wx/ribbon/art.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/sizer.h>
#include <wx/splash.h>
#include <wx/utils.h>

namespace vt {
namespace {

/// The "Folder List" pane's first rectangle.
const wxSize kFolderListInitialSize(200, 200);

struct RibbonButtonSpec {
    int id;
    const wchar_t* text;
    const wchar_t* tooltip;
    int image;
};

struct RibbonPanelSpec {
    const wchar_t* name;
    int icon;
    std::vector<RibbonButtonSpec> buttons;
};

const std::vector<RibbonPanelSpec>& RibbonLayout()
{
    static const std::vector<RibbonPanelSpec> layout = {
        {L"Velmora Tidewell", art::kPanelMail,
         {{ID_MBOX_OPEN, L"Open", L"Select mbox file to recover.", art::kRibbonOpen},
          {ID_PROCESS_STOP, L"Stop", L"Stop the process.", art::kRibbonStop},
          {ID_MAILS_SAVE, L"Save", L"Select folders to save data.", art::kRibbonSave},
          {ID_LIST_EXPORT_HTML, L"Export", L"Save list data to HTML file..", art::kRibbonExport},
          {ID_LOG_SAVE, L"Log", L"Save log file for the recovery process.", art::kRibbonLog}}},
        {L"Recovery Snapshots", art::kPanelSnapshot,
         {{ID_SNAPSHOT_LOAD, L"Load", L"Load PST Recovery Snapshot.", art::kRibbonSnapshotLoad},
          {ID_SNAPSHOT_SAVE, L"Save", L"Save PST Recovery Snapshot.", art::kRibbonSnapshotSave}}},
        {L"Velmora Tidewell", art::kPanelMail,
         {{ID_HELP_CONTENTS, L"Help", L"Help for Velmora Tidewell.", art::kRibbonHelp},
          {ID_ABOUT_SHOW, L"About", L"About Velmora Tidewell.", art::kRibbonAbout}}},
    };
    return layout;
}

}  // namespace

bool CMainFrame::Create()
{
    if (!wxFrame::Create(nullptr, wxID_ANY, kAppTitle, wxDefaultPosition, wxSize(1280, 860),
                         wxDEFAULT_FRAME_STYLE))
        return false;
    return OnCreate() == 0;
}

int CMainFrame::OnCreate()
{
    SetIcon(art::AppIcon(32));
    SetMinSize(wxSize(640, 480));
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    // 1. The frame's own creation: the view inside the docking area.
    m_pDockHost = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    m_dockManager.SetManagedWindow(m_pDockHost);
    auto* view = new CVelmoraFerroxView(m_pDockHost, *this);
    m_dockManager.AddPane(view, wxAuiPaneInfo().Name("view").CenterPane().PaneBorder(false));

    // 2. The splash window runs on its own.
    ShowSplash();

    // 3. The look.
    OnApplicationLook(theApp.m_nVisualStyle);

    // 4. The ribbon at the top.
    m_wndRibbonBar = new CRibbonBarCls(this, wxID_ANY);  // ids above 32767 are the toolkit's own
    CreateRibbon();

    // 5, 6. The status bar with its one pane and the progress bar.
    m_wndStatusBar = new CRibbonStatusBarCls(this, wxID_ANY);
    SetStatusBar(m_wndStatusBar);

    // 7 to 9. The docking panes.
    if (!CreateDockingWindows())
        return -1;

    // 10. The caption bar under the ribbon.
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(m_MainButton->GetCorner(), 0, wxEXPAND);
    top->Add(m_wndRibbonBar, 1, wxEXPAND);
    sizer->Add(top, 0, wxEXPAND);
    if (!CreateCaptionBar())
        return -1;
    sizer->Add(m_wndCaptionBar, 0, wxEXPAND);
    sizer->Add(m_pDockHost, 1, wxEXPAND);
    SetSizer(sizer);

    // 11. Cache what the panes and the view registered.
    m_pFolderTree = GetFolderTree();
    m_pPreviewViewer = GetPreviewViewer();
    m_pLogList = GetLogList();
    m_pOutputTabs = GetOutputTabs();
    m_pMailGrid = m_pView ? m_pView->GetGridCtrl() : nullptr;
    if (m_pMailGrid)
        m_pMailGrid->m_hMainWnd = this;

    BindCommands();
    // The panes get their first sizes from the docking area's real size: laid out before, the left dock would be
    // squeezed to a third of a tiny area and keep that width.
    Layout();
    m_dockManager.Update();

    // 12. No job runs yet.
    m_wndStatusBar->m_wndProgress->Hide();
    return 0;
}

void CMainFrame::ShowSplash()
{
    wxBitmap picture = art::SplashImage();
    auto* splash = new wxSplashScreen(picture, wxSPLASH_CENTRE_ON_SCREEN | wxSPLASH_TIMEOUT, 2000, this, wxID_ANY,
                                      wxDefaultPosition, wxDefaultSize,
                                      wxBORDER_NONE | wxFRAME_TOOL_WINDOW | wxSTAY_ON_TOP | wxFRAME_SHAPED);
    // The key colour is transparent: the window takes the picture's shape.
    wxBitmap masked(picture);
    masked.SetMask(new wxMask(picture, wxColour(255, 0, 255)));
    splash->SetShape(wxRegion(masked));
    m_pSplash = splash;
}

void CMainFrame::RaiseSplash()
{
    if (m_pSplash)
        m_pSplash->Raise();
}

void CMainFrame::OnApplicationLook(int id)
{
    wxBusyCursor wait;
    theApp.m_nVisualStyle = id;
    // Every look id selects the same look: the blue-grey one of the ribbon and panes set up below.
    Refresh(true);
    Update();
    if (CSettingsStore* settings = theApp.GetSettings())
        settings->SetInt(kWorkspaceSection, kApplicationLookKey, id);
}

void CMainFrame::CreateRibbon()
{
    auto* art = new wxRibbonMSWArtProvider;
    art->SetColourScheme(wxColour(214, 226, 244), wxColour(255, 214, 120), wxColour(60, 90, 140));
    // A disabled button greys its label as well as its picture.
    art->SetColour(wxRIBBON_ART_BUTTON_BAR_LABEL_DISABLED_COLOUR, wxColour(150, 156, 166));
    m_wndRibbonBar->SetArtProvider(art);

    // The application button: picture 316 at 42 x 42, no label, the product name as tooltip, no menu.
    m_MainButton = new CRibbonMainButton(this, art::AppLogo(CRibbonMainButton::kSize), kProductName,
                                         art->GetColour(wxRIBBON_ART_TAB_CTRL_BACKGROUND_COLOUR));

    auto* page = new wxRibbonPage(m_wndRibbonBar, wxID_ANY, kProductName, art::PanelImage(art::kPanelMail));
    for (const auto& panelSpec : RibbonLayout()) {
        auto* panel = new wxRibbonPanel(page, wxID_ANY, panelSpec.name, art::PanelImage(panelSpec.icon),
                                        wxDefaultPosition, wxDefaultSize, wxRIBBON_PANEL_NO_AUTO_MINIMISE);
        auto* bar = new CRibbonButtonBarCls(panel);
        for (const auto& b : panelSpec.buttons) {
            bar->AddPlainButton(b.id, b.text, b.image, b.tooltip, art::RibbonImage(b.image, 32),
                                art::RibbonImage(b.image, 16));
            if (panelSpec.buttons.size() < 5)
                bar->SetButtonTextMinWidth(b.id, "Snapshot");  // room for the panel's name
        }
        m_wndRibbonBar->m_buttonBars.push_back(bar);
    }
    m_wndRibbonBar->Realize();
    Layout();
    Refresh(true);
    Update();
}

bool CMainFrame::CreateDockingWindows()
{
    m_dockManager.SetFlags(wxAUI_MGR_ALLOW_FLOATING | wxAUI_MGR_TRANSPARENT_HINT | wxAUI_MGR_HINT_FADE |
                           wxAUI_MGR_LIVE_RESIZE);
    wxAuiDockArt* dockArt = m_dockManager.GetArtProvider();
    dockArt->SetMetric(wxAUI_DOCKART_GRADIENT_TYPE, wxAUI_GRADIENT_VERTICAL);
    dockArt->SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_COLOUR, wxColour(214, 226, 244));
    dockArt->SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_GRADIENT_COLOUR, wxColour(190, 206, 232));
    dockArt->SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_COLOUR, wxColour(226, 233, 244));
    dockArt->SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_GRADIENT_COLOUR, wxColour(204, 216, 236));
    dockArt->SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_TEXT_COLOUR, wxColour(30, 52, 92));
    dockArt->SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_TEXT_COLOUR, wxColour(30, 52, 92));
    dockArt->SetColour(wxAUI_DOCKART_BACKGROUND_COLOUR, wxColour(214, 223, 237));
    dockArt->SetColour(wxAUI_DOCKART_SASH_COLOUR, wxColour(214, 223, 237));
    dockArt->SetMetric(wxAUI_DOCKART_SASH_SIZE, 5);

    // The pane's initial rectangle of 200 x 200 holds its border and gripper as well as its window; the docking
    // adds the border to the best size and takes the gripper from it.
    const int paneFrame = 2 * dockArt->GetMetric(wxAUI_DOCKART_PANE_BORDER_SIZE);
    m_wndFileView = new CFileView(m_pDockHost, ID_FOLDER_LIST_PANE, *this);
    m_dockManager.AddPane(m_wndFileView, wxAuiPaneInfo()
                                             .Name("FolderList")
                                             .Caption(kFolderListCaption)
                                             .Left()
                                             .Layer(1)
                                             .BestSize(kFolderListInitialSize.x - paneFrame, kFolderListInitialSize.y)
                                             .MinSize(120, 100)
                                             .Gripper(true)
                                             .CloseButton(false)
                                             .PinButton(false)
                                             .MaximizeButton(false)
                                             .MinimizeButton(false)
                                             .LeftDockable(true)
                                             .RightDockable(false)
                                             .TopDockable(false)
                                             .BottomDockable(false)
                                             .Floatable(false));

    m_wndOutput = new COutputWnd(m_pDockHost, ID_OUTPUT_PANE, *this);
    m_dockManager.AddPane(m_wndOutput, wxAuiPaneInfo()
                                           .Name("Output")
                                           .Caption(" ")
                                           .Bottom()
                                           .Layer(0)
                                           .BestSize(100, 100)
                                           .MinSize(100, 100)
                                           .CloseButton(false)
                                           .PinButton(false)
                                           .MaximizeButton(false)
                                           .MinimizeButton(false)
                                           .Dockable(true)
                                           .Gripper(false)
                                           .CaptionVisible(false));
    SetDockingWindowIcons(theApp.m_bHiColorIcons);
    return m_pFileView != nullptr && m_pOutputWnd != nullptr;
}

void CMainFrame::SetDockingWindowIcons(int)
{
    // The output pane shows no caption, so its small icon is the log's own picture.
    wxAuiPaneInfo& pane = m_dockManager.GetPane(m_wndOutput);
    if (pane.IsOk())
        pane.Icon(art::RibbonImage(art::kRibbonLog, 16));
}

bool CMainFrame::CreateCaptionBar()
{
    m_wndCaptionBar = new CCaptionBar(this, ID_VIEW_CAPTION_BAR);
    m_strCaptionText = kProductName;
    SendMessageTo(this, WM_SET_CAPTION_TEXT);
    Layout();
    m_wndCaptionBar->Update();
    OnViewCaptionBar();
    return true;
}

void CMainFrame::OnViewCaptionBar()
{
    if (m_wndCaptionBar)
        m_wndCaptionBar->Show();
    Layout();
}

void CMainFrame::BindCommands()
{
    Bind(wxEVT_RIBBONBUTTONBAR_CLICKED, &CMainFrame::OnRibbonButton, this);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateStop, this, ID_PROCESS_STOP);
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
        e.Skip();
        UpdateCommandStates();
    });
    UpdateCommandStates();
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
    // The empty document's keys: New, Open and Save reach nothing of the program's data.
    wxAcceleratorEntry keys[] = {
        {wxACCEL_CTRL, 'N', ID_FILE_NEW},
        {wxACCEL_CTRL, 'O', ID_FILE_OPEN},
        {wxACCEL_CTRL, 'S', ID_FILE_SAVE},
    };
    SetAcceleratorTable(wxAcceleratorTable(3, keys));
    Bind(wxEVT_MENU, [](wxCommandEvent&) { CVelmoraFerroxDoc().OnNewDocument(); }, ID_FILE_NEW);
    Bind(wxEVT_MENU, [](wxCommandEvent&) {}, ID_FILE_OPEN);
    Bind(wxEVT_MENU, [](wxCommandEvent&) {}, ID_FILE_SAVE);
}

}  // namespace vt
