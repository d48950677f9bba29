// The ribbon's "Log" and "Export" commands: the log list saved as a text file, the mail grid as an HTML report.
#pragma once

#include "app/mail_grid_table.h"
#include "app/message_box.h"
#include "save/html_report.h"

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

/// The rows the mail grid shows, in its display order, as a report reads them. UI thread only.
class CMailGridReportRows : public CReportRows {
public:
    explicit CMailGridReportRows(CMailGridTable& table) : m_table(table) {}
    int ColumnCount() const override { return kMailGridColumns; }
    std::size_t RowCount() const override;
    std::wstring HeaderText(int col) const override;
    std::wstring_view CellText(std::size_t row, int col) const override;

private:
    CMailGridTable& m_table;
};

/// UI thread only, while no job runs. Asks for a text file and writes the lines of the log list to it.
void SaveLogFile(CMainFrame& frame);
/// UI thread only, while no job runs. Asks for an HTML file, writes the grid's shown rows to it and opens it
/// through `shellOpen`.
void ExportGridAsHtml(CMainFrame& frame, const ShellOpenFn& shellOpen);

}  // namespace vt
