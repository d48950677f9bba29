/*
 * Keeps every added mail row in a deque, plus a vector of indices for the rows that pass the
 * column filters, in display order; wxGrid reads that vector as a virtual table. Adding a row
 * appends its index to an unordered tail. Any read through GetRowById first sorts that tail and
 * merges it into the ordered prefix, so a listing that grows under a sort is never re-sorted
 * whole. SortBy and SetFilter rebuild the shown list from all rows, then make the grid's row count
 * match through NotifyRowCountChange.
 */
#include "app/mail_grid_table.h"

#include "res/app_art.h"

#include <algorithm>
#include <cwctype>

namespace vt {
namespace {

std::wstring Lower(const std::wstring& text)
{
    std::wstring out(text);
    for (auto& c : out)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return out;
}

// Lowers both texts character by character; when one is a prefix of the other, the shorter sorts
// first, e.g. "ab" before "abc".
int CompareNoCase(const std::wstring& a, const std::wstring& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto ca = std::towlower(static_cast<wint_t>(a[i]));
        const auto cb = std::towlower(static_cast<wint_t>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool ContainsNoCase(const std::wstring& haystack, const std::wstring& lowerNeedle)
{
    // The needle is stored already lowered by SetFilter, so only the haystack's characters are
    // lowered here; an empty needle matches every row.
    if (lowerNeedle.empty())
        return true;
    auto it = std::search(haystack.begin(), haystack.end(), lowerNeedle.begin(), lowerNeedle.end(),
                          [](wchar_t h, wchar_t n) { return std::towlower(static_cast<wint_t>(h)) == static_cast<wint_t>(n); });
    return it != haystack.end();
}

}  // namespace

CMailGridTable::CMailGridTable()
    : m_headers{L"S.No.", L"Item Type", L"Attachment", L"To", L"From", L"Subject", L"Date/Time"}
{
}

int CMailGridTable::GetNumberRows()
{
    return static_cast<int>(m_shown.size());
}

wxString CMailGridTable::GetValue(int row, int col)
{
    const MailGridRow* r = GetRowById(row);
    if (!r || col < 0 || col >= kMailGridColumns)
        return wxString();
    return wxString(r->cells[static_cast<size_t>(col)].c_str());
}

bool CMailGridTable::IsEmptyCell(int row, int col)
{
    const MailGridRow* r = GetRowById(row);
    return !r || col < 0 || col >= kMailGridColumns || r->cells[static_cast<size_t>(col)].empty();
}

wxString CMailGridTable::GetColLabelValue(int col)
{
    if (col < 0 || col >= kMailGridColumns)
        return wxString();
    return wxString(m_headers[static_cast<size_t>(col)].c_str());
}

size_t CMailGridTable::AddRow(MailGridRow row)
{
    m_rows.push_back(std::move(row));
    // Without a sort the new row is already in its display place, so the ordered prefix grows with
    // it; under a sort it waits in the tail until the next GetRowById merges it. The return counts
    // filtered-out rows too.
    if (PassesFilter(m_rows.back())) {
        m_shown.push_back(m_rows.size() - 1);
        if (m_nSortColumn < 0)
            m_nOrderedPrefix = m_shown.size();
    }
    return m_rows.size();
}

void CMailGridTable::Clear()
{
    m_rows.clear();
    m_shown.clear();
    m_nOrderedPrefix = 0;
}

const MailGridRow* CMailGridTable::GetRowById(int id)
{
    // Orders any pending tail first, so `id` is always a position in the current sort order.
    EnsureOrdered();
    if (id < 0 || static_cast<size_t>(id) >= m_shown.size())
        return nullptr;
    return &m_rows[m_shown[static_cast<size_t>(id)]];
}

int CMailGridTable::GetCellImage(int id, int col)
{
    const MailGridRow* r = GetRowById(id);
    if (!r)
        return -1;
    switch (col) {
    case 0: return art::kRowImageNumber;
    case 1: return art::kRowImageMail;
    // The attachment picture appears only on rows that have attachments; other columns and rows
    // get -1.
    case 2: return r->hasAttachment ? art::kRowImageAttachment : -1;
    default: return -1;
    }
}

bool CMailGridTable::PassesFilter(const MailGridRow& row) const
{
    // There is one filter per column, so `col` indexes the row's cells within range; a row is
    // shown only if it contains every non-empty filter.
    for (size_t col = 0; col < m_filters.size(); ++col)
        if (!m_filters[col].empty() && !ContainsNoCase(row.cells[col], m_filters[col]))
            return false;
    return true;
}

bool CMailGridTable::Less(size_t a, size_t b) const
{
    const auto& ta = m_rows[a].cells[static_cast<size_t>(m_nSortColumn)];
    const auto& tb = m_rows[b].cells[static_cast<size_t>(m_nSortColumn)];
    const int c = CompareNoCase(ta, tb);
    if (c != 0)
        return m_bSortAscending ? c < 0 : c > 0;
    // Falling back to the deque index keeps the ordering strict, so rows with equal text keep the
    // order in which they were added.
    return a < b;  // ties stay in the order of adding
}

void CMailGridTable::EnsureOrdered()
{
    // With no sort column, the order of adding is the display order, so everything already counts
    // as ordered.
    if (m_nSortColumn < 0 || m_nOrderedPrefix >= m_shown.size()) {
        m_nOrderedPrefix = m_shown.size();
        return;
    }
    auto less = [this](size_t a, size_t b) { return Less(a, b); };
    const auto middle = m_shown.begin() + static_cast<std::ptrdiff_t>(m_nOrderedPrefix);
    // Example: with 3 ordered indices and 2 new ones, only the 2 are sorted, then merged with the
    // 3.
    std::sort(middle, m_shown.end(), less);
    std::inplace_merge(m_shown.begin(), middle, m_shown.end(), less);
    m_nOrderedPrefix = m_shown.size();
}

void CMailGridTable::Rebuild()
{
    m_shown.clear();
    m_shown.reserve(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (PassesFilter(m_rows[i]))
            m_shown.push_back(i);
    // A prefix of 0 makes EnsureOrdered sort the whole list; the merge with an empty first half
    // leaves it as sorted.
    m_nOrderedPrefix = 0;
    EnsureOrdered();
}

void CMailGridTable::SortBy(int col, bool ascending)
{
    // Any column out of range falls back to -1, the order of adding.
    m_nSortColumn = (col >= 0 && col < kMailGridColumns) ? col : -1;
    m_bSortAscending = ascending;
    Rebuild();
    NotifyRowCountChange();
}

void CMailGridTable::SetFilter(int col, const std::wstring& text)
{
    if (col < 0 || col >= kMailGridColumns)
        return;
    m_filters[static_cast<size_t>(col)] = Lower(text);
    Rebuild();
    NotifyRowCountChange();
}

void CMailGridTable::NotifyRowCountChange()
{
    wxGrid* grid = GetView();
    if (!grid)
        return;
    const int oldCount = grid->GetNumberRows();  // what the grid knows so far
    const int newCount = GetNumberRows();
    // Example: the grid knows 10 rows and a filter leaves 4, so a delete message removes 6 rows at
    // position 4. Equal counts still get a refresh, because a sort or filter can change which rows
    // are shown.
    if (newCount > oldCount) {
        wxGridTableMessage msg(this, wxGRIDTABLE_NOTIFY_ROWS_APPENDED, newCount - oldCount);
        grid->ProcessTableMessage(msg);
    } else if (newCount < oldCount) {
        wxGridTableMessage msg(this, wxGRIDTABLE_NOTIFY_ROWS_DELETED, newCount, oldCount - newCount);
        grid->ProcessTableMessage(msg);
    }
    grid->ForceRefresh();
}

}  // namespace vt
