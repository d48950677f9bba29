// The program's user-visible texts: titles, messages and labels.
#pragma once

namespace vt {

/// The application title: window title, message box caption, status-bar text, settings profile.
inline constexpr const wchar_t* kAppTitle = L"Velmora Tidewell-x64 v2.0";
inline constexpr const wchar_t* kProductName = L"Velmora Tidewell";
/// Name of the single-instance lock.
inline constexpr const wchar_t* kInstanceMutexName = L"Global\\{VELMORATIDEWELLV2.0_EXE_RUNNING1}";

// Settings: section and value names, and the values we ship with.
inline constexpr const wchar_t* kWorkspaceSection = L"BCGWorkspace";
inline constexpr const wchar_t* kApplicationLookKey = L"ApplicationLook";
inline constexpr const wchar_t* kSettingsSection = L"Settings";
inline constexpr const wchar_t* kProductPageUrlKey = L"ProductPageUrl";
inline constexpr const wchar_t* kCompanyWebSiteUrlKey = L"CompanyWebSiteUrl";
inline constexpr const wchar_t* kSupportEmailAddressKey = L"SupportEmailAddress";
inline constexpr const wchar_t* kSalesEmailAddressKey = L"SalesEmailAddress";
/// The temporary base folder last chosen, so that a start after a killed run can empty its work folder.
inline constexpr const wchar_t* kTempBaseFolderKey = L"TempBaseFolder";
inline constexpr const wchar_t* kDefaultProductPageUrl = L"https://www.velmora-tidewell.example/mailbox-converter/";
inline constexpr const wchar_t* kDefaultCompanyWebSiteUrl = L"https://www.velmora-tidewell.example/";
inline constexpr const wchar_t* kDefaultSupportEmailAddress = L"support@velmora-tidewell.example";
inline constexpr const wchar_t* kDefaultSalesEmailAddress = L"sales@velmora-tidewell.example";

// String 100.
inline constexpr const wchar_t* IDP_OLE_INIT_FAILED =
    L"OLE initialization failed.  Make sure that the OLE libraries are the correct version.";
inline constexpr const wchar_t* kMsgAnotherInstance = L"Another instance of application is already running";
inline constexpr const wchar_t* kMsgStopToContinue = L"Please stop the running process to continue the process.";
inline constexpr const wchar_t* kMsgStopToClose = L"Please stop the running process to close the application.";
inline constexpr const wchar_t* kMsgConfirmStop = L"Are you sure to stop the running process?";
inline constexpr const wchar_t* kMsgConfirmClose = L"Do you want to close the application?";
inline constexpr const wchar_t* kMsgHelpNotFound =
    L"Velmora Tidewell help file not found, please re-install the software. ";
/// Follows the folder in which no temporary file can be made, and precedes the system's reason.
inline constexpr const wchar_t* kMsgNoTempFilesIn = L"Temporary files cannot be created in ";
inline constexpr const wchar_t* kMsgChooseAnotherTempFolder = L". Please select another temporary folder path.";
inline constexpr const wchar_t* kMsgDestinationInTempFolder =
    L"The destination folder is inside the temporary work folder, which is emptied before every job. Please "
    L"select another folder.";
inline constexpr const wchar_t* kLogApplicationClosed = L"Application has been closed.";
inline constexpr const wchar_t* kHelpFileName = L"Velmora Tidewell.chm";

// Panes and tabs (strings 300, 301).
inline constexpr const wchar_t* kFolderListCaption = L"Folder List";
inline constexpr const wchar_t* kTabFileViewerText = L"File Viewer";
inline constexpr const wchar_t* kTabLogWindowText = L"Log Window";
inline constexpr const wchar_t* kAttachmentsLabel = L"Attachments: ";
inline constexpr const wchar_t* kFilterPrompt = L"<Filter>";

// About box.
inline constexpr const wchar_t* kAboutProductLine = L"Velmora Tidewell v2.0.";
inline constexpr const wchar_t* kAboutNoticeLine =
    L"Copyright (C) 2026 Velmora Tidewell Software. All rights reserved.";
inline constexpr const wchar_t* kAboutWebsiteTip = L"Company website";
inline constexpr const wchar_t* kAboutSupportTip = L"Support email address";
inline constexpr const wchar_t* kAboutSalesTip = L"Sales email address";

}  // namespace vt
