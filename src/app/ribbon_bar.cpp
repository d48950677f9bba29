/*
 * Wraps the toolkit's ribbon so the program can list and set button state. Each button bar keeps
 * its own record of the buttons it was given and their enabled flags, and the ribbon walks the
 * bars listed in m_buttonBars to list, find or update them. The application button builds its own
 * parent panel, the corner, and swallows clicks and right clicks.
 */
#include "app/ribbon_bar.h"

#include <wx/ribbon/art.h>

namespace vt {

CRibbonButtonBarCls::CRibbonButtonBarCls(wxWindow* parent)
    : wxRibbonButtonBar(parent, wxID_ANY)
{
    // Disabled buttons still show their tooltips.
    SetShowToolTipsForDisabled(true);
}

void CRibbonButtonBarCls::AddPlainButton(int id, const std::wstring& text, int image, const std::wstring& tooltip,
                                         const wxBitmap& large, const wxBitmap& small)
{
    AddButton(id, wxString(text.c_str()), large, small, wxNullBitmap, wxNullBitmap, wxRIBBON_BUTTON_NORMAL,
              wxString(tooltip.c_str()));
    // The record starts enabled, like the newly added toolkit button, which EnableButton relies on
    // to detect a change.
    m_buttons.push_back(RibbonButtonInfo{id, text, tooltip, image, true});
}

void CRibbonButtonBarCls::EnableButton(int button_id, bool enable)
{
    // For an id never added through AddPlainButton, nothing is recorded, so changed stays false
    // and the toolkit button is left as it is.
    bool changed = false;
    for (auto& button : m_buttons)
        if (button.id == button_id && button.enabled != enable) {
            button.enabled = enable;
            changed = true;
        }
    if (changed)
        wxRibbonButtonBar::EnableButton(button_id, enable);
}

void CRibbonButtonBarCls::ReleaseButtons()
{
    UnsetToolTip();
    // The bar's own leave handling puts the lit and the pressed button back to normal; while a click is being
    // handled it keeps the pressed one, unless told otherwise.
    const bool locked = m_lock_active_state;
    // Clearing the lock lets the synthetic leave event reset the pressed button too; the saved
    // value is restored afterwards so the bar's click handling goes on as before.
    m_lock_active_state = false;
    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    leave.SetEventObject(this);
    GetEventHandler()->ProcessEvent(leave);
    m_lock_active_state = locked;
    m_active_button = nullptr;  // the click's end finds no pressed button left to release
}

void CRibbonBarCls::UpdateButtonStates(const std::function<bool(int)>& isEnabled)
{
    // Each bar's list is copied before the loop, since EnableButton writes the enabled flags of
    // that same list.
    for (auto* bar : m_buttonBars)
        for (const auto& button : std::vector<RibbonButtonInfo>(bar->GetButtons()))
            bar->EnableButton(button.id, isEnabled(button.id));
}

CRibbonBarCls::CRibbonBarCls(wxWindow* parent, wxWindowID id)
    : wxRibbonBar(parent, id, wxDefaultPosition, wxDefaultSize,
                  wxRIBBON_BAR_FLOW_HORIZONTAL | wxRIBBON_BAR_SHOW_PAGE_LABELS | wxRIBBON_BAR_ALWAYS_SHOW_TABS)
{
    // The empty handler consumes right clicks, so no context menu appears.
    Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
}

std::vector<RibbonButtonInfo> CRibbonBarCls::GetAllButtons() const
{
    std::vector<RibbonButtonInfo> all;
    for (const auto* bar : m_buttonBars)
        all.insert(all.end(), bar->GetButtons().begin(), bar->GetButtons().end());
    return all;
}

// The base is built on a new panel made under parent; that panel is the corner GetCorner returns,
// 46 pixels square for the 42-pixel button placed at 2, 2 inside it.
CRibbonMainButton::CRibbonMainButton(wxWindow* parent, const wxBitmap& picture, const std::wstring& tooltip,
                                     const wxColour& background)
    : wxBitmapButton(new wxPanel(parent, wxID_ANY), wxID_ANY, picture, wxPoint(2, 2), wxSize(kSize, kSize),
                     wxBORDER_NONE)
{
    GetCorner()->SetBackgroundColour(background);
    GetCorner()->SetMinSize(wxSize(kSize + 4, kSize + 4));
    GetCorner()->Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
    SetBackgroundColour(background);
    SetToolTip(wxString(tooltip.c_str()));
    SetMinSize(wxSize(kSize, kSize));
    SetSize(wxSize(kSize, kSize));
    // No application menu is attached: a click does nothing.
    Bind(wxEVT_BUTTON, [](wxCommandEvent&) {});
}

const RibbonButtonInfo* CRibbonBarCls::FindButton(int id) const
{
    // The returned pointer points into a bar's list and stays valid only until that bar adds
    // another button.
    for (const auto* bar : m_buttonBars)
        for (const auto& button : bar->GetButtons())
            if (button.id == id)
                return &button;
    return nullptr;
}

}  // namespace vt
