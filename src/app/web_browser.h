// The preview's web browser: shows a rendered ".mht" mail, a local ".html" page or the product's start page.
#pragma once

#include <wx/panel.h>

#include <string>

class wxWebView;

namespace vt {

/// UI thread only. Scripts are off and nothing is loaded from the network; right-button and system-key
/// presses inside the browser are dropped.
class CVelmoraWebBrowser : public wxPanel {
public:
    CVelmoraWebBrowser(wxWindow* parent, wxWindowID id);

    /// Shows `url`: an ".mht" file is rendered by the program itself; other local files load as they are;
    /// a web address is not fetched: a local start page names it instead.
    void Navigate(const std::wstring& url);
    /// Shows `html`, the page rendered for the ".mht" file at `path` (UTF-8), as Navigate would show that file.
    void ShowRenderedPage(const std::wstring& path, const std::string& html);

    wxWebView* GetWebView() const { return m_pWebView; }
    /// What the browser was last asked to show.
    const std::wstring& GetLocation() const { return m_strLocation; }

private:
    wxWebView* m_pWebView = nullptr;
    std::wstring m_strLocation;
};

}  // namespace vt
