// Check-box drawing with the desktop theme when there is one, else the toolkit's own classic drawing.
#pragma once

#include <wx/gdicmn.h>

class wxDC;
class wxWindow;

namespace vt {

/// Check-box states the tree's images are drawn in.
enum class CheckBoxState {
    UncheckedNormal,
    CheckedNormal,
    MixedNormal,
    UncheckedHot,
    CheckedHot,
    MixedHot,
    UncheckedDisabled,
    CheckedDisabled,
    MixedDisabled,
};

/// Access to the theme renderer. When no native (themed) renderer exists, or themes are switched off for this
/// process, every query gives its fallback answer and the boxes are drawn the classic way. UI thread only.
class CUxThemeLibrary {
public:
    /// True when the toolkit has a native renderer that differs from the classic one (the desktop theme).
    static bool IsThemeActive();
    /// True unless themed drawing was switched off for this process (SetAppThemed(false)).
    static bool IsAppThemed();
    /// Switches themed drawing on or off for this process (for a classic look, and in tests).
    static void SetAppThemed(bool themed);

    /// Draws one box with the theme renderer; false when no theme is active (nothing drawn then).
    static bool DrawThemeBackground(wxWindow* window, wxDC& dc, CheckBoxState state, const wxRect& rect);
    /// Draws one box the classic way (flat frame, check mark or mixed mark; disabled boxes greyed).
    static void DrawClassicCheckBox(wxWindow* window, wxDC& dc, CheckBoxState state, const wxRect& rect);
};

}  // namespace vt
