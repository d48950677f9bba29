/*
 * Builds the output pane and its log list. COutputWnd puts the log list and the preview viewer
 * into a bottom-tabbed CTabWnd, then registers itself with the frame. The log list is a virtual
 * wxListCtrl: PackLine appends each line's bytes to one string and records its end, and
 * OnGetItemText unpacks only the rows the control draws.
 */
#include "app/output_wnd.h"

#include "app/main_frame.h"
#include "app/static_viewer.h"
#include "res/control_ids.h"
#include "res/string_table.h"

#include <wx/settings.h>
#include <wx/sizer.h>

#include <cstdint>

namespace vt {

CTabWnd::CTabWnd(wxWindow* parent, wxWindowID id)
    : wxAuiNotebook(parent, id, wxDefaultPosition, wxDefaultSize,
                    wxAUI_NB_BOTTOM | wxAUI_NB_TAB_MOVE | wxAUI_NB_TAB_SPLIT | wxAUI_NB_SCROLL_BUTTONS |
                        wxBORDER_NONE)
{
    // Neither handler calls Skip, so right clicks on the tabs stop here.
    Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
    Bind(wxEVT_AUINOTEBOOK_TAB_RIGHT_DOWN, [](wxAuiNotebookEvent&) {});
}

CVelmoraListCtrl::CVelmoraListCtrl(wxWindow* parent, wxWindowID id)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxLC_NO_HEADER | wxHSCROLL | wxVSCROLL |
                     wxBORDER_NONE)
{
    Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
}

// A line is kept in a packing of its own that gives back every character value exactly (a log line may carry
// whatever a file name held): below 0x80 one byte, below 0x800 two and below 0x10000 three bytes as in UTF-8,
// anything else a marker byte and the four bytes of the value.
namespace {
// None of the shorter forms starts with it: two-byte leads stay at or below 0xDF, three-byte leads
// at or below 0xEF.
constexpr unsigned char kWideMarker = 0xF8;
}

void CVelmoraListCtrl::AppendLine(std::wstring_view line)
{
    PackLine(line);
    // The virtual control only learns the new count; it asks for a row's text when it draws that
    // row.
    SetItemCount(static_cast<long>(m_ends.size()));
}

void CVelmoraListCtrl::AppendLines(const std::vector<std::wstring>& lines)
{
    for (const std::wstring& line : lines) PackLine(line);
    SetItemCount(static_cast<long>(m_ends.size()));
}

void CVelmoraListCtrl::PackLine(std::wstring_view line)
{
    line = line.substr(0, line.find(L'\0'));  // the control shows a text up to its first NUL
    m_text.reserve(m_text.size() + line.size());
    for (const wchar_t c : line) {
        const auto u = static_cast<std::uint32_t>(c);
        if (u < 0x80) {
            m_text += static_cast<char>(u);
        } else if (u < 0x800) {
            // Example: U+00E9 becomes 0xC3 0xA9, the lead holding the upper bits and the follow
            // byte the low six.
            m_text += static_cast<char>(0xC0 | (u >> 6));
            m_text += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            m_text += static_cast<char>(0xE0 | (u >> 12));
            m_text += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            m_text += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            // Reached only where wchar_t holds values of 0x10000 and above; the value follows the
            // marker, low byte first.
            m_text += static_cast<char>(kWideMarker);
            for (int shift = 0; shift < 32; shift += 8) m_text += static_cast<char>((u >> shift) & 0xFF);
        }
    }
    m_ends.push_back(m_text.size());
}

bool CVelmoraListCtrl::DeleteAllItems()
{
    m_text.clear();
    // shrink_to_fit also gives back the memory a long log took, not just its contents.
    m_text.shrink_to_fit();
    m_ends.clear();
    m_ends.shrink_to_fit();
    SetItemCount(0);
    Refresh();
    return true;
}

wxString CVelmoraListCtrl::OnGetItemText(long item, long column) const
{
    if (column != 0 || item < 0 || static_cast<std::size_t>(item) >= m_ends.size())
        return wxString();
    // Example: lines "ab" and "c" pack to "abc" with ends {2, 3}, so item 1 spans bytes 2 to 3.
    const std::size_t begin = item == 0 ? 0 : m_ends[static_cast<std::size_t>(item) - 1];
    const std::size_t end = m_ends[static_cast<std::size_t>(item)];
    std::wstring line;
    line.reserve(end - begin);
    const auto* p = reinterpret_cast<const unsigned char*>(m_text.data());
    for (std::size_t i = begin; i < end;) {
        const unsigned char b = p[i];
        std::uint32_t u = 0;
        if (b < 0x80) {
            u = b;
            i += 1;
        } else if (b == kWideMarker) {
            for (int k = 0; k < 4; ++k) u |= static_cast<std::uint32_t>(p[i + 1 + k]) << (8 * k);
            i += 5;
        } else if (b >= 0xE0) {
            u = (static_cast<std::uint32_t>(b & 0x0F) << 12) | (static_cast<std::uint32_t>(p[i + 1] & 0x3F) << 6) |
                (p[i + 2] & 0x3F);
            i += 3;
        } else {
            // Any other lead is a two-byte one: 0xC3 0xA9 gives (3 << 6) | 0x29 = 0xE9.
            u = (static_cast<std::uint32_t>(b & 0x1F) << 6) | (p[i + 1] & 0x3F);
            i += 2;
        }
        line += static_cast<wchar_t>(u);
    }
    return wxString(line);
}

COutputWnd::COutputWnd(wxWindow* parent, wxWindowID id, CMainFrame& frame)
    : wxPanel(parent, id, wxDefaultPosition, wxSize(100, 100), wxBORDER_NONE)
{
    m_Font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    m_wndTabs = new CTabWnd(this, ID_OUTPUT_TABS);
    m_wndViewer = new CVelmoraStaticViewer(m_wndTabs, ID_PREVIEW_VIEWER);
    m_wndViewer->SetFont(m_Font);
    m_wndLogList = new CVelmoraListCtrl(m_wndTabs, ID_LOG_LIST);
    m_wndLogList->InsertColumn(0, "rtrt", wxLIST_FORMAT_LEFT, 1500);
    m_wndLogList->SetFont(m_Font);
    m_wndTabs->AddPage(m_wndLogList, kTabLogWindowText, true);
    m_wndTabs->AddPage(m_wndViewer, kTabFileViewerText, false);
    m_wndTabs->SetSelection(kTabLogWindow);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_wndTabs, 1, wxEXPAND);
    SetSizer(sizer);
    // Skip keeps the default sizing of the tabs; both pages then repaint in full at the new size.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        if (m_wndLogList)
            m_wndLogList->Refresh(true);
        if (m_wndViewer)
            m_wndViewer->Refresh(true);
    });
    Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
    // Registration comes last, once the tabs, the log list and the viewer all exist.
    frame.SetOutputWnd(this);
}

}  // namespace vt
