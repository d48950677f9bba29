// The mail grid: seven columns over a virtual table, sort by header click, filter fields, row pictures.
#pragma once

#include "app/mail_grid_table.h"
#include "jobs/job_ports.h"
#include "mailbox/mail_header.h"
#include "os/message_target.h"

#include <wx/grid.h>
#include <wx/timer.h>

#include <string>

namespace vt {

/// The grid of the main window's view. Row operations marked "any thread" are carried out on the UI thread
/// while the caller waits; everything else is UI thread only.
class CVelmoraGridCtrl : public wxGrid {
public:
    explicit CVelmoraGridCtrl(wxWindow* parent, wxWindowID id = wxID_ANY);
    ~CVelmoraGridCtrl() override;

    /// Any thread: adds the row of one mail; `mailIndex` (0-based) becomes the row's data. Returns the row count.
    int AddMailRow(const MailHeaderInfo& info, LPARAM mailIndex);
    /// Any thread: adds the rows of several mails in one hand-over (the listing's batches). Returns the row count.
    int AddMailRows(std::vector<MailRow> rows);
    /// Any thread: removes every row and repaints.
    void RemoveAll();
    /// Any thread: the number of rows (shown or filtered out).
    int GetRowCount();
    /// Any thread: the data of the row at display position `id`; false when there is no such row.
    bool GetRowData(int id, LPARAM& data);
    /// Any thread: the text of a shown cell.
    std::wstring GetCellText(int id, int col);
    /// Any thread: the number of shown rows.
    int GetShownRowCount();
    /// Any thread: lays the rows out again after adding.
    void AdjustLayout();

    /// Sorts by a column's text and marks the column, as a header click does.
    void SortByColumn(int col, bool ascending);
    /// Filters column `col` (3 to 6) by `text`; empty text shows every row.
    void SetColumnFilter(int col, const std::wstring& text);
    /// Left and right clicks on a row: selects it and sends WM_PREVIEW_MAIL or WM_MAIL_RCLICK.
    void ClickRow(int id, bool right);

    CMailGridTable& GetMailTable() { return *m_pTable; }
    /// The picture of a row cell, or an empty bitmap.
    const wxBitmap& GetRowImage(int index) const;
    const wxBitmap& GetHeaderImage(int index) const;

    /// The application's main window: receives the click messages.
    CMessageTarget* m_hMainWnd = nullptr;

private:
    void SetUpGrid();
    /// UI thread only: the body of AddMailRow; the texts are moved into the table.
    int AddRowNow(MailHeaderInfo&& info, LPARAM mailIndex);
    /// Tells the grid about rows added since the last layout.
    void FlushLayout();
    void OnCellLeftClick(wxGridEvent& event);
    void OnCellRightClick(wxGridEvent& event);
    void OnColSort(wxGridEvent& event);
    void OnRangeSelected(wxGridRangeSelectEvent& event);
    void OnLabelLeftClick(wxGridEvent& event);

    CMailGridTable* m_pTable = nullptr;  // owned by the grid
    std::vector<wxBitmap> m_rowImages;
    std::vector<wxBitmap> m_headerImages;
    bool m_bLayoutQueued = false;
    wxTimer m_layoutTimer;
};

}  // namespace vt
