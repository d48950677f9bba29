/*
 * Builds the grid report as HTML. AppendHtmlCell escapes a cell's text, the row helpers write one
 * tag per line ending in CR LF, and AppendHtmlTable builds a whole table in memory.
 * WriteHtmlReport writes the same table through a UTF-16 text file, handing text over every
 * kRowsPerChunk rows.
 */
#include "save/html_report.h"

namespace vt {
namespace {

constexpr std::size_t kRowsPerChunk = 512;  // rows gathered as text before they go to the file's buffer

void AppendHeaderRow(std::wstring& out, const CReportRows& rows)
{
    out += L" <TR>\r\n";
    for (int col = 0; col < rows.ColumnCount(); ++col) {
        out += L"  <TH>";
        out += rows.HeaderText(col);
        out += L"</TH>\r\n";
    }
    out += L"</TR>\r\n";
}

void AppendRow(std::wstring& out, const CReportRows& rows, std::size_t row)
{
    out += L" <TR>\r\n";
    for (int col = 0; col < rows.ColumnCount(); ++col) {
        out += L"  <TD>";
        AppendHtmlCell(out, rows.CellText(row, col));
        out += L"</TD>\r\n";
    }
    out += L" </TR>\r\n";
}

}  // namespace

void AppendHtmlCell(std::wstring& out, std::wstring_view text)
{
    if (text.empty()) {
        out += L"&nbsp;";
        return;
    }
    for (const wchar_t c : text) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        case L'\'': out += L"&#39;"; break;
        default: out += c; break;
        }
    }
}

void AppendHtmlTable(std::wstring& out, const CReportRows& rows)
{
    out += L"<TABLE BORDER=1>\r\n";
    AppendHeaderRow(out, rows);
    for (std::size_t row = 0; row < rows.RowCount(); ++row)
        AppendRow(out, rows, row);
    out += L"</TABLE>\r\n";
}

TextFileResult WriteHtmlReport(const std::wstring& path, const CReportRows& rows)
{
    CUtf16TextFile file;
    if (!file.Create(path))
        return {TextFileStatus::CannotCreate, file.GetError()};
    file.AppendBom();
    // The table is built here by hand rather than through AppendHtmlTable, so that rows can be
    // handed to the file partway through the table.
    std::wstring text = kHtmlReportHead;
    text += L"<TABLE BORDER=1>\r\n";
    AppendHeaderRow(text, rows);
    // The rows go to the file in chunks, so a large grid never needs its whole page as one text.
    const std::size_t count = rows.RowCount();
    for (std::size_t row = 0; row < count; ++row) {
        AppendRow(text, rows, row);
        // For example, with 512 rows per chunk, rows 0 to 511 are handed over after row 511, and
        // the rest go out with the closing tags.
        if ((row + 1) % kRowsPerChunk == 0) {
            file.Append(text);
            text.clear();
        }
    }
    text += L"</TABLE>\r\n";
    text += kHtmlReportTail;
    file.Append(text);
    // Close writes what is left and commits; on failure, any earlier file at path stays in place.
    if (!file.Close())
        return {TextFileStatus::WriteFailed, file.GetError()};
    return {};
}

}  // namespace vt
