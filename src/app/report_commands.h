// The ribbon's "Log" and "Export" commands: the log list saved as a text file, the mail grid as an HTML report.
#pragma once

#include "app/message_box.h"

namespace vt {

class CMainFrame;

inline constexpr const wchar_t* kLogFileFilter = L"Text Files (*.TXT)|*.txt";
inline constexpr const wchar_t* kLogFileExtension = L"txt";
inline constexpr const wchar_t* kMsgSelectMboxToRecover = L"Please select mbox file to recover data.";
inline constexpr const wchar_t* kMsgLogSaved = L"Log for Tidewell process has been saved.";

inline constexpr const wchar_t* kHtmlReportFilter = L".HTML Files (*.html)|*html";
inline constexpr const wchar_t* kHtmlReportExtension = L"HTML";
inline constexpr const wchar_t* kMsgNoItemForHtml = L"No item is present in the list to save the data as HTML.";
inline constexpr const wchar_t* kMsgSelectValidHtmlPath = L"Please select valid HTML path to save the data.";
inline constexpr const wchar_t* kMsgHtmlCreateFailed = L"Failed to create HTML file for recovered list data.";
inline constexpr const wchar_t* kMsgHtmlSaved = L"Saving completed, list data is saved in HTML file.";

/// UI thread only, while no job runs. Asks for a text file and writes the lines of the log list to it.
void SaveLogFile(CMainFrame& frame);
/// UI thread only, while no job runs. Asks for an HTML file, writes the grid's shown rows to it and opens it
/// through `shellOpen`.
void ExportGridAsHtml(CMainFrame& frame, const ShellOpenFn& shellOpen);

}  // namespace vt
