#include "app/save_command.h"

#include "app/job_ports_wx.h"
#include "app/main_frame.h"
#include "app/save_output_dlg.h"
#include "app/velmora_app.h"
#include "foldertree/xhtml_tree.h"
#include "os/text_convert.h"
#include "os/ui_thread.h"
#include "res/string_table.h"
#include "os/user_messages.h"
#include "save/eml_save.h"
#include "save/log_relay.h"
#include "save/pst_save.h"
#include "save/rdo_session_wrapper.h"
#include "save/save_texts.h"

#include <memory>

namespace vt {

namespace {

/// What the job needs of the frame, kept alive with the job: the frame's job context and the log relay.
struct SaveJobSite {
    explicit SaveJobSite(CMainFrame& frame) : job(frame.NewJobSite()), relay(&frame), ctx{job->ctx}
    {
        ctx.logRelay = &relay;
        ctx.runState = &theApp;
        ctx.importThreads = DefaultImportThreads();
    }
    std::shared_ptr<CFrameJobSite> job;
    CLogRelay relay;  ///< the save thread does not wait for the window at every line
    SaveJobContext ctx;
};

/// Both failure paths of the session step: no session, no busy flag, the message.
void AbandonSession(CMainFrame& frame, std::unique_ptr<CRdoSession>& session, const wchar_t* message)
{
    session.reset();
    frame.m_pRdoSession = nullptr;
    theApp.SetProcessRunning(0);
    frame.MessageBox(message, wxOK | wxICON_INFORMATION);
}

}  // namespace

void RunSaveCommand(CMainFrame& frame)
{
    if (frame.RefuseWhileBusy(kMsgStopToContinue))
        return;
    CXHtmlTree* tree = frame.m_pFolderTree;
    if (!tree || tree->GetTreeItemCount() == 0) {
        frame.MessageBox(kMsgSelectMboxFiles, wxOK | wxICON_INFORMATION);
        return;
    }
    if (tree->CountCheckedItems() == 0) {
        frame.MessageBox(kMsgSelectFoldersToSave, wxOK | wxICON_INFORMATION);
        return;
    }
    {
        const MessageBoxFn& boxes = frame.GetMessageBoxFunction();
        CVelmoraSaveRecDataDlg dialog(&frame, theApp, boxes);
        if (dialog.DoModal() != wxID_OK)
            return;
    }

    theApp.DeleteFolderContents(theApp.GetTempWorkFolder());
    SendMessageTo(&frame, WM_SHOW_OUTPUT_TAB, 0);

    auto site = std::make_shared<SaveJobSite>(frame);
    CMainFrame* owner = &frame;
    if (theApp.m_nSaveType == SAVE_EML) {
        EmlSaveOptions options{theApp.m_strDestinationFolder, theApp.m_bSaveFolderHierarchy == 1};
        theApp.SetProcessRunning(1);  // no second command between here and the worker's start
        if (!frame.GetJobRunner().Start([site, options] {
                SaveEmlThreadProc(site->ctx, options);
                site->relay.Flush();
            }))
            theApp.SetProcessRunning(0);
        return;
    }

    auto session = std::make_unique<CRdoSession>();
    if (!session->CreateDispatch()) {
        AbandonSession(frame, session, kMsgRegisterRedemption);
        return;
    }
    frame.m_pRdoSession = session.get();
    if ((*session)->GetInstalledOutlookVersion().empty()) {
        frame.m_strLogLine = kMsgInstallOutlook;
        SendMessageTo(&frame, WM_APPEND_LOG);
        AbandonSession(frame, session, kMsgInstallOutlook);
        return;
    }
    if (theApp.m_bAttachPstToOutlook == 1)
        frame.m_strDefaultProfileName = (*session)->GetProfileCollection().GetStandardProfileName();

    PstSaveOptions options;
    options.destination = theApp.m_strDestinationFolder;
    options.saveType = theApp.m_nSaveType;
    options.hierarchy = theApp.m_bSaveFolderHierarchy == 1;
    options.attachToProfile = theApp.m_bAttachPstToOutlook == 1;
    options.profileName = frame.m_strDefaultProfileName;
    theApp.SetProcessRunning(1);
    // The session belongs to the save thread from here on (the engine deletes it); the member names it while
    // the job runs.
    auto handOver = std::make_shared<std::unique_ptr<CRdoSession>>(std::move(session));
    const bool started = frame.GetJobRunner().Start([site, options, handOver, owner] {
        SaveThreadProc(site->ctx, options, std::move(*handOver));
        site->relay.Flush();
        CUiThread::Call([owner] { owner->m_pRdoSession = nullptr; });
    });
    if (!started) {
        frame.m_pRdoSession = nullptr;
        theApp.SetProcessRunning(0);
    }
}

}  // namespace vt
