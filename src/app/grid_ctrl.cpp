/*
 * Shows mails in a grid over a CMailGridTable that it creates and hands to wxGrid. Rows arrive
 * from any thread through CUiThread::Call and are moved into the table on the UI thread. The grid
 * learns the new row count only when a 100 ms one-shot timer fires, or earlier when a sort,
 * filter, click or AdjustLayout flushes it. Columns 0 to 2 draw a row picture beside their text
 * and a header picture instead of a name; columns 3 to 6 hold centred text. A row click selects
 * one row and sends a message to m_hMainWnd.
 */
#include "app/grid_ctrl.h"

#include "os/ui_thread.h"
#include "os/user_messages.h"
#include "res/app_art.h"

#include <wx/dc.h>
#include <wx/renderer.h>

namespace vt {
namespace {

constexpr int kLayoutDelayMs = 100;  // rows arriving in a burst are laid out together
// Pixel widths of the seven columns; the three picture columns stay narrow because SetUpGrid
// disables their resizing.
constexpr int kColumnWidths[kMailGridColumns] = {20, 20, 20, 150, 150, 200, 200};
// -1 means no header picture, so columns 3 to 6 fall back to their text label.
constexpr int kColumnHeaderImages[kMailGridColumns] = {art::kHeaderImageNumber, art::kHeaderImageMail,
                                                       art::kHeaderImageAttachment, -1, -1, -1, -1};

// Cells of columns 0 to 2: the row picture, then the text.
class CImageTextRenderer : public wxGridCellStringRenderer {
public:
    explicit CImageTextRenderer(CVelmoraGridCtrl& grid) : m_grid(grid) {}

    void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
              bool isSelected) override
    {
        // The base wxGridCellRenderer::Draw fills only the background, so the string renderer's
        // text drawing is redone below, after the picture.
        wxGridCellRenderer::Draw(grid, attr, dc, rect, row, col, isSelected);  // background
        wxRect inner = rect;
        inner.Deflate(1, 0);
        // The table chooses the picture per cell; an index outside the row images gives an empty
        // bitmap, and the text then starts at the cell's left.
        const int image = m_grid.GetMailTable().GetCellImage(row, col);
        const wxBitmap& bmp = m_grid.GetRowImage(image);
        if (bmp.IsOk()) {
            // A 16-pixel bitmap in a 20-pixel-high cell sits 2 pixels below the top; the text area
            // then moves right by 16 + 3 = 19 pixels.
            dc.DrawBitmap(bmp, inner.x + 1, inner.y + (inner.height - bmp.GetHeight()) / 2, true);
            inner.x += bmp.GetWidth() + 3;
            inner.width -= bmp.GetWidth() + 3;
        }
        // In a 20-pixel picture column the inner width is 18, and after a 16-pixel-wide picture it
        // is 18 - 19 = -1, so only the picture is drawn.
        if (inner.width <= 0)
            return;
        SetTextColoursAndFont(grid, attr, dc, isSelected);
        grid.DrawTextRectangle(dc, grid.GetCellValue(row, col), inner, wxALIGN_LEFT, wxALIGN_CENTRE);
    }
    wxGridCellRenderer* Clone() const override { return new CImageTextRenderer(m_grid); }

private:
    CVelmoraGridCtrl& m_grid;
};

// Column headers: the header picture for columns 0 to 2, the name for the others.
class CHeaderRenderer : public wxGridColumnHeaderRendererDefault {
public:
    CHeaderRenderer(CVelmoraGridCtrl& grid, int col) : m_grid(grid), m_col(col) {}

    void DrawLabel(const wxGrid& grid, wxDC& dc, const wxString& value, const wxRect& rect, int horizAlign,
                   int vertAlign, int textOrientation) const override
    {
        const int image = kColumnHeaderImages[m_col];
        const wxBitmap& bmp = m_grid.GetHeaderImage(image);
        // The default label is used both for columns without a picture and for a picture index
        // with no loaded bitmap.
        if (image < 0 || !bmp.IsOk()) {
            wxGridColumnHeaderRendererDefault::DrawLabel(grid, dc, value, rect, horizAlign, vertAlign,
                                                         textOrientation);
            return;
        }
        // The picture is centred in the header; these columns draw no label text.
        dc.DrawBitmap(bmp, rect.x + (rect.width - bmp.GetWidth()) / 2, rect.y + (rect.height - bmp.GetHeight()) / 2,
                      true);
    }

private:
    CVelmoraGridCtrl& m_grid;
    int m_col;
};

class CMailAttrProvider : public wxGridCellAttrProvider {
public:
    explicit CMailAttrProvider(CVelmoraGridCtrl& grid)
    {
        // The vector is filled once here and never changed, so the references that
        // GetColumnHeaderRenderer returns stay valid for the provider's life.
        m_headers.reserve(kMailGridColumns);
        for (int col = 0; col < kMailGridColumns; ++col)
            m_headers.emplace_back(grid, col);
    }
    const wxGridColumnHeaderRenderer& GetColumnHeaderRenderer(int col) override
    {
        if (col >= 0 && col < kMailGridColumns)
            return m_headers[static_cast<size_t>(col)];
        // Columns outside 0 to 6 get the base class's default header renderer.
        return wxGridCellAttrProvider::GetColumnHeaderRenderer(col);
    }

private:
    std::vector<CHeaderRenderer> m_headers;
};

}  // namespace

CVelmoraGridCtrl::CVelmoraGridCtrl(wxWindow* parent, wxWindowID id)
    : wxGrid(parent, id, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxBORDER_NONE)
{
    // Every row and header picture is loaded once; the renderers look them up by index through
    // GetRowImage and GetHeaderImage.
    for (int i = 0; i < art::kRowImageCount; ++i)
        m_rowImages.push_back(art::RowImage(i));
    for (int i = 0; i < art::kHeaderImageCount; ++i)
        m_headerImages.push_back(art::HeaderImage(i));
    SetUpGrid();
    // The timer's ticks go to the grid, where the handler bound next flushes the queued layout.
    m_layoutTimer.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { FlushLayout(); }, m_layoutTimer.GetId());
}

CVelmoraGridCtrl::~CVelmoraGridCtrl()
{
    // Stopping the timer first keeps a pending tick from running FlushLayout on a grid being
    // destroyed.
    m_layoutTimer.Stop();
    m_rowImages.clear();
}

void CVelmoraGridCtrl::SetUpGrid()
{
    // The raw pointer is kept for access only: SetTable with true gives the grid ownership of the
    // table.
    m_pTable = new CMailGridTable;
    m_pTable->SetAttrProvider(new CMailAttrProvider(*this));
    // wxGridSelectRows makes every selection whole rows.
    SetTable(m_pTable, true, wxGridSelectRows);

    // The grid starts without a sort indicator; header clicks set one through OnColSort.
    SetSortingColumn(wxNOT_FOUND);
    SetUseNativeColLabels(true);
    SetColLabelAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
    DisableDragColMove();
    DisableDragRowSize();
    SetRowLabelSize(30);
    EnableEditing(false);
    SetCellHighlightPenWidth(0);
    SetCellHighlightROPenWidth(0);
    SetDefaultCellOverflow(false);
    SetDefaultRowSize(FromDIP(20), true);
    SetGridLineColour(wxColour(226, 230, 238));
    SetSelectionBackground(wxColour(51, 112, 204));
    SetSelectionForeground(*wxWHITE);
    SetLabelBackgroundColour(wxColour(240, 243, 248));

    // Columns 0 to 2 get CImageTextRenderer, left alignment and a fixed width; columns 3 to 6 keep
    // the default renderer, centred.
    for (int col = 0; col < kMailGridColumns; ++col) {
        auto* attr = new wxGridCellAttr;
        attr->SetReadOnly(true);
        if (col <= 2) {
            attr->SetAlignment(wxALIGN_LEFT, wxALIGN_CENTRE);
            attr->SetRenderer(new CImageTextRenderer(*this));
        } else {
            attr->SetAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
        }
        SetColAttr(col, attr);
        SetColSize(col, kColumnWidths[col]);
        if (col <= 2)
            DisableColResize(col);
    }
    GetGridWindow()->UnsetToolTip();

    Bind(wxEVT_GRID_CELL_LEFT_CLICK, &CVelmoraGridCtrl::OnCellLeftClick, this);
    Bind(wxEVT_GRID_CELL_RIGHT_CLICK, &CVelmoraGridCtrl::OnCellRightClick, this);
    Bind(wxEVT_GRID_COL_SORT, &CVelmoraGridCtrl::OnColSort, this);
    Bind(wxEVT_GRID_RANGE_SELECTED, &CVelmoraGridCtrl::OnRangeSelected, this);
    Bind(wxEVT_GRID_LABEL_LEFT_CLICK, &CVelmoraGridCtrl::OnLabelLeftClick, this);
    // Empty handlers without Skip consume label right-clicks and context-menu events, so no
    // further handler runs for them.
    Bind(wxEVT_GRID_LABEL_RIGHT_CLICK, [](wxGridEvent&) {});
    Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
}

const wxBitmap& CVelmoraGridCtrl::GetRowImage(int index) const
{
    // A shared empty bitmap lets callers test IsOk instead of checking the index range.
    static const wxBitmap none;
    return (index >= 0 && static_cast<size_t>(index) < m_rowImages.size()) ? m_rowImages[static_cast<size_t>(index)]
                                                                          : none;
}

const wxBitmap& CVelmoraGridCtrl::GetHeaderImage(int index) const
{
    static const wxBitmap none;
    return (index >= 0 && static_cast<size_t>(index) < m_headerImages.size())
               ? m_headerImages[static_cast<size_t>(index)]
               : none;
}

int CVelmoraGridCtrl::AddMailRow(const MailHeaderInfo& info, LPARAM mailIndex)
{
    // The lambda runs on the UI thread while this thread waits, so `info` is copied there from the
    // caller's still-living object.
    return CUiThread::Call([&]() -> int { return AddRowNow(MailHeaderInfo(info), mailIndex); });
}

int CVelmoraGridCtrl::AddMailRows(std::vector<MailRow> rows)
{
    // The texts move into the table: the UI thread copies nothing per row.
    return CUiThread::Call([&]() -> int {
        // Starting from the current total makes an empty `rows` return the existing count
        // unchanged.
        int total = static_cast<int>(m_pTable->GetTotalRows());
        for (MailRow& row : rows)
            total = AddRowNow(std::move(row.info), row.mailIndex);
        return total;
    });
}

int CVelmoraGridCtrl::AddRowNow(MailHeaderInfo&& info, LPARAM mailIndex)
{
    {
        MailGridRow row;
        // Rows are numbered from 1 in the order they are added: with 41 rows already in the table,
        // the new row shows "42".
        row.cells[0] = std::to_wstring(static_cast<long long>(m_pTable->GetTotalRows()) + 1);
        row.cells[1] = L"Email";
        row.cells[2] = info.bHasAttachments ? L"Yes" : L"";
        row.cells[3] = std::move(info.strTo);
        row.cells[4] = std::move(info.strFrom);
        row.cells[5] = std::move(info.strSubject);
        row.cells[6] = std::move(info.strDate);
        row.data = mailIndex;
        row.hasAttachment = info.bHasAttachments;
        const size_t total = m_pTable->AddRow(std::move(row));
        // The grid learns of new rows once per burst: the layout is recalculated when the UI is free again.
        if (!m_bLayoutQueued) {
            m_bLayoutQueued = true;
            m_layoutTimer.StartOnce(kLayoutDelayMs);
        }
        return static_cast<int>(total);
    }
}

void CVelmoraGridCtrl::FlushLayout()
{
    // Clearing the flag and stopping the timer let an early flush cancel the pending tick; the
    // next added row queues a new one.
    m_bLayoutQueued = false;
    m_layoutTimer.Stop();
    // The table is told only when the grid's row count differs from the table's shown count, so
    // repeated flushes do nothing.
    if (GetNumberRows() != m_pTable->GetNumberRows())
        m_pTable->NotifyRowCountChange();
}

void CVelmoraGridCtrl::RemoveAll()
{
    CUiThread::Call([this] {
        // The selection is cleared before the rows go, so it refers to no rows that no longer
        // exist.
        ClearSelection();
        m_pTable->Clear();
        m_pTable->NotifyRowCountChange();
        Refresh();
    });
}

int CVelmoraGridCtrl::GetRowCount()
{
    // GetTotalRows also counts rows hidden by a filter; GetShownRowCount uses GetNumberRows, which
    // counts the shown rows only.
    return CUiThread::Call([this] { return static_cast<int>(m_pTable->GetTotalRows()); });
}

int CVelmoraGridCtrl::GetShownRowCount()
{
    return CUiThread::Call([this] { return m_pTable->GetNumberRows(); });
}

bool CVelmoraGridCtrl::GetRowData(int id, LPARAM& data)
{
    return CUiThread::Call([&]() -> bool {
        // `id` is a display position; a position with no row gives null and false, and `data` is
        // left untouched.
        const MailGridRow* row = m_pTable->GetRowById(id);
        if (!row)
            return false;
        data = row->data;
        return true;
    });
}

std::wstring CVelmoraGridCtrl::GetCellText(int id, int col)
{
    return CUiThread::Call([&]() -> std::wstring {
        const MailGridRow* row = m_pTable->GetRowById(id);
        // A missing row and an out-of-range column both give an empty text, the same as an empty
        // cell.
        if (!row || col < 0 || col >= kMailGridColumns)
            return {};
        return row->cells[static_cast<size_t>(col)];
    });
}

void CVelmoraGridCtrl::AdjustLayout()
{
    CUiThread::Call([this] {
        // The queued layout is flushed at once instead of waiting for the timer, then everything
        // is redrawn.
        FlushLayout();
        ForceRefresh();
    });
}

void CVelmoraGridCtrl::SortByColumn(int col, bool ascending)
{
    // Positions change when the rows are reordered, so the selection is cleared; the flush makes
    // grid and table agree on the row count before the sort.
    ClearSelection();
    FlushLayout();
    m_pTable->SortBy(col, ascending);
    // A negative column removes the sort and its indicator.
    if (col >= 0)
        SetSortingColumn(col, ascending);
    else
        UnsetSortingColumn();
}

void CVelmoraGridCtrl::SetColumnFilter(int col, const std::wstring& text)
{
    // Columns 0 to 2 have no filter field; calls for them or beyond column 6 are ignored.
    if (col < 3 || col >= kMailGridColumns)
        return;
    ClearSelection();
    FlushLayout();
    m_pTable->SetFilter(col, text);
}

void CVelmoraGridCtrl::ClickRow(int id, bool right)
{
    FlushLayout();
    // The check uses the shown rows after the flush, so a row just added but not yet laid out can
    // still be clicked.
    if (id < 0 || id >= m_pTable->GetNumberRows())
        return;  // below the last row: nothing
    SelectRow(id, false);
    // The cursor keeps its current column when there is one, and otherwise goes to column 0.
    SetGridCursor(id, GetGridCursorCol() < 0 ? 0 : GetGridCursorCol());
    if (m_hMainWnd)
        SendMessageTo(m_hMainWnd, right ? WM_MAIL_RCLICK : WM_PREVIEW_MAIL, static_cast<WPARAM>(id), 0);
}

void CVelmoraGridCtrl::OnCellLeftClick(wxGridEvent& event)
{
    ClickRow(event.GetRow(), false);
}

void CVelmoraGridCtrl::OnCellRightClick(wxGridEvent& event)
{
    ClickRow(event.GetRow(), true);
}

void CVelmoraGridCtrl::OnColSort(wxGridEvent& event)
{
    const int col = event.GetCol();
    // Clicking the sorted column again reverses the order; any other column starts ascending.
    const bool ascending = IsSortingBy(col) ? !IsSortOrderAscending() : true;
    event.Veto();  // the indicator is set by SortByColumn
    SortByColumn(col, ascending);
}

void CVelmoraGridCtrl::OnLabelLeftClick(wxGridEvent& event)
{
    if (event.GetCol() >= 0)
        event.Skip();  // the header click sorts (wxEVT_GRID_COL_SORT)
    // clicks on row labels and the corner select nothing of their own
}

void CVelmoraGridCtrl::OnRangeSelected(wxGridRangeSelectEvent& event)
{
    event.Skip();
    if (!event.Selecting())
        return;
    const auto blocks = GetSelectedRowBlocks();
    // Several rows are selected when there is more than one block, or one block spanning more than
    // one row.
    const bool several = blocks.size() > 1 || (blocks.size() == 1 && blocks[0].GetTopRow() != blocks[0].GetBottomRow());
    if (several) {
        const int row = GetGridCursorRow();
        // CallAfter reselects only after wxGrid has finished the current selection, so the
        // selection falls back to the single cursor row; the row is checked again because rows may
        // be gone by then.
        CallAfter([this, row] {
            if (row >= 0 && row < m_pTable->GetNumberRows())
                SelectRow(row, false);
        });
    }
}

}  // namespace vt
