#include "foldertree/tree_images.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>

namespace vt {
namespace {

const wxColour kMask(255, 0, 255);

void DrawFolder(wxDC& dc, int x)
{
    const wxColour edge(156, 110, 20);
    const wxColour back(232, 184, 64);
    const wxColour front(252, 214, 110);
    dc.SetPen(wxPen(edge));
    // Back panel with its tab.
    dc.SetBrush(wxBrush(back));
    wxPoint tab[] = {{x + 1, 3}, {x + 6, 3}, {x + 7, 5}, {x + 14, 5}, {x + 14, 13}, {x + 1, 13}};
    dc.DrawPolygon(6, tab);
    // Front flap, slanted.
    dc.SetBrush(wxBrush(front));
    wxPoint flap[] = {{x + 3, 7}, {x + 15, 7}, {x + 13, 13}, {x + 1, 13}};
    dc.DrawPolygon(4, flap);
}

void DrawMailboxFile(wxDC& dc, int x)
{
    const wxColour edge(70, 86, 110);
    // Page with a folded corner.
    dc.SetPen(wxPen(edge));
    dc.SetBrush(*wxWHITE_BRUSH);
    wxPoint page[] = {{x + 3, 1}, {x + 10, 1}, {x + 13, 4}, {x + 13, 14}, {x + 3, 14}};
    dc.DrawPolygon(5, page);
    dc.DrawLine(x + 10, 1, x + 10, 4);
    dc.DrawLine(x + 10, 4, x + 13, 4);
    // Envelope on the page.
    const wxColour env(52, 120, 200);
    dc.SetPen(wxPen(env));
    dc.SetBrush(wxBrush(wxColour(214, 230, 250)));
    dc.DrawRectangle(x + 5, 7, 7, 5);
    dc.DrawLine(x + 5, 7, x + 8, 10);
    dc.DrawLine(x + 8, 10, x + 12, 6);
}

}  // namespace

wxBitmap MakeFolderTreeStrip()
{
    wxBitmap strip(32, 16, 24);
    wxMemoryDC dc(strip);
    dc.SetBackground(wxBrush(kMask));
    dc.Clear();
    DrawFolder(dc, 0);
    DrawMailboxFile(dc, 16);
    dc.SelectObject(wxNullBitmap);
    return strip;
}

std::unique_ptr<wxImageList> CreateFolderTreeImages()
{
    auto list = std::make_unique<wxImageList>(16, 16, true, 2);
    list->Add(MakeFolderTreeStrip(), kMask);
    return list;
}

}  // namespace vt
