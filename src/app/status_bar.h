// The status bar: one text pane with the application title and the program's one progress bar.
#pragma once

#include <wx/gauge.h>
#include <wx/statusbr.h>

namespace vt {

/// UI thread only. The progress bar lies at (250, 3) to (width - 250, 20) and stays hidden until a job shows it.
class CRibbonStatusBarCls : public wxStatusBar {
public:
    CRibbonStatusBarCls(wxWindow* parent, wxWindowID id);

    /// The program's progress bar (32-bit range).
    wxGauge* m_wndProgress = nullptr;

    /// The bar's rectangle for a status bar `width` pixels wide (no width below 500 pixels).
    static wxRect ProgressRect(int width);

private:
    void OnSize(wxSizeEvent& event);
};

}  // namespace vt
