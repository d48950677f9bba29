/*
 * Draws the tree's check boxes with the native renderer when it differs from the generic one and
 * themes are on for the process. Otherwise the box is drawn by the generic renderer as a flat
 * classic box. Each CheckBoxState is turned into renderer flags through one switch.
 */
#include "foldertree/ux_theme.h"

#include <wx/renderer.h>

#include <atomic>

namespace vt {
namespace {

// A process-wide switch, atomic so any thread may read or set it. It starts on, so themed drawing
// is used until SetAppThemed(false).
std::atomic<bool> g_appThemed{true};

int RendererFlags(CheckBoxState state)
{
    switch (state) {
    case CheckBoxState::UncheckedNormal: return 0;
    case CheckBoxState::CheckedNormal: return wxCONTROL_CHECKED;
    case CheckBoxState::MixedNormal: return wxCONTROL_UNDETERMINED;
    case CheckBoxState::UncheckedHot: return wxCONTROL_CURRENT;
    case CheckBoxState::CheckedHot: return wxCONTROL_CHECKED | wxCONTROL_CURRENT;
    case CheckBoxState::MixedHot: return wxCONTROL_UNDETERMINED | wxCONTROL_CURRENT;
    case CheckBoxState::UncheckedDisabled: return wxCONTROL_DISABLED;
    case CheckBoxState::CheckedDisabled: return wxCONTROL_DISABLED | wxCONTROL_CHECKED;
    case CheckBoxState::MixedDisabled: return wxCONTROL_DISABLED | wxCONTROL_UNDETERMINED;
    }
    return 0;
}

}  // namespace

bool CUxThemeLibrary::IsThemeActive()
{
    // Compares the addresses of the two renderer singletons: a native renderer that is the generic
    // one means there is no theme.
    return &wxRendererNative::Get() != &wxRendererNative::GetGeneric();
}

bool CUxThemeLibrary::IsAppThemed()
{
    return g_appThemed.load();
}

void CUxThemeLibrary::SetAppThemed(bool themed)
{
    g_appThemed.store(themed);
}

bool CUxThemeLibrary::DrawThemeBackground(wxWindow* window, wxDC& dc, CheckBoxState state, const wxRect& rect)
{
    // On false nothing is drawn. For example, after SetAppThemed(false) even an active desktop
    // theme gives false here.
    if (!IsThemeActive() || !IsAppThemed())
        return false;
    wxRendererNative::Get().DrawCheckBox(window, dc, rect, RendererFlags(state));
    return true;
}

void CUxThemeLibrary::DrawClassicCheckBox(wxWindow* window, wxDC& dc, CheckBoxState state, const wxRect& rect)
{
    // The classic look has no hot state: the hot boxes look like the normal ones.
    int flags = RendererFlags(state) & ~wxCONTROL_CURRENT;
    wxRendererNative::GetGeneric().DrawCheckBox(window, dc, rect, flags | wxCONTROL_FLAT);
}

}  // namespace vt
