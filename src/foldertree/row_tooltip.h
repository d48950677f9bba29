// The folder tree's row tips: one tool per visible row, a maximum tip width, the tip text shown for the owner window.
#pragma once

#include <wx/gdicmn.h>

#include <map>
#include <string>

class wxWindow;

namespace vt {

/// Tooltip control of a window with rectangle tools whose texts the owner supplies on request. The tip itself is the
/// owner window's tooltip, set while the cursor is over a tool that has a text. UI thread only.
class CRowToolTip {
public:
    explicit CRowToolTip(wxWindow* owner);
    ~CRowToolTip();
    CRowToolTip(const CRowToolTip&) = delete;
    CRowToolTip& operator=(const CRowToolTip&) = delete;

    /// True while the owner window exists and is not being destroyed.
    bool IsWindow() const;
    wxWindow* GetOwner() const { return m_pOwner; }

    void SetMaxTipWidth(int width) { m_nMaxTipWidth = width; }
    int GetMaxTipWidth() const { return m_nMaxTipWidth; }

    /// Adds (or replaces) the tool `id` with its rectangle in the owner's client coordinates.
    void AddTool(int id, const wxRect& rect);
    void DelTool(int id);
    bool HasTool(int id) const { return m_tools.count(id) != 0; }
    wxRect GetToolRect(int id) const;
    int GetToolCount() const { return static_cast<int>(m_tools.size()); }
    /// The id of the tool whose rectangle holds the point; -1 when none.
    int ToolAt(const wxPoint& clientPos) const;

    /// Shows `text` as the owner's tip, broken into lines no wider than the maximum tip width; an empty text hides it.
    void Show(const std::wstring& text);
    void Hide() { Show(std::wstring()); }
    /// The text of the tip being shown (before line breaking); empty while none is shown.
    const std::wstring& GetShownText() const { return m_shownText; }
    /// The text as set on the owner, with its line breaks.
    const std::wstring& GetWrappedText() const { return m_wrappedText; }

    /// Breaks `text` at spaces into lines no wider than `maxWidth` pixels in `window`'s font (a word wider than the
    /// limit stays whole on its own line); no breaking when maxWidth is not above 0.
    static std::wstring WrapText(wxWindow* window, const std::wstring& text, int maxWidth);

private:
    wxWindow* m_pOwner;
    int m_nMaxTipWidth = -1;
    std::map<int, wxRect> m_tools;
    std::wstring m_shownText;
    std::wstring m_wrappedText;
};

}  // namespace vt
