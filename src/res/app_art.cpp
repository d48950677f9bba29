/*
 * Draws the application's icons and banners as vector art at run time. Each icon is a painter on a
 * 32 by 32 design grid: Paint fills a transparent wxImage, scales a wxGraphicsContext to the
 * wanted pixel size and runs the painter, so one drawing serves every size. Small shape helpers
 * (envelope, folder, sheet, arrow, disk, camera, badge) share one palette and an ink outline, and
 * the public functions combine them by index. HeaderImage shrinks RowImage's pictures, and the
 * splash and about pictures embed AppLogo.
 */
#include "res/app_art.h"

#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <functional>
#include <memory>

namespace vt::art {
namespace {

// Every picture is drawn on a 32 x 32 design grid and scaled to its size.
using Painter = std::function<void(wxGraphicsContext&)>;

// Black, fully transparent pixels are set before drawing, so whatever the painter leaves untouched
// stays clear. A context that cannot be created yields this empty, transparent bitmap.
wxBitmap Paint(int width, int height, double scale, const Painter& painter)
{
    wxImage image(width, height);
    image.InitAlpha();
    std::fill_n(image.GetAlpha(), static_cast<size_t>(width) * height, static_cast<unsigned char>(0));
    std::fill_n(image.GetData(), static_cast<size_t>(width) * height * 3, static_cast<unsigned char>(0));
    {
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
        if (!gc)
            return wxBitmap(image);
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
        gc->Scale(scale, scale);
        painter(*gc);
    }
    return wxBitmap(image);
}

wxBitmap PaintSquare(int size, const Painter& painter)
{
    // Example: size 16 gives scale 0.5, so the grid's 32 units cover 16 pixels.
    return Paint(size, size, size / 32.0, painter);
}

// Palette shared by every icon.
const wxColour kInk(44, 58, 82);
const wxColour kBlue(47, 111, 196);
const wxColour kBlueLight(120, 170, 235);
const wxColour kAmber(234, 170, 52);
const wxColour kAmberLight(250, 212, 120);
const wxColour kRed(206, 58, 52);
const wxColour kRedLight(240, 118, 104);
const wxColour kGreen(52, 150, 86);
const wxColour kGreenLight(120, 204, 138);
const wxColour kPaper(252, 252, 250);
const wxColour kPaperShade(222, 228, 236);
const wxColour kTeal(30, 132, 150);
const wxColour kTealLight(96, 196, 206);

wxGraphicsBrush Gradient(wxGraphicsContext& gc, double y0, double y1, const wxColour& top, const wxColour& bottom)
{
    // A vertical gradient with the top colour at y0 and the bottom colour at y1, whatever the x.
    return gc.CreateLinearGradientBrush(0, y0, 0, y1, top, bottom);
}

// Makes an ink pen of the given width current; shapes drawn next are outlined with it until
// another pen is set.
void Outline(wxGraphicsContext& gc, double width = 1.4)
{
    gc.SetPen(wxPen(kInk, 1));
    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(kInk).Width(width)));
}

// Outlined rounded rectangle filled with the given brush; pen is the outline width.
void RoundRect(wxGraphicsContext& gc, double x, double y, double w, double h, double r,
               const wxGraphicsBrush& brush, double pen = 1.4)
{
    Outline(gc, pen);
    gc.SetBrush(brush);
    gc.DrawRoundedRectangle(x, y, w, h, r);
}

void Envelope(wxGraphicsContext& gc, double x, double y, double w, double h)
{
    // Draws the paper-coloured body first, then the flap as a blue V whose point sits at 58% of
    // the height.
    RoundRect(gc, x, y, w, h, 2, Gradient(gc, y, y + h, kPaper, kPaperShade));
    wxGraphicsPath flap = gc.CreatePath();
    flap.MoveToPoint(x + 1, y + 1);
    flap.AddLineToPoint(x + w / 2, y + h * 0.58);
    flap.AddLineToPoint(x + w - 1, y + 1);
    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(kBlue).Width(1.6)));
    gc.StrokePath(flap);
}

void Folder(wxGraphicsContext& gc, double x, double y, double w, double h, bool open)
{
    // The back panel has a tab: its top edge runs at y+3 over the left 38% of the width, then
    // steps down to y+6 for the rest.
    wxGraphicsPath back = gc.CreatePath();
    back.MoveToPoint(x, y + 3);
    back.AddLineToPoint(x + w * 0.38, y + 3);
    back.AddLineToPoint(x + w * 0.46, y + 6);
    back.AddLineToPoint(x + w, y + 6);
    back.AddLineToPoint(x + w, y + h);
    back.AddLineToPoint(x, y + h);
    back.CloseSubpath();
    Outline(gc);
    gc.SetBrush(Gradient(gc, y, y + h, kAmber, wxColour(205, 140, 36)));
    gc.DrawPath(back);
    wxGraphicsPath front = gc.CreatePath();
    // When open, the front is a trapezoid from 42% of the height that leans right and reaches 2
    // units past the back; when closed, it is a rectangle from 36%.
    if (open) {
        front.MoveToPoint(x + w * 0.14, y + h * 0.42);
        front.AddLineToPoint(x + w + 2, y + h * 0.42);
        front.AddLineToPoint(x + w * 0.86, y + h);
        front.AddLineToPoint(x, y + h);
    } else {
        front.MoveToPoint(x, y + h * 0.36);
        front.AddLineToPoint(x + w, y + h * 0.36);
        front.AddLineToPoint(x + w, y + h);
        front.AddLineToPoint(x, y + h);
    }
    front.CloseSubpath();
    // The gradient runs from 36% in both cases, so an open front starts a little way into it.
    gc.SetBrush(Gradient(gc, y + h * 0.36, y + h, kAmberLight, kAmber));
    gc.DrawPath(front);
}

void Sheet(wxGraphicsContext& gc, double x, double y, double w, double h)
{
    wxGraphicsPath p = gc.CreatePath();
    // The folded corner is a square of 32% of the width cut from the top right; the second path
    // strokes its crease.
    const double fold = w * 0.32;
    p.MoveToPoint(x, y);
    p.AddLineToPoint(x + w - fold, y);
    p.AddLineToPoint(x + w, y + fold);
    p.AddLineToPoint(x + w, y + h);
    p.AddLineToPoint(x, y + h);
    p.CloseSubpath();
    Outline(gc);
    gc.SetBrush(Gradient(gc, y, y + h, kPaper, kPaperShade));
    gc.DrawPath(p);
    wxGraphicsPath corner = gc.CreatePath();
    corner.MoveToPoint(x + w - fold, y);
    corner.AddLineToPoint(x + w - fold, y + fold);
    corner.AddLineToPoint(x + w, y + fold);
    gc.StrokePath(corner);
}

void Arrow(wxGraphicsContext& gc, double cx, double cy, double len, bool down, const wxColour& fill,
           const wxColour& light)
{
    // d flips every vertical offset, so one outline serves both directions.
    const double d = down ? 1 : -1;
    const double half = len / 2;
    wxGraphicsPath p = gc.CreatePath();
    // Example: len 12, down, cy 22: the 5.2-wide shaft runs from y 16 to the head's base at 23,
    // and the 12-wide head has its tip at 29.
    p.MoveToPoint(cx - 2.6, cy - d * half);
    p.AddLineToPoint(cx + 2.6, cy - d * half);
    p.AddLineToPoint(cx + 2.6, cy + d * (half - 5));
    p.AddLineToPoint(cx + 6, cy + d * (half - 5));
    p.AddLineToPoint(cx, cy + d * (half + 1));
    p.AddLineToPoint(cx - 6, cy + d * (half - 5));
    p.AddLineToPoint(cx - 2.6, cy + d * (half - 5));
    p.CloseSubpath();
    Outline(gc, 1.2);
    // The light colour always stays at the top, whichever way the arrow points.
    gc.SetBrush(Gradient(gc, cy - half, cy + half, light, fill));
    gc.DrawPath(p);
}

void Disk(wxGraphicsContext& gc, double x, double y, double s)
{
    RoundRect(gc, x, y, s, s, 2.5, Gradient(gc, y, y + s, kBlueLight, kBlue));
    // The inner parts are filled without an outline.
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(wxBrush(kPaper));
    gc.DrawRectangle(x + s * 0.2, y + s * 0.08, s * 0.6, s * 0.34);
    gc.SetBrush(wxBrush(kInk));
    gc.DrawRectangle(x + s * 0.56, y + s * 0.12, s * 0.12, s * 0.24);
    gc.SetBrush(wxBrush(wxColour(230, 236, 244)));
    gc.DrawRoundedRectangle(x + s * 0.16, y + s * 0.56, s * 0.68, s * 0.36, 1.2);
}

void Camera(wxGraphicsContext& gc, double x, double y, double w, double h)
{
    // The small dark bump is drawn first so that the body covers its lower part.
    RoundRect(gc, x + w * 0.3, y, w * 0.34, h * 0.3, 1.5, gc.CreateBrush(wxBrush(kInk)), 1.0);
    RoundRect(gc, x, y + h * 0.18, w, h * 0.82, 3, Gradient(gc, y, y + h, kTealLight, kTeal));
    Outline(gc, 1.4);
    gc.SetBrush(Gradient(gc, y + h * 0.3, y + h, kPaper, kPaperShade));
    // The lens is centred at 60% of the height with a radius of 30% of it; the inner disc has half
    // that radius.
    const double r = h * 0.3;
    gc.DrawEllipse(x + w / 2 - r, y + h * 0.6 - r, 2 * r, 2 * r);
    gc.SetBrush(wxBrush(kBlue));
    gc.DrawEllipse(x + w / 2 - r * 0.5, y + h * 0.6 - r * 0.5, r, r);
}

void Badge(wxGraphicsContext& gc, const wxColour& top, const wxColour& bottom, const wxString& glyph)
{
    Outline(gc, 1.4);
    // The radial gradient starts at (12, 10), up and left of the circle's centre, and ends around
    // (16, 16) with radius 18.
    gc.SetBrush(gc.CreateRadialGradientBrush(12, 10, 16, 16, 18, top, bottom));
    gc.DrawEllipse(2, 2, 28, 28);
    wxFont font(wxFontInfo(19).Family(wxFONTFAMILY_SWISS).Bold());
    gc.SetFont(font, *wxWHITE);
    double w = 0, h = 0;
    gc.GetTextExtent(glyph, &w, &h);
    // The measured extent centres the glyph on (16, 16) whatever pixel size the font has.
    gc.DrawText(glyph, 16 - w / 2, 16 - h / 2);
}

void DrawRibbon(wxGraphicsContext& gc, int index)
{
    switch (index) {
    case kRibbonOpen:
        // Later shapes paint over earlier ones: the envelope covers the closed folder, and the
        // open folder drawn last covers the envelope's lower part.
        Folder(gc, 2, 6, 26, 22, false);
        Envelope(gc, 11, 3, 18, 12);
        Folder(gc, 2, 6, 26, 22, true);
        break;
    case kRibbonStop: {
        wxGraphicsPath oct = gc.CreatePath();
        for (int i = 0; i < 8; ++i) {
            // Vertices at 22.5° plus multiples of 45°, on a radius of 14 around (16, 16), give an
            // octagon with horizontal and vertical sides.
            const double a = (22.5 + 45.0 * i) * M_PI / 180.0;
            const double px = 16 + 14 * std::cos(a), py = 16 + 14 * std::sin(a);
            if (i == 0)
                oct.MoveToPoint(px, py);
            else
                oct.AddLineToPoint(px, py);
        }
        oct.CloseSubpath();
        Outline(gc);
        gc.SetBrush(Gradient(gc, 2, 30, kRedLight, kRed));
        gc.DrawPath(oct);
        gc.SetPen(*wxTRANSPARENT_PEN);
        gc.SetBrush(wxBrush(*wxWHITE));
        gc.DrawRoundedRectangle(10.5, 10.5, 11, 11, 1.5);
        break;
    }
    case kRibbonSave:
        Envelope(gc, 2, 3, 18, 13);
        Disk(gc, 10, 10, 20);
        break;
    case kRibbonExport: {
        Sheet(gc, 5, 2, 20, 27);
        gc.SetFont(wxFont(wxFontInfo(7).Family(wxFONTFAMILY_SWISS).Bold()), kBlue);
        gc.DrawText("</>", 8, 10);
        gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(kPaperShade).Width(1.4)));
        gc.StrokeLine(9, 21, 21, 21);
        Arrow(gc, 24, 22, 12, true, kGreen, kGreenLight);
        break;
    }
    case kRibbonLog: {
        RoundRect(gc, 5, 3, 20, 26, 2, Gradient(gc, 3, 29, kPaper, kPaperShade));
        gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(kBlueLight).Width(1.4)));
        // Ruled lines at y 10, 14, 18 and 22; the strokes below stand at x 9, 13, 17 and 21 across
        // the sheet's top edge.
        for (double y = 10; y < 26; y += 4)
            gc.StrokeLine(9, y, 21, y);
        gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(kInk).Width(2.2)));
        for (double x = 9; x <= 21; x += 4)
            gc.StrokeLine(x, 1.5, x, 5.5);
        // pencil
        wxGraphicsPath pencil = gc.CreatePath();
        pencil.MoveToPoint(29, 12);
        pencil.AddLineToPoint(31, 14);
        pencil.AddLineToPoint(20, 27);
        pencil.AddLineToPoint(17, 28);
        pencil.AddLineToPoint(18, 25);
        pencil.CloseSubpath();
        Outline(gc, 1.1);
        gc.SetBrush(Gradient(gc, 12, 28, kAmberLight, kAmber));
        gc.DrawPath(pencil);
        break;
    }
    case kRibbonSnapshotLoad:
        Camera(gc, 2, 10, 24, 19);
        Arrow(gc, 25, 12, 14, false, kGreen, kGreenLight);
        break;
    case kRibbonSnapshotSave:
        Camera(gc, 2, 10, 24, 19);
        Disk(gc, 18, 2, 13);
        break;
    case kRibbonHelp:
        Badge(gc, kBlueLight, kBlue, "?");
        break;
    case kRibbonAbout:
        Badge(gc, kTealLight, kTeal, "i");
        break;
    default:
        break;
    }
}

// Maps a lower-cased extension given without its dot to the kind name FileTypeImage colours by;
// ".pdf" or an unknown extension gives "other".
wxString ExtensionKind(std::wstring ext)
{
    for (auto& c : ext)
        c = static_cast<wchar_t>(std::towlower(c));
    if (ext == L"pdf")
        return "pdf";
    if (ext == L"png" || ext == L"jpg" || ext == L"jpeg" || ext == L"gif" || ext == L"bmp" || ext == L"tif" ||
        ext == L"tiff" || ext == L"svg" || ext == L"webp")
        return "image";
    if (ext == L"doc" || ext == L"docx" || ext == L"odt" || ext == L"rtf" || ext == L"txt")
        return "text";
    if (ext == L"xls" || ext == L"xlsx" || ext == L"ods" || ext == L"csv")
        return "sheet";
    if (ext == L"zip" || ext == L"gz" || ext == L"7z" || ext == L"rar" || ext == L"tar")
        return "archive";
    if (ext == L"eml" || ext == L"msg" || ext == L"mht")
        return "mail";
    return "other";
}

}  // namespace

wxBitmap RibbonImage(int index, int size)
{
    // Indices outside the table, and index 3, give an empty bitmap; every other index is drawn
    // size pixels square.
    if (index < 0 || index >= kRibbonImageCount || index == 3)
        return wxBitmap();
    return PaintSquare(size, [index](wxGraphicsContext& gc) { DrawRibbon(gc, index); });
}

wxBitmap PanelImage(int index)
{
    // Only the snapshot index gets a camera; every other index, in range or not, gets an envelope.
    return PaintSquare(16, [index](wxGraphicsContext& gc) {
        if (index == kPanelSnapshot)
            Camera(gc, 2, 7, 28, 22);
        else
            Envelope(gc, 2, 7, 28, 20);
    });
}

wxBitmap RowImage(int index)
{
    switch (index) {
    case kRowImageMail:
        return PaintSquare(16, [](wxGraphicsContext& gc) { Envelope(gc, 2, 7, 28, 19); });
    case kRowImageNumber:
        return PaintSquare(16, [](wxGraphicsContext& gc) {
            RoundRect(gc, 3, 3, 26, 26, 6, Gradient(gc, 3, 29, kBlueLight, kBlue));
            gc.SetFont(wxFont(wxFontInfo(15).Family(wxFONTFAMILY_SWISS).Bold()), *wxWHITE);
            double w = 0, h = 0;
            gc.GetTextExtent("#", &w, &h);
            gc.DrawText("#", 16 - w / 2, 16 - h / 2);
        });
    case kRowImageAttachment:
        return PaintSquare(16, [](wxGraphicsContext& gc) {
            // The clip is one open path of lines and half-circle arcs. Stroking it twice, first
            // wide in ink and then narrow in grey, gives an outlined wire.
            wxGraphicsPath clip = gc.CreatePath();
            clip.MoveToPoint(20, 9);
            clip.AddLineToPoint(20, 24);
            clip.AddArc(15, 24, 5, 0, M_PI, true);
            clip.AddLineToPoint(10, 7);
            clip.AddArc(14, 7, 4, M_PI, 0, true);
            clip.AddLineToPoint(18, 22);
            clip.AddArc(15.5, 22, 2.5, 0, M_PI, true);
            clip.AddLineToPoint(13, 10);
            gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(kInk).Width(3.2)));
            gc.StrokePath(clip);
            gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(wxColour(160, 172, 190)).Width(1.6)));
            gc.StrokePath(clip);
        });
    // Unknown indices give an empty bitmap.
    default:
        return wxBitmap();
    }
}

wxBitmap HeaderImage(int index)
{
    // Each header index maps to the row picture with the same meaning; any other index gives an
    // empty bitmap.
    const int cell = index == kHeaderImageNumber ? kRowImageNumber
                   : index == kHeaderImageMail   ? kRowImageMail
                   : index == kHeaderImageAttachment ? kRowImageAttachment
                                                     : -1;
    if (cell < 0)
        return wxBitmap();
    wxImage image = RowImage(cell).ConvertToImage();
    // The 16-pixel row picture is scaled to 12 by 12, then placed one pixel down in a 12 by 13
    // image.
    image.Rescale(12, 12, wxIMAGE_QUALITY_HIGH);
    image.Resize(wxSize(12, 13), wxPoint(0, 1));
    return wxBitmap(image);
}

wxBitmap TreeImage(int index)
{
    // Any index other than kTreeFolderOpen draws the closed folder.
    return PaintSquare(16, [index](wxGraphicsContext& gc) { Folder(gc, 2, 4, 27, 24, index == kTreeFolderOpen); });
}

wxBitmap FileTypeImage(const std::wstring& extension)
{
    // The kind is worked out once and captured by value in the painter.
    const wxString kind = ExtensionKind(extension);
    return PaintSquare(16, [kind](wxGraphicsContext& gc) {
        // Mail kinds get an envelope instead of a sheet with a band.
        if (kind == "mail") {
            Envelope(gc, 2, 7, 28, 19);
            return;
        }
        Sheet(gc, 5, 2, 22, 28);
        // Band colour per kind; "other" gets grey.
        wxColour band = kind == "pdf" ? kRed : kind == "image" ? kGreen : kind == "text" ? kBlue
                      : kind == "sheet" ? kTeal : kind == "archive" ? kAmber : wxColour(130, 140, 156);
        gc.SetPen(*wxTRANSPARENT_PEN);
        gc.SetBrush(wxBrush(band));
        gc.DrawRectangle(6, 17, 20, 9);
    });
}

wxBitmap AppLogo(int size)
{
    return PaintSquare(size, [](wxGraphicsContext& gc) {
        Outline(gc, 1.2);
        gc.SetBrush(Gradient(gc, 1, 31, wxColour(36, 96, 176), wxColour(20, 58, 118)));
        gc.DrawRoundedRectangle(1, 1, 30, 30, 7);
        // a wave under an envelope: the tide carrying the mail
        Envelope(gc, 7, 6, 18, 13);
        wxGraphicsPath wave = gc.CreatePath();
        wave.MoveToPoint(4, 24);
        wave.AddCurveToPoint(9, 19, 12, 29, 16, 24);
        wave.AddCurveToPoint(20, 19, 23, 29, 28, 24);
        gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(kTealLight).Width(2.4)));
        gc.StrokePath(wave);
    });
}

wxIcon AppIcon(int size)
{
    wxIcon icon;
    // The icon holds the logo drawn at size pixels.
    icon.CopyFromBitmap(AppLogo(size));
    return icon;
}

wxBitmap SplashImage()
{
    constexpr int w = 480, h = 280;
    wxBitmap bitmap(w, h, 24);
    {
        wxMemoryDC dc(bitmap);
        // A 24-bit bitmap has no alpha, so the corners outside the rounded rectangle keep this
        // magenta background.
        dc.SetBackground(wxBrush(wxColour(255, 0, 255)));
        dc.Clear();
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
        gc->SetAntialiasMode(wxANTIALIAS_NONE);  // hard edges keep the key colour out of the picture
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->SetBrush(gc->CreateLinearGradientBrush(0, 0, 0, h, wxColour(30, 84, 160), wxColour(14, 40, 86)));
        gc->DrawRoundedRectangle(0, 0, w, h, 18);
        // Antialiasing comes back on for the waves, the logo and the text.
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
        for (int i = 0; i < 3; ++i) {
            wxGraphicsPath wave = gc->CreatePath();
            // Three waves 18 apart, each fainter than the last: alpha 200, 140 and 80.
            const double y = 200 + i * 18;
            wave.MoveToPoint(20, y);
            // Segments start at x 20, 100, ..., 380 and are each 80 wide, so a wave spans x 20 to
            // 460.
            for (int x = 20; x < w - 20; x += 80)
                wave.AddCurveToPoint(x + 20, y - 14, x + 60, y + 14, x + 80, y);
            gc->SetPen(gc->CreatePen(wxGraphicsPenInfo(wxColour(96, 196, 206, 200 - i * 60)).Width(3)));
            gc->StrokePath(wave);
        }
        // The logo is painted at the same 96 pixels it is drawn into.
        gc->DrawBitmap(AppLogo(96), 36, 52, 96, 96);
        gc->SetFont(wxFont(wxFontInfo(21).Family(wxFONTFAMILY_SWISS).Bold()), *wxWHITE);
        gc->DrawText("Velmora Tidewell", 150, 62);
        gc->SetFont(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_SWISS)), wxColour(200, 220, 245));
        gc->DrawText("Mailbox converter for mbox and .imm files", 152, 106);
        gc->DrawText("Version 2.0  (x64)", 152, 126);
    }
    return bitmap;
}

wxBitmap AboutBanner()
{
    constexpr int w = 395, h = 85;
    // Scale 1 means the banner is drawn in pixels, not on the 32-unit grid.
    return Paint(w, h, 1.0, [](wxGraphicsContext& gc) {
        gc.SetPen(*wxTRANSPARENT_PEN);
        gc.SetBrush(gc.CreateLinearGradientBrush(0, 0, w, 0, wxColour(30, 84, 160), wxColour(20, 120, 150)));
        gc.DrawRectangle(0, 0, w, h);
        wxGraphicsPath wave = gc.CreatePath();
        wave.MoveToPoint(0, 70);
        // Six 70-wide segments from x 0 reach 420, past the 395-pixel width; the part beyond the
        // edge falls outside the image.
        for (int x = 0; x < w; x += 70)
            wave.AddCurveToPoint(x + 18, 60, x + 52, 80, x + 70, 70);
        gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(wxColour(96, 196, 206, 150)).Width(2.5)));
        gc.StrokePath(wave);
        // The logo is painted at the same 56 pixels it is drawn into.
        gc.DrawBitmap(AppLogo(56), 16, 10, 56, 56);
        gc.SetFont(wxFont(wxFontInfo(20).Family(wxFONTFAMILY_SWISS).Bold()), *wxWHITE);
        gc.DrawText("Velmora Tidewell", 86, 14);
        gc.SetFont(wxFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS)), wxColour(210, 228, 250));
        gc.DrawText("mbox and .imm to PST, EML, MSG, RTF and HTML", 88, 46);
    });
}

}  // namespace vt::art
