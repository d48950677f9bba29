/*
 * Builds the folder tree's two 16x16 icons, a folder at index 0 and a mailbox file at index 1.
 * Both come from character pictures painted side by side into one 32x16 strip, which the image
 * list splits into cells. Magenta marks transparent pixels and is passed as the mask colour when
 * the strip is added.
 */
#include "foldertree/tree_images.h"

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/imaglist.h>

namespace vt {
namespace {

const wxColour kMask(255, 0, 255);

// Pixel pictures, one character per pixel: '.' is transparent.
const char* const kFolderPicture[16] = {
    "................",
    "................",
    ".kkkkk..........",
    "kyyyyyk.........",
    "kyyyyyykkkkkkk..",
    "kyyyyyyyyyyyyyk.",
    "kyykkkkkkkkkkkkk",
    "kyykYYYYYYYYYYYk",
    "kykYYYYYYYYYYYk.",
    "kykYYYYYYYYYYYk.",
    "kkYYYYYYYYYYYk..",
    "kkYYYYYYYYYYYk..",
    "kYYYYYYYYYYYk...",
    "kkkkkkkkkkkkk...",
    "................",
    "................",
};

const char* const kMailboxFilePicture[16] = {
    "..ggggggggg.....",
    "..gwwwwwwwgg....",
    "..gwwwwwwwgwg...",
    "..gwwwwwwwgggg..",
    "..gwwwwwwwwwwg..",
    "..gwbbbbbbbbwg..",
    "..gwbbwwwwbbwg..",
    "..gwblbwwblbwg..",
    "..gwbllbbllbwg..",
    "..gwbllllllbwg..",
    "..gwbbbbbbbbwg..",
    "..gwwwwwwwwwwg..",
    "..gwwwwwwwwwwg..",
    "..gwwwwwwwwwwg..",
    "..gggggggggggg..",
    "................",
};

// Any character not listed, '.' included, maps to the magenta mask colour.
wxColour PixelColour(char c)
{
    switch (c) {
    case 'k': return wxColour(150, 104, 18);   // folder edge
    case 'y': return wxColour(230, 180, 60);   // folder back
    case 'Y': return wxColour(252, 214, 110);  // folder front
    case 'g': return wxColour(80, 92, 112);    // page edge
    case 'w': return wxColour(255, 255, 255);  // page
    case 'b': return wxColour(40, 110, 196);   // envelope edge
    case 'l': return wxColour(200, 222, 250);  // envelope
    default: return kMask;
    }
}

// x0 is the picture's left column in the strip; each of the 16 rows must hold at least 16
// characters.
void PutPicture(wxImage& image, const char* const (&rows)[16], int x0)
{
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const wxColour c = PixelColour(rows[y][x]);
            image.SetRGB(x0 + x, y, c.Red(), c.Green(), c.Blue());
        }
}

}  // namespace

wxBitmap MakeFolderTreeStrip()
{
    // Every pixel is written by the two PutPicture calls, folder at columns 0-15 and mailbox at
    // 16-31.
    wxImage image(32, 16);
    PutPicture(image, kFolderPicture, 0);
    PutPicture(image, kMailboxFilePicture, 16);
    return wxBitmap(image);
}

std::unique_ptr<wxImageList> CreateFolderTreeImages()
{
    auto list = std::make_unique<wxImageList>(16, 16, true, 2);
    // Adding the 32-pixel-wide strip to a 16-pixel list yields two images, and magenta pixels
    // become transparent.
    list->Add(MakeFolderTreeStrip(), kMask);
    return list;
}

}  // namespace vt
