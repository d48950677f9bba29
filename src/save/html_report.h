// The HTML report of the mail grid: the shown rows as one table in a UTF-16LE page that a browser opens.
#pragma once

#include "save/utf16_text_file.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vt {

inline constexpr const wchar_t* kHtmlReportHead =
    L"<html><head><title>Velmora Tidewell Report</title></head><body>";
inline constexpr const wchar_t* kHtmlReportTail = L"</body></html>";

/// The rows a report shows: the column headers and the cell texts of the shown rows, in display order.
class CReportRows {
public:
    virtual ~CReportRows() = default;
    virtual int ColumnCount() const = 0;
    virtual std::size_t RowCount() const = 0;
    virtual std::wstring HeaderText(int col) const = 0;
    /// The cell's displayed text; valid until the next call.
    virtual std::wstring_view CellText(std::size_t row, int col) const = 0;
};

/// Appends `text` with "&", "<", ">", '"' and "'" written as character references, so that no text of a mail
/// can add markup; an empty text becomes "&nbsp;".
void AppendHtmlCell(std::wstring& out, std::wstring_view text);

/// Any thread. The table of the rows, one line per tag and CR LF after each line: "<TABLE BORDER=1>", the header
/// row, one row of cells per shown row, "</TABLE>". Header texts as they are; cells through AppendHtmlCell.
void AppendHtmlTable(std::wstring& out, const CReportRows& rows);

/// Any thread. Writes `path` (an existing file is replaced once the new one is whole): FF FE, the head, the table
/// and the tail as UTF-16LE (no line break after the tail).
TextFileResult WriteHtmlReport(const std::wstring& path, const CReportRows& rows);

}  // namespace vt
