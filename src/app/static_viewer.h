// The preview viewer of the "File Viewer" tab: header band, attachment list and the web browser.
#pragma once

#include <wx/listctrl.h>
#include <wx/window.h>

#include <string>

class wxDC;

namespace vt {

class CVelmoraWebBrowser;

/// UI thread only. The preview job fills the texts and the list on the UI thread and then repaints the viewer.
class CVelmoraStaticViewer : public wxWindow {
public:
    CVelmoraStaticViewer(wxWindow* parent, wxWindowID id);

    /// Header layout: texts and list emptied, list shown. Moves no control (the next resize does).
    void ResetPreview();
    /// Shows `path` in the browser.
    void NavigatePreview(const std::wstring& path);

    /// Paints the gradient frame of width `width` on `rect` and returns the rectangle inside it.
    static wxRect DrawGradientFrame(wxDC& dc, const wxRect& rect, int width, const wxColour& from,
                                    const wxColour& to);

    /// The rectangles the layout gives the list and the browser for a client size.
    wxRect AttachmentListRect(const wxSize& client) const;
    wxRect BrowserRect(const wxSize& client) const;
    /// Lays the controls out for the current size and mode.
    void LayoutControls();

    std::wstring m_strSubject;
    std::wstring m_strFrom;
    std::wstring m_strTo;
    std::wstring m_strAttachmentsLabel;
    std::wstring m_strDate;
    wxFont m_fontBold;
    wxFont m_fontNormal;
    wxRect m_rcHeader;
    wxListCtrl* m_wndAttachmentList = nullptr;
    CVelmoraWebBrowser* m_wndBrowser = nullptr;
    int m_bBrowserFillsPane = 0;

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
};

}  // namespace vt
