/*
 * Gives the HTML report the grid table's shown rows, in display order: the column count, header
 * labels and cell texts, with empty text for any row or column out of range.
 */
#include "app/mail_grid_report_rows.h"

namespace vt {

std::size_t CMailGridReportRows::RowCount() const
{
    return static_cast<std::size_t>(m_table.GetNumberRows());
}

std::wstring CMailGridReportRows::HeaderText(int col) const
{
    return m_table.GetColLabelValue(col).ToStdWstring();
}

std::wstring_view CMailGridReportRows::CellText(std::size_t row, int col) const
{
    const MailGridRow* r = m_table.GetRowById(static_cast<int>(row));
    if (!r || col < 0 || col >= kMailGridColumns)
        return {};
    return r->cells[static_cast<std::size_t>(col)];
}

}  // namespace vt
