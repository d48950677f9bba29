/*
 * Draws the preview pane: a painted header band with the mail's subject, from, to, date and
 * attachments label, an attachment list under it, a browser for the body and a gradient frame
 * around the whole client area. The constructor starts with only the browser, filling the pane;
 * ResetPreview switches to the header layout and ShowHeader fills it. OnSize places the child
 * windows from the rectangle helpers. OnPaint draws the band and frame from the same client size,
 * so the helpers and painting have to agree on those numbers.
 */
#include "app/static_viewer.h"

#include "app/file_type_icons.h"
#include "app/velmora_app.h"
#include "app/web_browser.h"
#include "res/control_ids.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>

namespace vt {
namespace {

constexpr int kDateRightMargin = 8;  // between the end of the date and the band's right edge
constexpr int kDateGap = 12;         // between the end of a long To text and the date

// Linear step i of d from `from` toward `to`, with integer division that truncates toward zero; d
// of zero returns `from` so a one-pixel frame never divides by zero. Callers keep i below d, so
// `to` itself is never reached: 138 to 106 at i 5 of 6 gives 138 + (-160 / 6) = 112.
int Blend(int from, int to, int i, int d)
{
    return d == 0 ? from : from + (i * (to - from)) / d;
}

wxColour Blend(const wxColour& from, const wxColour& to, int i, int d)
{
    return wxColour(static_cast<unsigned char>(Blend(from.Red(), to.Red(), i, d)),
                    static_cast<unsigned char>(Blend(from.Green(), to.Green(), i, d)),
                    static_cast<unsigned char>(Blend(from.Blue(), to.Blue(), i, d)));
}

void FillRow(wxDC& dc, int x, int y, int width, const wxColour& colour)
{
    // Zero or negative lengths draw nothing, which covers the shrinking rows and columns of a
    // narrow frame.
    if (width <= 0)
        return;
    // The pen is transparent so only the brush fills the single pixel row; a pen would add an
    // outline.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(colour));
    dc.DrawRectangle(x, y, width, 1);
}

void FillColumn(wxDC& dc, int x, int y, int height, const wxColour& colour)
{
    if (height <= 0)
        return;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(colour));
    dc.DrawRectangle(x, y, 1, height);
}

}  // namespace

CVelmoraStaticViewer::CVelmoraStaticViewer(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE, "Preview")
{
    // Paint background style is what wxAutoBufferedPaintDC in OnPaint expects; the whole client is
    // filled there instead.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    const wxFont message = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    m_fontBold = message.Bold();
    m_fontNormal = message;
    m_fontNormal.SetWeight(wxFONTWEIGHT_NORMAL);

    m_wndAttachmentList = new wxListCtrl(this, ID_ATTACHMENT_LIST, wxDefaultPosition, wxDefaultSize,
                                         wxLC_LIST | wxBORDER_THEME);
    CUseShGetFileInfo icons;
    m_wndAttachmentList->SetImageList(icons.GetSystemImageList(true), wxIMAGE_LIST_SMALL);
    // The empty handlers here and on the pane swallow the context menu event so no menu is shown.
    m_wndAttachmentList->Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
    m_wndBrowser = new CVelmoraWebBrowser(this, ID_PREVIEW_BROWSER);
    m_wndBrowser->Navigate(theApp.GetProductPageUrl());
    m_wndAttachmentList->Hide();
    // The browser starts on the product page over the whole pane, with the attachment list hidden,
    // until ResetPreview.
    m_bBrowserFillsPane = 1;
    m_wndBrowser->Show();

    Bind(wxEVT_PAINT, &CVelmoraStaticViewer::OnPaint, this);
    Bind(wxEVT_SIZE, &CVelmoraStaticViewer::OnSize, this);
    Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
}

void CVelmoraStaticViewer::ResetPreview()
{
    // Switches BrowserRect to the lower layout under the header band; the child windows only move
    // at the next LayoutControls.
    m_bBrowserFillsPane = 0;
    m_strFrom.clear();
    m_strTo.clear();
    m_strSubject.clear();
    m_strDate.clear();
    m_strAttachmentsLabel.clear();
    m_wndAttachmentList->Show();
    m_wndAttachmentList->DeleteAllItems();
}

void CVelmoraStaticViewer::NavigatePreview(const std::wstring& path)
{
    m_wndBrowser->Navigate(path);
}

void CVelmoraStaticViewer::ShowPreviewPage(const std::wstring& path, const std::string& page)
{
    m_wndBrowser->ShowRenderedPage(path, page);
}

void CVelmoraStaticViewer::ShowHeader(const PreviewHeader& header)
{
    // An empty label keeps the current one, and names are appended after existing rows, so rows
    // from an earlier header stay until ResetPreview deletes them.
    if (!header.attachmentsLabel.empty())
        m_strAttachmentsLabel = header.attachmentsLabel;
    CUseShGetFileInfo icons;
    for (const std::wstring& name : header.attachmentNames)
        m_wndAttachmentList->InsertItem(m_wndAttachmentList->GetItemCount(), wxString(name),
                                        icons.GetIconIndex(name, true));
    if (header.textsRead) {
        m_strSubject = header.subject;
        m_strFrom = header.from;
        m_strTo = header.to;
        m_strDate = header.date;
    }
}

wxRect CVelmoraStaticViewer::AttachmentListRect(const wxSize& client) const
{
    // Inclusive corners: a client 600 wide gives a list 469 wide and 40 high, ending above the
    // band's bottom at 115.
    return wxRect(wxPoint(120, 75), wxPoint(client.GetWidth() - 10 - 1, 115 - 1));
}

wxRect CVelmoraStaticViewer::BrowserRect(const wxSize& client) const
{
    // With a 600 by 400 client the full layout gives 580 by 380 at (10,10); the header layout
    // gives 580 by 255 starting at y 125, under the band.
    if (m_bBrowserFillsPane)
        return wxRect(wxPoint(10, 10), wxPoint(client.GetWidth() - 10 - 1, client.GetHeight() - 10 - 1));
    return wxRect(wxPoint(10, 125), wxPoint(client.GetWidth() - 10 - 1, client.GetHeight() - 20 - 1));
}

wxRect CVelmoraStaticViewer::HeaderBand(const wxSize& client)
{
    // The band's width is the client width less 12 and its height is 110, from y 6 to y 115.
    return wxRect(wxPoint(6, 6), wxPoint(client.GetWidth() - 6 - 1, 116 - 1));
}

wxRect CVelmoraStaticViewer::DateTextRect(const wxSize& client, const wxSize& text)
{
    const wxRect band = HeaderBand(client);
    const int usual = band.GetLeft() + band.GetWidth() - 130;
    const int endsInside = band.GetRight() - kDateRightMargin - text.GetWidth();
    // Usually 130 pixels left of the band's right edge, moved left so a wide date still ends 8
    // pixels inside the band, but never left of the band's left edge plus 10. Width 600: a date
    // 100 wide sits at 464; a date 150 wide at 435.
    const int x = std::max(std::min(usual, endsInside), band.GetLeft() + 10);
    return wxRect(wxPoint(x, band.GetTop() + 45), text);
}

void CVelmoraStaticViewer::LayoutControls()
{
    const wxSize client = GetClientSize();
    if (m_wndAttachmentList) {
        const wxRect rc = AttachmentListRect(client);
        // On a small client the rectangles can come out with negative sizes, so they are clamped
        // to zero.
        m_wndAttachmentList->SetSize(rc.x, rc.y, std::max(0, rc.width), std::max(0, rc.height));
    }
    if (m_wndBrowser) {
        const wxRect rc = BrowserRect(client);
        m_wndBrowser->SetSize(rc.x, rc.y, std::max(0, rc.width), std::max(0, rc.height));
        m_wndBrowser->Refresh();
    }
}

void CVelmoraStaticViewer::OnSize(wxSizeEvent& event)
{
    // Skip lets the default size handling run as well as the layout.
    event.Skip();
    LayoutControls();
}

wxRect CVelmoraStaticViewer::DrawGradientFrame(wxDC& dc, const wxRect& rect, int width, const wxColour& from,
                                               const wxColour& to)
{
    const int l = rect.GetLeft(), t = rect.GetTop();
    const int r = rect.GetLeft() + rect.GetWidth(), b = rect.GetTop() + rect.GetHeight();
    const int W = rect.GetWidth();
    // The top gets N rows, the other sides N - 1, each row or column one pixel wide and stepped
    // inward by one, blending `from` to `to` from the outside in on top and left and the other way
    // on bottom and right.
    const int N = width, n = width - 1;
    for (int i = 0; i < N; ++i)  // top
        FillRow(dc, l + i, t + i, r - (l + i), Blend(from, to, i, N));
    for (int i = 0; i < n; ++i)  // bottom
        FillRow(dc, l + n - i, b - n + i, W + n - i, Blend(to, from, i, n));
    for (int i = 0; i < n; ++i)  // left
        FillColumn(dc, l + i, t + i, (b - 1 - i) - (t + i) + 1, Blend(from, to, i, n));
    for (int i = 0; i < n; ++i)  // right
        FillColumn(dc, r - n + i, t + n - i, (b - 1 - (n - i)) - (t + n - i) + 1, Blend(to, from, i, n));
    // The black outline sits n pixels inside the edge; for a 600 by 400 client with width 6 it
    // runs from (5,5) to (594,394).
    const wxRect inner(wxPoint(l + n, t + n), wxPoint(r - n - 1, b - n - 1));
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(inner);
    return inner;
}

void CVelmoraStaticViewer::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize client = GetClientSize();
    const wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(window));
    dc.DrawRectangle(0, 0, client.GetWidth(), client.GetHeight());

    // The band rectangle is kept in m_rcHeader as well as drawn.
    m_rcHeader = HeaderBand(client);
    const wxRect& band = m_rcHeader;
    dc.DrawRectangle(band);
    // Highlight on the top and left edges and shadow on the bottom and right give the band a
    // raised look.
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT)));
    dc.DrawLine(band.GetLeft(), band.GetTop(), band.GetRight(), band.GetTop());
    dc.DrawLine(band.GetLeft(), band.GetTop(), band.GetLeft(), band.GetBottom());
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    dc.DrawLine(band.GetLeft(), band.GetBottom(), band.GetRight() + 1, band.GetBottom());
    dc.DrawLine(band.GetRight(), band.GetTop(), band.GetRight(), band.GetBottom());

    {
        // Clipping to the band keeps long texts from running outside it.
        wxDCClipper clip(dc, band);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.SetTextForeground(*wxBLACK);
        const auto text = [&dc](const std::wstring& s, const wxFont& font, int x, int y) {
            dc.SetFont(font);
            dc.DrawText(wxString(s.c_str()), x, y);
        };
        text(m_strSubject, m_fontBold, band.GetLeft() + 9, band.GetTop() + 4);
        text(m_strFrom, m_fontBold, band.GetLeft() + 9, band.GetTop() + 23);
        text(m_strAttachmentsLabel, m_fontNormal, band.GetLeft() + 10, band.GetTop() + 72);
        // The date shares its line with the To text: the date is drawn whole, and a long To text ends a little
        // before it instead of running under it.
        const wxString date(m_strDate.c_str());
        dc.SetFont(m_fontNormal);
        const wxRect dateRect = DateTextRect(client, dc.GetTextExtent(date));
        {
            const int toRight =
                m_strDate.empty() ? band.GetRight() : std::max(band.GetLeft(), dateRect.GetLeft() - kDateGap);
            wxDCClipper toClip(dc, wxRect(wxPoint(band.GetLeft(), band.GetTop()), wxPoint(toRight, band.GetBottom())));
            text(m_strTo, m_fontNormal, band.GetLeft() + 10, band.GetTop() + 45);
        }
        text(m_strDate, m_fontNormal, dateRect.GetLeft(), dateRect.GetTop());
    }
    // Drawn last, so the frame lies over the edge of the window fill.
    DrawGradientFrame(dc, wxRect(0, 0, client.GetWidth(), client.GetHeight()), 6, wxColour(138, 146, 166),
                      wxColour(106, 112, 128));
}

}  // namespace vt
