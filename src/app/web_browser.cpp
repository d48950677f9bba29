/*
 * Routes each preview request to the embedded web view. Web addresses become a local start page
 * naming them, ".mht" files are rendered into HTML in-process, and local ".html"/".htm" pages are
 * read into memory and set as page text. Everything else loads by URL. The web view is locked down
 * as soon as it is created.
 */
#include "app/web_browser.h"

#include "os/binary_file.h"
#include "os/html_escape.h"
#include "os/text_convert.h"
#include "res/string_table.h"
#include "web/mht_render.h"
#include "web/webview_lockdown.h"

#include <wx/filesys.h>
#include <wx/sizer.h>
#include <wx/webview.h>

#include <cwctype>

namespace vt {
namespace {

// Both sides are lowered with towlower, so "Mail.MHT" matches ".mht".
bool EndsWithNoCase(const std::wstring& text, const std::wstring& suffix)
{
    if (text.size() < suffix.size())
        return false;
    for (size_t i = 0; i < suffix.size(); ++i)
        if (std::towlower(static_cast<wint_t>(text[text.size() - suffix.size() + i])) !=
            std::towlower(static_cast<wint_t>(suffix[i])))
            return false;
    return true;
}

bool IsWebAddress(const std::wstring& url)
{
    const auto starts = [&url](const wchar_t* prefix) {
        const std::wstring p(prefix);
        if (url.size() < p.size())
            return false;
        for (size_t i = 0; i < p.size(); ++i)
            if (std::towlower(static_cast<wint_t>(url[i])) != static_cast<wint_t>(p[i]))
                return false;
        return true;
    };
    return starts(L"http:") || starts(L"https:") || starts(L"ftp:");
}

std::string StartPage(const std::wstring& url)
{
    // The address is escaped so it shows as text inside the page and cannot add markup.
    const std::string address = EscapeHtml(ToUtf8(url));
    std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                       "<meta http-equiv=\"Content-Security-Policy\" content=\"";
    // The policy text sits inside the attribute's double quotes, which the next append closes.
    page += kPreviewContentPolicy;
    page += "\"><style>"
            "body{margin:0;font-family:sans-serif;background:linear-gradient(#f6f8fc,#e6ecf5);color:#22324f}"
            ".card{margin:28px auto;max-width:640px;padding:22px 28px;background:#fff;border:1px solid #c9d3e3;"
            "border-radius:8px;box-shadow:0 2px 8px rgba(40,60,100,.12)}"
            "h1{font-size:20px;margin:0 0 8px;color:#1e4f9c}p{margin:6px 0;font-size:13px;line-height:1.5}"
            ".url{color:#2f6fc4;font-family:monospace}"
            "</style></head><body><div class=\"card\"><h1>";
    page += ToUtf8(kProductName);
    page += "</h1><p>Open mbox or .imm mailbox files with <b>Open</b>, click a folder in the "
            "<b>Folder List</b> to list its mails, and click a mail to preview it here.</p>"
            "<p>Product page: <span class=\"url\">";
    page += address;
    page += "</span></p></div></body></html>";
    return page;
}

/// The text of a local page: UTF-16LE after its byte-order mark FF FE, else UTF-8. Empty when it cannot be read.
wxString ReadLocalPage(const std::wstring& path)
{
    CBinaryFile file;
    if (!file.OpenRead(path))
        return wxString();
    // The buffer is sized to the file length, then cut to the bytes actually read, so a short read
    // leaves no trailing zero bytes.
    std::string bytes(static_cast<std::size_t>(file.GetLength()), '\0');
    bytes.resize(file.Read(bytes.data(), bytes.size()));
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::wstring text;
        // Starts at offset 2, past the byte-order mark, and steps one 16-bit unit at a time; an
        // odd last byte is dropped.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            char32_t c = Utf16LeUnitAt(bytes, i);
            // A high surrogate followed by a low one is joined and both units are consumed; an
            // unpaired one is pushed as it is.
            if (IsHighSurrogate(c) && i + 3 < bytes.size() && IsLowSurrogate(Utf16LeUnitAt(bytes, i + 2))) {
                c = CombineSurrogates(c, Utf16LeUnitAt(bytes, i + 2));
                i += 2;
            }
            text.push_back(static_cast<wchar_t>(c));
        }
        return wxString(text);
    }
    return wxString::FromUTF8(bytes);
}

}  // namespace

CVelmoraWebBrowser::CVelmoraWebBrowser(wxWindow* parent, wxWindowID id)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE)
{
    // The web view may be null when no backend is available; every later call checks m_pWebView
    // first.
    m_pWebView = wxWebView::New(this, wxID_ANY, wxWebViewDefaultURLStr, wxDefaultPosition, wxDefaultSize,
                                wxWebViewBackendDefault, wxBORDER_NONE);
    if (m_pWebView) {
        LockDownWebView(*m_pWebView);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_pWebView, 1, wxEXPAND);
        SetSizer(sizer);
    }
    Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
}

void CVelmoraWebBrowser::Navigate(const std::wstring& url)
{
    // The location is recorded before the null check, so GetLocation reports the request even
    // without a web view.
    m_strLocation = url;
    if (!m_pWebView)
        return;
    if (IsWebAddress(url)) {
        m_pWebView->SetPage(wxString::FromUTF8(StartPage(url)), wxString());
        return;
    }
    if (EndsWithNoCase(url, L".mht")) {
        std::string html;
        // When rendering fails, an empty page replaces the previous mail instead of leaving it
        // shown.
        if (!RenderMhtFile(url, html))
            html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body></body></html>";
        m_pWebView->SetPage(wxString::FromUTF8(html), wxString());
        return;
    }
    if (EndsWithNoCase(url, L".html") || EndsWithNoCase(url, L".htm")) {
        // A local page is read now and handed over whole: the next job may empty the temporary work folder
        // before an asynchronous load of the file would have read it.
        m_pWebView->SetPage(ReadLocalPage(url), wxString());
        return;
    }
    // Addresses IsLocalPreviewAddress accepts load unchanged; any other text is treated as a file
    // path and turned into a file URL.
    if (IsLocalPreviewAddress(url.c_str())) {
        m_pWebView->LoadURL(wxString(url.c_str()));
        return;
    }
    m_pWebView->LoadURL(wxFileSystem::FileNameToURL(wxFileName(wxString(url.c_str()))));
}

}  // namespace vt
