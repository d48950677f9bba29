// The rows the mail grid shows, in its display order, read as the HTML report reads them.
#pragma once

#include "app/mail_grid_table.h"
#include "save/html_report.h"

namespace vt {

/// UI thread only (the grid's table belongs to the UI thread). Rows and cells of the shown rows only: a sort
/// gives their order, the filter which of them there are.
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

}  // namespace vt
