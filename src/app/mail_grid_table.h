// The rows of the mail grid behind a virtual table: all rows as added, and the shown ones in display order.
#pragma once

#include "os/message_target.h"

#include <wx/grid.h>

#include <array>
#include <deque>
#include <string>
#include <vector>

namespace vt {

constexpr int kMailGridColumns = 7;

/// One row: the seven cell texts, the row data (the mail index) and whether the mail has attachments.
struct MailGridRow {
    std::array<std::wstring, kMailGridColumns> cells;
    LPARAM data = 0;
    bool hasAttachment = false;
};

/// UI thread only. Sorting and filtering change only the display order; a row's identifier is its position.
class CMailGridTable : public wxGridTableBase {
public:
    CMailGridTable();

    int GetNumberRows() override;
    int GetNumberCols() override { return kMailGridColumns; }
    wxString GetValue(int row, int col) override;
    void SetValue(int, int, const wxString&) override {}  // read-only
    bool IsEmptyCell(int row, int col) override;
    wxString GetColLabelValue(int col) override;
    wxString GetRowLabelValue(int) override { return wxString(); }
    bool CanHaveAttributes() override { return true; }

    /// Adds a row (shown when it passes the filter); returns the total number of rows.
    size_t AddRow(MailGridRow row);
    void Clear();
    /// Total rows, shown or not.
    size_t GetTotalRows() const { return m_rows.size(); }
    /// The shown row at display position `id`, or null.
    const MailGridRow* GetRowById(int id);
    /// The picture index of a cell (-1 for none).
    int GetCellImage(int id, int col);

    /// Sorts the shown rows by the text of `col` (-1: order of adding); ties keep their order.
    void SortBy(int col, bool ascending);
    int GetSortColumn() const { return m_nSortColumn; }
    bool IsSortAscending() const { return m_bSortAscending; }
    /// Shows only rows whose text in `col` contains `text` (case-insensitive); empty text removes the filter.
    void SetFilter(int col, const std::wstring& text);
    const std::wstring& GetFilter(int col) const { return m_filters[static_cast<size_t>(col)]; }

    /// Brings the grid's row count up to the shown rows and repaints.
    void NotifyRowCountChange();

private:
    bool PassesFilter(const MailGridRow& row) const;
    bool Less(size_t a, size_t b) const;
    void Rebuild();
    void EnsureOrdered();

    // In blocks: a growing listing never moves the rows already in (a vector would copy them all, on the UI
    // thread, each time it doubles).
    std::deque<MailGridRow> m_rows;
    std::vector<size_t> m_shown;    // indices into m_rows, display order
    size_t m_nOrderedPrefix = 0;    // m_shown[0, prefix) is in sort order; the tail still has to merge in
    int m_nSortColumn = -1;
    bool m_bSortAscending = true;
    std::array<std::wstring, kMailGridColumns> m_filters;  // lower case
    std::array<std::wstring, kMailGridColumns> m_headers;
};

}  // namespace vt
