// The ribbon: one category page, its panels and their button bars, which remember what they show, and the
// application button in its corner.
#pragma once

#include <wx/bmpbuttn.h>
#include <wx/panel.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>

#include <functional>
#include <string>
#include <vector>

namespace vt {

/// A ribbon button as it was given to its bar.
struct RibbonButtonInfo {
    int id = 0;
    std::wstring text;
    std::wstring tooltip;
    int image = -1;
    bool enabled = true;
};

/// A button bar that records its buttons and their enabled state. UI thread only.
class CRibbonButtonBarCls : public wxRibbonButtonBar {
public:
    explicit CRibbonButtonBarCls(wxWindow* parent);

    /// Adds a plain button with the same picture index for its large and its small image.
    void AddPlainButton(int id, const std::wstring& text, int image, const std::wstring& tooltip,
                        const wxBitmap& large, const wxBitmap& small);
    void EnableButton(int button_id, bool enable = true) override;
    /// Lets go of the pointer's marks on the bar: the lit and the pressed button and the tip. The bar keeps a
    /// pressed button pressed until its click handler returns, so a command that shows a dialog would show it
    /// pressed (and lit, and its tip in front) all the while the dialog is open. The next move over the bar
    /// lights a button again.
    void ReleaseButtons();

    const std::vector<RibbonButtonInfo>& GetButtons() const { return m_buttons; }

private:
    std::vector<RibbonButtonInfo> m_buttons;
};

/// The ribbon bar; right clicks on it show no menu. UI thread only.
class CRibbonBarCls : public wxRibbonBar {
public:
    CRibbonBarCls(wxWindow* parent, wxWindowID id);

    /// Every button of every panel, in order.
    std::vector<RibbonButtonInfo> GetAllButtons() const;
    /// Enables every button for which `isEnabled` says so and disables the others.
    void UpdateButtonStates(const std::function<bool(int)>& isEnabled);
    /// The button with `id` (the first one), or null.
    const RibbonButtonInfo* FindButton(int id) const;

    std::vector<CRibbonButtonBarCls*> m_buttonBars;
};

/// The ribbon's application button: a picture without label in the ribbon's top left corner, with a tooltip and
/// no menu. It sits on a corner panel of the ribbon's colour, left of the ribbon. UI thread only.
class CRibbonMainButton : public wxBitmapButton {
public:
    /// Side of the button in pixels.
    static constexpr int kSize = 42;

    /// Makes the corner panel under `parent` (painted in `background`) and the button on it.
    CRibbonMainButton(wxWindow* parent, const wxBitmap& picture, const std::wstring& tooltip,
                      const wxColour& background);
    /// The corner panel; the frame lays it out beside the ribbon.
    wxWindow* GetCorner() const { return GetParent(); }
};

}  // namespace vt
