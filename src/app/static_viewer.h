// The preview viewer of the "File Viewer" tab: header band, attachment list and the web browser.
#pragma once

#include "jobs/job_ports.h"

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
    /// Shows `page`, the page already rendered for the ".mht" file at `path`, in the browser.
    void ShowPreviewPage(const std::wstring& path, const std::string& page);
    /// Sets the label (when not empty), appends the names to the attachment list and sets the four texts when
    /// they were read. The caller repaints.
    void ShowHeader(const PreviewHeader& header);

    /// Paints the gradient frame of width `width` on `rect` and returns the rectangle inside it.
    static wxRect DrawGradientFrame(wxDC& dc, const wxRect& rect, int width, const wxColour& from,
                                    const wxColour& to);

    /// The rectangles the layout gives the list and the browser for a client size.
    wxRect AttachmentListRect(const wxSize& client) const;
    wxRect BrowserRect(const wxSize& client) const;
    /// The header band for a client size: (6, 6) to (cx - 6, 116), edges included.
    static wxRect HeaderBand(const wxSize& client);
    /// Where a date text of size `text` is drawn for a client size: 130 pixels left of the band's right edge
    /// when it ends inside the band there, else moved left until it ends 8 pixels inside the band's right edge,
    /// but never left of the To text's start (only a band narrower than the date cuts it).
    static wxRect DateTextRect(const wxSize& client, const wxSize& text);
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
