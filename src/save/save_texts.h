// The texts the save command, its dialog and the save engines show and log.
#pragma once

namespace vt {

// Log lines for the start of a save, for each file and for its completion. The leading space or
// trailing ": " marks where other text, such as a number or the destination path, is joined on.
inline constexpr const wchar_t* kLogSavingStarted = L"Saving process started.";
inline constexpr const wchar_t* kLogFileSelectedForSaving = L" file selected for saving email items.";
inline constexpr const wchar_t* kLogSaving = L"Saving: ";
inline constexpr const wchar_t* kLogSavingCompletedAt = L"Saving process completed, destination folder path is: ";
inline constexpr const wchar_t* kMsgSavingCompleted = L"Saving Process Completed.";

// Texts shown when nothing is selected, when a needed component is missing, or when the
// destination is not valid. They are shown as written.
inline constexpr const wchar_t* kMsgSelectMboxFiles = L"Please select MBOx file(s) to continue the process.";
inline constexpr const wchar_t* kMsgSelectFoldersToSave = L"Please select folder(s) to save.";
inline constexpr const wchar_t* kMsgRegisterRedemption =
    L"Saving process stopped,Please register \"Redemption64.dll\" to process the saving process, please check the "
    L"version of MS-Outlook.";
inline constexpr const wchar_t* kMsgInstallOutlook =
    L"Please install MS Outlook(2000,2003,2007 or higher version) and configured it properly on your system to "
    L"run application.";
inline constexpr const wchar_t* kMsgSelectValidDestination =
    L"Please select valid folder path to save the recovered files.";
// The title of the destination folder browser, and the tip for the attach option.
inline constexpr const wchar_t* kBrowseDestinationTitle = L"Select location to select file(s).";
inline constexpr const wchar_t* kAttachInfoTip = L"Select Attach PST file to add resultant PST file in MS outlook.";
inline constexpr const wchar_t* kSaveOutputCaption = L"Save output";

// The default name of the PST the save writes, and the display name given to it.
inline constexpr const wchar_t* kResultantPstName = L"Resultant.pst";
inline constexpr const wchar_t* kPstDisplayName = L"Personal Folders";

}  // namespace vt
